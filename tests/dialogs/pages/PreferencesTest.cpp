// The preferences dialog and its pages over the real settings store.
#include "CAppSettings.h"
#include "CNetWidget.h"
#include "CNoContextMenuEdit.h"
#include "CPreferencesDialog.h"
#include "CSetSourceDialog.h"
#include "CSetTaskDialog.h"
#include "LibrarySeams.h"
#include "Sonacap.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolBar>
#include <QTranslator>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstring>

namespace {
// Stands in for the capture engine with a fixed list of input device names; only enumeration and
// name lookup do anything, and enumerations counts the EnumInputDevice calls.
class FakeEngine : public CSonacapBase {
public:
    explicit FakeEngine(QStringList names) : m_names(std::move(names)) {}
    int EnumInputDevice() override { ++enumerations; return 0; }
    int InputDeviceCount() override { return m_names.size(); }
    // Copies the name's UTF-8 bytes together with the terminating NUL, so the buffer needs one
    // byte more than the name: "USB Headset" is 11 bytes and needs size 12. An index past the list
    // or a buffer that is too small gets a negative return and leaves buf untouched.
    int GetInputDevice(unsigned index, char* buf, int size) override
    {
        if (index >= static_cast<unsigned>(m_names.size()))
            return -4095;
        const QByteArray name = m_names.at(static_cast<int>(index)).toUtf8();
        if (name.size() + 1 > size)
            return -4091;
        std::memcpy(buf, name.constData(), static_cast<size_t>(name.size()) + 1);
        return 0;
    }
    int SelectMode(int, AudioParam, const char*) override { return 0; }
    int Start(int, int, int) override { return 0; }
    void Pause(bool) override {}
    void Stop() override {}
    void Reset() override {}
    void SetPreviewVolume(int) override {}
    int GetPreviewVolume() override { return 0; }
    void SetTextParam(int, const char*) override {}
    void SetIntParam(int, int) override {}

    int enumerations = 0;

private:
    QStringList m_names;
};

// The settings store is one shared instance, so values written by one test are seen by the next
// unless they are reset.
CAppSettings* Settings() { return CAppSettings::GetInstance(); }

// Puts every setting these tests read back into one known state and disarms the task, so no test's
// expectations depend on test order.
void StoreDefaults()
{
    CAppSettings* s = Settings();
    s->SetSplitMode(1);
    s->SetSplitTime(200);
    s->SetFilterMode(1);
    s->SetFilterTime(1);
    s->SetOutputFileType(0);
    s->SetBitRate(192);
    s->SetSampleRate(44100);
    s->SetRecordMode(-1);
    s->SetDeviceId(QString());
    s->SetLanguage(QStringLiteral("en"));
    s->SetProxyEnabled(0);
    s->SetProxyType(0);
    s->SetPreferenceIndex(0);
    CSetTaskDialog::SetTaskDisabled();
}

// The checked page actions' indexes.
QList<int> CheckedPages(const CPreferencesDialog& dialog)
{
    QList<int> checked;
    const QList<QAction*> actions = dialog.PageActions();
    // More than one checked index, or none, shows the page actions out of step with the stack.
    for (int i = 0; i < actions.size(); ++i)
        if (actions.at(i)->isChecked())
            checked << i;
    return checked;
}
} // namespace

