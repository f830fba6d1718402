// The real program's start with each kind of thing a user may have at the
// library's place: an intact library of 300 songs on 4 KiB pages, the same
// with one byte changed in the lowest cell of each leaf page of songs, a FIFO
// or a link to one, a FIFO where the intact library's journal goes, a link
// to /dev/zero, a 2,000 MB sparse file of zeros
// (alone, and with a kept copy of the same size from an earlier start), a
// damaged library reached through a symbolic link, an intact library the
// program may not read (it runs as another user), and SIGTERM while a notice
// of the start is open (a library of random bytes on a read-only disk).
//
// Each start runs as a throw-away user on an X server of the benchmark's own
// (Xvfb) with the private sound server, under a 4 GB address limit, with
// SONACAP_QUIT_WHEN_IDLE=1: the time until the window is shown and idle (or
// until the program ends after SIGTERM), its peak resident memory (VmHWM,
// read while it runs), and then what lies at the place: the songs the
// library there holds, what was kept beside it (its size and the disk it
// takes) and whether a link is still a link. Big files are removed after
// each start.
//
//   library_place_bench [--program PATH] [--display :N] [--runs N] [--only name,name]
//
// Needs root (a read-only disk is mounted, and the program is run as another
// user for the unreadable library).
#include "MusicDatabase.h"
#include "../../tests/common/DamagedLibrary.h"
#include "../../tests/core/database/CraftedLibrary.h"
#include "../common/BenchProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <grp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#ifndef SONACAP_PROGRAM
#define SONACAP_PROGRAM ""
#endif
#ifndef SONACAP_PULSE_FIXTURE
#define SONACAP_PULSE_FIXTURE ""
#endif

namespace {

constexpr uid_t kOtherUser = 65534;
constexpr qint64 kSparseBytes = 2000LL * 1024 * 1024;
constexpr int kShownLimitMs = 60000;

// The program with a 4 GB address limit, and as another user when asked.
class LimitedProcess : public QProcess
{
public:
    bool asOtherUser = false;

protected:
    void setupChildProcess() override
    {
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 4ULL << 30;
        setrlimit(RLIMIT_AS, &limit);
        if (asOtherUser) {
            setgroups(0, nullptr);
            if (setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 || setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
                _exit(97);
        }
    }
};

struct Run {
    double shownMs = -1;      // start to "shown and idle"
    double endedMs = -1;      // SIGTERM to the end (the SIGTERM case)
    long peakKb = 0;
    bool ended = false;       // the program ended by itself
    int exitCode = -1;
    bool crashed = false;
};

// Starts the program and waits up to `limitMs` for "shown and idle"; with
// `termAfterMs`, sends SIGTERM that long after the start instead and waits
// up to 10 s for the end.
Run StartOnce(const QString& program, const QProcessEnvironment& env, bool otherUser, int limitMs, int termAfterMs,
              const QString& log)
{
    Run run;
    LimitedProcess process;
    process.asOtherUser = otherUser;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(log);
    QElapsedTimer timer;
    timer.start();
    process.start(program, QStringList());
    if (!process.waitForStarted(10000))
        return run;
    const qint64 pid = process.processId();
    QByteArray out;
    qint64 termAt = -1;
    for (;;) {
        run.peakKb = std::max(run.peakKb, bench_program::StatusKb("VmHWM", pid));
        process.waitForReadyRead(10);
        out += process.readAllStandardOutput();
        const qint64 ms = timer.elapsed();
        if (run.shownMs < 0 && out.contains("shown and idle\n"))
            run.shownMs = timer.nsecsElapsed() / 1e6;
        if (process.state() == QProcess::NotRunning)
            break;
        if (termAfterMs >= 0 && termAt < 0 && ms >= termAfterMs) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            termAt = timer.nsecsElapsed();
        }
        if (termAt >= 0 && (timer.nsecsElapsed() - termAt) > 10000000000LL)
            break;
        if (termAfterMs < 0 && ms > limitMs)
            break;
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    } else {
        run.ended = true;
        run.crashed = process.exitStatus() == QProcess::CrashExit;
        run.exitCode = process.exitCode();
        if (termAt >= 0)
            run.endedMs = (timer.nsecsElapsed() - termAt) / 1e6;
    }
    return run;
}

qint64 Songs(const QString& path)
{
    return crafted_library::Number(path, "select count(*) from MusicInfo");
}

bool Sparse(const QString& path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(bytes);
}

bool Chown(const QString& folder, uid_t uid)
{
    return QProcess::execute("chown", {"-R", QString::number(uid) + ":" + QString::number(uid), folder}) == 0;
}

// What lies in the library's folder after the start: each entry with its
// size and the disk it takes.
QString Beside(const QString& folder)
{
    QStringList parts;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                             QDir::Name)) {
        if (!name.startsWith("music.db"))
            continue;
        struct stat st {};
        const QByteArray full = QFile::encodeName(dir.filePath(name));
        if (lstat(full.constData(), &st) != 0)
            continue;
        QString what;
        if (S_ISLNK(st.st_mode))
            what = "link -> " + QFile::symLinkTarget(dir.filePath(name));
        else if (S_ISFIFO(st.st_mode))
            what = "FIFO";
        else if (S_ISREG(st.st_mode))
            what = QStringLiteral("%1 MB, %2 MB on disk")
                       .arg(st.st_size / 1048576.0, 0, 'f', 2)
                       .arg(st.st_blocks * 512 / 1048576.0, 0, 'f', 2);
        else
            what = "other";
        parts << QStringLiteral("%1 (%2)").arg(name.mid(8).isEmpty() ? QStringLiteral("music.db") : name, what);
    }
    return parts.join(", ");
}

