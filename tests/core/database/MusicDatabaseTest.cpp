/*
 * GoogleTest suite for the music library's database layer. The DB_* functions take no connection
 * handle, so each test acts on the one library that is open at the time, and checks the file
 * through separate raw SQLite connections. The MusicDatabase fixture opens a fresh library file in
 * a temporary folder before each test and closes it after, so no test sees another's rows. The
 * tests cover the schema and default lists, song, list, item and cover rows, key and item-id
 * allocation (including from two threads), settling of owed file tags, translated names, and
 * missing-folder, read-only, closed and damaged files. The DamagedLibrary fixture builds a
 * 2001-song library and records every stored row, so a repaired file can be compared with it.
 */
#include "../../common/DamagedLibrary.h"
#include "../../common/WorkDone.h"
#include "MusicDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Fixture for most tests. The DB_* calls keep their open library outside this object, so SetUp
// must open it before any test body runs, and TearDown must close it so the next test's
// DB_OpenDatabaseFile starts on a new file.
class MusicDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // dir is a member QTemporaryDir, so each test gets its own empty folder, and the file goes
        // away with the fixture.
        path = dir.filePath("music.db");
        ASSERT_EQ(0, DB_OpenDatabaseFile(path));
    }
    void TearDown() override { DB_CloseDatabase(); }

    // A second, independent connection for looking at the file directly.
    std::vector<std::vector<QString>> Raw(const char* sql)
    {
        // Uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros only work in functions
        // returning void. If the prepare fails, the loop below yields no rows.
        std::vector<std::vector<QString>> rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_open(path.toUtf8().constData(), &db));
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr)) << sqlite3_errmsg(db);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<QString> row;
            // sqlite3_column_text returns a null pointer for SQL NULL, and QString::fromUtf8 turns
            // that into an empty string, so NULL and '' look the same in these results.
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                row.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
            rows.push_back(row);
        }
        // Finalize before close: sqlite3_close returns SQLITE_BUSY and leaves the connection open
        // while a statement is still unfinalized.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }

    // Runs one or more statements on its own short-lived connection. Outside an explicit
    // transaction each statement commits at once, so the library connection sees the change on its
    // next read.
    void Exec(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.toUtf8().constData(), &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Builds a fully populated song row. The path carries non-ASCII UTF-8 bytes plus the id, so
    // each song's path is distinct and the encoding is tested on the way back.
    static MusicInfoRow Song(int id, const char* title)
    {
        MusicInfoRow row;
        row.MusicId = id;
        strcpy(row.Info.MusicName, title);
        strcpy(row.Info.Artist, "Artist");
        strcpy(row.Info.Album, "Album");
        strcpy(row.Info.Genre, "Pop;Rock");
        strcpy(row.Info.Year, "1999");
        strcpy(row.Info.AlbumTUI, "TUI");
        strcpy(row.Info.AlbumMusicList, "List");
        row.TimeRecorded = "03:25";
        row.DateAdded = "05/01/2024 10:00";
        row.ImageId = 2;
        row.MusicPath = QString::fromUtf8("/music/Caf\xc3\xa9 %1.mp3").arg(id);
        return row;
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(MusicDatabase, NewFileHasTheSchemaAndTheDefaultLists)
{
    // Ordering by rowid lists the tables in the order they were created.
    const auto schema = Raw("select name, sql from sqlite_master where type = 'table' order by rowid");
    ASSERT_EQ(4u, schema.size());
    const char* expected[][2] = {
        {"MusicList", "create table MusicList (ListId int primary key, ListName varchar(512))"},
        {"MusicItem", "create table MusicItem (ItemId int primary key, ListId int, MusicId int )"},
        {"MusicInfo",
         "create table MusicInfo (MusicId int primary key, MusicPath varchar(512), MusicName varchar(128), "
         "TimeRecorded varchar(10), Artist varchar(128), Album varchar(128), Genre varchar(128), DateAdded "
         "varchar(20), ImageId int, AlbumTUI varchar(128),AlbumMusicList varchar(512),Year varchar(32) )"},
        {"CoverInfo", "create table CoverInfo (CoverId int primary key,MusicId int, ImagePath varchar(512))"},
    };
    // mid(12) drops the 12 characters of the lower-case "create table" prefix, so only the
    // keywords' case may differ from the stored text.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(QString(expected[i][0]), schema[i][0]);
        // SQLite keeps the statement as given, with its leading keywords in capitals.
        EXPECT_EQ("CREATE TABLE" + QString(expected[i][1]).mid(12), schema[i][1]);
    }

    // Expects exactly the four default lists, with ids 1 to 4 and no items.
    QList<MusicListRow> lists;
    ASSERT_EQ(0, DB_GetMusicList(lists));
    ASSERT_EQ(4, lists.size());
    const char* names[] = {"All Recordings", "New Recordings", "Recently Played", "PlayList 1"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(i + 1, lists[i].ListId);
        EXPECT_EQ(QString(names[i]), lists[i].ListName);
        EXPECT_EQ(0, lists[i].ItemCount);
    }

    // Opening again adds and changes nothing.
    DB_UpdateMusicList(2, "Renamed");
    // Reopening while the library is already open returns 0. The rename surviving shows that the
    // defaults are not written again over existing rows.
    ASSERT_EQ(0, DB_OpenDatabaseFile(path));
    lists.clear();
    ASSERT_EQ(0, DB_GetMusicList(lists));
    ASSERT_EQ(4, lists.size());
    EXPECT_EQ(QString("Renamed"), lists[1].ListName);
}

TEST_F(MusicDatabase, SongRowsRoundTrip)
{
    // Song 7 is inserted twice. The second insert must fail with SQLite's own constraint code, not
    // a generic error.
    MusicInfoRow song = Song(7, "Hello");
    ASSERT_EQ(0, DB_SetMusicInfo(&song));
    EXPECT_EQ(SQLITE_CONSTRAINT, DB_SetMusicInfo(&song)) << "a MusicId already present";

    MusicInfoRow back;
    // Filling the C record with 0x55 bytes means any field that DB_GetMusicInfo leaves alone shows
    // up as garbage; for example, CoverCount would not be 0.
    memset(&back.Info, 0x55, sizeof(back.Info));
    // DB_GetMusicInfo returns the number of rows found: 1 for id 7, and 0 for the absent id 8
    // below.
    ASSERT_EQ(1, DB_GetMusicInfo(7, &back));
    EXPECT_EQ(7, back.MusicId);
    EXPECT_STREQ("Hello", back.Info.MusicName);
    EXPECT_STREQ("Artist", back.Info.Artist);
    EXPECT_STREQ("Album", back.Info.Album);
    EXPECT_STREQ("Pop;Rock", back.Info.Genre);
    EXPECT_STREQ("1999", back.Info.Year);
    EXPECT_STREQ("TUI", back.Info.AlbumTUI);
    EXPECT_STREQ("List", back.Info.AlbumMusicList);
    EXPECT_EQ(0, back.Info.CoverCount) << "the record is cleared before it is filled";
    EXPECT_EQ(song.TimeRecorded, back.TimeRecorded);
    EXPECT_EQ(song.DateAdded, back.DateAdded);
    EXPECT_EQ(2, back.ImageId);
    EXPECT_EQ(song.MusicPath, back.MusicPath);
    EXPECT_EQ(0, DB_GetMusicInfo(8, &back));

    // Year is stored as its whole 32-byte field.
    EXPECT_EQ(32, Raw("select length(cast(Year as blob)) from MusicInfo")[0][0].toInt());

    // Only the title and path change. Reading id 7 back must show both new values.
    strcpy(song.Info.MusicName, "Hello Again");
    song.MusicPath = "/music/new.mp3";
    ASSERT_EQ(0, DB_UpdateMusicInfo(&song, 1));
    ASSERT_EQ(1, DB_GetMusicInfo(7, &back));
    EXPECT_STREQ("Hello Again", back.Info.MusicName);
    EXPECT_EQ(QString("/music/new.mp3"), back.MusicPath);

    MusicInfoRow other = Song(3, "Other");
    ASSERT_EQ(0, DB_SetMusicInfo(&other));
    // DB_GetAllMusicInfo returns the row count and fills the map with heap rows, which the test
    // frees with qDeleteAll. QMap orders its keys, hence {3, 7}.
    QMap<int, MusicInfoRow*> all;
    EXPECT_EQ(2, DB_GetAllMusicInfo(all));
    ASSERT_EQ((QList<int>{3, 7}), all.keys());
    EXPECT_STREQ("Other", all[3]->Info.MusicName);
    qDeleteAll(all);

    // Returns 0 on success, after which the row can no longer be read.
    EXPECT_EQ(0, DB_DeleteMusicinfo(7));
    EXPECT_EQ(0, DB_GetMusicInfo(7, &back));
}

// Rows written by other tools: NULLs, missing values and texts longer than
// the record's fields.
TEST_F(MusicDatabase, RowsEditedOutsideTheProgram)
{
    // 126 ASCII bytes followed by two 2-byte UTF-8 characters. The name field cannot hold all 130
    // bytes, so reading must truncate without leaving half a character.
    const std::string longTitle = std::string(126, 'a') + "\xc3\xa9\xc3\xa9";  // 130 bytes
    // Row 1 has only its key; every other column is NULL.
    Exec("insert into MusicInfo (MusicId) values (1)");
    // Row 2 stores text in the integer ImageId column and a 36-character Year, which is longer
    // than the field.
    Exec(("insert into MusicInfo (MusicId, MusicName, ImageId, Year) values (2, '" + longTitle +
          "', 'x', '2001-01-01 and a very long year text')")
             .c_str());
    // A list row whose name is NULL.
    Exec("insert into MusicList (ListId) values (9)");

    MusicInfoRow row;
    // The preset value shows that the reader overwrites, rather than keeps, fields whose columns
    // are NULL.
    row.MusicPath = "stale";
    ASSERT_EQ(1, DB_GetMusicInfo(1, &row));
    EXPECT_STREQ("", row.Info.MusicName);
    EXPECT_EQ(QString(), row.MusicPath);
    EXPECT_EQ(QString(), row.TimeRecorded);
    EXPECT_EQ(0, row.ImageId);

    ASSERT_EQ(1, DB_GetMusicInfo(2, &row));
    EXPECT_EQ(std::string(126, 'a'), std::string(row.Info.MusicName)) << "cut before the split character";
    EXPECT_EQ(0, row.ImageId);
    // The 36-character Year text is cut to 31 characters, which fills the 32-byte field together
    // with its terminator.
    EXPECT_EQ(31u, strlen(row.Info.Year));

    // A NULL list name overwrites the caller's string with an empty one. An absent list id also
    // returns 0 but leaves the string untouched.
    QString name = "kept";
    EXPECT_EQ(0, DB_GetMusicListName(9, name));
    EXPECT_EQ(QString(), name);
    name = "kept";
    EXPECT_EQ(0, DB_GetMusicListName(77, name));
    EXPECT_EQ(QString("kept"), name);
}

// Songs that came in by their file names are owed their files' tags: a
// library as the program always wrote it (four tables, rows in them) takes
// the note in a table of its own and keeps every row; each row still as it
// came takes its file's texts, one the user edited since keeps its own, and
// a file whose tags proved beyond bounds leaves its row as it is.
TEST_F(MusicDatabase, SongsOwedTheirTagsTakeThemUnlessEdited)
{
    // Three fully tagged songs are written and committed before any owed tags exist, like a
    // library the program wrote earlier.
    for (int id = 1; id <= 3; ++id) {
        MusicInfoRow song = Song(id, "Kept");
        ASSERT_EQ(0, DB_SetMusicInfo(&song));
    }
    ASSERT_EQ(0, DB_CloseDatabase());
    // The snapshot is taken with the library closed so the raw connection reads the committed
    // file. It is compared twice later to prove the old rows never change.
    const auto before = Raw("select * from MusicInfo order by MusicId");
    ASSERT_EQ(0, DB_OpenDatabaseFile(path));

    // Songs with their tags need no table.
    std::vector<MusicInfoRow> tagged(1);
    tagged[0].MusicPath = "/music/tagged.mp3";
    ASSERT_EQ(1, DB_AddSongs(tagged, {}, {TagsNotOwed}));
    std::vector<SongOwingTags> owing;
    ASSERT_EQ(0, DB_GetSongsOwingTags(owing));
    EXPECT_TRUE(owing.empty());
    EXPECT_TRUE(Raw("select name from sqlite_master where name = 'TagsOwed'").empty());

    // Five new songs with only a path. Reasons pair with rows by index, so rows[2] owes nothing
    // and the other four are listed in insert order. DB_AddSongs writes each assigned MusicId back
    // into its row.
    std::vector<MusicInfoRow> rows(5);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].MusicPath = QString("/music/track_%1.mp3").arg(i);
    ASSERT_EQ(5, DB_AddSongs(rows, {}, {TagsOwedForTime, TagsOwedForWorkerEnd, TagsNotOwed, TagsOwedForNoWorker,
                                        TagsOwedForTime}));
    ASSERT_EQ(0, DB_GetSongsOwingTags(owing));
    ASSERT_EQ(4u, owing.size());
    EXPECT_EQ(rows[0].MusicId, owing[0].musicId);
    EXPECT_EQ(rows[0].MusicPath, owing[0].path);
    EXPECT_EQ(TagsOwedForWorkerEnd, owing[1].reason);
    EXPECT_EQ(rows[3].MusicId, owing[2].musicId);
    // The rows there before are as they were.
    EXPECT_EQ(before, Raw("select * from MusicInfo where MusicId <= 3 order by MusicId"));

    // The user edits one; one song is deleted (a later song taking its key
    // owes nothing).
    MusicInfoRow edited = rows[3];
    // The title is changed after the song was added, so the tags owed to it must not overwrite the
    // user's edit.
    strcpy(edited.Info.MusicName, "Mine");
    ASSERT_EQ(0, DB_UpdateMusicInfo(&edited));
    std::vector<PendingFileRemoval> removals;
    // rows[4] is deleted, and the next added song receives the same MusicId. This checks that the
    // owed mark went with the deleted row, not with the id.
    ASSERT_EQ(0, DB_DeleteSongs({rows[4].MusicId}, removals));
    std::vector<MusicInfoRow> later(1);
    later[0].MusicPath = "/music/later.mp3";
    ASSERT_EQ(1, DB_AddSongs(later));
    ASSERT_EQ(rows[4].MusicId, later[0].MusicId);

    // Builds one read tag set. The 200-character title uses a character that takes three bytes in
    // UTF-8, so it is longer than the name field.
    auto owed = [](int musicId, const QString& path, bool read) {
        OwedTags tags;
        tags.musicId = musicId;
        tags.path = path;
        tags.read = read;
        tags.title = QString(200, QChar(0x3042));   // longer than the field
        tags.artist = "Orchestra";
        tags.album = "Symphonies";
        tags.year = "1824";
        tags.genre = "Classical";
        return tags;
    };
    // came[0] names its song only by path (id 0). came[1] was not read. came[2] was never owed.
    // came[3] was edited. came[4] names the reused id of the deleted song.
    std::vector<OwedTags> came = {owed(0, rows[0].MusicPath, true), owed(rows[1].MusicId, QString(), false),
                                  owed(rows[2].MusicId, QString(), true), owed(rows[3].MusicId, QString(), true),
                                  owed(rows[4].MusicId, QString(), true)};
    // DB_SettleOwedTags writes each entry's outcome back into came, and for an entry found by path
    // it also writes the MusicId.
    ASSERT_EQ(0, DB_SettleOwedTags(came));
    EXPECT_EQ(OwedTags::Taken, came[0].outcome);
    EXPECT_EQ(rows[0].MusicId, came[0].musicId) << "found by its path";
    EXPECT_EQ(OwedTags::KeptName, came[1].outcome);
    EXPECT_EQ(OwedTags::NotOwed, came[2].outcome);
    EXPECT_EQ(OwedTags::KeptEdited, came[3].outcome);
    EXPECT_EQ(OwedTags::NotOwed, came[4].outcome);

    MusicInfoRow back;
    ASSERT_EQ(1, DB_GetMusicInfo(rows[0].MusicId, &back));
    // 200 three-byte characters are 600 bytes. The stored name keeps 42 of them (126 bytes), so
    // truncation stops on a character boundary.
    EXPECT_EQ(QString(42, QChar(0x3042)), QString::fromUtf8(back.Info.MusicName)) << "cut as the field cuts";
    EXPECT_STREQ("Orchestra", back.Info.Artist);
    EXPECT_STREQ("Symphonies", back.Info.Album);
    EXPECT_STREQ("1824", back.Info.Year);
    EXPECT_STREQ("Classical", back.Info.Genre);
    // The song whose tags were not read and the one never owed both keep their empty texts.
    for (size_t i : {1, 2}) {
        ASSERT_EQ(1, DB_GetMusicInfo(rows[i].MusicId, &back));
        EXPECT_STREQ("", back.Info.MusicName);
        EXPECT_STREQ("", back.Info.Artist);
    }
    ASSERT_EQ(1, DB_GetMusicInfo(rows[3].MusicId, &back));
    EXPECT_STREQ("Mine", back.Info.MusicName);
    EXPECT_STREQ("", back.Info.Artist);
    // Year is stored as its whole field, as every row's.
    EXPECT_EQ(32, Raw(QString("select length(cast(Year as blob)) from MusicInfo where MusicId = %1")
                          .arg(rows[0].MusicId)
                          .toUtf8()
                          .constData())[0][0]
                      .toInt());
    // Every owed mark is cleared, whatever each entry's outcome was.
    owing.clear();
    ASSERT_EQ(0, DB_GetSongsOwingTags(owing));
    EXPECT_TRUE(owing.empty());
    EXPECT_EQ(before, Raw("select * from MusicInfo where MusicId <= 3 order by MusicId"));
}