TEST(PreferencesTest, NavigationKeepsExactlyOnePageCheckedAndStoresTheLastPage)
{
    StoreDefaults();
    {
        // The last constructor argument names the page to open on.
        CPreferencesDialog dialog(nullptr, nullptr, nullptr, nullptr, 1);
        EXPECT_EQ(dialog.Stack()->currentIndex(), 1);
        EXPECT_EQ(CheckedPages(dialog), QList<int>{1});
        // Triggering the page already shown must leave it checked rather than toggle it off.
        dialog.PageActions().at(1)->trigger();   // the page already shown
        EXPECT_EQ(CheckedPages(dialog), QList<int>{1});
        dialog.PageActions().at(4)->trigger();
        EXPECT_EQ(dialog.Stack()->currentIndex(), 4);
        EXPECT_EQ(CheckedPages(dialog), QList<int>{4});
        // An action that is not one of the page actions leaves the shown page as it was.
        QAction foreign(nullptr);
        dialog.toolBarActionTrig(&foreign);
        EXPECT_EQ(dialog.PageIndex(), 4);
        // The dialog is rejected, yet the last page shown is still written to the settings.
        dialog.reject();
    }
    EXPECT_EQ(Settings()->GetPreferenceIndex(), 4);

    // A stored page outside the table opens the first page.
    CPreferencesDialog bad(nullptr, nullptr, nullptr, nullptr, 17);
    EXPECT_EQ(bad.Stack()->currentIndex(), 0);
    EXPECT_EQ(CheckedPages(bad), QList<int>{0});
}

// The page stack has no top margin of its own, so a page whose layout has
// none either puts its first row right against the page tool bar.
TEST(PreferencesTest, FirstRowsKeepTheirDistanceFromTheToolBar)
{
    StoreDefaults();
    CPreferencesDialog dialog(nullptr, nullptr, nullptr, nullptr, CPreferencesDialog::kPageGeneral);
    dialog.show();
    QApplication::processEvents();
    // Top edge of each page's first widget in the stack's coordinates; a y above 0 means a gap
    // between that widget and the stack's top, where the tool bar ends.
    const int generalTop = dialog.FolderBox()->mapTo(dialog.Stack(), QPoint()).y();
    dialog.PageActions().at(CPreferencesDialog::kPageFormat)->trigger();
    QApplication::processEvents();
    const int formatTop = dialog.FormatBox()->mapTo(dialog.Stack(), QPoint()).y();
    EXPECT_GT(generalTop, 0);
    EXPECT_GT(formatTop, 0);
    dialog.reject();
}

TEST(PreferencesTest, CancelStoresNothingOfThePages)
{
    StoreDefaults();
    Settings()->SetOutputPath({"/tmp/a", "/tmp/b"});
    {
        CPreferencesDialog dialog(nullptr, nullptr, nullptr, nullptr, 0);
        // One change on each page, then Cancel: result 0, and every stored value must still match
        // StoreDefaults and the two output paths.
        dialog.ChooseFolder("/tmp/new");
        dialog.SplitCheck()->setChecked(false);
        dialog.FormatBox()->setCurrentIndex(1);
        dialog.SampleRateBox()->setCurrentIndex(1);
        dialog.NetPage()->ProxyCheck()->setChecked(true);
        dialog.TaskPage()->TaskCheckBox()->setChecked(true);
        dialog.LanguageBox()->setCurrentIndex(2);
        dialog.CancelButton()->click();
        EXPECT_EQ(dialog.result(), 0);
    }
    EXPECT_EQ(Settings()->GetOutputPath().first(), QStringLiteral("/tmp/a"));
    EXPECT_EQ(Settings()->GetSplitMode(), 1);
    EXPECT_EQ(Settings()->GetOutputFileType(), 0);
    EXPECT_EQ(Settings()->GetSampleRate(), 44100);
    EXPECT_EQ(Settings()->GetProxyEnabled(), 0);
    EXPECT_TRUE(CSetTaskDialog::IsTaskDisabled());
    EXPECT_EQ(Settings()->GetLanguage(), QStringLiteral("en"));
}

