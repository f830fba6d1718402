/*
 * Tests list operations on a page built over a real library file with real song and cover files:
 * deleting from the library lists versus other lists, file removal on a worker, a deletion
 * interrupted or refused by the database, play-queue index upkeep, adding songs to play lists,
 * emptying a play list, tag editing and revealing a file. The fixture fills the library in SetUp,
 * builds the page in Build and records its deletion signals in counts and deleted. TestPage
 * replaces the question dialog with scripted answers. Reset tears everything down, removes the
 * library file and sets it up again, so table-driven cases start from the same five songs.
 */
#include "CAppSettings.h"
#include "CListTreeItem.h"
#include "CMusicInfoTreeWidget.h"
#include "CShowListWidget.h"
#include "CTagWriter.h"
#include "CTreeWidgetItem.h"
#include "DialogButtonInfo.h"
#include "LibrarySeams.h"
#include "MusicDatabase.h"
#include "PlayQueue.h"
#include "ViewsTestSupport.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstring>
#include <memory>

namespace {
// Answers the question dialog as scripted and counts the questions.
class TestPage : public CShowListWidget {
public:
    using CShowListWidget::CShowListWidget;
    // Counts each AskQuestion call, so a test can tell whether a deletion asked at all and how
    // many dialogs a sequence raised.
    int questions = 0;
    // Returned as the dialog's result whatever buttons were passed; Cancel makes the page treat
    // the operation as declined.
    int answer = QDialogButtonBox::Ok;
    // Written to *checked to play the "do not show again" box; in the tests, answering Ok with it
    // set switches the delete type to 1 and silences later song deletions.
    bool tick = false;
    QString lastQuestion;
    bool lastOfferedTick = false;
protected:
    // Records the text and whether a check box was offered, so the tests can check that emptying a
    // play list names the list and offers no way to silence it.
    int AskQuestion(const QString& text, const QList<DialogButtonInfo>&, bool checkBox, bool* checked) override
    {
        ++questions;
        lastQuestion = text;
        lastOfferedTick = checkBox;
        // The page may pass no pointer for the box; only a given pointer is written.
        if (checked)
            *checked = tick;
        return answer;
    }
};

// Creates a small file so that whether a deletion removed it can be checked with QFile::exists.
void Touch(const QString& path)
{
    QFile f(path);
    // A failed ASSERT here only returns from Touch; the calling SetUp carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
}
} // namespace

