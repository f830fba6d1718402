// The update glue and its dialogs against a local update service: start-up,
// menu and automatic checks, failures, the download link and the proxy.
#include "CAppSettings.h"
#include "CGUITavrelRegister.h"
#include "../../common/LocalHttpServer.h"
#include "ProductUpdateInfo.h"
#include "UpdateAnswerFixtures.h"
#include "WhatsNew.h"

#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFormat>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using update_test::AnswerFields;
using update_test::MakeAnswer;

namespace {
// The installed version, also sent back by the server when a test wants an equal version.
const char* const kInstalled = "1.0.0.1";

// The glue pointed at a service address, released again at the end; the
// browser replaced by a list of the addresses it was asked to open.
class UpdateDialogTest : public ::testing::Test
{
protected:
    // The last-check date is fixed to 2001-02-03 so tests can see whether a check replaced it. The
    // URL opener is swapped for one that records addresses, and the previous opener is kept to be
    // restored.
    void SetUp() override
    {
        m_settings->SetCurrentVersion(QString::fromLatin1(kInstalled));
        m_settings->SetProxyEnabled(0);
        m_settings->SetUpdateDate(2001, 2, 3);
        m_previousOpener = WhatsNew::SetUrlOpener([this](const QUrl& url) { m_opened << url.toString(); });
        PointAt(QString::fromStdString(m_server.Address()));
    }
    // The update info goes before the glue instance, the same order PointAt uses. The address is
    // cleared and the saved opener returned, so nothing leaks into the next test.
    void TearDown() override
    {
        m_info.reset();
        CGUITavrelRegister::ReleaseInstance();
        CGUITavrelRegister::SetServiceAddress(QString());
        WhatsNew::SetUrlOpener(m_previousOpener);
    }

    // This drops the update info and the glue instance, sets the service address, and only then
    // fetches and initialises the glue through Glue(). A fresh ProductUpdateInfo is built last, on
    // that glue.
    void PointAt(const QString& address)
    {
        m_info.reset();
        CGUITavrelRegister::ReleaseInstance();
        CGUITavrelRegister::SetServiceAddress(address);
        Glue()->InitUpdateCheck();
        m_info = std::make_unique<ProductUpdateInfo>();
    }
    static CGUITavrelRegister* Glue() { return CGUITavrelRegister::GetInstance(); }

    // Runs one check and waits for its result to be shown.
    void CheckAndWait(bool showDialog)
    {
        QSignalSpy done(Glue(), &CGUITavrelRegister::tavrelUpdateCallBack);
        m_info->CheckForUpdates(showDialog, nullptr);
        ASSERT_TRUE(done.wait(20000));
    }
    // Unset components stay 0, which yields an invalid QDate.
    QDate StoredDate()
    {
        int y = 0, m = 0, d = 0;
        m_settings->GetUpdateDate(&y, &m, &d);
        return QDate(y, m, d);
    }

    // The settings are a shared singleton, so tests undo what they change, as the language is
    // reset at the end of the proxy test.
    CAppSettings* m_settings = CAppSettings::GetInstance();
    LocalHttpServer m_server;
    std::unique_ptr<ProductUpdateInfo> m_info;
    // The addresses the dialog asked to open, filled by the opener installed in SetUp.
    QStringList m_opened;
    WhatsNew::UrlOpener m_previousOpener;
};
} // namespace

// OnUpdateResult(1) judges without sending a request. With no check done yet, the status is none
// and no dialog appears.
TEST_F(UpdateDialogTest, StartUpJudgesWithoutCheckingAndShowsNothing)
{
    QSignalSpy done(Glue(), &CGUITavrelRegister::tavrelUpdateCallBack);
    Glue()->OnUpdateResult(1);
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(Glue()->Status(), CGUITavrelRegister::kStatusNone);
    EXPECT_EQ(m_info->Dialog(), nullptr);
    EXPECT_TRUE(m_server.Requests().empty());

    // After an automatic check with an equal version, start-up stays silent too.
    m_server.SetAnswer({200, update_test::AnswerWithVersion(kInstalled)});
    CheckAndWait(false);
    // After a check that found an equal version, the status is newest, but start-up still shows no
    // dialog.
    Glue()->OnUpdateResult(1);
    EXPECT_EQ(Glue()->Status(), CGUITavrelRegister::kStatusNewest);
    EXPECT_EQ(m_info->Dialog(), nullptr);
}