TEST(PreferencesTest, SplitChoiceRaisesTheFilterMinimumAtOnce)
{
    StoreDefaults();
    // Going by the expectations below, split times are stored in milliseconds and the filter
    // minimum is the split in seconds plus one: 5000 gives 5 + 1 = 6, which raises the stored 3.
    Settings()->SetSplitTime(5000);
    Settings()->SetFilterTime(3);
    {
        CPreferencesDialog dialog(nullptr, nullptr, nullptr, nullptr, 3);
        EXPECT_EQ(Settings()->GetFilterTime(), 6);
        EXPECT_EQ(dialog.FilterSpin()->value(), 6);
        EXPECT_EQ(dialog.FilterSpin()->minimum(), 6);
        EXPECT_EQ(dialog.FilterSpin()->maximum(), 1000);

        // Choosing 10.0 seconds lifts the filter's value and minimum to 11 and writes 11 to the
        // settings at once, before any Save.
        dialog.SplitBox()->setCurrentIndex(10);   // "10.0"
        EXPECT_EQ(Settings()->GetFilterTime(), 11);
        EXPECT_EQ(dialog.FilterSpin()->value(), 11);
        EXPECT_EQ(dialog.FilterSpin()->minimum(), 11);
        dialog.reject();
    }
    EXPECT_EQ(Settings()->GetFilterTime(), 11);   // stays written after Cancel

    // A stored split that is no choice shows and saves the first choice.
    Settings()->SetSplitTime(700);
    CPreferencesDialog dialog(nullptr, nullptr, nullptr, nullptr, 3);
    EXPECT_EQ(dialog.SplitBox()->currentIndex(), 0);
    dialog.Save();
    EXPECT_EQ(Settings()->GetSplitTime(), 200);
}

TEST(PreferencesTest, SaveStoresThePagesByTheirRules)
{
    struct Case {
        const char* name;
        bool split;
        int format;        // 0 MP3, 1 WAV
        int bitRateIndex;  // MP3 only
        int sampleIndex;
    };
    // bitRateIndex -1 is never used: for WAV the expected bit rate is the stored 224 and the box
    // is not touched.
    const Case cases[] = {
        {"mp3 320 at 48000", true, 0, 4, 1},
        {"wav keeps the bit rate", true, 1, -1, 1},
        {"split off keeps the split time", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreDefaults();
        Settings()->SetSplitTime(1000);
        Settings()->SetBitRate(224);
        CPreferencesDialog dialog(nullptr, nullptr, nullptr, nullptr, 4);
        // Index 7 is 3.0 seconds, stored as 3000 when splitting is on; with splitting off the
        // stored 1000 stays.
        dialog.SplitBox()->setCurrentIndex(7);   // "3.0"
        dialog.SplitCheck()->setChecked(c.split);
        dialog.FormatBox()->setCurrentIndex(c.format);
        dialog.SampleRateBox()->setCurrentIndex(c.sampleIndex);
        // WAV shows one fixed rate that follows the sample rate; MP3 shows five rates with the
        // stored 224 preselected.
        if (c.format == 1) {
            ASSERT_EQ(dialog.BitRateBox()->count(), 1);
            EXPECT_EQ(dialog.BitRateBox()->currentText(),
                      c.sampleIndex == 1 ? QStringLiteral("1536") : QStringLiteral("1411"));
        } else {
            ASSERT_EQ(dialog.BitRateBox()->count(), 5);
            EXPECT_EQ(dialog.BitRateBox()->currentText(), QStringLiteral("224"));
            dialog.BitRateBox()->setCurrentIndex(c.bitRateIndex);
        }
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.result(), 1);
        EXPECT_EQ(Settings()->GetSplitMode(), c.split ? 1 : 0);
        EXPECT_EQ(Settings()->GetSplitTime(), c.split ? 3000 : 1000);
        EXPECT_EQ(Settings()->GetOutputFileType(), c.format);
        // Same order as the MP3 box, so index 4 selects 320.
        const int rates[] = {128, 192, 224, 256, 320};
        EXPECT_EQ(Settings()->GetBitRate(), c.format == 1 ? 224 : rates[c.bitRateIndex]);
        EXPECT_EQ(Settings()->GetSampleRate(), c.sampleIndex == 1 ? 48000 : 44100);
    }
}