class OperationsTest : public LibraryDbTest {
protected:
    // Delete type 1 lets deletions run without a question by default; the question test sets 0
    // itself.
    void SetUp() override
    {
        LibraryDbTest::SetUp();
        CAppSettings::GetInstance()->SetDeleteType(1);
        // PlayQueue is a process-wide instance, so entries left by an earlier test are cleared
        // before this library is built.
        PlayQueue::Instance().Clear();
        // Songs 1..5 recorded today with files; 1 and 2 played yesterday;
        // 1, 2 and 3 on "PlayList 1" (list 4); song 1 has a cover in the
        // pictures folder and one of the user's own.
        for (int id = 1; id <= 5; ++id) {
            const QString path = Path(QStringLiteral("song%1.mp3").arg(id));
            Touch(path);
            // The date text is the date added, then after ";" the last play date; songs 1 and 2
            // get yesterday's, which puts them on list 3 (its count is 2 until a song is added
            // there).
            AddSong(id, QStringLiteral("Song %1").arg(id), "Artist", "Album", "Pop",
                    DateText(0) + (id <= 2 ? ";" + DateText(-1) : QString()), path);
        }
        // Item ids 101 to 103 link songs 1 to 3 to list 4; the next id the library hands out is
        // therefore 104.
        for (int id = 1; id <= 3; ++id)
            DB_SetMusicItem(100 + id, 4, id);
        // Only the cover inside the pictures folder is removed with its song; the user's file
        // elsewhere stays, which every deletion test checks.
        programCover = PicturesFolder() + "/cover1.png";
        userCover = Path("mine.png");
        WriteImage(programCover, Qt::red);
        WriteImage(userCover, Qt::blue);
        DB_SetImageInfo(11, 1, programCover.toUtf8().constData());
        DB_SetImageInfo(12, 1, userCover.toUtf8().constData());
        // Built last so the page reads the songs, list entries and covers written above.
        Build();
    }
    // Clears the seams so a lambda capturing a finished test's locals cannot run later, deletes
    // the page before freeing the entries it was constructed with, and puts the delete type back
    // to 0.
    void TearDown() override
    {
        PlayQueue::Instance().Clear();
        SetTagEditorRunner(nullptr);
        SetFileRevealer(nullptr);
        delete page;
        page = nullptr;
        qDeleteAll(entries);
        entries.clear();
        CAppSettings::GetInstance()->SetDeleteType(0);
        LibraryDbTest::TearDown();
    }
    // A fresh library for the next case of a table.
    void Reset()
    {
        // Removing the library file gives SetUp an empty library; deleted is cleared here because
        // Build only appends to it, while counts is cleared in Build.
        TearDown();
        QFile::remove(Path("music.db"));
        deleted.clear();
        SetUp();
    }
    void Build()
    {
        // counts keeps the last count reported per list; deleted gathers the music id of every row
        // reported gone.
        entries = StoredListEntries();
        page = new TestPage(entries, nullptr, nullptr);
        page->resize(800, 500);
        page->ShowList(1);
        counts.clear();
        QObject::connect(page, &CShowListWidget::MusicInOtherListDeleted,
                         [this](int list, int count) { counts[list] = count; });
        QObject::connect(page, &CShowListWidget::MusicItemDeleted,
                         [this](CTreeWidgetItem* row) { deleted.append(row->GetMusicId()); });
    }
    // The first row for the song, or null once none is shown (value() on an empty list).
    CTreeWidgetItem* Row(int id) const { return page->GetItemsByMusicId({id}).value(0); }
    // Counts the song's play-list entries in the library by their MusicId column.
    int ItemsOfSong(int id)
    {
        QList<MusicItemLink> links;
        DB_GetMusicItem(links, id, QStringLiteral("MusicId"));
        return links.size();
    }
    // Makes the library file refuse a change ("before insert on Table"), as
    // a full disk or a damaged file would, through a second connection.
    bool RefuseInTheLibrary(const char* when)
    {
        // Opens a second connection and adds a trigger that aborts the given statement; false if
        // the file cannot be opened or the trigger is not made, so callers ASSERT on it.
        sqlite3* db = nullptr;
        if (sqlite3_open(Path("music.db").toUtf8().constData(), &db) != SQLITE_OK)
            return false;
        // The page's own connection or one of its workers may be reading at
        // this moment; a schema change waits for them instead of failing.
        sqlite3_busy_timeout(db, 10000);
        const QByteArray sql = QByteArray("create trigger refuse ") + when + " begin select raise(abort, 'no'); end";
        const bool made = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        // The trigger stays in the file after this connection closes, so the page's own connection
        // meets it.
        sqlite3_close(db);
        return made;
    }
    bool InTable(int listId, CTreeWidgetItem* row) const
    {
        // A cleared play list has no table, so null is checked before searching.
        const CShowListWidget::ListTable* table = page->GetListTable(listId);
        return table && std::find(table->begin(), table->end(), row) != table->end();
    }

    QList<CListTreeItem*> entries;
    TestPage* page = nullptr;
    QMap<int, int> counts;
    QList<int> deleted;
    QString programCover;
    QString userCover;
};