TEST_F(UpdateDialogTest, MenuCheckShowsBusyThenNewest)
{
    // An equal version, the same version with a trailing ".0", and an older one must all count as
    // the newest.
    for (const char* serverVersion : {kInstalled, "1.0.0.1.0", "0.9"}) {
        m_server.SetAnswer({200, update_test::AnswerWithVersion(serverVersion)});
        QSignalSpy done(Glue(), &CGUITavrelRegister::tavrelUpdateCallBack);
        m_info->CheckForUpdates(true, nullptr);

        // The result is not judged before the answer is in.
        WhatsNew* dialog = m_info->Dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(done.count(), 0);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->Label()->text(), QStringLiteral("Check for updates..."));
        EXPECT_FALSE(dialog->BusyBar()->isHidden());
        EXPECT_TRUE(dialog->YesButton()->isHidden());
        EXPECT_EQ(dialog->NoButton()->text(), QStringLiteral("Cancel"));

        ASSERT_TRUE(done.wait(20000)) << serverVersion;
        // The same dialog object is reused and switched to its final text rather than replaced.
        EXPECT_EQ(m_info->Dialog(), dialog);
        EXPECT_EQ(dialog->Label()->text(), QStringLiteral("You are using the newest version")) << serverVersion;
        EXPECT_EQ(dialog->NoButton()->text(), QStringLiteral("OK"));
        EXPECT_TRUE(dialog->YesButton()->isHidden());
        EXPECT_TRUE(dialog->BusyBar()->isHidden());
        dialog->NoButton()->click();
        EXPECT_FALSE(dialog->isVisible());
    }
    // A check that got its answer is the last check.
    EXPECT_EQ(StoredDate(), QDate::currentDate());
}

TEST_F(UpdateDialogTest, FailedChecksAreNeverTheNewestVersion)
{
    // An answer with the installed version but no product code.
    AnswerFields noCode;
    noCode.code.clear();
    noCode.version = kInstalled;
    struct Case {
        const char* name;
        QString address;   // empty: this test's server
        LocalHttpServer::Answer answer;
    };
    // A port where connections are refused, standing for a stopped server.
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(LocalHttpServer::RefusedPort());
    // An empty address means this test's own server. The marker "none" is turned into an empty
    // service address, meaning no service is configured.
    const Case cases[] = {
        {"server stopped", refused, {}},
        {"not configured", QStringLiteral("none"), {}},
        {"not XML", QString(), {200, "<html><body>maintenance<br></body></html>", "text/html"}},
        {"empty answer", QString(), {200, ""}},
        {"no product code", QString(), {200, MakeAnswer(noCode)}},
    };
    for (const Case& c : cases) {
        // Each case rebuilds the glue, so an address from one case does not carry over to the
        // next.
        if (c.address.isEmpty())
            PointAt(QString::fromStdString(m_server.Address()));
        else
            PointAt(c.address == QLatin1String("none") ? QString() : c.address);
        m_server.SetAnswer(c.answer);

        // The menu says so.
        CheckAndWait(true);
        WhatsNew* dialog = m_info->Dialog();
        ASSERT_NE(dialog, nullptr) << c.name;
        EXPECT_EQ(Glue()->Status(), CGUITavrelRegister::kStatusFailed) << c.name;
        EXPECT_EQ(dialog->Label()->text(), QStringLiteral("Could not check for updates")) << c.name;
        EXPECT_EQ(dialog->NoButton()->text(), QStringLiteral("OK")) << c.name;
        EXPECT_TRUE(dialog->YesButton()->isHidden()) << c.name;
        EXPECT_TRUE(dialog->BusyBar()->isHidden()) << c.name;

        // The automatic check keeps quiet.
        CheckAndWait(false);
        EXPECT_EQ(m_info->Dialog(), nullptr) << c.name;
        EXPECT_EQ(StoredDate(), QDate(2001, 2, 3)) << c.name;
    }
}

TEST_F(UpdateDialogTest, NewerVersionOpensTheDialogByItselfAndYesOpensTheDownload)
{
    AnswerFields fields;
    fields.version = "1.1";
    fields.notes = "Faster start.\nNew cover view.";
    m_server.SetAnswer({200, MakeAnswer(fields)});

    // An automatic check, even with showDialog false, opens the dialog when the server's 1.1 is
    // newer than 1.0.0.1.
    CheckAndWait(false);
    WhatsNew* dialog = m_info->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Label()->text(),
              QStringLiteral("A new version of Tavrel Sonacap found! \nCurrent version: 1.0.0.1\n"
                             "New version: 1.1\n\nWould you like to update the product?"));
    EXPECT_EQ(dialog->ReleaseNotes()->toPlainText(), QStringLiteral("Faster start.\nNew cover view."));
    EXPECT_FALSE(dialog->YesButton()->isHidden());
    EXPECT_EQ(dialog->YesButton()->text(), QStringLiteral("Yes"));
    EXPECT_EQ(dialog->NoButton()->text(), QStringLiteral("No"));
    EXPECT_TRUE(dialog->BusyBar()->isHidden());

    // Yes hands the download address to the opener installed in SetUp and closes the dialog.
    dialog->YesButton()->click();
    EXPECT_EQ(m_opened, QStringList{"https://download.example/sonacap.exe?product=SONACAP"});
    EXPECT_FALSE(dialog->isVisible());

    // No closes without opening anything; the next check replaces the dialog.
    CheckAndWait(false);
    ASSERT_NE(m_info->Dialog(), nullptr);
    m_info->Dialog()->NoButton()->click();
    EXPECT_FALSE(m_info->Dialog()->isVisible());
    EXPECT_EQ(m_opened.size(), 1);
}