TEST(PreferencesTest, ChosenFoldersGoFirstAndTheListStaysAtFive)
{
    StoreDefaults();
    // Folders that could be made: a chosen folder is checked at once.
    QTemporaryDir tmp;
    // Builds paths under an m folder that does not exist yet in the temporary directory, so each
    // chosen folder could be made but is not on disk.
    const auto m = [&](const QStringList& names) {
        QStringList out;
        for (const QString& name : names)
            out << tmp.path() + "/m/" + name;
        return out;
    };
    const QStringList five = m({"1", "2", "3", "4", "5"});
    Settings()->SetOutputPath(five);
    {
        CPreferencesDialog dialog(nullptr, nullptr, nullptr, nullptr, 0);
        // A backslash is an ordinary character of a folder name: kept as it is.
        EXPECT_TRUE(dialog.ChooseFolder(m({"AC\\DC"}).first()));
        EXPECT_EQ(dialog.ChosenFolders(), m({"AC\\DC", "1", "2", "3", "4"}));
        EXPECT_EQ(dialog.FolderBox()->count(), 5);
        EXPECT_EQ(dialog.FolderBox()->currentText(), m({"AC\\DC"}).first());
        dialog.Save();
    }
    // Only the first five stored paths are compared.
    EXPECT_EQ(Settings()->GetOutputPath().mid(0, 5), m({"AC\\DC", "1", "2", "3", "4"}));

    Settings()->SetOutputPath(five);
    CPreferencesDialog dialog(nullptr, nullptr, nullptr, nullptr, 0);
    dialog.ChooseFolder(m({"4"}).first());   // already listed: moves to the front, nothing dropped
    EXPECT_EQ(dialog.ChosenFolders(), m({"4", "1", "2", "3", "5"}));
    EXPECT_FALSE(dialog.ChooseFolder(QString()));   // cancelled folder dialog
    EXPECT_EQ(dialog.FolderBox()->count(), 5);
    dialog.Save();
    EXPECT_EQ(Settings()->GetOutputPath(), m({"4", "1", "2", "3", "5"}));

    // One folder stored twice is listed once.
    Settings()->SetOutputPath({"/x", "/y", "/x"});
    CPreferencesDialog twice(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(twice.FolderBox()->count(), 2);
}

// A folder that cannot hold recordings is refused the moment it is chosen,
// with its reason; the list and the folder on show stay as they were.
TEST(PreferencesTest, AChosenFolderIsCheckedAtOnce)
{
    StoreDefaults();
    QTemporaryDir tmp;
    const QString good = tmp.path();
    const QString file = tmp.filePath("a-file");
    QFile(file).open(QIODevice::WriteOnly);
    QStringList told;
    // Replaces the question dialog with a recorder that answers Ok, so a refusal opens no modal
    // window and its text can be checked.
    SetQuestionAsker([&](QWidget*, const QString& text, const QList<DialogButtonInfo>&, bool, bool*) {
        told << text;
        return int(QDialogButtonBox::Ok);
    });
    Settings()->SetOutputPath({good});
    struct Case {
        QString folder;
        const char* reason;   // in the message; null: accepted
    };
    // Accepted: a path under the temporary dir that does not exist yet. Refused: an existing file,
    // a path below that file, and two paths under the kernel's pseudo file systems.
    const Case cases[] = {
        {tmp.filePath("to/be/made"), nullptr},
        {file, "is a file"},
        {file + "/below", "cannot be created"},
        {"/sys/kernel", "belongs to the system"},
        {"/proc/sonacap", "belongs to the system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        CPreferencesDialog dialog(nullptr, nullptr, nullptr, nullptr, 0);
        told.clear();
        EXPECT_EQ(dialog.ChooseFolder(c.folder), c.reason == nullptr);
        if (c.reason) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.first().contains(c.reason)) << told.first().toStdString();
            EXPECT_TRUE(told.first().contains(c.folder));
            // A refusal leaves the box on the stored folder with its one entry and adds nothing to
            // ChosenFolders.
            EXPECT_EQ(dialog.FolderBox()->currentText(), good);
            EXPECT_EQ(dialog.FolderBox()->count(), 1);
            EXPECT_TRUE(dialog.ChosenFolders().isEmpty());
        } else {
            EXPECT_TRUE(told.isEmpty());
            EXPECT_EQ(dialog.FolderBox()->currentText(), c.folder);
            EXPECT_FALSE(QFileInfo::exists(c.folder)) << "choosing makes nothing on disk";
        }
    }

    // An earlier folder that has become a file: picking it in the box is
    // refused and the box shows the folder it showed before.
    Settings()->SetOutputPath({good, file});
    CPreferencesDialog dialog(nullptr, nullptr, nullptr, nullptr, 0);
    told.clear();
    QComboBox* box = dialog.FolderBox();
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand as a user
    // pick would emit it; the handler must refuse index 1 and switch the box back.
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(box->currentText(), good);
    // Removes the recorder so later tests do not use it.
    SetQuestionAsker(nullptr);
}