TEST_F(OperationsTest, DeletingFromTheLibraryListsRemovesTheSongEverywhere)
{
    // Lists 1 and 2 both delete the song itself; Reset gives each pass the same five songs.
    for (int listId : {1, 2}) {
        SCOPED_TRACE(listId);
        Reset();
        page->ShowList(listId);
        CTreeWidgetItem* row = Row(1);
        page->HoldForPaste({row});
        EXPECT_EQ(page->DeleteSelectedMusic(QList<CTreeWidgetItem*>{row}, listId), 0);
        ASSERT_TRUE(page->WaitForFileRemovals());   // the files go on a worker
        EXPECT_EQ(deleted, QList<int>{1});
        EXPECT_EQ(Stored(1), nullptr);
        EXPECT_FALSE(QFile::exists(Path("song1.mp3")));
        EXPECT_EQ(ItemsOfSong(1), 0);
        EXPECT_EQ(DB_GetImageId(programCover), 0);
        EXPECT_FALSE(QFile::exists(programCover));
        EXPECT_TRUE(QFile::exists(userCover));   // never a picture outside the program's folder
        EXPECT_TRUE(page->HeldForPaste().isEmpty());
        // Every list drops one entry: lists 1 and 2 from 5 to 4, list 3 from 2 to 1, list 4 from 3
        // to 2.
        EXPECT_EQ(counts.value(1), 4);
        EXPECT_EQ(counts.value(2), 4);
        EXPECT_EQ(counts.value(3), 1);
        EXPECT_EQ(counts.value(4), 2);
        EXPECT_TRUE(Row(1) == nullptr);
        EXPECT_TRUE(Stored(2) != nullptr);
    }
}

// Once song 2 also names the cover, deleting song 1 keeps the file and its image id of 1; deleting
// song 2 then removes it.
TEST_F(OperationsTest, CoverStillNamedByAnotherSongStays)
{
    // Song 2 uses song 1's cover file too (its own CoverInfo row).
    DB_SetImageInfo(21, 2, programCover.toUtf8().constData());
    page->DeleteSelectedMusic(QList<CTreeWidgetItem*>{Row(1)}, 1);
    ASSERT_TRUE(page->WaitForFileRemovals());
    EXPECT_EQ(Stored(1), nullptr);
    EXPECT_TRUE(QFile::exists(programCover));
    EXPECT_EQ(DB_GetImageId(programCover), 1);
    page->DeleteSelectedMusic(QList<CTreeWidgetItem*>{Row(2)}, 1);
    ASSERT_TRUE(page->WaitForFileRemovals());
    EXPECT_FALSE(QFile::exists(programCover));   // the last name gone, the file goes
    EXPECT_TRUE(QFile::exists(userCover));
}

TEST_F(OperationsTest, ManySongsGoInOnePassWithTheirFilesAndCovers)
{
    page->ShowList(1);
    PlayQueue& queue = PlayQueue::Instance();
    // The queue holds songs 1 to 5 from list 1, index 3 on song 4.
    queue.items = {Row(1), Row(2), Row(3), Row(4), Row(5)};
    queue.queueListId = 1;
    queue.currentIndex = 3;   // song 4 plays
    QList<CTreeWidgetItem*> rows = {Row(4), Row(1), Row(2), Row(4)};   // a repeat counts once
    // Songs 4, 1 and 2 go; the result is 1 because the playing song was among them, as in the
    // index table below.
    EXPECT_EQ(page->DeleteSelectedMusic(rows, 1), 1);
    ASSERT_TRUE(page->WaitForFileRemovals());
    for (int id : {1, 2, 4}) {
        EXPECT_EQ(Stored(id), nullptr) << id;
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("song%1.mp3").arg(id)))) << id;
        EXPECT_EQ(ItemsOfSong(id), 0) << id;
        EXPECT_EQ(Row(id), nullptr) << id;
    }
    EXPECT_FALSE(QFile::exists(programCover));
    EXPECT_TRUE(QFile::exists(userCover));
    EXPECT_EQ(page->GetVisibleCount(), 2);
    EXPECT_EQ(page->TrackList()->topLevelItemCount(), 2);
    // List 1 keeps songs 3 and 5, list 3 loses both its songs, list 4 keeps song 3.
    EXPECT_EQ(counts.value(1), 2);
    EXPECT_EQ(counts.value(3), 0);
    EXPECT_EQ(counts.value(4), 1);
    EXPECT_EQ(deleted.size(), 3);
    // Songs 3 and 5 stay queued; the index names what followed song 4.
    EXPECT_EQ(queue.items, (QList<IPlayQueueTrack*>{Row(3), Row(5)}));
    // Of [3, 5] index 1 is song 5, which followed song 4.
    EXPECT_EQ(queue.currentIndex, 1);
    std::vector<PendingFileRemoval> pending;
    DB_GetPendingRemovals(pending);
    EXPECT_TRUE(pending.empty()) << "removals left unconfirmed";
    // A new ItemId may take an entry's id that went.
    EXPECT_EQ(page->AddItemToList(Row(5), 4), Row(5));
}

