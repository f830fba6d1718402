/*
 * Drives CLabelPress with direct resize and mouse events, then checks its shown text, markup, tool
 * tip and cursor. ResizeTo delivers each resize at once, so FitText has run before any check, and
 * Markup rebuilds the label text the tests expect. Link opening is observed in two ways: through a
 * QDesktopServices URL handler, or through the DesktopLinks opener and notice hooks, which the
 * tests install and remove around their presses. The last test saves a real image file, so an
 * address read as markup would show up as a picture.
 */
#include "CLabelPress.h"
#include "ChromeTestUtil.h"
#include "DesktopLinks.h"
#include "../../common/ShownText.h"

#include <QDesktopServices>
#include <QImage>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Receives the URLs that QDesktopServices hands to a registered handler. The slot is looked up by
// its name, so it must stay a slot of a moc-processed class, hence the .moc include at the end.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> urls;
public slots:
  void Open(const QUrl& url) { urls << url; }
};

void ResizeTo(QLabel& label, int width) {
  // The event carries both the new size and the old one. Sending it by hand runs the label's
  // resizeEvent at once, whereas resize() alone on a label that was never shown only marks the
  // event as pending.
  QResizeEvent event(QSize(width, 20), label.size());
  label.resize(width, 20);
  QCoreApplication::sendEvent(&label, &event);
}

// Matches CLabelPress::LinkMarkup when the settings' link colour index selects the first colour.
// The texts used here contain no characters that HTML escaping would change.
QString Markup(const QString& shown) { return QStringLiteral("<u><font color=#4F94CD>%1</font></u>").arg(shown); }

}  // namespace

TEST(LabelPress, FittingTable) {
  const QString url = "https://example.invalid/help?lang=en";
  const QString text = "More information about recording";
  CLabelPress label(url, text, nullptr);
  const QFontMetrics fm(label.font());
  const int textWidth = fm.horizontalAdvance(text);
  const int dots = fm.horizontalAdvance("...");

  // The longest prefix that fits beside "..." within width - 10.
  auto shortened = [&](int width) {
    // Mirrors FitText: at width W the text must fit W - dots - 10. For example, W = textWidth + 9
    // leaves textWidth - dots - 1, so at least the last character is chopped.
    QString s = text;
    while (!s.isEmpty() && fm.horizontalAdvance(s) > width - dots - 10) s.chop(1);
    return s + "...";
  };

  // Traced through FitText. textWidth + 10 is the narrowest width that shows the whole text, since
  // the text must fit width - 10. dots + 4 leaves 4 after the first round, under kMinAvailable 5,
  // so the whole text comes back with no tool tip. dots + 7 leaves 7, whose target of -3 no text
  // can meet, so the loop chops to empty and stops at "...".
  struct Case {
    const char* what;
    int width;
    QString shown;
    QString tooltip;
  } cases[] = {
      {"fits", textWidth + 10, text, QString()},
      {"wide", textWidth + 200, text, QString()},
      {"one pixel short", textWidth + 9, shortened(textWidth + 9), url},
      {"half", textWidth / 2, shortened(textWidth / 2), url},
      {"too narrow to shorten", dots + 4, text, QString()},
      // Runs out of text while still a few pixels wider than "...": shows only
      // "..." instead of looping for ever.
      {"text runs out", dots + 7, "...", url},
      {"text runs out, wider", dots + 14, "...", url},
  };
  for (const Case& c : cases) {
    ResizeTo(label, c.width);
    SCOPED_TRACE(c.what);
    // Text, markup and tool tip are checked together, because FitText sets the URL as tool tip
    // exactly when it appends "...".
    EXPECT_EQ(label.ShownText(), c.shown);
    EXPECT_EQ(label.text(), Markup(c.shown));
    EXPECT_EQ(label.toolTip(), c.tooltip);
  }
}

TEST(LabelPress, EmptyTextOnANarrowLabelEnds) {
  CLabelPress label("https://example.invalid", QString(), nullptr);
  const int dots = QFontMetrics(label.font()).horizontalAdvance("...");
  // For widths below 10 the empty text already fails width - 10, so FitText enters its loop. The
  // test passes just by returning, which needs the loop to stop on empty text or under
  // kMinAvailable.
  for (int width = 0; width < dots + 20; ++width) ResizeTo(label, width);
  SUCCEED();
}