TEST(PreferencesTest, LanguageSwitchOnOk)
{
    StoreDefaults();
    QTemporaryDir folder;
    // A compiled translation file with no messages still loads.
    const QString built = QCoreApplication::applicationDirPath() + "/language/sonacap_de.qm";
    // The built German file is copied into the temporary folder only when the build produced it;
    // cases that need German are skipped otherwise.
    const bool haveGerman = QFile::exists(built);
    if (haveGerman)
        QFile::copy(built, folder.path() + "/sonacap_de.qm");

    struct Case {
        const char* name;
        const char* stored;
        int choose;          // -2: leave the box as it is
        bool switches;
        const char* after;
        bool brokenJapanese; // a sonacap_jp.qm that is no translation file
        bool german;         // German texts show afterwards
    };
    // choose -2 leaves the box untouched, switches says whether sLanguageChange must fire once on
    // Save, and after is the language stored afterwards.
    const Case cases[] = {
        {"unknown stored language", "xx", -2, false, "xx", false, false},
        {"german", "en", 2, true, "de", false, true},
        {"unchanged german still reloads", "de", -2, true, "de", false, true},
        {"broken japanese file keeps german", "de", 1, false, "de", true, true},
        {"back to english without a file", "de", 0, true, "en", false, false},
        {"missing japanese file", "en", 1, false, "en", false, false},
    };
    const QString japanese = folder.path() + "/sonacap_jp.qm";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!haveGerman && (QByteArray(c.after) == "de" || c.german)) {
            continue;
        }
        // The Japanese file is removed before each case, and only the broken-file case writes 4096
        // bytes of x in its place.
        QFile::remove(japanese);
        if (c.brokenJapanese) {
            QFile broken(japanese);
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write(QByteArray(4096, 'x'));
        }
        Settings()->SetLanguage(QString::fromLatin1(c.stored));
        CPreferencesDialog dialog(nullptr, nullptr, nullptr, nullptr, 0);
        // Translation files are looked up in the temporary folder, so only what this test put
        // there can load.
        dialog.SetTranslationFolder(folder.path());
        if (QByteArray(c.stored) == "xx") {
            // A stored language the box does not list leaves the box with no selection.
            EXPECT_EQ(dialog.LanguageBox()->currentIndex(), -1);
        }
        if (c.choose != -2)
            dialog.LanguageBox()->setCurrentIndex(c.choose);
        QSignalSpy changed(&dialog, &CPreferencesDialog::sLanguageChange);
        dialog.Save();
        EXPECT_EQ(dialog.result(), 1);
        EXPECT_EQ(changed.count(), c.switches ? 1 : 0);
        EXPECT_EQ(Settings()->GetLanguage(), QString::fromLatin1(c.after));
        // German counts as loaded when this text comes back translated; a failed switch must keep
        // the earlier translation, as the broken Japanese case expects.
        EXPECT_EQ(QCoreApplication::translate("CAbout", "Home Page:") == QStringLiteral("Homepage:"), c.german);
    }
    // Leaves the shared store on English for the tests that follow.
    Settings()->SetLanguage(QStringLiteral("en"));
}

