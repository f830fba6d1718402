// The start-up open of a 100,000-song library (the program's limit) whose
// songs' b-tree has a damaged interior page: SQLite's check finds it, the file
// is kept aside and a fresh library is made of every row of the intact leaf
// pages. Timed from the open to the library ready, beside a plain copy of the
// same file, and checked: every song, list entry and cover is kept.
//
// Then files made by hand to ask the repair for far more than their bytes
// (tests/core/database/CraftedLibrary.h), each kind at a few sizes, opened
// the same way beside a sound library of the same size: the time and the
// memory the open takes, and their ratios to the sound file's. What the
// repair costs grows with the file: a ratio that grows with the size is a
// cost that grows faster.
//
//   bench_library_repair [--songs N] [--runs N] [--only crafted] [--largest-mb N]
//
// Prints the best of the runs and the load average before and after (the
// machine may be shared).
#include "MusicDatabase.h"
#include "../../tests/core/database/CraftedLibrary.h"
#include "../common/BenchProgram.h"
#include "../common/BenchSongs.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Songs, one in five with a cover, three play lists of a tenth of the songs each.
bool MakeLibrary(const QString& path, int songs)
{
    if (DB_OpenDatabaseFile(path) != 0)
        return false;
    const QDate today = QDate::currentDate();
    DB_CreateTransaction();
    for (int id = 1; id <= songs; ++id) {
        MusicInfoRow row = bench_songs::MakeSong(id, today);
        row.MusicPath = QStringLiteral("/home/user/Music/Tavrel/Sonacap/2024-05-01 10-00-%1.mp3").arg(id);
        DB_SetMusicInfo(&row);
        if (id % 5 == 0)
            DB_SetImageInfo(id, id, QStringLiteral("/home/user/Pictures/cover %1.jpg").arg(id).toUtf8().constData());
    }
    for (int list = 5; list <= 7; ++list) {
        DB_SetMusicList(list, QStringLiteral("Mix %1").arg(list));
        std::vector<int> ids;
        for (int id = list; id <= songs; id += 10)
            ids.push_back(id);
        std::vector<int> itemIds;
        DB_SetMusicItems(list, ids, itemIds);
    }
    DB_CommitTransaction();
    DB_CloseDatabase();
    return true;
}