TEST_F(OperationsTest, ADeletionCutShortFinishesAtTheNextStart)
{
    // The program dies after the deletion's commit, before its files: the
    // songs are gone from the library and their files wait in the notes.
    std::vector<PendingFileRemoval> removals;
    // DB_DeleteSongs commits and returns the removals without touching any file, as a run cut
    // short after the commit would leave them.
    ASSERT_EQ(DB_DeleteSongs({1, 2}, removals), 0);
    // Song 9 now names song2.mp3, so when the page is built over the reopened library, finishing
    // the noted removals deletes song1.mp3 and the cover but keeps that file.
    EXPECT_EQ(removals.size(), 4u);   // two songs, two covers (the user's own one is kept later)
    EXPECT_TRUE(QFile::exists(Path("song1.mp3")));
    // Meanwhile a new song took song 2's file name: that file stays.
    AddSong(9, "New", "Artist", "Album", "Pop", DateText(0), Path("song2.mp3"));
    delete page;   // closes the library, as quitting does
    page = nullptr;
    qDeleteAll(entries);
    entries.clear();
    ASSERT_EQ(DB_OpenDatabaseFile(Path("music.db")), 0);
    Build();
    ASSERT_TRUE(page->WaitForFileRemovals());
    EXPECT_FALSE(QFile::exists(Path("song1.mp3")));
    EXPECT_TRUE(QFile::exists(Path("song2.mp3")));
    EXPECT_FALSE(QFile::exists(programCover));
    EXPECT_TRUE(QFile::exists(userCover));
    std::vector<PendingFileRemoval> pending;
    DB_GetPendingRemovals(pending);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(Row(1), nullptr);
    // List 1 then holds songs 3, 4, 5 and 9.
    EXPECT_EQ(page->GetListItemCount(1), 4);
}

TEST_F(OperationsTest, ADeletionTheLibraryRefusesChangesNothing)
{
    // The trigger aborts the first delete of a song record, and the whole deletion rolls back:
    // records, entries, covers and files stay and no signal reports a row gone.
    ASSERT_TRUE(RefuseInTheLibrary("before delete on MusicInfo"));
    EXPECT_EQ(page->DeleteSelectedMusic(QList<CTreeWidgetItem*>{Row(1), Row(3)}, 1), 0);
    for (int id : {1, 3}) {
        EXPECT_TRUE(Stored(id) != nullptr) << id;
        EXPECT_TRUE(QFile::exists(Path(QStringLiteral("song%1.mp3").arg(id)))) << id;
        EXPECT_TRUE(Row(id) != nullptr) << id;
    }
    EXPECT_EQ(ItemsOfSong(1), 1) << "the list entries came back with the rollback";
    EXPECT_EQ(DB_GetImageId(programCover), 1);
    EXPECT_TRUE(QFile::exists(programCover));
    EXPECT_EQ(page->GetListItemCount(1), 5);
    EXPECT_TRUE(deleted.isEmpty());
    std::vector<PendingFileRemoval> pending;
    DB_GetPendingRemovals(pending);
    EXPECT_TRUE(pending.empty());
}