struct Case {
    const char* name;
    const char* what;
    // Makes the place below `data` (the program's data folder); `other` is a
    // folder of its own for link targets. Returns the songs whose rows are
    // intact, -1 when that means nothing.
    std::function<int(const QString& data, const QString& other)> make;
    bool otherUser = false;
    int termAfterMs = -1;
    bool readOnlyDisk = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QMap<QString, QString> options = bench_program::Options(app.arguments());
    const int runs = qMax(1, options.value("--runs", "3").toInt());
    const QString displayName = options.value("--display", ":471");
    const QStringList only = options.value("--only").split(',', Qt::SkipEmptyParts);
    const QString program = bench_program::ProgramToStart(options, QStringLiteral(SONACAP_PROGRAM));
    if (program.isEmpty())
        return 2;
    if (geteuid() != 0) {
        std::fprintf(stderr, "needs root (a read-only disk, another user)\n");
        return 2;
    }

    QTemporaryDir scratch;
    QFile::setPermissions(scratch.path(), QFileDevice::Permissions(0x7777));
    bench_program::PrivateSoundServer sound(QStringLiteral(SONACAP_PULSE_FIXTURE), scratch.filePath("pulse"));
    if (sound.Failed())
        return 2;
    QProcess xvfb;
    xvfb.start("Xvfb", {displayName, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    const QString socket = "/tmp/.X11-unix/X" + displayName.mid(1);
    for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i)
        QThread::msleep(50);
    if (!xvfb.waitForStarted(5000) || !QFileInfo::exists(socket)) {
        std::fprintf(stderr, "Xvfb did not start on %s\n", qPrintable(displayName));
        return 2;
    }

    // The base: 300 songs on 4 KiB pages, made once.
    const QString base = scratch.filePath("base.db");
    if (!crafted_library::LibraryOfSongs(base, 300, 0, 4096)) {
        std::fprintf(stderr, "cannot make the library\n");
        return 2;
    }
    const QByteArray baseBytes = damaged_library::ReadAll(base);
    int pageSize = 0;
    std::vector<int> leaves;
    for (const damaged_library::LeafPage& leaf : damaged_library::LeafPages(base, "MusicInfo", &pageSize))
        leaves.push_back(leaf.page);
    std::printf("base library: 300 songs, %d-byte pages, %zu leaf pages of songs, %.0f KB\n", pageSize,
                leaves.size(), baseBytes.size() / 1024.0);

    auto damagedCells = [&](QByteArray& bytes) {
        return crafted_library::DamageLowestCells(bytes, pageSize, leaves, crafted_library::CellDamage::Huge);
    };
    const std::vector<Case> cases = {
        {"intact", "intact library, 300 songs",
         [&](const QString& data, const QString&) { return damaged_library::WriteAll(data + "/music.db", baseBytes) ? 300 : -2; }},
        {"cells", "one byte changed in the lowest cell of each leaf of songs",
         [&](const QString& data, const QString&) {
             QByteArray bytes = baseBytes;
             const int damaged = damagedCells(bytes).size();
             return damaged_library::WriteAll(data + "/music.db", bytes) ? 300 - damaged : -2;
         }},
        {"journal", "the intact library with a FIFO where its journal goes",
         [&](const QString& data, const QString&) {
             return damaged_library::WriteAll(data + "/music.db", baseBytes)
                            && mkfifo(QFile::encodeName(data + "/music.db-journal").constData(), 0644) == 0
                        ? 300
                        : -2;
         }},
        {"fifo", "a FIFO",
         [](const QString& data, const QString&) {
             return mkfifo(QFile::encodeName(data + "/music.db").constData(), 0644) == 0 ? -1 : -2;
         }},
        {"fifolink", "a link to a FIFO",
         [](const QString& data, const QString& other) {
             return mkfifo(QFile::encodeName(other + "/pipe").constData(), 0644) == 0
                            && QFile::link(other + "/pipe", data + "/music.db")
                        ? -1
                        : -2;
         }},
        {"zero", "a link to /dev/zero",
         [](const QString& data, const QString&) { return QFile::link("/dev/zero", data + "/music.db") ? -1 : -2; }},
        {"sparse", "a 2,000 MB sparse file of zeros",
         [](const QString& data, const QString&) { return Sparse(data + "/music.db", kSparseBytes) ? -1 : -2; }},
        {"sparsecopy", "the same with an earlier kept copy of the same size",
         [](const QString& data, const QString&) {
             return Sparse(data + "/music.db", kSparseBytes)
                            && Sparse(data + "/music.db.damaged-2024_01_01_00_00_00", kSparseBytes)
                        ? -1
                        : -2;
         }},
        {"link", "a damaged library reached through a symbolic link",
         [&](const QString& data, const QString& other) {
             QByteArray bytes = baseBytes;
             const int damaged = damagedCells(bytes).size();
             return damaged_library::WriteAll(other + "/music.db", bytes) && QFile::link(other + "/music.db", data + "/music.db")
                        ? 300 - damaged
                        : -2;
         }},
        {"unreadable", "an intact library the program may not read (another user)",
         [&](const QString& data, const QString&) {
             return damaged_library::WriteAll(data + "/music.db", baseBytes)
                            && chmod(QFile::encodeName(data + "/music.db").constData(), 0600) == 0
                        ? 300
                        : -2;
         },
         true},
        {"sigterm", "SIGTERM 3 s after the start, random bytes on a read-only disk",
         [](const QString& data, const QString&) {
             QByteArray noise(256 * 1024, '\0');
             for (int i = 0; i < noise.size(); ++i)
                 noise[i] = static_cast<char>(QRandomGenerator::global()->generate());
             return damaged_library::WriteAll(data + "/music.db", noise) ? -1 : -2;
         },
         false, 3000, true},
    };

    std::printf("program: %s\nload average before: %s\n", qPrintable(program), qPrintable(bench_program::LoadAverage()));
    for (const Case& c : cases) {
        if (!only.isEmpty() && !only.contains(c.name))
            continue;
        std::printf("\n%s:\n", c.what);
        for (int run = 0; run < runs; ++run) {
            const QString home = scratch.filePath(QStringLiteral("%1-%2").arg(c.name).arg(run));
            const QString other = home + "/elsewhere";
            QProcessEnvironment env = bench_program::ThrowAwayUser(home);
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", displayName);
            env.remove("WAYLAND_DISPLAY");
            env.insert("SONACAP_QUIT_WHEN_IDLE", "1");
            const QString data = home + "/.local/share/Tavrel/Sonacap";
            QDir().mkpath(data);
            QDir().mkpath(other);
            QDir().mkpath(home + "/Music");
            if (c.readOnlyDisk) {
                if (mount("tmpfs", QFile::encodeName(data).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m,mode=0777")
                    != 0) {
                    std::printf("  no read-only disk: %s\n", std::strerror(errno));
                    break;
                }
            }
            if (c.otherUser && !Chown(home, kOtherUser))
                std::printf("  cannot give the home to another user\n");
            const int intact = c.make(data, other);
            if (intact == -2) {
                std::printf("  the place could not be made\n");
                break;
            }
            if (c.readOnlyDisk)
                mount("tmpfs", QFile::encodeName(data).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr);
            const Run r = StartOnce(program, env, c.otherUser, kShownLimitMs, c.termAfterMs, home + "/program.err");
            QString result;
            if (c.termAfterMs >= 0) {
                result = r.ended ? QStringLiteral("ended %1 ms after SIGTERM (exit %2%3)")
                                       .arg(r.endedMs, 0, 'f', 0)
                                       .arg(r.exitCode)
                                       .arg(r.crashed ? ", by the signal" : "")
                                 : QStringLiteral("still running 10 s after SIGTERM (killed)");
            } else if (r.shownMs >= 0) {
                result = QStringLiteral("shown and idle after %1 s").arg(r.shownMs / 1000, 0, 'f', 2);
            } else if (r.ended) {
                result = QStringLiteral("ended without the window (exit %1%2)")
                             .arg(r.exitCode)
                             .arg(r.crashed ? ", crashed" : "");
            } else {
                result = QStringLiteral("not shown within %1 s (killed)").arg(kShownLimitMs / 1000);
            }
            // SQLite would wait on a FIFO the program left where the journal goes.
            struct stat journal {};
            const bool journalNoFile = stat(QFile::encodeName(data + "/music.db-journal").constData(), &journal) == 0
                                       && !S_ISREG(journal.st_mode);
            const qint64 songs =
                QFileInfo(data + "/music.db").isFile() && !journalNoFile ? Songs(data + "/music.db") : -1;
            QString kept = songs >= 0       ? QStringLiteral("%1 songs").arg(songs)
                           : journalNoFile ? QStringLiteral("songs not counted (no file where the journal goes)")
                                            : QStringLiteral("no library");
            if (intact >= 0)
                kept += QStringLiteral(" of %1 intact").arg(intact);
            if (c.otherUser) {
                kept += damaged_library::ReadAll(data + "/music.db") == baseBytes ? ", the file untouched"
                                                                                   : ", the file CHANGED";
            }
            const QString there = Beside(other);
            std::printf("  run %d: %s, peak %.0f MB; %s; at the place: %s%s\n", run + 1, qPrintable(result),
                        r.peakKb / 1024.0, qPrintable(kept), qPrintable(Beside(data)),
                        qPrintable(there.isEmpty() ? QString() : "; where the link led: " + there));
            if (c.readOnlyDisk)
                umount2(QFile::encodeName(data).constData(), MNT_DETACH);
            QDir(home).removeRecursively();
        }
    }
    std::printf("\nload average after: %s\n", qPrintable(bench_program::LoadAverage()));
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return 0;
}
