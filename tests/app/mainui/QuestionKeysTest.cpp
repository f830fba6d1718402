// The program's questions answered with Return, keypad Enter and Escape on
// the dialog as shown, against the fake engine: each gives the answer its
// caller names as default (or, where none is named, the one that loses
// nothing) and Escape keeps things as they are, whichever button has the
// focus. A play list is named in its question as it was typed.
#include "MainUITestSupport.h"

#include "../../common/DialogKeys.h"

#include "CAppSettings.h"
#include "CListTreeItem.h"
#include "CMusicInfoTreeWidget.h"
#include "CShowListWidget.h"
#include "CToolBar.h"
#include "CTreeLib.h"
#include "CTreeWidgetItem.h"
#include "MusicDatabase.h"
#include "SystemHelpers.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kOk = QDialogButtonBox::Ok;
constexpr int kCancel = QDialogButtonBox::Cancel;
constexpr int kNo = QDialogButtonBox::No;

class QuestionKeysTest : public FakeEngineWindowTest {
protected:
    void SetUp() override
    {
        FakeEngineWindowTest::SetUp();
        // The notice after each stop would stand over the question asked
        // meanwhile and take the keys meant for it.
        QSettings(settings->GetFileName(), QSettings::IniFormat).setValue("PortInfo/state", 2);
    }
    void TearDown() override
    {
        QSettings(settings->GetFileName(), QSettings::IniFormat).remove("PortInfo/state");
        FakeEngineWindowTest::TearDown();
    }
    // A song being recorded, as the fake engine "writes" it.
    void StartSong(TestMainUI& w)
    {
        w.RecorderModuleStart();
        const QString path = OutputFolder() + "/open.wav";
        WriteToneWav(path, 3);
        factory.engine->SongStart(path);
        ASSERT_TRUE(WaitFor([&] { return w.LibraryPage()->RecordingRow() != nullptr; }));
    }
    bool StillRecording(TestMainUI& w) const
    {
        return w.isVisible() && w.ControlBar()->GetRecordState() == IRecordStateSource::RecordingSong
            && w.LibraryPage()->RecordingRow() != nullptr;
    }
};

TEST_F(QuestionKeysTest, ReturnEnterAndEscapeKeepWhatTheQuestionAsksAbout)
{
    int powerOffs = 0;
    const ShutdownHook previousHook = SetShutdownHook([&] {
        ++powerOffs;
        return true;
    });
    struct Question {
        const char* name;
        std::function<void(TestMainUI&)> prepare;
        std::function<void(TestMainUI&)> ask;
        std::function<bool(TestMainUI&)> keptAsItWas;
        int onReturn;   // the answer of Return and keypad Enter
        int onEscape;
    };
    const std::vector<Question> questions = {
        {"quit while a song is recorded", [&](TestMainUI& w) { StartSong(w); }, [](TestMainUI& w) { w.close(); },
         [&](TestMainUI& w) { return StillRecording(w); }, kCancel, 0},
        {"stop recording to play", [&](TestMainUI& w) { StartSong(w); },
         [](TestMainUI& w) { w.StartPlayAllList(); }, [&](TestMainUI& w) { return StillRecording(w); }, kNo, 0},
        {"delete a song from the library",
         [&](TestMainUI& w) {
             settings->SetDeleteType(0);
             w.RecorderModuleStart();
             RecordToneSong(*factory.engine, w, "kept");
             w.RecorderModuleStop();
             w.ChangeShowWidget(1);
             w.LibraryPage()->GetVisibleItems().value(0)->setSelected(true);
         },
         [](TestMainUI& w) { w.DeleteMusic(); },
         [](TestMainUI& w) {
             const CTreeWidgetItem* row = w.LibraryPage()->GetVisibleItems().value(0);
             return MusicRowCount() == 1 && row && QFile::exists(row->GetMusicPath());
         },
         kCancel, 0},
        {"delete a play list",
         [](TestMainUI& w) {
             w.TreeLib()->SelectList(4);
             w.LibraryPage()->TrackList()->clearSelection();
         },
         [](TestMainUI& w) { w.DeleteMusicList(); },
         [](TestMainUI& w) { return w.TreeLib()->FindList(4) != nullptr; }, kCancel, 0},
        {"power off after a scheduled recording", [&](TestMainUI&) { settings->SetAfterRecord(0); },
         [](TestMainUI& w) { w.StopRecordTask(); }, [&](TestMainUI&) { return powerOffs == 0; }, kCancel, kCancel},
    };

    for (const Question& q : questions) {
        settings->SetDeleteType(1);
        settings->SetAfterRecord(1);
        ResetLibrary();
        TestMainUI& w = Open();
        w.show();
        q.prepare(w);
        // Each answer keeps things as they are, so the same question is
        // asked again for the next key.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            // As shown, then with each of its buttons focused.
            for (int focused = -1; focused < 2 && !HasFailure(); ++focused) {
                SCOPED_TRACE(testing::Message() << q.name << ", " << KeyName(key) << ", focus on button " << focused);
                int answer = kNeverActive;
                int asked = 0;
                w.onExec = [&](QDialog* dialog) {
                    ++asked;
                    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
                    answer = ExecPressingKey(dialog, key, focused >= 0 ? buttons.value(focused) : nullptr);
                    return answer;
                };
                q.ask(w);
                EXPECT_EQ(asked, 1);
                EXPECT_EQ(answer, key == Qt::Key_Escape ? q.onEscape : q.onReturn);
                EXPECT_TRUE(q.keptAsItWas(w));
            }
        }
        w.onExec = nullptr;
        if (w.isVisible())
            w.RecorderModuleStop();
        window.reset();
        if (HasFailure())
            break;
    }
    SetShutdownHook(previousHook);
}

// A play list is named in its delete question as it was typed, though its
// entry in the "Add to playlist" menu doubles the "&".
TEST_F(QuestionKeysTest, APlayListIsNamedAsTyped)
{
    ASSERT_EQ(DB_UpdateMusicList(4, QStringLiteral("Drive & Chill")), 0);
    TestMainUI& w = Open();
    w.show();
    EXPECT_EQ(w.LibraryPage()->GetListAction(4)->text(), QStringLiteral("Drive && Chill"));
    w.TreeLib()->SelectList(4);
    w.LibraryPage()->TrackList()->clearSelection();
    w.answers = {kCancel};
    w.DeleteMusic();
    EXPECT_TRUE(w.SawText("delete the play list \"Drive & Chill\"?"));

    // Renamed in place, and a list made afterwards, the same.
    w.TreeLib()->FindList(4)->setText(CListTreeItem::ColName, QStringLiteral("R&B && Soul"));
    EXPECT_EQ(w.LibraryPage()->GetListAction(4)->text(), QStringLiteral("R&&B &&&& Soul"));
    w.answers = {kCancel};
    w.DeleteMusicList();
    EXPECT_TRUE(w.SawText("delete the play list \"R&B && Soul\"?"));
    w.AddPlayList();
    const int added = w.TreeLib()->GetCurrentListId();
    ASSERT_GT(added, 4);
    w.TreeLib()->FindList(added)->setText(CListTreeItem::ColName, QStringLiteral("Rock & Roll"));
    w.answers = {kOk};
    w.DeleteMusicList();
    EXPECT_TRUE(w.SawText("delete the play list \"Rock & Roll\"?"));
    EXPECT_EQ(w.TreeLib()->FindList(added), nullptr);
}

} // namespace