// An interior page of the songs' b-tree below its root (the root when it
// has none), and the file's page size.
int InteriorPage(const QString& path, int* pageSize)
{
    sqlite3* db = nullptr;
    int page = 0;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select pageno from dbstat where name = 'MusicInfo' and pagetype = 'internal' "
                               "order by path = '/', path limit 1",
                           -1, &stmt, nullptr)
            == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        page = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (sqlite3_prepare_v2(db, "pragma page_size", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        *pageSize = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return page;
}

int Count(const char* table, const QString& path)
{
    sqlite3* db = nullptr;
    int rows = -1;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QByteArray("select count(*) from ") + table;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        rows = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

void RemoveKeptCopies(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList({"music.db*"}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

// Every other leaf page of the songs' b-tree, and the file's page size.
std::vector<int> EveryOtherSongLeaf(const QString& path)
{
    sqlite3* db = nullptr;
    std::vector<int> pages;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select pageno from dbstat where name = 'MusicInfo' and pagetype = 'leaf' order by path",
                           -1, &stmt, nullptr)
        == SQLITE_OK) {
        for (int i = 0; sqlite3_step(stmt) == SQLITE_ROW; ++i) {
            if (i % 2)
                pages.push_back(sqlite3_column_int(stmt, 0));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return pages;
}

// The songs a repair lost coming back from their files, as the start-up
// scan hands them to the library page: in batches of 200, each under its
// former MusicId, its list entries and covers linked to it again. The
// batches run on the GUI thread: their total and the longest one.
void TimeSongsBack(const QByteArray& pristineBytes, int pageSize, const QString& folder, int songs)
{
    QByteArray bytes = pristineBytes;
    const QString path = folder + "/music.db";
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    const std::vector<int> leaves = EveryOtherSongLeaf(path);
    for (int page : leaves)
        bytes.replace(static_cast<int>(static_cast<qint64>(page - 1) * pageSize), pageSize, QByteArray(pageSize, '\x5a'));
    RemoveKeptCopies(folder);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    DB_OpenDatabaseFile(path);
    const LibraryRepairReport report = DB_LastRepair();
    std::vector<int> lost;
    {
        std::vector<bool> kept(static_cast<size_t>(songs) + 1, false);
        QMap<int, MusicInfoRow*> rows;
        DB_GetAllMusicInfo(rows);
        for (auto it = rows.begin(); it != rows.end(); ++it)
            kept[static_cast<size_t>(qBound(0, it.key(), songs))] = true;
        qDeleteAll(rows);
        for (int id = 1; id <= songs; ++id) {
            if (!kept[static_cast<size_t>(id)])
                lost.push_back(id);
        }
    }
    const QDate today = QDate::currentDate();
    QElapsedTimer total;
    double longest = 0;
    qint64 spent = 0;
    int added = 0;
    for (size_t first = 0; first < lost.size(); first += 200) {
        std::vector<MusicInfoRow> batch;
        std::vector<int> former;
        for (size_t i = first; i < std::min(lost.size(), first + 200); ++i) {
            MusicInfoRow row = bench_songs::MakeSong(lost[i], today);
            row.MusicPath = QStringLiteral("/home/user/Music/Tavrel/Sonacap/back %1.mp3").arg(lost[i]);
            batch.push_back(row);
            former.push_back(lost[i]);
        }
        total.start();
        added += std::max(0, DB_AddSongs(batch, former));
        const qint64 ns = total.nsecsElapsed();
        spent += ns;
        longest = std::max(longest, ns / 1e6);
    }
    const int waiting = Count("MusicItemUnlinked", path) + Count("CoverInfoUnlinked", path);
    DB_CloseDatabase();
    std::printf("songs back from their files after %zu of the songs' leaf pages were lost: %d songs, %d entries and "
                "%d covers waiting, linked again in batches of 200: %.3f s in all, longest batch %.1f ms; %d entries "
                "and covers still waiting\n",
                leaves.size(), added, report.itemsWaiting, report.coversWaiting, spent / 1e9, longest, waiting);
}

// ---------------------------------------------------------------- crafted files

struct Open {
    double seconds = -1;
    double megabytes = -1;   // resident memory the open added at its peak
    bool ok = false;
};

// Opens the library `bytes` as the program's start does, in a child process
// of its own, so that its peak resident memory is its own (counted from the
// fork, after the memory the parent freed went back to the system); given
// up after `limitSeconds`.
Open OpenInChild(const QString& folder, const QByteArray& bytes, int limitSeconds = 120)
{
    Open result;
    const QString path = folder + "/music.db";
    RemoveKeptCopies(folder);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return result;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        alarm(static_cast<unsigned>(limitSeconds));
        // What the parent freed would otherwise be taken again unseen, and
        // the peak starts from here, not from the parent's.
        malloc_trim(0);
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const long start = bench_program::StatusKb("VmRSS");
        QElapsedTimer timer;
        timer.start();
        const int rc = DB_OpenDatabaseFile(path);
        double sent[2] = {rc == 0 ? timer.nsecsElapsed() / 1e9 : -1,
                          (bench_program::StatusKb("VmHWM") - start) / 1024.0};
        DB_CloseDatabase();
        const bool written = write(pipeEnds[1], sent, sizeof sent) == static_cast<ssize_t>(sizeof sent);
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    double got[2] = {-1, 0};
    const bool read_ = child > 0 && read(pipeEnds[0], got, sizeof got) == static_cast<ssize_t>(sizeof got);
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && read_ && WIFEXITED(status) && WEXITSTATUS(status) == 0
        && got[0] >= 0) {
        result.ok = true;
        result.seconds = got[0];
        result.megabytes = got[1];
    }
    return result;
}

Open BestOf(int runs, const std::function<Open()>& open)
{
    Open best;
    for (int run = 0; run < runs; ++run) {
        const Open one = open();
        if (!one.ok)
            return one;
        if (!best.ok || one.seconds < best.seconds)
            best.seconds = one.seconds;
        best.megabytes = std::max(best.megabytes, one.megabytes);
        best.ok = true;
    }
    return best;
}

// A sound library of about `bytes` (its songs as the program keeps them),
// and, with `freelist`, one of as many songs more whose last ones were
// deleted, its header's first freelist trunk led into the songs' b-tree.
QByteArray SoundLibrary(const QString& scratch, qint64 bytes, bool freelist)
{
    const QString path = scratch + "/sized.db";
    QFile::remove(path);
    // About 190 bytes a song with its list entry and cover rows, on 1 KB pages.
    const int songs = static_cast<int>(qMax<qint64>(50, bytes / 190));
    const int deleted = freelist ? qMax(20, songs / 10) : 0;
    if (!crafted_library::LibraryOfSongs(path, songs, deleted))
        return {};
    QByteArray file;
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        file = f.readAll();
    }
    if (freelist) {
        const qint64 leaf = crafted_library::Number(path, "select pageno from dbstat where name = 'MusicInfo' and "
                                                          "pagetype = 'leaf' order by pageno limit 1 offset 2");
        if (leaf <= 0)
            return {};
        crafted_library::Put32(file, 32, static_cast<uint32_t>(leaf));
    }
    QFile::remove(path);
    return file;
}

void TimeCraftedFiles(const QString& scratch, int runs, int largestMb)
{
    const QString folder = scratch + "/crafted";
    QDir().mkpath(folder);
    struct Kind {
        const char* name;
        std::function<QByteArray(qint64)> make;
    };
    const Kind kinds[] = {
        {"pointers to one wide record, 64 KiB pages",
         [](qint64 bytes) { return crafted_library::WideRecordPages(65536, bytes); }},
        {"pointers to one wide record, 4 KiB pages",
         [](qint64 bytes) { return crafted_library::WideRecordPages(4096, bytes, 2036); }},
        {"the same, the header zeroed (page size guessed)",
         [](qint64 bytes) { return crafted_library::WideRecordPages(4096, bytes, 1500, false); }},
        {"pointers to one wide record, 64 KiB pages, the header zeroed",
         [](qint64 bytes) { return crafted_library::WideRecordPages(65536, bytes, 0, false); }},
        {"leaves whose cells share one overflow chain, 512-byte pages",
         [](qint64 bytes) { return crafted_library::SharedOverflowChain(static_cast<int>(bytes / 1024)).file; }},
        {"freelist led into the songs' b-tree (sqlite3 reads every song)",
         [&](qint64 bytes) { return SoundLibrary(scratch, bytes, true); }},
    };
    std::printf("\ncrafted files, opened as the start opens them (best of %d; memory: resident memory the open "
                "added at its peak), beside a sound library of the same size:\n",
                runs);
    std::vector<qint64> sizes;
    for (qint64 kb = 256; kb <= largestMb * 1024; kb *= 4)
        sizes.push_back(kb * 1024);
    for (qint64 size : sizes) {
        const QByteArray sound = SoundLibrary(scratch, size, false);
        const Open base = BestOf(runs, [&] { return OpenInChild(folder, sound); });
        std::printf("  %6.2f MB  sound library (%.2f MB): %.3f s, %.1f MB\n", size / 1048576.0,
                    sound.size() / 1048576.0, base.seconds, base.megabytes);
        for (const Kind& kind : kinds) {
            const QByteArray crafted = kind.make(size);
            const Open open = BestOf(runs, [&] { return OpenInChild(folder, crafted); });
            if (!open.ok) {
                std::printf("            %-64s (%.2f MB): FAILED (killed, crashed or over 120 s)\n", kind.name,
                            crafted.size() / 1048576.0);
                continue;
            }
            std::printf("            %-64s (%.2f MB): %.3f s, %.1f MB; ratio to the sound file: time %.1f, "
                        "memory %+.1f MB\n",
                        kind.name, crafted.size() / 1048576.0, open.seconds, open.megabytes,
                        open.seconds / std::max(base.seconds, 1e-6), open.megabytes - base.megabytes);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QMap<QString, QString> options = bench_program::Options(app.arguments());
    const int songs = qBound(1000, options.value("--songs", QString::number(kMaxMusicInfoRows)).toInt(),
                             kMaxMusicInfoRows);
    const int runs = qMax(1, options.value("--runs", "3").toInt());
    const int largestMb = qBound(1, options.value("--largest-mb", "16").toInt(), 256);
    std::printf("load average before: %s\n", qPrintable(bench_program::LoadAverage()));

    QTemporaryDir scratch;
    if (options.value("--only") == "crafted") {
        TimeCraftedFiles(scratch.path(), runs, largestMb);
        std::printf("load average after: %s\n", qPrintable(bench_program::LoadAverage()));
        return 0;
    }
    const QString pristine = scratch.filePath("pristine.db");
    if (!MakeLibrary(pristine, songs)) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    const int lists = Count("MusicItem", pristine);
    const int covers = Count("CoverInfo", pristine);
    int pageSize = 0;
    const int interior = InteriorPage(pristine, &pageSize);
    if (interior <= 0 || pageSize <= 0) {
        std::fprintf(stderr, "the songs' b-tree has no interior page\n");
        return 1;
    }
    QByteArray bytes;
    {
        QFile file(pristine);
        file.open(QIODevice::ReadOnly);
        bytes = file.readAll();
    }
    const QByteArray bytes0 = bytes;
    bytes.replace(static_cast<int>(static_cast<qint64>(interior - 1) * pageSize), pageSize, QByteArray(pageSize, '\x5a'));

    const QString folder = scratch.filePath("library");
    const QString path = folder + "/music.db";
    QDir().mkpath(folder);
    double best = 1e9;
    bool allKept = true;
    for (int run = 0; run < runs; ++run) {
        RemoveKeptCopies(folder);
        QFile damaged(path);
        damaged.open(QIODevice::WriteOnly | QIODevice::Truncate);
        damaged.write(bytes);
        damaged.close();
        QElapsedTimer timer;
        timer.start();
        const int rc = DB_OpenDatabaseFile(path);
        const double seconds = timer.nsecsElapsed() / 1e9;
        const LibraryRepairReport report = DB_LastRepair();
        DB_CloseDatabase();
        best = std::min(best, seconds);
        allKept = allKept && rc == 0 && report.rebuilt && report.songsSaved == songs && report.itemsSaved == lists
                  && report.coversSaved == covers && Count("MusicInfo", path) == songs;
        std::printf("  run %d: %.3f s, %d of %d songs, %d of %d list entries, %d of %d covers kept\n", run + 1,
                    seconds, report.songsSaved, songs, report.itemsSaved, lists, report.coversSaved, covers);
    }
    double copyBest = 1e9;
    for (int run = 0; run < runs; ++run) {
        const QString copy = scratch.filePath("copy.db");
        QFile::remove(copy);
        QElapsedTimer timer;
        timer.start();
        QFile::copy(pristine, copy);
        copyBest = std::min(copyBest, timer.nsecsElapsed() / 1e9);
    }
    std::printf("repair of %d songs (%.1f MB, %d-byte pages) with interior page %d damaged: %.3f s "
                "(goal under 5 s); a plain copy of the file: %.3f s; ratio %.1f; every row of the intact "
                "leaves kept: %s\n",
                songs, bytes.size() / 1e6, pageSize, interior, best, copyBest, best / copyBest,
                allKept ? "yes" : "NO");
    TimeSongsBack(bytes0, pageSize, folder, songs);
    TimeCraftedFiles(scratch.path(), runs, largestMb);
    std::printf("load average after: %s\n", qPrintable(bench_program::LoadAverage()));
    return allKept ? 0 : 1;
}
