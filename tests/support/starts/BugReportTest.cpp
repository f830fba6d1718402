// The bug-report dialog's checks and fields; the mail itself goes to a real
// server in tests/support/mail.
#include "CAppSettings.h"
#include "CBugReport.h"
#include "CDefTextEdit.h"
#include "MailServerInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QImage>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFormat>
#include <gtest/gtest.h>

namespace {
// One message the dialog tried to show, kept as its text, button code and caption, so that tests
// compare these fields instead of real message boxes.
struct Shown {
    QString text;
    int button;
    QString caption;
};

// Scoped setup for one test: it installs a handler that records messages and sets an empty mail
// server, then restores both in its destructor so later tests see the earlier handler and server
// again.
struct HandlerGuard {
    CBugReport::MessageHandler previousMessages;
    QList<Shown> shown;

    HandlerGuard()
    {
        // The lambda captures this, so the guard must outlive any report that can still show a
        // message. Declaring the guard before the report does that, because locals are destroyed
        // in reverse order.
        previousMessages = CBugReport::SetMessageHandler(
            [this](QWidget*, const QString& text, int button, const QString& caption) {
                shown << Shown{text, button, caption};
            });
        // No mail server: a valid report fails at once, without a connection.
        MailServerInfo::SetSupport(MailServerInfo{});
    }
    ~HandlerGuard()
    {
        // The handler saved in the constructor is put back, not a default one, so whatever was
        // installed before the test survives it.
        CBugReport::SetMessageHandler(previousMessages);
        MailServerInfo::ResetSupport();
    }
};
} // namespace