// The release notes are the service's text: shown as their characters, with
// no picture they might name read from the disk.
TEST_F(UpdateDialogTest, ReleaseNotesShowAsTheirCharacters)
{
    // The notes hold bold markup, an entity, a link and an image naming a real file. The shown
    // plain text must equal this raw string, and no image format may appear.
    const QTemporaryDir dir;
    const QString picture = dir.path() + "/picture.png";
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(picture, "PNG"));
    const QString notes = QString("<b>Faster</b> start &amp; <a href=\"https://example.invalid/\">more</a>\n"
                                  "<img src=\"%1\">")
                              .arg(picture);
    AnswerFields fields;
    fields.version = "1.1";
    fields.notes = notes.toStdString();
    m_server.SetAnswer({200, MakeAnswer(fields)});

    CheckAndWait(false);
    ASSERT_NE(m_info->Dialog(), nullptr);
    QTextDocument* shown = m_info->Dialog()->ReleaseNotes()->document();
    EXPECT_EQ(shown->toPlainText(), notes);
    for (const QTextFormat& format : shown->allFormats())
        EXPECT_FALSE(format.isImageFormat());
}

TEST_F(UpdateDialogTest, OnlyWebAddressesAreOpened)
{
    struct Case {
        const char* download;
        bool opened;
    };
    // Only http and https addresses are opened, with the scheme's letter case ignored. File,
    // javascript and smb addresses, a bare path and an empty address are not opened, yet the
    // dialog closes in every case.
    const Case cases[] = {
        {"http://download.example/get", true},
        {"HTTPS://download.example/get", true},
        {"file:///usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"smb://share/setup", false},
        {"/tmp/setup", false},
        {"", false},
    };
    for (const Case& c : cases) {
        AnswerFields fields;
        // Version 9.0 is newer than the installed one, so every case gets a dialog with a Yes
        // button.
        fields.version = "9.0";
        fields.download = c.download;
        m_server.SetAnswer({200, MakeAnswer(fields)});
        m_opened.clear();
        CheckAndWait(false);
        ASSERT_NE(m_info->Dialog(), nullptr) << c.download;
        m_info->Dialog()->YesButton()->click();
        EXPECT_EQ(m_opened.size(), c.opened ? 1 : 0) << c.download;
        EXPECT_FALSE(m_info->Dialog()->isVisible()) << c.download;
    }
}

TEST_F(UpdateDialogTest, SecondCheckWhileOneRunsJoinsIt)
{
    m_server.SetAnswer({200, update_test::AnswerWithVersion("2.0")});
    // Hold keeps the request unanswered, so the menu check starts while the automatic one is still
    // waiting.
    m_server.Hold();
    QSignalSpy done(Glue(), &CGUITavrelRegister::tavrelUpdateCallBack);
    m_info->CheckForUpdates(false, nullptr);   // the automatic check
    ASSERT_TRUE(m_server.WaitForRequests(1, 10000));
    m_info->CheckForUpdates(true, nullptr);    // then the menu
    WhatsNew* busy = m_info->Dialog();
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(Glue()->IsChecking());

    m_server.Release();
    ASSERT_TRUE(done.wait(20000));
    // Pending events are processed after the first result, so a second emission would be counted
    // too. The count stays 1 and only one request reaches the server.
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_info->Dialog(), busy);
    // The busy dialog from the menu check ends up offering Yes, because 2.0 is newer.
    EXPECT_FALSE(busy->YesButton()->isHidden());
}

TEST_F(UpdateDialogTest, ReleaseEndsARunningCheckAtOnce)
{
    m_server.Hold();
    m_info->CheckForUpdates(true, nullptr);
    ASSERT_TRUE(m_server.WaitForRequests(1, 10000));
    QSignalSpy done(Glue(), &CGUITavrelRegister::tavrelUpdateCallBack);
    // Releasing the instance while the request is held must not emit the result, even after
    // pending events run.
    CGUITavrelRegister::ReleaseInstance();
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 0);
    // The held request is let go before the test ends.
    m_server.Release();
}

