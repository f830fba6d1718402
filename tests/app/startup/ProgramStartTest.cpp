// The program's executable asked to end (SIGTERM: a logout, a shutdown,
// `kill`) at every moment of its start: before its window is made, while a
// notice of the start waits in a loop of its own (a library of random bytes
// on a read-only disk, which can be neither used nor rebuilt), and once the
// window is up. It ends within a few seconds each time, by itself, or by the
// signal itself while it has not begun to watch for it.
#include "../../../bench/common/BenchProgram.h"
#include "../../common/SmallDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <csignal>
#include <cstring>

namespace {

// Far more than an end takes; a program that drops the request runs on.
constexpr int kEndLimitMs = 5000;

struct Moment {
    std::string name;
    bool noticeAtStart;   // the library can neither be used nor rebuilt: a notice while the window is made
    int afterMs;          // SIGTERM this long after the start
};

void PrintTo(const Moment& moment, std::ostream* os)
{
    *os << moment.name;
}

class SigtermAtStart : public ::testing::TestWithParam<Moment>
{
};

TEST_P(SigtermAtStart, EndsTheProgram)
{
    const Moment& m = GetParam();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"));
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home");
    QProcessEnvironment env = bench_program::ThrowAwayUser(home);
    std::unique_ptr<SmallDisk> disk;
    if (m.noticeAtStart) {
        disk.reset(new SmallDisk(4u << 20));
        if (!disk->Mounted())
            GTEST_SKIP() << disk->Why();
        const QString data = QString::fromStdString(disk->Path()) + "/Tavrel/Sonacap";
        ASSERT_TRUE(QDir().mkpath(data));
        QByteArray noise(64 * 1024, '\0');
        for (char& byte : noise)
            byte = static_cast<char>(QRandomGenerator::global()->generate());
        QFile library(data + "/music.db");
        ASSERT_TRUE(library.open(QIODevice::WriteOnly) && library.write(noise) == noise.size());
        library.close();
        ASSERT_EQ(0, mount(nullptr, disk->Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr))
            << std::strerror(errno);
        env.insert("XDG_DATA_HOME", QString::fromStdString(disk->Path()));
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(scratch.filePath("program.err"));
    program.start(QString(SONACAP_TEST_OUTPUT_DIR) + "/TavrelSonacap", QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    QThread::msleep(static_cast<unsigned long>(m.afterMs));
    ASSERT_EQ(program.state(), QProcess::Running) << "ended before it was asked to";
    QElapsedTimer timer;
    timer.start();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(kEndLimitMs);
    const qint64 took = timer.elapsed();
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    EXPECT_TRUE(ended) << "still running " << kEndLimitMs << " ms after SIGTERM";
    if (ended && program.exitStatus() == QProcess::NormalExit) {
        EXPECT_EQ(program.exitCode(), 0);
    }
    std::printf("SIGTERM %d ms after the start: ended after %lld ms (%s)\n", m.afterMs, static_cast<long long>(took),
                program.exitStatus() == QProcess::NormalExit ? "by itself" : "by the signal");
    if (disk)
        mount(nullptr, disk->Path().c_str(), nullptr, MS_REMOUNT, nullptr);
}

std::vector<Moment> Moments()
{
    std::vector<Moment> moments;
    for (bool notice : {true, false}) {
        for (int ms : {0, 100, 300, 600, 1000, 1500, 2500}) {
            moments.push_back({std::string(notice ? "NoticeAtStart" : "NewUser") + "After" + std::to_string(ms) + "ms",
                               notice, ms});
        }
    }
    return moments;
}

INSTANTIATE_TEST_SUITE_P(Moments, SigtermAtStart, ::testing::ValuesIn(Moments()),
                         [](const ::testing::TestParamInfo<Moment>& info) { return info.param.name; });

} // namespace
