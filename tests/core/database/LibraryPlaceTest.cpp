// The library's start (the open the program's start makes) with each kind of
// thing a user may have at the library's place, a 300-song library on 4 KiB
// pages the base: every row whose cell is intact is kept; whatever is not a
// regular file is never opened (a FIFO would never answer) but moved aside
// and replaced by a fresh library; a sparse file of zeros costs neither
// memory nor disk; a library reached through a link is rebuilt where the
// link leads, the link kept; a library the program may not read is no
// damage. Each start is timed against a generous bound, and its peak memory
// against one that a file read whole would break.
#include "../../../bench/common/BenchProgram.h"
#include "../../common/DamagedLibrary.h"
#include "../../common/SmallDisk.h"
#include "CraftedLibrary.h"
#include "MusicDatabase.h"
#include "MusicDatabaseRepair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr int kSongs = 300;
constexpr qint64 kSparseBytes = 2000LL * 1024 * 1024;
// What a start may take at most, and the memory it may add: far above what
// a start takes, far below what reading the sparse file whole took.
constexpr qint64 kStartLimitMs = 10000;
constexpr long kMemoryLimitKb = 256 * 1024;

struct Base {
    QByteArray bytes;
    int pageSize = 0;
    std::vector<int> leaves;   // the songs' leaf pages
    damaged_library::Rows songs;
};

const Base& TheBase()
{
    static const Base base = [] {
        Base made;
        QTemporaryDir dir;
        const QString path = dir.filePath("music.db");
        if (!crafted_library::LibraryOfSongs(path, kSongs, 0, 4096))
            return made;
        made.bytes = damaged_library::ReadAll(path);
        for (const damaged_library::LeafPage& leaf : damaged_library::LeafPages(path, "MusicInfo", &made.pageSize))
            made.leaves.push_back(leaf.page);
        made.songs = damaged_library::TablesOf(path).at("MusicInfo");
        return made;
    }();
    return base;
}

// What the open took: its time and the resident memory it added at its
// peak (the peak counted from the open on).
struct Measured {
    qint64 ms = 0;
    long addedKb = 0;
};

// Opens the library at `place` as the start does. A FIFO's reader that would
// wait for ever is let go once the limit has passed (its writer comes and
// goes), so that a start that waits fails the bound instead of hanging.
Measured OpenAsTheStartDoes(const QString& place, const QString& fifo = QString())
{
    {
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    const long before = bench_program::StatusKb("VmRSS");
    std::mutex lock;
    std::condition_variable done;
    bool opened = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (done.wait_for(guard, std::chrono::milliseconds(kStartLimitMs), [&] { return opened; }) || fifo.isEmpty())
            return;
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    });
    QElapsedTimer timer;
    timer.start();
    DB_OpenDatabaseFile(place);
    Measured measured;
    measured.ms = timer.elapsed();
    measured.addedKb = bench_program::StatusKb("VmHWM") - before;
    {
        std::lock_guard<std::mutex> guard(lock);
        opened = true;
    }
    done.notify_all();
    watchdog.join();
    return measured;
}

// What lies at `path` (not followed).
QString KindOf(const QString& path)
{
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode))
        return "link to " + QFile::symLinkTarget(path);
    if (S_ISFIFO(st.st_mode))
        return "FIFO";
    if (S_ISSOCK(st.st_mode))
        return "socket";
    if (S_ISDIR(st.st_mode))
        return "folder";
    return S_ISREG(st.st_mode) ? "file" : "other";
}

qint64 DiskBytes(const QString& path)
{
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<qint64>(st.st_blocks) * 512 : -1;
}