// The table gives 1 for empty text and for the field's default text "Mail Adress". It gives 0 for
// text with something on both sides of the @, and no dot is needed, as "a@b" shows. Every other
// form gives 2, such as a missing side or no @ at all.
TEST(BugReportTest, MailCheck)
{
    struct Case {
        const char* mail;
        int expected;
    };
    const Case cases[] = {
        {"", 1},          {"Mail Adress", 1}, {"me@example.org", 0}, {"a@b", 0},
        {"@example.org", 2}, {"me@", 2},      {"nobody", 2},         {"@", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBugReport::CheckMail(QString::fromUtf8(c.mail)), c.expected) << c.mail;
}

TEST(BugReportTest, ReportRefusesBadMailAndFailsWithoutAMailServer)
{
    // An empty stored mail makes the mail field start with its default text, which the next checks
    // expect.
    CAppSettings::GetInstance()->SetUserMail(QString());
    HandlerGuard guard;
    CBugReport report(nullptr);
    report.show();
    EXPECT_FALSE(report.IsBusy());
    EXPECT_EQ(report.MailEdit()->toPlainText(), QStringLiteral("Mail Adress"));

    // The default text counts as no mail, code 1. The message offers the Cancel button code with
    // the caption "OK".
    report.ReportButton()->click();   // default text
    ASSERT_EQ(guard.shown.size(), 1);
    EXPECT_TRUE(guard.shown[0].text.startsWith("Please report your bug with filling your email."));
    EXPECT_EQ(guard.shown[0].button, int(QDialogButtonBox::Cancel));
    EXPECT_EQ(guard.shown[0].caption, QStringLiteral("OK"));

    // "me@" is code 2 in the table above, so the dialog stays open and no progress bar appears.
    report.MailEdit()->setPlainText(QStringLiteral("me@"));
    report.ReportButton()->click();
    ASSERT_EQ(guard.shown.size(), 2);
    EXPECT_TRUE(guard.shown[1].text.startsWith("E-mail address is incorrect"));
    EXPECT_TRUE(report.isVisible());
    EXPECT_TRUE(report.ProgressBar()->isHidden());

    // With valid fields, the empty mail server from the guard makes sending fail at once. The
    // dialog then hides and is not busy, and the mail address has still been stored in the
    // settings.
    report.NameEdit()->setPlainText(QStringLiteral("Ann"));
    report.MailEdit()->setPlainText(QStringLiteral("ann@example.org"));
    report.DescriptionEdit()->setPlainText(QStringLiteral("It stopped."));
    report.ReportButton()->click();
    ASSERT_EQ(guard.shown.size(), 3);
    EXPECT_EQ(guard.shown[2].text, QStringLiteral("Send bug report mail failed!"));
    EXPECT_EQ(guard.shown[2].button, int(QDialogButtonBox::Ok));
    EXPECT_FALSE(report.isVisible());
    EXPECT_FALSE(report.IsBusy());
    EXPECT_EQ(CAppSettings::GetInstance()->GetUserMail(), QStringLiteral("ann@example.org"));
    // The stored mail is cleared so the next test starts from an empty setting.
    CAppSettings::GetInstance()->SetUserMail(QString());
}

TEST(BugReportTest, StoredMailIsRealInputAndProgressIgnoresAZeroTotal)
{
    CAppSettings::GetInstance()->SetUserMail(QStringLiteral("kept@example.org"));
    CBugReport report(nullptr);
    CDefTextEdit* mail = report.MailEdit();
    EXPECT_EQ(mail->toPlainText(), QStringLiteral("kept@example.org"));
    EXPECT_FALSE(mail->IsGrey());

    report.show();
    // Focusing a field that holds the stored mail must not clear it, unlike a field showing its
    // default text.
    mail->setFocus();
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(mail, &in);
    EXPECT_EQ(mail->toPlainText(), QStringLiteral("kept@example.org"));

    // A default text that is not the stored mail gives way on focus and
    // returns grey when the field is left empty.
    CDefTextEdit* name = report.NameEdit();
    EXPECT_TRUE(name->IsGrey());
    QCoreApplication::sendEvent(name, &in);
    EXPECT_TRUE(name->toPlainText().isEmpty());
    EXPECT_FALSE(name->IsGrey());
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(name, &out);
    EXPECT_EQ(name->toPlainText(), QStringLiteral("Name"));
    EXPECT_TRUE(name->IsGrey());

    // A total of 0 leaves the bar at its previous 50. Both 3·2^40 and 4·2^40 exceed the int range,
    // yet the bar shows 75, so the ratio survives values that large.
    report.progressSlot(50, 100, nullptr);
    EXPECT_EQ(report.ProgressBar()->value(), 50);
    report.progressSlot(10, 0, nullptr);
    EXPECT_EQ(report.ProgressBar()->value(), 50);
    report.progressSlot(qlonglong(3) << 40, qlonglong(4) << 40, nullptr);   // no overflow
    EXPECT_EQ(report.ProgressBar()->value(), 75);
    CAppSettings::GetInstance()->SetUserMail(QString());
}

// What is pasted or dropped into the report comes from other programs, and
// the report is sent as plain text: a copied page's markup is not laid out,
// nor a picture it names read from the disk.
TEST(BugReportTest, PastedMarkupShowsAsText)
{
    // The pasted HTML carries bold text and an image naming a real file on disk, while the
    // plain-text alternative holds only the sentence. Each field must end up with the sentence
    // alone.
    QTemporaryDir dir;
    const QString picture = dir.path() + "/picture.png";
    QImage image(300, 300, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(picture, "PNG"));
    const QString text = QStringLiteral("The window froze while recording");

    CBugReport report(nullptr);
    for (CDefTextEdit* edit : {report.NameEdit(), report.MailEdit(), report.DescriptionEdit()}) {
        // Clearing first leaves only the pasted content in the document, so every format checked
        // below comes from the paste.
        edit->clear();
        auto* copied = new QMimeData;
        copied->setHtml(QStringLiteral("<b>The window</b> froze while recording<img src=\"%1\">").arg(picture));
        copied->setText(text);
        // The clipboard takes ownership of the mime data, so each pass allocates a new one.
        QApplication::clipboard()->setMimeData(copied);
        edit->paste();
        EXPECT_EQ(edit->toPlainText().toStdString(), text.toStdString());
        // Neither an image format nor a bold character format may appear, so the markup was not
        // applied.
        for (const QTextFormat& format : edit->document()->allFormats()) {
            EXPECT_FALSE(format.isImageFormat());
            EXPECT_FALSE(format.isCharFormat() && format.toCharFormat().fontWeight() > QFont::Normal);
        }
    }
}