TEST_F(OperationsTest, DeletingFromOtherListsRemovesOnlyTheEntry)
{
    // List 3 is recently played: deleting from it only cuts the play date off the record and hides
    // the row there.
    page->ShowList(3);
    CTreeWidgetItem* row = Row(1);
    page->DeleteSelectedMusic(QList<CTreeWidgetItem*>{row}, 3);
    auto stored = Stored(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->DateAdded, DateText(0));   // the play date is cut off
    EXPECT_FALSE(page->IsItemInList(3, row));
    EXPECT_TRUE(row->isHidden());
    // The other lists show its date added, not the play date it had.
    page->ShowList(1);
    EXPECT_EQ(row->text(CTreeWidgetItem::ColDate), DateText(0));
    page->ShowList(3);
    EXPECT_TRUE(InTable(1, row));
    EXPECT_TRUE(InTable(4, row));
    EXPECT_TRUE(QFile::exists(Path("song1.mp3")));

    page->ShowList(4);
    // From a play list only the entry goes: list 4 drops from 3 to 2, song 2 stays stored and no
    // row is reported deleted.
    page->DeleteSelectedMusic(QList<CTreeWidgetItem*>{Row(2)}, 4);
    EXPECT_EQ(ItemsOfSong(2), 0);
    EXPECT_EQ(page->GetListItemCount(4), 2);
    EXPECT_TRUE(Stored(2) != nullptr);
    EXPECT_TRUE(deleted.isEmpty());
}

TEST_F(OperationsTest, QuestionDeclinedOrSilencedForGood)
{
    // With type 0 each deletion asks; Cancel keeps the song and makes ClearMusicList return -1.
    CAppSettings::GetInstance()->SetDeleteType(0);
    page->answer = QDialogButtonBox::Cancel;
    EXPECT_EQ(page->DeleteSelectedMusic(QList<CTreeWidgetItem*>{Row(1)}, 1), 0);
    EXPECT_EQ(page->questions, 1);
    EXPECT_TRUE(Stored(1) != nullptr);
    EXPECT_TRUE(QFile::exists(Path("song1.mp3")));
    EXPECT_EQ(page->GetListItemCount(1), 5);
    EXPECT_EQ(page->ClearMusicList(4), -1);
    EXPECT_EQ(page->GetListItemCount(4), 3);

    page->answer = QDialogButtonBox::Ok;
    page->tick = true;
    page->DeleteSelectedMusic(QList<CTreeWidgetItem*>{Row(1)}, 1);
    // The third question is this deletion, after the cancelled deletion and the cancelled
    // emptying; the ticked box sets the type to 1, so song 2 goes without a fourth.
    EXPECT_EQ(page->questions, 3);
    EXPECT_EQ(CAppSettings::GetInstance()->GetDeleteType(), 1);
    page->DeleteSelectedMusic(QList<CTreeWidgetItem*>{Row(2)}, 1);
    EXPECT_EQ(page->questions, 3);
    EXPECT_EQ(Stored(2), nullptr);
}