// Whether the file at `path` holds no byte but zeros, `size` of them, found
// by its data alone (a sparse file's holes are not read).
bool ZerosOnly(const QString& path, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st {};
    bool zeros = fstat(fd, &st) == 0 && st.st_size == size;
    QByteArray chunk(1 << 20, '\0');
    for (qint64 at = SparseFileImage::DataFrom(fd, 0, size); zeros && at < size;) {
        const qint64 bytes = qMin<qint64>(chunk.size(), size - at);
        zeros = SparseFileImage::ReadAt(fd, chunk.data(), bytes, at) && SparseFileImage::AllZero(chunk.data(), bytes);
        at = SparseFileImage::DataFrom(fd, at + bytes, size);
    }
    ::close(fd);
    return zeros;
}

bool Fifo(const QString& path)
{
    return mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

bool Sparse(const QString& path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(bytes);
}

// A socket bound at `path` (left bound: only its name matters here).
bool Socket(const QString& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || name.size() >= static_cast<int>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The base with the payload size of the lowest cell of each leaf page of
// songs changed `how`; the rowids of the songs whose cells were changed.
QByteArray DamagedCells(crafted_library::CellDamage how, std::set<qint64>* lost)
{
    QByteArray bytes = TheBase().bytes;
    for (int64_t rowid : crafted_library::DamageLowestCells(bytes, TheBase().pageSize, TheBase().leaves, how))
        lost->insert(rowid);
    return bytes;
}

struct Place {
    std::string name;
    // Makes the place `at`, with `elsewhere` a folder of its own for what a
    // link leads to. Fills `lost` with the songs whose rows it damaged; the
    // name of a FIFO that a waiting start would wait on goes to `fifo`.
    std::function<bool(const QString& at, const QString& elsewhere, std::set<qint64>* lost, QString* fifo)> make;
    enum Outcome { Sound, Rebuilt } outcome;
    // What is beside the library after: a copy of the file as it was, the
    // thing itself moved aside, nothing, or the thing in its journal's place
    // moved aside (the library as it was).
    enum Aside { Nothing, Copy, Moved, JournalMoved } aside;
    bool rows = true;        // the file held the base's rows
    bool link = false;       // the place is a link to the file, which stays
    qint64 sparse = 0;       // a file of that many zeros, sparse
};

void PrintTo(const Place& place, std::ostream* os)
{
    *os << place.name;
}

std::vector<Place> Places()
{
    using crafted_library::CellDamage;
    auto damaged = [](CellDamage how) {
        return [how](const QString& at, const QString&, std::set<qint64>* lost, QString*) {
            return damaged_library::WriteAll(at, DamagedCells(how, lost));
        };
    };
    std::vector<Place> places = {
        {"Intact",
         [](const QString& at, const QString&, std::set<qint64>*, QString*) {
             return damaged_library::WriteAll(at, TheBase().bytes);
         },
         Place::Sound, Place::Nothing},
        // SQLite opens the journal beside a library to see whether a write
        // was cut short.
        {"FifoAsItsJournal",
         [](const QString& at, const QString&, std::set<qint64>*, QString* fifo) {
             *fifo = at + "-journal";
             return damaged_library::WriteAll(at, TheBase().bytes) && Fifo(*fifo);
         },
         Place::Sound, Place::JournalMoved},
        {"FifoInItsPlace",
         [](const QString& at, const QString&, std::set<qint64>*, QString* fifo) {
             *fifo = at;
             return Fifo(at);
         },
         Place::Rebuilt, Place::Moved, false},
        {"LinkToAFifo",
         [](const QString& at, const QString& elsewhere, std::set<qint64>*, QString* fifo) {
             *fifo = elsewhere + "/pipe";
             return Fifo(*fifo) && QFile::link(*fifo, at);
         },
         Place::Rebuilt, Place::Moved, false},
        {"LinkToDevZero",
         [](const QString& at, const QString&, std::set<qint64>*, QString*) {
             return QFile::link("/dev/zero", at);
         },
         Place::Rebuilt, Place::Moved, false},
        {"SocketInItsPlace",
         [](const QString& at, const QString&, std::set<qint64>*, QString*) { return Socket(at); }, Place::Rebuilt,
         Place::Moved, false},
        {"SparseZeros",
         [](const QString& at, const QString&, std::set<qint64>*, QString*) { return Sparse(at, kSparseBytes); },
         Place::Rebuilt, Place::Copy, false, false, kSparseBytes},
        // A start cut short after its copy was whole: the copy is the one
        // kept, compared without reading either file whole.
        {"SparseZerosKeptBefore",
         [](const QString& at, const QString&, std::set<qint64>*, QString*) {
             return Sparse(at, kSparseBytes) && Sparse(at + ".damaged-2024_01_01_00_00_00", kSparseBytes);
         },
         Place::Rebuilt, Place::Copy, false, false, kSparseBytes},
        {"DamagedThroughALink",
         [](const QString& at, const QString& elsewhere, std::set<qint64>* lost, QString*) {
             return damaged_library::WriteAll(elsewhere + "/music.db", DamagedCells(CellDamage::Huge, lost))
                    && QFile::link(elsewhere + "/music.db", at);
         },
         Place::Rebuilt, Place::Copy, true, true},
        // The data folder itself reached through a link (a home on another
        // disk): nothing of the path is refused for it.
        {"DamagedInALinkedFolder",
         [](const QString& at, const QString& elsewhere, std::set<qint64>* lost, QString*) {
             const QString folder = QFileInfo(at).path();
             return QDir(folder).removeRecursively() && QFile::link(elsewhere, folder)
                    && damaged_library::WriteAll(at, DamagedCells(CellDamage::Huge, lost));
         },
         Place::Rebuilt, Place::Copy},
    };
    for (CellDamage how : {CellDamage::Bit6Flipped, CellDamage::OneLess, CellDamage::RunsOn, CellDamage::Huge})
        places.push_back({std::string("CellSize") + crafted_library::Name(how), damaged(how), Place::Rebuilt, Place::Copy});
    return places;
}

class LibraryPlace : public ::testing::TestWithParam<Place>
{
protected:
    void TearDown() override { DB_CloseDatabase(); }
};

TEST_P(LibraryPlace, KeepsEveryIntactRowAndStartsAtOnce)
{
    const Place& p = GetParam();
    const Base& base = TheBase();
    ASSERT_FALSE(base.bytes.isEmpty());
    ASSERT_EQ(base.pageSize, 4096);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
    const QString place = folder + "/music.db";
    std::set<qint64> lost;
    QString fifo;
    ASSERT_TRUE(p.make(place, elsewhere, &lost, &fifo));
    const QString before = KindOf(place);
    const QString library = p.link ? elsewhere + "/music.db" : place;
    const QByteArray bytes = p.sparse || !QFileInfo(library).isFile() ? QByteArray() : damaged_library::ReadAll(library);
    const qint64 diskBefore = DiskBytes(library);
    EXPECT_LE(lost.size(), base.leaves.size());

    const Measured took = OpenAsTheStartDoes(place, fifo);
    EXPECT_LT(took.ms, kStartLimitMs) << "the start waited";
    EXPECT_LT(took.addedKb, kMemoryLimitKb) << "memory the start added";
    ASSERT_TRUE(DB_IsOpen());
    EXPECT_FALSE(DB_LibraryInUse());
    const LibraryRepairReport report = DB_LastRepair();
    EXPECT_EQ(report.rebuilt, p.outcome == Place::Rebuilt);
    if (p.aside == Place::Moved) {
        EXPECT_EQ(report.fault, LibraryRepairReport::NotAFile);
    }
    QString backup;
    DB_OpenProblem(&backup);

    // The link stays, and leads where it led: the library is there.
    EXPECT_EQ(KindOf(place), p.link ? before : QString("file"));
    const QString libraryFolder = QFileInfo(library).path();
    const QStringList aside = QDir(libraryFolder).entryList({"music.db.damaged-*"}, QDir::AllEntries | QDir::System
                                                                                       | QDir::Hidden);
    if (p.link) {
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  QStringList({"music.db"}));
    }
    switch (p.aside) {
    case Place::Nothing:
    case Place::JournalMoved:
        EXPECT_TRUE(aside.isEmpty());
        EXPECT_TRUE(backup.isEmpty());
        break;
    case Place::Moved:
        // The thing itself, unopened; a fresh library in its place.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(backup, libraryFolder + "/" + aside.front());
        EXPECT_EQ(KindOf(backup), before);
        break;
    case Place::Copy:
        ASSERT_EQ(aside.size(), 1) << aside.join(", ").toStdString();
        EXPECT_EQ(backup, libraryFolder + "/" + aside.front());
        if (p.sparse) {
            EXPECT_TRUE(ZerosOnly(backup, p.sparse));
        } else {
            EXPECT_TRUE(damaged_library::ReadAll(backup) == bytes) << "the copy is the file as it was";
        }
        EXPECT_LE(DiskBytes(backup), diskBefore) << "the copy takes no more of the disk than the file";
        break;
    }
    const QStringList journals = QDir(libraryFolder).entryList({"music.db-*"}, QDir::AllEntries | QDir::System
                                                                                 | QDir::Hidden);
    if (p.aside == Place::JournalMoved) {
        ASSERT_EQ(journals.size(), 1) << journals.join(", ").toStdString();
        ASSERT_TRUE(journals.front().startsWith("music.db-journal.damaged-")) << journals.front().toStdString();
        EXPECT_EQ(KindOf(libraryFolder + "/" + journals.front()), "FIFO");
    } else {
        EXPECT_TRUE(journals.isEmpty()) << journals.join(", ").toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(library + ".rebuild-tries"));
    EXPECT_FALSE(QFileInfo::exists(library + ".copying"));

    // Every song whose cell is intact, row for row.
    damaged_library::Rows expected;
    if (p.rows) {
        for (const auto& row : base.songs) {
            if (!lost.count(row.first))
                expected.insert(row);
        }
    }
    EXPECT_EQ(report.songsSaved, p.outcome == Place::Rebuilt ? static_cast<int>(expected.size()) : 0);
    DB_CloseDatabase();
    const damaged_library::Rows songs = damaged_library::TablesOf(library)["MusicInfo"];
    EXPECT_TRUE(songs == expected) << songs.size() << " songs of " << expected.size();

    // The next start finds it sound, and it takes new songs.
    ASSERT_EQ(0, DB_OpenDatabaseFile(place));
    EXPECT_EQ(DB_LastRepair().fault, LibraryRepairReport::NoFault);
    MusicInfoRow song;
    song.MusicId = CreatePrimaryKey("MusicInfo", "MusicId", 1, kMaxMusicInfoRows);
    song.MusicPath = "/music/recorded after the start.mp3";
    EXPECT_EQ(0, DB_SetMusicInfo(&song));
    MusicInfoRow back;
    EXPECT_EQ(1, DB_GetMusicInfo(song.MusicId, &back));
}

INSTANTIATE_TEST_SUITE_P(Kinds, LibraryPlace, ::testing::ValuesIn(Places()),
                         [](const ::testing::TestParamInfo<Place>& info) { return info.param.name; });

// Runs `check` as another user (when this is root, for whom every file is
// readable) in a child process of its own: what it returns ("" when all
// held) comes back.
QString AsAnotherUser(const std::function<QString()>& check)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        ::close(ends[0]);
        QString failed;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0
                               || setresuid(65534, 65534, 65534) != 0))
            failed = "could not become another user";
        if (failed.isEmpty())
            failed = check();
        const QByteArray text = failed.toUtf8();
        const bool written = write(ends[1], text.constData(), static_cast<size_t>(text.size())) == text.size();
        _exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    QByteArray said;
    char buffer[512];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<int>(got));
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child did not end well: " + QString::fromUtf8(said);
    return QString::fromUtf8(said);
}