TEST(LabelPress, SetLinkTypeShowsTranslateLinkUntilNextResize) {
  CLabelPress label("https://example.invalid/translate", "Original", nullptr);
  ResizeTo(label, 300);
  // The kind argument is ignored. Any call shows the translated "Translate for us" as both text
  // and tool tip, and leaves m_text untouched.
  label.SetLinkType(0);
  EXPECT_EQ(label.toolTip(), "Translate for us");
  EXPECT_EQ(label.text(), Markup("Translate for us"));
  // The next resize refits from m_text, so the original text comes back; the pointing-hand cursor
  // set in the constructor stays.
  ResizeTo(label, 310);
  EXPECT_EQ(label.text(), Markup("Original"));
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

TEST(LabelPress, AnyButtonOpensTheUrl) {
  UrlCatcher catcher;
  // Routes https URLs opened through QDesktopServices to the catcher's Open slot.
  QDesktopServices::setUrlHandler("https", &catcher, "Open");
  CLabelPress label("https://example.invalid/a%20b?x=1", "link", nullptr);
  label.resize(100, 20);
  SendMouse(&label, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  SendMouse(&label, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
  // Removed before the assertions, so a failing ASSERT cannot leave the handler pointing at a
  // destroyed catcher.
  QDesktopServices::unsetUrlHandler("https");
  ASSERT_EQ(catcher.urls.size(), 2);
  // fromEncoded in tolerant mode keeps the %20 as written, so the encoded form comes back
  // unchanged.
  EXPECT_EQ(catcher.urls[0].toEncoded(), QByteArray("https://example.invalid/a%20b?x=1"));
  EXPECT_EQ(catcher.urls[1], catcher.urls[0]);
}

// Without a browser the click is not lost in silence: the user is told, with
// the address to open by hand. With a browser nothing is said.
TEST(LabelPress, WithoutABrowserTheUserIsToldTheAddress) {
  QStringList told;
  // Records each message given to the user instead of showing it.
  SetDesktopNotice([&](QWidget*, const QString& text) { told << text; });
  CLabelPress label("https://example.invalid/translation/", "Translate for us", nullptr);
  label.resize(100, 20);
  for (const bool browser : {false, true}) {
    SCOPED_TRACE(browser ? "with a browser" : "without a browser");
    told.clear();
    QList<QUrl> asked;
    // Set anew each round because it captures this round's asked list. Its return value is what
    // the test treats as a browser being present or absent.
    SetDesktopOpener([&](const QUrl& url) {
      asked << url;
      return browser;
    });
    SendMouse(&label, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().toString(), "https://example.invalid/translation/");
    if (browser) {
      EXPECT_TRUE(told.isEmpty());
    } else {
      ASSERT_EQ(told.size(), 1);
      EXPECT_TRUE(told.first().contains("https://example.invalid/translation/")) << told.first().toStdString();
    }
  }
  // Both hooks capture locals of this test, so they are cleared before those locals go out of
  // scope.
  SetDesktopOpener(nullptr);
  SetDesktopNotice(nullptr);
}

// The address comes from the settings file (its language), the text may be
// an address too: the underline is the label's only markup, and the tool tip
// of a shortened link shows the address as written, whatever it holds.
TEST(LabelPress, AddressAndTextShowAsTheirCharacters) {
  QTemporaryDir dir;
  const QString picture = dir.path() + "/picture.png";
  // A real picture on disk, so an img tag read as markup would load and the Seen result would
  // report a picture.
  QImage image(200, 200, QImage::Format_ARGB32);
  image.fill(Qt::green);
  ASSERT_TRUE(image.save(picture, "PNG"));
  const QString markup = QString("https://example.invalid/support/?lang=<b>en</b><img src=\"%1\">").arg(picture);
  // The ampersand case holds an entity that is already escaped, and it must still show as the
  // characters &amp; rather than as a single ampersand.
  const struct Case {
    const char* what;
    QString address;
  } cases[] = {
      {"plain", "https://example.invalid/support/?lang=en"},
      {"ampersand", "https://example.invalid/support/?lang=en&amp;x=<1>"},
      {"markup", markup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLabelPress label(c.address, c.address, nullptr);
    const int whole = QFontMetrics(label.font()).horizontalAdvance(c.address);
    // Far wider than needed (10 pixels over the text would do), so the whole address shows and no
    // tool tip is set.
    ResizeTo(label, whole + 200);
    // The second argument tells AsShown whether the label reads its text as rich text.
    const shown_text::Seen link = shown_text::AsShown(label.text(), label.textFormat() != Qt::PlainText);
    EXPECT_EQ(link.text, c.address);
    EXPECT_FALSE(link.picture);

    // 60 pixels is narrower than any of these addresses, so the text is shortened and the address
    // becomes the tool tip.
    ResizeTo(label, 60);
    ASSERT_FALSE(label.toolTip().isEmpty());
    const shown_text::Seen tip = shown_text::AsToolTipShows(label.toolTip());
    EXPECT_EQ(tip.text, c.address);
    EXPECT_FALSE(tip.picture);
    const shown_text::Seen shortened = shown_text::AsShown(label.text(), true);
    // The shortened markup must read back as exactly ShownText, which is the chopped address plus
    // "...".
    EXPECT_EQ(shortened.text, label.ShownText());
    EXPECT_FALSE(shortened.picture);
  }
}

#include "LabelPressTest.moc"