// Tags arrive named by their songs' paths, a batch at a time, on the GUI
// thread: a large library owed many of them settles them in one pass over the
// songs owed, not one pass over the library for each (20,000 songs took
// seconds so). Two songs at one path take the tags in MusicId order.
TEST_F(MusicDatabase, TagsArrivingByPathSettleInOnePass)
{
    // 20,000 songs plus one more at the same path as rows[7], all owed for TagsOwedForTime.
    constexpr int kSongs = 20000;
    std::vector<MusicInfoRow> rows(kSongs + 1);
    for (int i = 0; i < kSongs; ++i)
        rows[i].MusicPath = QString("/music/track_%1.mp3").arg(i);
    rows[kSongs].MusicPath = rows[7].MusicPath;
    // DB_AddSongs returns how many songs it added.
    ASSERT_EQ(kSongs + 1, DB_AddSongs(rows, {}, std::vector<int>(rows.size(), TagsOwedForTime)));
    // Tags arrive in reverse insert order, so each entry must be matched by its path, not by its
    // position. Two extra entries name rows[7]'s path again.
    std::vector<OwedTags> came(kSongs + 2);
    for (int i = 0; i < kSongs; ++i) {
        came[i].path = rows[kSongs - 1 - i].MusicPath;
        came[i].title = QString("Title %1").arg(kSongs - 1 - i);
    }
    // In MusicId order, the first entry for the shared path (index 19,992, "Title 7") goes to
    // rows[7], this one goes to rows[kSongs], and the last finds nothing left owed there and is
    // NotOwed.
    came[kSongs].path = rows[7].MusicPath;
    came[kSongs].title = "Second at its path";
    came[kSongs + 1].path = rows[7].MusicPath;
    // One pass, bounded by the processor time it took, not the clock: a
    // lookup of each path through the whole library took 16 s of it here,
    // one pass 0.14 s (1.3 s with the sanitizers).
    const double cpuBefore = ProcessCpuMs();
    ASSERT_EQ(0, DB_SettleOwedTags(came));
    // 6,000 ms of processor time is far above a single pass but well below a scan of the library
    // for each path.
    EXPECT_LT(ProcessCpuMs() - cpuBefore, 6000);
    for (int i = 0; i < kSongs; ++i) {
        ASSERT_EQ(OwedTags::Taken, came[i].outcome) << i;
        ASSERT_EQ(rows[kSongs - 1 - i].MusicId, came[i].musicId) << i;
    }
    EXPECT_EQ(OwedTags::Taken, came[kSongs].outcome);
    EXPECT_EQ(rows[kSongs].MusicId, came[kSongs].musicId);
    EXPECT_EQ(OwedTags::NotOwed, came[kSongs + 1].outcome);
    MusicInfoRow back;
    ASSERT_EQ(1, DB_GetMusicInfo(rows[7].MusicId, &back));
    EXPECT_STREQ("Title 7", back.Info.MusicName);
    ASSERT_EQ(1, DB_GetMusicInfo(rows[kSongs].MusicId, &back));
    EXPECT_STREQ("Second at its path", back.Info.MusicName);
    std::vector<SongOwingTags> owing;
    ASSERT_EQ(0, DB_GetSongsOwingTags(owing));
    EXPECT_TRUE(owing.empty());
}