// An intact library the program may not read (another user's) is no damage:
// nothing is moved, copied or replaced, the user is told which file, and a
// song recorded meanwhile comes into the library at a later start, as with a
// library another program holds.
TEST(LibraryPlaceNotPermitted, IsLeftAsItIsAndTakesTheSongsLater)
{
    const Base& base = TheBase();
    ASSERT_FALSE(base.bytes.isEmpty());
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Another user goes through the folders, and may write in the library's.
    for (const QString& path : {dir.path(), folder})
        ASSERT_EQ(0, chmod(QFile::encodeName(path).constData(), 0777));
    const QString place = folder + "/music.db";
    ASSERT_TRUE(damaged_library::WriteAll(place, base.bytes));
    ASSERT_EQ(0, chmod(QFile::encodeName(place).constData(), geteuid() == 0 ? 0600 : 0));
    const QString recorded = "/music/recorded while it could not be read.mp3";

    const QString failed = AsAnotherUser([&] {
        const Measured took = OpenAsTheStartDoes(place);
        if (took.ms >= kStartLimitMs)
            return QStringLiteral("the start took %1 ms").arg(took.ms);
        if (!DB_IsOpen() || !DB_LibraryInUse() || DB_LibraryHold().reason != LibraryHold::NotPermitted)
            return QStringLiteral("not held back as not permitted");
        if (DB_LibraryHold().place != place)
            return "the notice would name " + DB_LibraryHold().place;
        if (DB_LastRepair().fault != LibraryRepairReport::NoFault || DB_LastRepair().rebuilt)
            return QStringLiteral("taken for damage");
        MusicInfoRow song;
        song.MusicId = 1000;
        song.MusicPath = recorded;
        if (DB_SetMusicInfo(&song) == 0)
            return QStringLiteral("a song went into a library that stands in");
        // What the user is told of the song the library did not take: no
        // other program holds this file.
        if (DB_LastErrorText() != "the library cannot be changed until the next start")
            return "the refusal says: " + DB_LastErrorText();
        // As the program does with a song the library did not take.
        DB_NoteSongOutside(recorded);
        DB_CloseDatabase();
        return QString();
    });
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    if (geteuid() != 0) {
        ASSERT_EQ(0, chmod(QFile::encodeName(place).constData(), 0600));
    }
    EXPECT_TRUE(damaged_library::ReadAll(place) == base.bytes) << "the file is not touched";
    EXPECT_EQ(QDir(folder).entryList({"music.db*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList({"music.db", "music.db.outside"}))
        << "nothing moved, copied or made beside it but the note of the song";

    // A later start that may read it: the song noted comes in.
    ASSERT_EQ(0, DB_OpenDatabaseFile(place));
    EXPECT_FALSE(DB_LibraryInUse());
    EXPECT_EQ(DB_LastRepair().fault, LibraryRepairReport::NoFault);
    const OutsideSongNotes notes = DB_ReadOutsideNotes();
    ASSERT_EQ(notes.songs, QStringList({recorded}));
    std::vector<MusicInfoRow> songs(1);
    songs[0].MusicPath = recorded;
    EXPECT_EQ(1, DB_AddSongs(songs));
    DB_ForgetOutsideNotes(notes.entries);
    std::vector<QString> paths;
    DB_GetMusicPaths(paths);
    EXPECT_EQ(paths.size(), static_cast<size_t>(kSongs + 1));
    EXPECT_NE(std::find(paths.begin(), paths.end(), recorded), paths.end());
    DB_CloseDatabase();
}

// Something that is not a file in a place it cannot be moved from (a
// read-only disk), at the library's place or in its journal's, is never
// opened either: the library is an empty stand-in that takes no change, and
// the user is told what lies where.
TEST(LibraryPlaceNotMovable, StandsInEmptyAndSaysSo)
{
    for (const char* fifoName : {"music.db", "music.db-journal"}) {
        SCOPED_TRACE(fifoName);
        SmallDisk disk(4 << 20);
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Why();
        const QString folder = QString::fromStdString(disk.Path());
        const QString place = folder + "/music.db";
        const QString fifo = folder + "/" + fifoName;
        if (fifo != place) {
            ASSERT_TRUE(damaged_library::WriteAll(place, TheBase().bytes));
        }
        ASSERT_TRUE(Fifo(fifo));
        ASSERT_TRUE(damaged_library::Remount(disk.Path(), true));
        const Measured took = OpenAsTheStartDoes(place, fifo);
        EXPECT_LT(took.ms, kStartLimitMs);
        EXPECT_TRUE(DB_IsOpen());
        EXPECT_TRUE(DB_LibraryInUse());
        EXPECT_EQ(DB_LibraryHold().reason, LibraryHold::NotMovable);
        EXPECT_EQ(DB_LibraryHold().place, fifo);
        QList<MusicListRow> lists;
        EXPECT_EQ(0, DB_GetMusicList(lists));
        MusicInfoRow song;
        song.MusicId = 1;
        song.MusicPath = "/music/recorded meanwhile.mp3";
        EXPECT_NE(0, DB_SetMusicInfo(&song));
        EXPECT_EQ(-1, DB_TakeUpLibraryWhenFree()) << "taken up at a later start only";
        DB_CloseDatabase();
        EXPECT_EQ(KindOf(fifo), "FIFO");
        ASSERT_TRUE(damaged_library::Remount(disk.Path(), false));
    }
}

} // namespace

namespace {

// The program's own notes beside the library (the rebuild's, and the songs
// the library did not take) are files it writes; something else put at their
// names, a pipe or a file larger than any notes, neither holds the start nor
// the songs' notes, nor is read, written or removed.
TEST(LibraryNotesPlace, WhatIsNotANoteIsLeftAlone)
{
    const Base& base = TheBase();
    ASSERT_FALSE(base.bytes.isEmpty());
    QTemporaryDir dir;
    const QString place = dir.filePath("music.db");
    // Cut short: the start rebuilds it, and notes the rebuild beside it.
    ASSERT_TRUE(damaged_library::WriteAll(place, base.bytes.left(base.bytes.size() / 2)));
    const QString tries = place + ".rebuild-tries";
    const QString outside = place + ".outside";
    ASSERT_TRUE(Fifo(tries));
    ASSERT_TRUE(Fifo(outside));

    const Measured took = OpenAsTheStartDoes(place, tries);
    EXPECT_LT(took.ms, kStartLimitMs) << "the start waited";
    ASSERT_TRUE(DB_IsOpen());
    EXPECT_TRUE(DB_LastRepair().rebuilt);

    QElapsedTimer timer;
    timer.start();
    DB_NoteSongOutside("/music/a song the library did not take.mp3");
    const OutsideSongNotes fromPipe = DB_ReadOutsideNotes();
    EXPECT_LT(timer.elapsed(), kStartLimitMs);
    EXPECT_EQ(fromPipe.entries, 0);
    EXPECT_EQ(KindOf(tries), "FIFO");
    EXPECT_EQ(KindOf(outside), "FIFO");

    // Far larger than any notes: not read, and left as it is.
    ASSERT_EQ(0, ::unlink(QFile::encodeName(outside).constData()));
    ASSERT_TRUE(damaged_library::WriteAll(outside, "S\t/music/one.mp3\n"));
    ASSERT_EQ(0, truncate(QFile::encodeName(outside).constData(), 1LL << 30));
    {
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    const long before = bench_program::StatusKb("VmRSS");
    const OutsideSongNotes fromHuge = DB_ReadOutsideNotes();
    EXPECT_EQ(fromHuge.entries, 0);
    EXPECT_LT(bench_program::StatusKb("VmHWM") - before, kMemoryLimitKb);
    DB_ForgetOutsideNotes(fromHuge.entries);
    EXPECT_EQ(QFileInfo(outside).size(), 1LL << 30);
    DB_CloseDatabase();
}

} // namespace