TEST(SetTaskDialogTest, ArmsAndDisarmsTheTask)
{
    StoreDefaults();
    // AfterRecord starts at 1 so that the value Save writes can be told apart from it.
    Settings()->SetTaskStart(QTime(0, 0, 0));
    Settings()->SetTaskDuration(QTime(0, 0, 15));
    Settings()->SetAfterRecord(1);
    {
        CSetTaskDialog page(nullptr);
        EXPECT_FALSE(page.TaskCheckBox()->isChecked());
        EXPECT_FALSE(page.GroupBox()->isEnabled());
        EXPECT_EQ(page.StartTimeEdit()->time(), QTime(0, 0, 0));
        EXPECT_EQ(page.DurationEdit()->time(), QTime(0, 0, 15));
        page.TaskCheckBox()->setChecked(true);
        EXPECT_TRUE(page.GroupBox()->isEnabled());
        page.ShutdownCheckBox()->setChecked(true);
        page.StartTimeEdit()->setTime(QTime(23, 59, 30));
        // Saving with the box checked arms the task and stores the start time; AfterRecord reads 0
        // afterwards.
        page.Save();
    }
    EXPECT_FALSE(CSetTaskDialog::IsTaskDisabled());
    EXPECT_EQ(Settings()->GetAfterRecord(), 0);
    QTime start;
    Settings()->GetTaskStart(&start);
    EXPECT_EQ(start, QTime(23, 59, 30));

    {
        // Reopened while armed: box checked, group enabled; unchecking disarms
        // and stores nothing.
        CSetTaskDialog page(nullptr);
        EXPECT_TRUE(page.TaskCheckBox()->isChecked());
        EXPECT_TRUE(page.GroupBox()->isEnabled());
        EXPECT_TRUE(page.ShutdownCheckBox()->isChecked());
        page.ShutdownCheckBox()->setChecked(false);
        page.TaskCheckBox()->setChecked(false);
        EXPECT_FALSE(page.GroupBox()->isEnabled());
        // With the box unchecked, Save disarms the task; AfterRecord stays at 0.
        page.Save();
    }
    EXPECT_TRUE(CSetTaskDialog::IsTaskDisabled());
    EXPECT_EQ(Settings()->GetAfterRecord(), 0);

    // The duration never goes below the filter time.
    Settings()->SetFilterTime(90);
    CSetTaskDialog page(nullptr);
    EXPECT_EQ(page.DurationEdit()->time(), QTime(0, 1, 30));
    page.TaskCheckBox()->setChecked(true);
    page.Save();
    QTime duration;
    Settings()->GetTaskDuration(&duration);
    EXPECT_EQ(duration, QTime(0, 1, 30));
    CSetTaskDialog::SetTaskDisabled();
    EXPECT_TRUE(CSetTaskDialog::IsTaskDisabled());
}