TEST_F(MusicDatabase, ListsAndItems)
{
    // DB_SetMusicList returns a null QString on success and an error text on failure. The name
    // contains a single quote.
    EXPECT_TRUE(DB_SetMusicList(5, "It's mine").isNull());
    EXPECT_EQ(QString("Save List info to DB failed!"), DB_SetMusicList(5, "Twice"))
        << "a failed insert is reported, not only a failed prepare";
    QString name;
    ASSERT_EQ(0, DB_GetMusicListName(5, name));
    EXPECT_EQ(QString("It's mine"), name);

    // The arguments are item id, list id and song id: items 10 and 11 go to list 1, and item 12
    // goes to list 5.
    ASSERT_EQ(0, DB_SetMusicItem(10, 1, 30));
    ASSERT_EQ(0, DB_SetMusicItem(11, 1, 20));
    ASSERT_EQ(0, DB_SetMusicItem(12, 5, 20));
    EXPECT_NE(0, DB_SetMusicItem(12, 5, 21)) << "an ItemId already present";

    QList<MusicItemLink> items;
    // The third argument names the column to filter on. Only a plain column name is accepted, as
    // the two failing calls below show.
    ASSERT_EQ(0, DB_GetMusicItem(items, 1, "ListId"));
    ASSERT_EQ(2, items.size());
    EXPECT_EQ(11, items[0].ItemId) << "ordered by MusicId";
    EXPECT_EQ(20, items[0].MusicId);
    EXPECT_EQ(10, items[1].ItemId);
    items.clear();
    ASSERT_EQ(0, DB_GetMusicItem(items, 20, "MusicId"));
    EXPECT_EQ(2, items.size());
    EXPECT_NE(0, DB_GetMusicItem(items, 1, "ListId; drop table MusicInfo"));
    EXPECT_NE(0, DB_GetMusicItem(items, 1, "NoSuchColumn"));

    QList<MusicListRow> lists;
    // ItemCount counts each list's items: 2 in list 1, none in list 2, and 1 in list 5.
    ASSERT_EQ(0, DB_GetMusicList(lists));
    ASSERT_EQ(5, lists.size());
    EXPECT_EQ(2, lists[0].ItemCount);
    EXPECT_EQ(0, lists[1].ItemCount);
    EXPECT_EQ(1, lists[4].ItemCount);

    EXPECT_EQ(0, DB_DeleteMusicList(5));
    lists.clear();
    DB_GetMusicList(lists);
    EXPECT_EQ(4, lists.size());
}