TEST_F(UpdateDialogTest, ProxyAndLanguageComeFromTheSettings)
{
    LocalHttpServer proxy;
    // The proxy answers 407 unless the request carries Basic credentials matching the user and
    // password set below. When they match, it answers with an equal version.
    proxy.SetHandler([](const LocalHttpServer::Request& r) -> LocalHttpServer::Answer {
        if (r.Header("proxy-authorization") != "Basic " + Base64EncodeString("bob:pw"))
            return {407, ""};
        return {200, update_test::AnswerWithVersion("1.0.0.1")};
    });
    m_settings->SetProxyEnabled(1);
    m_settings->SetProxyType(0);
    m_settings->SetProxyHost(QStringLiteral("127.0.0.1"));
    m_settings->SetProxyPort(proxy.Port());
    m_settings->SetProxyName(QStringLiteral("bob"));
    m_settings->SetProxyPass(QStringLiteral("pw"));
    m_settings->SetLanguage(QStringLiteral("de"));
    // A fresh glue is built after the settings are written. Later, ApplyProxy and SetLanguage
    // re-read changed settings on the existing glue.
    PointAt(QString::fromStdString(m_server.Address()));

    CheckAndWait(true);
    EXPECT_EQ(Glue()->Status(), CGUITavrelRegister::kStatusNewest);
    EXPECT_TRUE(m_server.Requests().empty());
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // Through a proxy the request line carries the full service address. The query holds the
    // product, the installed version and the language.
    EXPECT_EQ(proxy.Requests()[0].line, "GET " + m_server.Address() +
                                            "/update-product-info/update.php?action=getinfo"
                                            "&product=Sonacap&versioncur=1.0.0.1&lang=de HTTP/1.1");

    // Proxy off and another language: straight to the service.
    m_settings->SetProxyEnabled(0);
    m_settings->SetLanguage(QStringLiteral("rus"));
    Glue()->ApplyProxy();
    Glue()->SetLanguage();
    m_server.SetAnswer({200, update_test::AnswerWithVersion("1.0.0.1")});
    CheckAndWait(true);
    EXPECT_EQ(Glue()->Status(), CGUITavrelRegister::kStatusNewest);
    EXPECT_EQ(proxy.Requests().size(), 1u);
    ASSERT_EQ(m_server.Requests().size(), 1u);
    EXPECT_NE(m_server.Requests()[0].line.find("&lang=rus "), std::string::npos);
    // The language is reset so it does not carry over into other tests.
    m_settings->SetLanguage(QStringLiteral("en"));
}

TEST_F(UpdateDialogTest, AutomaticCheckFollowsModeIntervalAndDate)
{
    const QDate today(2024, 3, 10);
    struct Case {
        int mode;
        int days;
        QDate last;
        bool due;
    };
    // Per the table: mode 3 is due once the days since the last check reach the interval, e.g. 7
    // days with the last check 6 days ago is not due, and 7 days ago is due. Mode 0 is never due,
    // even after 30 days. Mode 1 is due even when checked today. A future or invalid last date is
    // due.
    const Case cases[] = {
        {3, 1, today, false},           {3, 1, today.addDays(-1), true},
        {3, 7, today.addDays(-6), false}, {3, 7, today.addDays(-7), true},
        {0, 1, today.addDays(-30), false}, {1, 0, today, true},
        {3, 1, today.addDays(5), true},  // a date in the future does not block checks
        {3, 1, QDate(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProductUpdateInfo::IsAutomaticCheckDue(c.mode, c.days, c.last, today), c.due)
            << c.mode << " " << c.days << " " << c.last.toString(Qt::ISODate).toStdString();

    // With the stored settings: checked today already, nothing is sent.
    m_server.SetAnswer({200, update_test::AnswerWithVersion("5.0")});
    // CheckAutomatically works from the stored date and the real current date, so the stored date
    // is set relative to today.
    const QDate now = QDate::currentDate();
    m_settings->SetUpdateDate(now.year(), now.month(), now.day());
    // Already checked today, the call returns false and no request reaches the server.
    EXPECT_FALSE(m_info->CheckAutomatically(nullptr));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_server.Requests().empty());

    const QDate yesterday = now.addDays(-1);
    m_settings->SetUpdateDate(yesterday.year(), yesterday.month(), yesterday.day());
    QSignalSpy done(Glue(), &CGUITavrelRegister::tavrelUpdateCallBack);
    // With the last check yesterday, one request is sent. The newer 5.0 opens the dialog, and
    // today becomes the stored date.
    EXPECT_TRUE(m_info->CheckAutomatically(nullptr));
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(m_server.Requests().size(), 1u);
    ASSERT_NE(m_info->Dialog(), nullptr);
    EXPECT_TRUE(m_info->Dialog()->isVisible());
    EXPECT_EQ(StoredDate(), QDate::currentDate());
}