// Where the playing entry stands after a row leaves the queue.
TEST_F(OperationsTest, PlayQueueIndexAfterRemoval)
{
    // queueList is the list the queue plays from, current its index, removedPos the queue position
    // of the row deleted from list deleteFrom; result is the expected return and newCurrent the
    // index after. Example: queue 1 to 5 at index 3, song 2 at position 1 deleted from list 1,
    // gives 0 and index 2, still song 4.
    struct Case {
        const char* name;
        int queueList;
        int current;
        int removedPos;
        int deleteFrom;
        int result;
        int newCurrent;
    };
    const Case cases[] = {
        {"before the current entry", 1, 3, 1, 1, 0, 2},
        {"the current entry", 1, 2, 2, 1, 1, 2},
        {"after the current entry", 1, 1, 3, 1, 0, 1},
        {"queue from a play list, song deleted", 4, 1, 0, 1, 0, 0},
        {"queue from a play list, playing song deleted", 4, 2, 2, 2, 1, 2},
        {"other list's entry leaves the queue alone", 1, 0, 1, 4, 0, 0},
        {"queue from the recording page, song deleted", 0, 2, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        PlayQueue& queue = PlayQueue::Instance();
        // A queue from list 4 holds only that list's songs 1 to 3.
        const QList<int> ids = c.queueList == 4 ? QList<int>{1, 2, 3} : QList<int>{1, 2, 3, 4, 5};
        for (int id : ids)
            queue.items.append(Row(id));
        queue.queueListId = c.queueList;
        queue.currentIndex = c.current;
        CTreeWidgetItem* row = CTreeWidgetItem::FromQueue(queue.items.at(c.removedPos));
        EXPECT_EQ(page->DeleteSelectedMusic(QList<CTreeWidgetItem*>{row}, c.deleteFrom), c.result);
        // Deleting from list 1 or 2 removes the song everywhere; from another list the row leaves
        // the queue only when that list is the queue's own.
        const bool leaves = c.deleteFrom <= 2 || c.deleteFrom == c.queueList;
        EXPECT_EQ(queue.items.contains(row), !leaves && Row(ids.at(c.removedPos)) != nullptr);
        EXPECT_EQ(queue.currentIndex, c.newCurrent);
    }
}

TEST_F(OperationsTest, RowWithoutRecordLeavesNoPointerBehind)
{
    CTreeWidgetItem* row = Row(3);
    page->HoldForPaste({row});
    PlayQueue::Instance().items = {Row(1), row, Row(2)};
    PlayQueue::Instance().queueListId = 4;
    PlayQueue::Instance().currentIndex = 2;
    // The record is removed behind the page's back; DeleteMusic still drops the row from every
    // table, the paste hold and the queue, where [1, 3, 2] at index 2 becomes [1, 2] at index 1,
    // still on song 2.
    DB_DeleteMusicinfo(3);
    EXPECT_EQ(page->DeleteMusic(row), 0);
    EXPECT_EQ(deleted, QList<int>{3});
    for (int listId : {1, 2, 3, 4})
        EXPECT_FALSE(InTable(listId, row)) << listId;
    EXPECT_TRUE(page->HeldForPaste().isEmpty());
    EXPECT_EQ(PlayQueue::Instance().items, (QList<IPlayQueueTrack*>{Row(1), Row(2)}));
    EXPECT_EQ(PlayQueue::Instance().currentIndex, 1);
    EXPECT_EQ(page->GetListItemCount(4), 2);
}

TEST_F(OperationsTest, PlayDatesOfRecentlyPlayed)
{
    page->ShowList(3);
    CTreeWidgetItem* row = Row(4);
    // Adding to list 3 records a play: one date after the ";", whose 16 characters the row shows
    // at once.
    EXPECT_EQ(page->AddItemToList(row, 3), row);
    auto stored = Stored(4);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->DateAdded.count(';'), 1);
    const QString played = stored->DateAdded.right(16);
    EXPECT_EQ(row->text(CTreeWidgetItem::ColDate), played);   // the first play shows at once
    EXPECT_TRUE(page->IsItemInList(3, row));

    // Played again: still one play date.
    EXPECT_EQ(page->AddItemToList(row, 3), nullptr);
    stored = Stored(4);
    EXPECT_EQ(stored->DateAdded.count(';'), 1);
    EXPECT_EQ(stored->DateAdded.left(16), DateText(0));
    EXPECT_EQ(page->GetListItemCount(3), 3);
}

TEST_F(OperationsTest, PlayListsTakeASongOnce)
{
    CTreeWidgetItem* row = Row(5);
    EXPECT_EQ(page->AddItemToList(row, 4), row);
    EXPECT_EQ(page->AddItemToList(row, 4), nullptr);
    EXPECT_EQ(ItemsOfSong(5), 1);
    EXPECT_EQ(page->GetListItemCount(4), 4);
    // An unknown list id adds nothing and returns null.
    EXPECT_EQ(page->AddItemToList(row, 77), nullptr);   // no such list
}