TEST_F(MusicDatabase, PrimaryKeys)
{
    // Each case gives the CoverId values already stored, the lowest key allowed, the highest
    // allowed, and the key CreatePrimaryKey must return, which is -1 when no key up to max is
    // free.
    const struct {
        std::vector<int> keys;
        int start;
        int max;
        int expected;
    } cases[] = {
        {{1, 2, 3}, 1, 100, 4}, {{1, 3}, 1, 100, 2},  {{2, 3}, 1, 100, 1},     {{5}, 1, 100, 6},
        {{}, 1, 100, 1},        {{}, 7, 100, 7},      {{1, 2, 3}, 1, 3, -1},   {{1, 2, 3, 4}, 1, 3, -1},
        {{1, 2, 4, 5}, 1, 100, 3},
    };
    for (const auto& c : cases) {
        // Cleared for each case so the keys of the previous case do not remain.
        Exec("delete from CoverInfo");
        for (int key : c.keys)
            ASSERT_EQ(0, DB_SetImageInfo(key, 1, "/p.jpg"));
        EXPECT_EQ(c.expected, CreatePrimaryKey("CoverInfo", "CoverId", c.start, c.max))
            << c.keys.size() << " keys, max " << c.max;
    }
    // The four default lists hold ids 1 to 4, so the next list id is 5.
    EXPECT_EQ(5, CreatePrimaryKey("MusicList", "ListId", 1, kMaxMusicListRows));
    // A table name carrying SQL is refused with -1 instead of being run.
    EXPECT_EQ(-1, CreatePrimaryKey("MusicList; --", "ListId", 1, 999));
}