// A user clicks into a time field and types the time: digits land wherever
// the click put the cursor (Qt's field dropped a digit typed into a part
// already full, and took only its arrows), keys and clicks reaching the shown
// page as the window system brings them; the field's range holds.
TEST(SetTaskDialogTest, TypedTimesLandWhereverTheClickPutTheCursor)
{
    enum Field { Start, Duration };
    // clickAt is a cursor index into the hh:mm:ss text: 0 before the hours, 4 inside the minutes,
    // 8 at the end. In the last case the duration shows 00:01:30, and typing 00 into the minutes
    // would give 00:00:30, below the 90-second least, so 00:01:30 is kept.
    const struct {
        const char* name;
        Field field;
        int filterSeconds;   // the shortest song kept: the duration's least
        int clickAt;         // the cursor's place in "hh:mm:ss" after the click
        const char* typed;
        QTime stored;
    } cases[] = {
        {"a whole time from within the hours", Start, 1, 1, "083436", QTime(8, 34, 36)},
        {"a whole time from the start", Start, 1, 0, "083436", QTime(8, 34, 36)},
        {"the hours", Duration, 1, 1, "11", QTime(11, 0, 15)},
        {"the minutes", Start, 1, 4, "45", QTime(0, 45, 0)},
        {"a digit at the end", Start, 1, 8, "7", QTime(0, 0, 7)},
        {"hours beyond the day", Start, 1, 1, "99", QTime(9, 9, 0)},
        {"a duration below the shortest song", Duration, 90, 4, "00", QTime(0, 1, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreDefaults();
        Settings()->SetFilterTime(c.filterSeconds);
        Settings()->SetTaskStart(QTime(0, 0, 0));
        Settings()->SetTaskDuration(QTime(0, 0, 15));
        CSetTaskDialog page(nullptr);
        page.TaskCheckBox()->setChecked(true);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        QTimeEdit* edit = c.field == Start ? page.StartTimeEdit() : page.DurationEdit();
        auto* text = edit->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        // Walks right one pixel at a time until the field maps the point to cursor index clickAt;
        // reaching the width means no such point was found.
        int x = 0;
        while (x < text->width() && text->cursorPositionAt(QPoint(x, text->height() / 2)) < c.clickAt)
            ++x;
        ASSERT_LT(x, text->width());
        QWindow* window = page.windowHandle();
        // The click goes to the window handle, so it takes the window system's event path rather
        // than going straight to the field.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          text->mapTo(&page, QPoint(x, text->height() / 2)));
        ASSERT_TRUE(edit->hasFocus());
        ASSERT_EQ(text->cursorPosition(), c.clickAt);
        // Each character is sent as a key click to the window and reaches whichever widget has the
        // focus.
        for (const char* key = c.typed; *key; ++key)
            QTest::keyClick(window, *key);
        // Leaving the field settles what it shows, as OK does.
        QTest::keyClick(window, Qt::Key_Tab);
        page.Save();
        // Reads the start time first and overwrites it with the duration when the duration is the
        // field under test.
        QTime stored;
        Settings()->GetTaskStart(&stored);
        if (c.field == Duration)
            Settings()->GetTaskDuration(&stored);
        const std::string expected = c.stored.toString("hh:mm:ss").toStdString();
        EXPECT_EQ(stored.toString("hh:mm:ss").toStdString(), expected);
        // Both the stored value and the field's own text must show the expected time.
        EXPECT_EQ(edit->text().toStdString(), expected);
    }
    // Puts the store back after the last case's filter time and times.
    StoreDefaults();
}

TEST(SetSourceDialogTest, ListsTheEngineDevicesWithoutTheOwnOne)
{
    StoreDefaults();
    // Three engine devices; the page is expected to drop the middle one and list the other two.
    FakeEngine engine({"Built-in Mic", "Tavrel Audio Device", "USB Headset"});

    {
        CSetSourceDialog page(nullptr, &engine, nullptr, nullptr);
        // Building the page enumerates the devices exactly once.
        EXPECT_EQ(engine.enumerations, 1);
        ASSERT_EQ(page.DeviceBox()->count(), 2);
        EXPECT_EQ(page.DeviceBox()->itemText(0), QStringLiteral("Built-in Mic"));
        EXPECT_EQ(page.DeviceBox()->itemText(1), QStringLiteral("USB Headset"));
        EXPECT_TRUE(page.ComputerButton()->isChecked());
        EXPECT_FALSE(page.DeviceBox()->isEnabled());
        page.InputButton()->click();
        EXPECT_TRUE(page.DeviceBox()->isEnabled());
        page.DeviceBox()->setCurrentIndex(1);
        // Choosing input with the second listed device saves record mode 0 and that device's name
        // as its id.
        page.Save();
    }
    EXPECT_EQ(Settings()->GetRecordMode(), 0);
    EXPECT_EQ(Settings()->GetDeviceId(), QStringLiteral("USB Headset"));

    {
        CSetSourceDialog page(nullptr, &engine, nullptr, nullptr);
        EXPECT_TRUE(page.InputButton()->isChecked());
        EXPECT_EQ(page.DeviceBox()->currentText(), QStringLiteral("USB Headset"));
        page.ComputerButton()->click();
        // Switching back to the computer stores record mode -1, while the earlier device id stays
        // stored.
        page.Save();
    }
    EXPECT_EQ(Settings()->GetRecordMode(), -1);
    EXPECT_EQ(Settings()->GetDeviceId(), QStringLiteral("USB Headset"));

    // Japanese texts are wider: a smaller right margin after a retranslation.
    Settings()->SetLanguage(QStringLiteral("jp"));
    CSetSourceDialog page(nullptr, &engine, nullptr, nullptr);
    page.RetranslateUi();
    // With jp stored, the expected right margin after retranslating is 60.
    EXPECT_EQ(page.Grid()->contentsMargins().right(), 60);
    Settings()->SetLanguage(QStringLiteral("en"));
}

TEST(NetWidgetTest, StoresTheProxyOnlyWhenSwitchedOn)
{
    StoreDefaults();
    // The proxy is switched on before the page opens, so SetNetworkProxy saves the typed fields.
    Settings()->SetProxyEnabled(1);
    {
        CNetWidget page(nullptr);
        EXPECT_TRUE(page.ProxyCheck()->isChecked());
        page.HostEdit()->setText("proxy.local");
        page.PortEdit()->setText("8080");
        page.UserEdit()->setText("me");
        page.PasswordEdit()->setText("secret");
        page.SetNetworkProxy();
        EXPECT_EQ(page.PasswordEdit()->echoMode(), QLineEdit::Password);
        // The password field hides its text and takes at most 15 characters.
        EXPECT_EQ(page.PasswordEdit()->maxLength(), 15);
    }
    ProxyInfo info;
    Settings()->GetProxyInfo(&info);
    // Type 0 comes back, with the host and port as typed.
    EXPECT_EQ(info.type, 0);
    EXPECT_STREQ(info.host, "proxy.local");
    EXPECT_EQ(info.port, 8080);

    Settings()->SetProxyEnabled(0);
    {
        CNetWidget page(nullptr);
        EXPECT_FALSE(page.ProxyCheck()->isChecked());
        EXPECT_FALSE(page.GroupBox()->isEnabled());
        // The setting was off when the page opened; even after UserProxyChange(true) enables the
        // group, the proxy read back has type -1 and an empty host.
        page.UserProxyChange(true);
        EXPECT_TRUE(page.GroupBox()->isEnabled());
        page.SetNetworkProxy();
    }
    Settings()->GetProxyInfo(&info);
    EXPECT_EQ(info.type, -1);
    EXPECT_STREQ(info.host, "");   // kept in the file, not handed out while off

    // Ports run from 1 to 65535: the field takes nothing else, and what an
    // older settings file put there is not stored as a port.
    Settings()->SetProxyEnabled(1);
    const struct {
        const char* text;
        bool typed;   // the validator lets the user end up with this text
        int stored;
    } ports[] = {
        {"1", true, 1}, {"8080", true, 8080}, {"65535", true, 65535}, {"0", false, 0},
        {"65536", false, 0}, {"100000", false, 0}, {"ab", false, 0}, {"", false, 0},
    };
    for (const auto& c : ports) {
        SCOPED_TRACE(c.text);
        CNetWidget page(nullptr);
        int pos = 0;
        QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(page.PortEdit()->validator()->validate(text, pos) == QValidator::Acceptable, c.typed);
        page.PortEdit()->setText(QString::fromLatin1(c.text));   // as loading does, past the validator
        page.SetNetworkProxy();
        Settings()->GetProxyInfo(&info);
        EXPECT_EQ(info.port, c.stored);
    }
    // Leaves the proxy off for later tests.
    Settings()->SetProxyEnabled(0);
}