// Many songs at once (Select All + Add to playlist, a drop, Paste): each
// song once, songs already there and repeats skipped, the list's table and
// the library in step.
TEST_F(OperationsTest, ManySongsJoinAPlayListOnceEach)
{
    // Only songs not yet in list 4 are returned, in input order; songs already there, repeats and
    // the null entry are skipped.
    const QList<CTreeWidgetItem*> added =
        page->AddItemsToList({Row(4), Row(1), Row(5), Row(4), nullptr, Row(2), Row(5)}, 4);
    EXPECT_EQ(added, (QList<CTreeWidgetItem*>{Row(4), Row(5)}));
    EXPECT_EQ(page->GetListItemCount(4), 5);
    for (int id = 1; id <= 5; ++id) {
        EXPECT_EQ(ItemsOfSong(id), 1) << id;
        EXPECT_TRUE(InTable(4, Row(id))) << id;
    }
    // Every entry of the table is the library's entry of that key.
    QList<MusicItemLink> links;
    DB_GetMusicItem(links, 4, QStringLiteral("ListId"));
    ASSERT_EQ(links.size(), 5);
    for (const MusicItemLink& link : links)
        EXPECT_EQ(page->GetListTable(4)->value(link.ItemId), Row(link.MusicId)) << link.ItemId;
    EXPECT_TRUE(page->AddItemsToList({Row(1), Row(5)}, 4).isEmpty());
    EXPECT_TRUE(page->AddItemsToList({Row(1)}, 77).isEmpty());   // no such list
}

TEST_F(OperationsTest, PlayListEntryTheDatabaseRefusesIsNotShown)
{
    // Each refused insert leaves the table unchanged and uses no id: after 101 to 103, the next is
    // still 104.
    ASSERT_TRUE(RefuseInTheLibrary("before insert on MusicItem"));
    EXPECT_EQ(page->AddItemToList(Row(5), 4), nullptr);
    EXPECT_EQ(page->GetListItemCount(4), 3);
    EXPECT_FALSE(InTable(4, Row(5)));
    // Many at once: none of them, and the next entry still gets the next id.
    EXPECT_TRUE(page->AddItemsToList({Row(4), Row(5)}, 4).isEmpty());
    EXPECT_EQ(page->GetListItemCount(4), 3);
    EXPECT_FALSE(InTable(4, Row(4)));
    EXPECT_EQ(ItemsOfSong(4), 0);
    EXPECT_EQ(DB_CreateItemId(), 104);
}

// Emptying a whole play list is asked for on its own, naming the list, also
// after "Do not show this again" was ticked for songs; a "No" keeps it.
TEST_F(OperationsTest, EmptyingAPlayListAlwaysAsksByName)
{
    // Type 1 silences song deletions, yet emptying a play list still asks, names the list and
    // offers no box; Cancel returns -1 and keeps its three entries.
    ASSERT_EQ(CAppSettings::GetInstance()->GetDeleteType(), 1);  // silenced for songs
    page->answer = QDialogButtonBox::Cancel;
    EXPECT_EQ(page->ClearMusicList(4), -1);
    EXPECT_EQ(page->questions, 1);
    EXPECT_TRUE(page->lastQuestion.contains("\"PlayList 1\"")) << page->lastQuestion.toStdString();
    EXPECT_FALSE(page->lastOfferedTick) << "no way to silence it";
    EXPECT_EQ(page->GetListItemCount(4), 3);
    for (int id : {1, 2, 3})
        EXPECT_EQ(ItemsOfSong(id), 1);

    page->answer = QDialogButtonBox::Ok;
    // Accepted, the list loses its table; the result is 0 here, 1 below where the queue played
    // from that list.
    EXPECT_EQ(page->ClearMusicList(4), 0);
    EXPECT_EQ(page->questions, 2);
    EXPECT_EQ(page->GetListTable(4), nullptr);
}

TEST_F(OperationsTest, ClearMusicListEmptiesThePlayList)
{
    PlayQueue& queue = PlayQueue::Instance();
    queue.items = {Row(1), Row(2), Row(3)};
    queue.queueListId = 4;
    queue.currentIndex = 1;
    // The queue came from list 4, so emptying it empties the queue too; the library keeps all five
    // songs.
    EXPECT_EQ(page->ClearMusicList(4), 1);
    for (int id : {1, 2, 3})
        EXPECT_EQ(ItemsOfSong(id), 0);
    EXPECT_EQ(page->GetListTable(4), nullptr);
    EXPECT_TRUE(queue.items.isEmpty());
    EXPECT_EQ(page->GetListItemCount(1), 5);
    // After the list's action is removed, emptying it again returns 0.
    page->DeleteAction(4);
    EXPECT_FALSE(page->HasListAction(4));
    EXPECT_EQ(page->ClearMusicList(4), 0);
    // The fixed lists are never emptied this way.
    for (int fixed : {1, 2, 3}) {
        EXPECT_EQ(page->ClearMusicList(fixed), 0) << fixed;
        EXPECT_NE(page->GetListTable(fixed), nullptr) << fixed;
    }
    EXPECT_EQ(page->GetListItemCount(1), 5);
    EXPECT_EQ(page->GetListItemCount(3), 2);
}