// A key query that fails knows nothing about the keys in use: it must not
// answer with `start`, which a song, cover or list may already hold.
TEST_F(MusicDatabase, PrimaryKeyOfAFailedQueryIsTheFailureCode)
{
    ASSERT_EQ(0, DB_SetImageInfo(1, 1, "/p.jpg"));
    // A query on a missing table or column answers -1 rather than a key.
    EXPECT_EQ(-1, CreatePrimaryKey("NoSuchTable", "CoverId", 1, 999));
    EXPECT_EQ(-1, CreatePrimaryKey("CoverInfo", "NoSuchColumn", 1, 999));
    // Another program holds the file locked for writing.
    sqlite3* other = nullptr;
    // A second connection holding an exclusive transaction blocks the library's reads of the file
    // until it rolls back.
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.toUtf8().constData(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr));
    EXPECT_EQ(-1, CreatePrimaryKey("CoverInfo", "CoverId", 1, kMaxCoverInfoRows));
    // full starts true so the test can see the call clear it. Only a table with no free key up to
    // max may set it.
    bool full = true;
    EXPECT_EQ(-1, CreatePrimaryKey("CoverInfo", "CoverId", 1, kMaxCoverInfoRows, &full));
    EXPECT_FALSE(full) << "a locked library is not a full one";
    EXPECT_TRUE(DB_LastErrorText().contains("locked")) << DB_LastErrorText().toStdString();
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the lock is released the query works again, and key 2 is the free one.
    EXPECT_EQ(2, CreatePrimaryKey("CoverInfo", "CoverId", 1, kMaxCoverInfoRows, &full));
    EXPECT_FALSE(full);
    ASSERT_EQ(0, DB_SetImageInfo(2, 1, "/q.jpg"));
    // With keys 1 and 2 taken and max 2, the call returns -1 and sets full.
    EXPECT_EQ(-1, CreatePrimaryKey("CoverInfo", "CoverId", 1, 2, &full));
    EXPECT_TRUE(full);
}

TEST_F(MusicDatabase, ItemIdsFromTheCache)
{
    // A new library's item-id cache is empty, so ids count up from 1.
    EXPECT_EQ(1, DB_CreateItemId());
    EXPECT_EQ(2, DB_CreateItemId());
    EXPECT_EQ(3, DB_CreateItemId());

    // A fresh connection loads the cache from the table: {1, 2, 5}.
    DB_CloseDatabase();
    Exec("insert into MusicItem values (1, 1, 1), (2, 1, 2), (5, 1, 5)");
    ASSERT_EQ(0, DB_OpenDatabaseFile(path));
    EXPECT_EQ(6, DB_CreateItemId()) << "the search starts at the last id, not at the gap";
    EXPECT_EQ(7, DB_CreateItemId());

    // Deleting an id in the cache gives it back once the cursor reaches it.
    EXPECT_EQ(0, DB_DeleteMusicItem(7));
    EXPECT_EQ(7, DB_CreateItemId());
    EXPECT_EQ(0, DB_DeleteMusicItem(42)) << "an id not in the cache changes nothing";
    EXPECT_EQ(8, DB_CreateItemId());
}

// Many entries at once get the ids as many single allocations would, from
// every state of the cache (empty, one id, a gap below the cursor, the top id
// reached), and their rows; refused, nothing is stored and no id is taken.
TEST_F(MusicDatabase, ManyItemsTakeTheIdsOfSingleAllocations)
{
    const struct {
        const char* name;
        const char* items;   // MusicItem rows before
    } cases[] = {
        {"empty", ""},
        {"one id", "insert into MusicItem values (7, 1, 1)"},
        {"a gap below the cursor", "insert into MusicItem values (1, 1, 1), (2, 1, 2), (5, 1, 5)"},
        {"the top id reached",
         "insert into MusicItem values (1, 1, 1), (2, 1, 2), (5, 1, 5), (7, 1, 7), (2000000000, 1, 9)"},
        {"only the top id", "insert into MusicItem values (2000000000, 1, 9)"},
    };
    const std::vector<int> songs = {11, 12, 13, 14, 15, 16};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each phase from the same library: delete the file, let DB_OpenDatabaseFile build
        // the schema, close it, insert the case's rows raw, and reopen so the item-id cache loads
        // from them.
        auto fresh = [&] {
            DB_CloseDatabase();
            QFile::remove(path);
            EXPECT_EQ(0, DB_OpenDatabaseFile(path));
            DB_CloseDatabase();
            if (*c.items)
                Exec(c.items);
            EXPECT_EQ(0, DB_OpenDatabaseFile(path));
        };
        fresh();
        // Reference run: six single DB_CreateItemId calls, plus the id a seventh call would get.
        std::vector<int> single;
        for (size_t i = 0; i < songs.size(); ++i)
            single.push_back(DB_CreateItemId());
        const int nextSingle = DB_CreateItemId();

        fresh();
        std::vector<int> ids;
        // Batch run on a fresh copy. DB_SetMusicItems adds the six songs to list 4 and must return
        // the same ids in the same order, leaving the cache at the same point.
        ASSERT_EQ(0, DB_SetMusicItems(4, songs, ids));
        EXPECT_EQ(ids, single);
        EXPECT_EQ(DB_CreateItemId(), nextSingle);
        QList<MusicItemLink> links;
        DB_GetMusicItem(links, 4, "ListId");
        ASSERT_EQ(links.size(), static_cast<int>(songs.size()));
        // Each stored link must pair its item id with the song at the same index in the batch.
        for (const MusicItemLink& link : links) {
            const auto at = std::find(ids.begin(), ids.end(), link.ItemId);
            ASSERT_NE(at, ids.end());
            EXPECT_EQ(link.MusicId, songs[static_cast<size_t>(at - ids.begin())]);
        }

        fresh();
        // The trigger aborts the insert of song 14, the fourth of six, so the batch fails partway.
        // Its first three rows must be rolled back and their ids returned to the cache.
        Exec("create trigger refuse before insert on MusicItem when new.MusicId = 14 "
             "begin select raise(abort, 'no'); end");
        EXPECT_NE(0, DB_SetMusicItems(4, songs, ids));
        EXPECT_TRUE(ids.empty());
        links.clear();
        DB_GetMusicItem(links, 4, "ListId");
        EXPECT_TRUE(links.isEmpty());
        EXPECT_EQ(DB_CreateItemId(), single.front()) << "the refused ids are free again";
    }
}

TEST_F(MusicDatabase, TwoThreadsNeverShareAnItemId)
{
    // Every seventh id a thread takes (i = 0, 7, 14, ...) is deleted at once and may be handed out
    // again. Only the other ids must be unique across both threads.
    const int perThread = 5000;
    std::vector<int> a, b;
    auto allocate = [&](std::vector<int>& out) {
        for (int i = 0; i < perThread; ++i) {
            const int id = DB_CreateItemId();
            out.push_back(id);
            if (i % 7 == 0)
                DB_DeleteMusicItem(id);  // deletions move entries under the other thread
        }
    };
    std::thread t1(allocate, std::ref(a));
    std::thread t2(allocate, std::ref(b));
    t1.join();
    t2.join();
    // Ids deleted again may come back; the live ones must be unique.
    std::multiset<int> live;
    for (const auto* v : {&a, &b})
        for (size_t i = 0; i < v->size(); ++i)
            if (i % 7 != 0)
                live.insert((*v)[i]);
    std::set<int> unique(live.begin(), live.end());
    EXPECT_EQ(live.size(), unique.size());
    // -1 is DB_CreateItemId's failure value, as the closed-database test shows.
    EXPECT_EQ(0u, live.count(-1));
}

TEST_F(MusicDatabase, CoverCandidates)
{
    MusicInfoRow song = Song(1, "Seven covers");
    // Seven covers with ids 1 to 7, all for song 1.
    for (int i = 1; i <= 7; ++i)
        ASSERT_EQ(0, DB_SetImageInfo(i, 1, QString("/covers/%1.jpg").arg(i).toUtf8().constData()));
    ASSERT_EQ(0, DB_SetImageInfo(8, 2, "/covers/1.jpg"));  // another song shares a picture

    // The record is cleared so the count and paths can only come from DB_GetImageInfo.
    memset(&song.Info, 0, sizeof(song.Info));
    ASSERT_EQ(0, DB_GetImageInfo(&song));
    // Each read returns five covers, ids 1 to 5 here, and deletes one row beyond the fifth: cover
    // 6 on this read and cover 7 on the next, after which five rows stay.
    EXPECT_EQ(5, song.Info.CoverCount);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(i + 1, song.Info.CoverIds[i]);
        EXPECT_EQ(QString("/covers/%1.jpg").arg(i + 1), QString(song.Info.CoverPaths[i]));
    }
    EXPECT_EQ(6u, Raw("select CoverId from CoverInfo where MusicId = 1").size()) << "the sixth row went";
    EXPECT_TRUE(Raw("select 1 from CoverInfo where CoverId = 6").empty());

    ASSERT_EQ(0, DB_GetImageInfo(&song));
    EXPECT_EQ(5, song.Info.CoverCount);
    EXPECT_TRUE(Raw("select 1 from CoverInfo where CoverId = 7").empty()) << "the seventh on the next read";
    ASSERT_EQ(0, DB_GetImageInfo(&song));
    EXPECT_EQ(5u, Raw("select 1 from CoverInfo where MusicId = 1").size());

    // DB_GetImageId is expected to give 1 while a CoverInfo row still names the path, and 0 once
    // covers 1 and 8 are both deleted.
    EXPECT_EQ(1, DB_GetImageId("/covers/1.jpg"));
    DB_DeleteImage(1);
    EXPECT_EQ(1, DB_GetImageId("/covers/1.jpg")) << "still named by song 2";
    DB_DeleteImage(8);
    EXPECT_EQ(0, DB_GetImageId("/covers/1.jpg"));
}

TEST_F(MusicDatabase, NewListNames)
{
    QString name;
    // The proposed names step through "PlayList N". An existing name that differs only in case
    // does not make the next number be skipped.
    DB_GetNewListName(name);
    EXPECT_EQ(QString("PlayList 2"), name) << "default list 4 is PlayList 1";
    ASSERT_TRUE(DB_SetMusicList(5, name).isNull());
    DB_GetNewListName(name);
    EXPECT_EQ(QString("PlayList 3"), name);
    ASSERT_TRUE(DB_SetMusicList(6, "playlist 3").isNull());
    DB_GetNewListName(name);
    EXPECT_EQ(QString("PlayList 3"), name) << "the comparison is case-sensitive";
}