// stored means the record changed, tagged that the song file was rewritten; a new path alone
// changes only the record, and a cancelled edit neither, with no change signal.
TEST_F(OperationsTest, TagEditStoresWhatChanged)
{
    struct Case {
        const char* name;
        std::function<void(MusicInfoRow*)> edit;
        bool accepted;
        bool stored;
        bool tagged;   // the song file was rewritten
    };
    const Case cases[] = {
        {"new title", [](MusicInfoRow* r) { SET_FIELD(r->Info.MusicName, "Renamed"); }, true, true, true},
        {"other cover", [](MusicInfoRow* r) { r->ImageId = 1; }, true, true, true},
        {"file renamed only", [this](MusicInfoRow* r) { r->MusicPath = Path("moved.mp3"); }, true, true, false},
        {"nothing changed", [](MusicInfoRow*) {}, true, false, false},
        {"cancelled", [](MusicInfoRow* r) { SET_FIELD(r->Info.MusicName, "Nope"); }, false, false, false},
    };
    const QString song = Path("song1.mp3");
    WriteFile(song, Mp3Bytes());
    auto fileBytes = [&] {
        QFile f(song);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytesBefore = fileBytes();
        DB_UpdateMusicInfo(Stored(1).get());
        const auto before = Stored(1);
        SetTagEditorRunner([&](MusicInfoRow* r, QWidget*, TagEditorChoices*) {
            c.edit(r);
            return c.accepted;
        });
        int changed = 0;
        auto conn = QObject::connect(page, &CShowListWidget::MusicItemInfoChanged, [&] { ++changed; });
        page->EditTagsMusic(Row(1));
        QObject::disconnect(conn);
        // The file follows on a worker, the row showing it meanwhile.
        EXPECT_EQ(Row(1)->IsBusy(), c.tagged);
        page->TagWriter()->WaitUntilIdle();
        EXPECT_FALSE(Row(1)->IsBusy());
        const auto after = Stored(1);
        ASSERT_TRUE(after);
        const bool differs = after->MusicPath != before->MusicPath || after->ImageId != before->ImageId
            || qstrcmp(after->Info.MusicName, before->Info.MusicName) != 0;
        EXPECT_EQ(differs, c.stored);
        EXPECT_EQ(changed, c.accepted ? 1 : 0);
        EXPECT_EQ(fileBytes() != bytesBefore, c.tagged);
        // Each changed record is put back so the next case starts from Song 1 with its old path
        // and cover.
        if (c.stored) {
            // Put the record back for the next case.
            after->MusicPath = before->MusicPath;
            after->ImageId = before->ImageId;
            SET_FIELD(after->Info.MusicName, QString::fromUtf8(before->Info.MusicName));
            DB_UpdateMusicInfo(after.get());
        }
    }
    auto title = Stored(1);
    EXPECT_EQ(QString::fromUtf8(title->Info.MusicName), QStringLiteral("Song 1"));
}

TEST_F(OperationsTest, ShowInFolderRevealsTheCurrentRowsFile)
{
    QStringList shown;
    SetFileRevealer([&](const QString& path) {
        shown.append(path);
        return true;
    });
    // The current row, not a selection, picks the file handed to the revealer seam.
    page->TrackList()->setCurrentItem(Row(2));
    page->ShowMusicFileInFinder();
    EXPECT_EQ(shown, QStringList{Path("song2.mp3")});
}