// Translations holding quotes reach the database as they are.
class QuotingTranslator : public QTranslator {
public:
    // Answers lookups in the QObject context for three source texts only. An empty result makes Qt
    // fall back to the source text unchanged.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QObject") != 0)
            return QString();
        if (qstrcmp(source, "All Recordings") == 0)
            return "Alle 'Aufnahmen'";
        if (qstrcmp(source, "PlayList") == 0)
            return "Liste d'\"écoute\"";
        if (qstrcmp(source, "PlayList 1") == 0)
            return QString::fromUtf8("Liste d'\"écoute\" 1");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

TEST(MusicDatabaseTranslated, QuotesInTranslatedNames)
{
    QuotingTranslator translator;
    // Installed before the library is created, so the default list names are written already
    // translated.
    QCoreApplication::installTranslator(&translator);
    QTemporaryDir dir;
    ASSERT_EQ(0, DB_OpenDatabaseFile(dir.filePath("music.db")));
    QString name;
    ASSERT_EQ(0, DB_GetMusicListName(1, name));
    EXPECT_EQ(QString("Alle 'Aufnahmen'"), name);
    ASSERT_EQ(0, DB_GetMusicListName(4, name));
    EXPECT_EQ(QString::fromUtf8("Liste d'\"écoute\" 1"), name);
    DB_GetNewListName(name);
    // The new-list name is built from the translated "PlayList" plus the next number.
    EXPECT_EQ(QString::fromUtf8("Liste d'\"écoute\" 2"), name);
    DB_CloseDatabase();
    // Removed again because the translator lives on this stack frame, and later tests must see
    // untranslated names.
    QCoreApplication::removeTranslator(&translator);
}

// A library in a folder that does not exist cannot be made: nothing opens.
TEST(MusicDatabaseRobustness, MissingFolder)
{
    QTemporaryDir dir;
    // Opening fails, no connection stays open, no repair is reported, and no folder is created
    // along the way.
    EXPECT_NE(0, DB_OpenDatabaseFile(dir.filePath("no/such/folder/music.db")));
    EXPECT_FALSE(DB_IsOpen());
    EXPECT_FALSE(DB_LastRepair().rebuilt);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no")));
}

// A library that fails SQLite's check or that SQLite cannot use: the file is
// kept as it was (once), a fresh library made of every row that still reads
// takes its place, and it takes new songs.
class DamagedLibrary : public ::testing::Test {
protected:
    // 2001 songs make the MusicInfo table span many pages, enough to damage one page and still
    // keep others.
    static constexpr int kSongs = 2001;
    void SetUp() override
    {
        path = dir.filePath("music.db");
        ASSERT_EQ(0, DB_OpenDatabaseFile(path));
        // One transaction around all the inserts, so the 2001 writes commit together.
        DB_CreateTransaction();
        for (int id = 1; id <= kSongs; ++id) {
            MusicInfoRow song;
            song.MusicId = id;
            song.MusicPath = QStringLiteral("/music/a song with a name long enough %1.mp3").arg(id);
            CopyUtf8Field(song.Info.MusicName, sizeof song.Info.MusicName, QByteArray("Title ") + QByteArray::number(id));
            CopyUtf8Field(song.Info.Year, sizeof song.Info.Year, QByteArray("1999"));
            song.TimeRecorded = "03:25";
            // Every third song was played: its play date follows the date added.
            song.DateAdded = id % 3 ? "05/01/2024 10:00" : "05/01/2024 10:00;05/02/2024 11:00";
            ASSERT_EQ(0, DB_SetMusicInfo(&song));
            // Every fifth song gets one cover whose CoverId equals its MusicId.
            if (id % 5 == 0)
                DB_SetImageInfo(id, id, QStringLiteral("/covers/%1.jpg").arg(id).toUtf8().constData());
        }
        // The user deleted "PlayList 1" and made three lists.
        DB_DeleteMusicList(4);
        for (int list = 5; list <= 7; ++list)
            ASSERT_TRUE(DB_SetMusicList(list, QStringLiteral("Mix %1").arg(list)).isNull());
        std::vector<int> ids;
        // Songs 1, 8, 15, ... up to 1996 make 286 ids, and the same ids go into each of lists 5 to
        // 7.
        for (int id = 1; id <= kSongs; id += 7)
            ids.push_back(id);
        std::vector<int> itemIds;
        for (int list = 5; list <= 7; ++list)
            ASSERT_EQ(0, DB_SetMusicItems(list, ids, itemIds));
        DB_CommitTransaction();
        // Closed before the snapshot so Rows reads the committed file.
        DB_CloseDatabase();
        original = Rows(path);
    }
    void TearDown() override { DB_CloseDatabase(); }

    // Every row of every table, each column's bytes as stored, by table.
    static std::map<QString, std::set<QByteArray>> Rows(const QString& file)
    {
        // Opened read-only so the snapshot cannot alter the file. A table that fails to prepare
        // adds no rows.
        std::map<QString, std::set<QByteArray>> rows;
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        for (const char* table : {"MusicList", "MusicItem", "MusicInfo", "CoverInfo"}) {
            sqlite3_stmt* stmt = nullptr;
            const QByteArray sql = QByteArray("select * from ") + table;
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
                while (sqlite3_step(stmt) == SQLITE_ROW) {
                    QByteArray row;
                    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                        // sqlite3_column_blob gives the stored bytes without any text conversion.
                        // Each column is followed by '|' so column boundaries stay in the row key;
                        // a NULL column adds no bytes.
                        const char* text = reinterpret_cast<const char*>(sqlite3_column_blob(stmt, i));
                        row += QByteArray(text, sqlite3_column_bytes(stmt, i)) + '|';
                    }
                    rows[table].insert(row);
                }
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return rows;
    }
    QStringList KeptCopies() const
    {
        // Matches entries beside the library whose names start with music.db.damaged-.
        return QDir(dir.path()).entryList({"music.db.damaged-*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    QString path;
    std::map<QString, std::set<QByteArray>> original;
};

// A file cut in the middle of a page: the rows of that page that lie whole
// before the cut are saved too, and nothing of what the cut left as zeros.
TEST_F(DamagedLibrary, ACutInsideAPageSavesWholeRowsOnly)
{
    int pageSize = 0;
    // Each MusicInfo leaf page comes back with its page number and row count, and pageSize is
    // filled in.
    const std::vector<damaged_library::LeafPage> leaves = damaged_library::LeafPages(path, "MusicInfo", &pageSize);
    ASSERT_GT(leaves.size(), 8u);
    const damaged_library::LeafPage& cutPage = leaves[leaves.size() / 2];
    // SQLite numbers pages from 1, so page p starts at (p - 1) * pageSize. The cut lies halfway
    // into the middle leaf page.
    const qint64 cut = static_cast<qint64>(cutPage.page - 1) * pageSize + pageSize / 2;
    // Sums the rows on leaf pages before the cut page, all of which must be saved.
    int before = 0;
    for (const damaged_library::LeafPage& leaf : leaves)
        before += leaf.page < cutPage.page ? leaf.rows : 0;
    ASSERT_TRUE(QFile::resize(path, cut));

    ASSERT_EQ(0, DB_OpenDatabaseFile(path));
    const int saved = DB_LastRepair().songsSaved;
    // At least those rows are saved, and fewer than those plus every row of the cut page, because
    // only rows lying whole before the cut count.
    EXPECT_GE(saved, before);
    EXPECT_LT(saved, before + cutPage.rows);
    DB_CloseDatabase();
    const std::set<QByteArray> rows = Rows(path)["MusicInfo"];
    EXPECT_EQ(static_cast<int>(rows.size()), saved);
    // std::includes works on the sorted sets: every saved row must match an original row byte for
    // byte, so no row made from zeroed bytes got in.
    EXPECT_TRUE(std::includes(original["MusicInfo"].begin(), original["MusicInfo"].end(), rows.begin(), rows.end()));
}

// A damaged file whose songs table has fewer columns (made by an older or
// another program): its rows are saved with the columns it has.
TEST(MusicDatabaseRobustness, DamagedFileOfFewerColumns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("music.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.toUtf8().constData(), &db));
        // 600 two-column rows with long paths, spread over several leaf pages.
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                          "create table MusicInfo (MusicId int primary key, MusicPath varchar(512));"
                                          "with recursive n(i) as (select 1 union all select i + 1 from n where i < 600) "
                                          "insert into MusicInfo select i, printf('/music/song %d of a long name.mp3', i) "
                                          "from n",
                                          nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    int pageSize = 0;
    const auto leaves = damaged_library::LeafPages(path, "MusicInfo", &pageSize);
    ASSERT_GT(leaves.size(), 3u);
    // Overwrites the second leaf page, so its rows are lost.
    ASSERT_TRUE(damaged_library::OverwritePages(path, {leaves[1].page}, pageSize));

    ASSERT_EQ(0, DB_OpenDatabaseFile(path));
    // Every row off that page is saved. The MusicName column the old table lacked reads back
    // empty.
    EXPECT_EQ(DB_LastRepair().songsSaved, 600 - leaves[1].rows);
    MusicInfoRow song;
    ASSERT_EQ(1, DB_GetMusicInfo(600, &song));
    EXPECT_EQ(song.MusicPath, "/music/song 600 of a long name.mp3");
    EXPECT_STREQ(song.Info.MusicName, "");
    DB_CloseDatabase();
}

TEST(MusicDatabaseRobustness, ReadOnlyFile)
{
    // Skipped for root, which can write a file whatever its mode bits say.
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the super-user";
    QTemporaryDir dir;
    const QString path = dir.filePath("music.db");
    ASSERT_EQ(0, DB_OpenDatabaseFile(path));
    MusicInfoRow song;
    song.MusicId = 1;
    strcpy(song.Info.MusicName, "Kept");
    ASSERT_EQ(0, DB_SetMusicInfo(&song));
    ASSERT_EQ(0, DB_CloseDatabase());
    // Only read bits are left, so the library file can no longer be written.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    // Opening still succeeds, reads work, writes fail with SQLITE_READONLY, and the default lists
    // are still listed.
    ASSERT_EQ(0, DB_OpenDatabaseFile(path));
    MusicInfoRow back;
    EXPECT_EQ(1, DB_GetMusicInfo(1, &back));
    EXPECT_STREQ("Kept", back.Info.MusicName);
    song.MusicId = 2;
    EXPECT_EQ(SQLITE_READONLY, DB_SetMusicInfo(&song));
    EXPECT_FALSE(DB_SetMusicList(9, "x").isNull());
    QList<MusicListRow> lists;
    EXPECT_EQ(0, DB_GetMusicList(lists));
    EXPECT_EQ(4, lists.size());
    DB_CloseDatabase();
}

// With no open database every function reports an error and touches nothing.
TEST(MusicDatabaseRobustness, ClosedDatabase)
{
    QTemporaryDir dir;
    ASSERT_EQ(0, DB_OpenDatabaseFile(dir.filePath("music.db")));
    ASSERT_EQ(0, DB_CloseDatabase());
    // Closing a second time fails.
    EXPECT_NE(0, DB_CloseDatabase());

    MusicInfoRow row;
    row.MusicId = 1;
    QMap<int, MusicInfoRow*> all;
    QList<MusicItemLink> items;
    QList<MusicListRow> lists;
    // Outputs are preset or empty so the final checks prove nothing was written to them.
    QString name = "kept";
    EXPECT_NE(0, DB_CreateTransaction());
    EXPECT_NE(0, DB_CommitTransaction());
    EXPECT_LT(DB_GetMusicInfo(1, &row), 1);
    EXPECT_LT(DB_GetAllMusicInfo(all), 1);
    EXPECT_NE(0, DB_GetImageInfo(&row));
    EXPECT_NE(0, DB_GetMusicItem(items, 1, "ListId"));
    EXPECT_NE(0, DB_GetMusicList(lists));
    EXPECT_NE(0, DB_GetMusicListName(1, name));
    EXPECT_NE(0, DB_DeleteMusicinfo(1));
    EXPECT_NE(0, DB_DeleteMusicList(1));
    EXPECT_NE(0, DB_DeleteMusicItem(1));
    EXPECT_NE(0, DB_DeleteImage(1));
    EXPECT_NE(0, DB_SetMusicInfo(&row));
    EXPECT_NE(0, DB_UpdateMusicInfo(&row));
    EXPECT_NE(0, DB_SetMusicItem(1, 1, 1));
    EXPECT_FALSE(DB_SetMusicList(9, "x").isNull());
    EXPECT_NE(0, DB_UpdateMusicList(1, "x"));
    EXPECT_NE(0, DB_SetImageInfo(1, 1, "/x.jpg"));
    // Failure values differ by function: DB_GetImageId gives 0, CreatePrimaryKey and
    // DB_CreateItemId give -1, and DB_SetMusicList gives a non-null text.
    EXPECT_EQ(0, DB_GetImageId("/x.jpg"));
    EXPECT_EQ(-1, CreatePrimaryKey("MusicInfo", "MusicId", 1, kMaxMusicInfoRows));
    EXPECT_EQ(-1, DB_CreateItemId());
    EXPECT_TRUE(all.isEmpty() && items.isEmpty() && lists.isEmpty());
    EXPECT_EQ(QString("kept"), name);
}

}  // namespace
