// Stop and then Record pressed at once while a song plays, as a user splits
// a song by hand: what each press loses, through the real program. The real
// TavrelSonacap runs on an X server of its own (Xvfb) with a throw-away home
// and splitting off, recording WAV from the default output of the tests'
// private sound server (PulseAudio, PipeWire or both, each in a folder of its
// own), while paplay plays a known pink-noise song into that output and a
// parec listener records the same output beside it. Stop and Record are
// pressed at once at every press time (the program's own buttons, through
// its SONACAP_COMMANDS_ON_STDIN commands, both lines in one write; with
// --clicks 1 real clicks through the X server's XTEST input, --click-gap ms
// apart). Every song and the listener's recording are placed in the song
// (tests/common/NoisePlacement, 5 ms windows, to the sample at the edges).
//
//   stop_record_bench [--server pulseaudio|pipewire|both] [--runs N]
//                     [--seconds 40] [--presses 4] [--clicks 0|1]
//                     [--click-gap 500] [--display :N] [--program PATH]
//                     [--keep 1]
//
// --display names an X server that runs already (else it starts Xvfb on a
// free display of its own).
//
// Per press: the sound between the end of the song the press ended and the
// start of the next one (missing, or repeated when they overlap), beside
// what the listener lost there; with clicks also the time between the two
// clicks as the X server took them, which nobody means to record. Per run:
// the songs written, all the program lost (at the presses, beyond the time
// between clicks, and within the songs) and all the listener lost over the
// whole song, and the difference; the goal is that four presses in a 40 s
// song lose no more than the listener plus 25 ms. The machine may be shared:
// the load average is printed at the start and the end.

#include "NoisePlacement.h"

#include "../common/BenchProgram.h"
#include "../common/BenchXInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr uint32_t kSeed = 4242;
// The listener's sound near a press: from a little before the end of the
// song the press ended to a little after the next one starts.
constexpr double kNearPressMs = 200;
constexpr double kGoalMs = 25;

void Wait(int ms)
{
    QThread::msleep(static_cast<unsigned long>(std::max(ms, 0)));
}

// A private sound server of the tests' fixture in `dir`; stopped again by the
// destructor.
class SoundServer
{
public:
    SoundServer(const QString& kind, const QString& dir) : m_dir(dir)
    {
        m_script = QStringLiteral(SONACAP_FIXTURES) +
                   (kind == "pipewire" ? "/pipewire-fixture.sh" : "/pulse-fixture.sh");
        m_ok = QProcess::execute(QStringLiteral("bash"), {m_script, "start", m_dir}) == 0;
    }
    ~SoundServer()
    {
        if (m_ok)
            QProcess::execute(QStringLiteral("bash"), {m_script, "stop", m_dir});
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;
    bool Ok() const { return m_ok; }
    QString Address() const { return "unix:" + m_dir + "/native"; }

private:
    QString m_script;
    QString m_dir;
    bool m_ok = false;
};

struct Options {
    int seconds = 40;
    int presses = 4;
    bool clicks = false;
    int clickGapMs = 500;
    QString program;
    QString display;
};

struct Press {
    double missingMs = 0;   // between the end of one song and the start of the next
    double repeatedMs = 0;  // the next song starts before the other ended
    double peerMissingMs = 0;
    double betweenMs = 0;   // from the Stop click to the Record click (X server time)
};

struct Run {
    bool ok = false;
    int songs = 0;
    std::vector<Press> presses;
    // At the presses (beyond the time between two clicks) and within the songs.
    double programMissingMs = 0;
    double programRepeatedMs = 0;
    double peerMissingMs = 0;
    double peerRepeatedMs = 0;
    double firstMs = 0;  // where the first song starts and the last ends
    double lastMs = 0;
};

QProcessEnvironment MakeUser(const QString& home, const QString& display, const QString& server)
{
    QProcessEnvironment env = bench_program::ThrowAwayUser(home);
    QDir().mkpath(home + "/.local/share/Tavrel/Sonacap");
    QDir().mkpath(home + "/Music");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    env.insert("PULSE_SERVER", server);
    env.insert("SONACAP_COMMANDS_ON_STDIN", "1");
    // WAV, splitting off (every song ends at a press), what plays recorded;
    // the notice after Stop as a user has it who ticked "Do not show this
    // again" (it would cover the button a click aims at).
    QFile ini(home + "/.local/share/Tavrel/Sonacap/sonacap.ini");
    if (ini.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream out(&ini);
        out << "[General]\nOutput_File_Type=1\nSplit_Mode=0\nRecord_Mode=-1\nLanguage=en\n"
            << "Output_Path=" << home << "/Music\n"
            << "[PortInfo]\nstate=1\n";
    }
    return env;
}

std::vector<int16_t> ReadRaw(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<int16_t> pcm(static_cast<size_t>(bytes.size()) / 2);
    std::memcpy(pcm.data(), bytes.constData(), pcm.size() * 2);
    return pcm;
}

Run OneRun(const Options& o, const NoisePlacement& noise, const QString& song, const QString& folder,
           const QString& display, const QString& server)
{
    Run run;
    const QString home = folder + "/home";
    QProcessEnvironment env = MakeUser(home, display, server);
    bench_program::CommandedProgram program;
    if (!program.Start(o.program, env, folder + "/program.log")) {
        std::fprintf(stderr, "the program did not start or answer (its log: %s)\n",
                     qPrintable(folder + "/program.log"));
        return run;
    }
    Wait(2000);  // start-up work done, the capture runs
    QPoint place;
    std::unique_ptr<BenchXInput> pointer;
    if (o.clicks) {
        const QList<QByteArray> where = program.Reply("where record", "at record");
        place = where.size() == 2 ? QPoint(where[0].toInt(), where[1].toInt()) : QPoint(-1, -1);
        pointer = std::make_unique<BenchXInput>(display);
        if (!pointer->IsOpen() || place.x() < 0) {
            std::fprintf(stderr, "no XTEST input or no Record place on %s\n", qPrintable(display));
            program.Quit();
            return run;
        }
        pointer->MoveTo(place);
        pointer->Sync();
    }

    QProcessEnvironment soundEnv = QProcessEnvironment::systemEnvironment();
    soundEnv.insert("PULSE_SERVER", server);
    QProcess peer;
    peer.setProcessEnvironment(soundEnv);
    peer.setStandardOutputFile(folder + "/peer.raw");
    peer.start("parec", {"--raw", "--format=s16le", QStringLiteral("--rate=%1").arg(kRate),
                         QStringLiteral("--channels=%1").arg(kChannels), "--latency-msec=20",
                         "--device=test_out.monitor"});
    QProcess player;
    player.setProcessEnvironment(soundEnv);
    if (!peer.waitForStarted(5000) || !program.Command("record")) {
        std::fprintf(stderr, "parec or Record did not start\n");
        program.Quit();
        return run;
    }
    Wait(500);
    player.start("paplay", {song});
    if (!player.waitForStarted(5000)) {
        std::fprintf(stderr, "paplay did not start\n");
        program.Quit();
        return run;
    }
    QElapsedTimer playing;
    playing.start();
    const int spacing = o.seconds * 1000 / (o.presses + 1);
    std::vector<double> between;
    for (int press = 1; press <= o.presses; ++press) {
        Wait(static_cast<int>(press * spacing - playing.elapsed()));
        if (o.clicks) {
            pointer->Click(1);
            pointer->Sync();
            const qint64 stopped = BenchXInput::NowNs();
            Wait(o.clickGapMs);
            pointer->Click(1);
            pointer->Sync();
            between.push_back(static_cast<double>(BenchXInput::NowNs() - stopped) / 1e6);
        } else if (!program.Commands({"stop", "record"})) {
            std::fprintf(stderr, "Stop and Record were not answered\n");
        }
    }
    player.waitForFinished(o.seconds * 1000 + 30000);
    Wait(500);
    program.Command("stop");
    Wait(2000);  // the last song finished and stored
    program.Quit();
    ::kill(static_cast<pid_t>(peer.processId()), SIGINT);
    peer.waitForFinished(5000);

    std::vector<NoisePlacement::Result> songs;
    for (const QString& name : QDir(home + "/Music").entryList({"*.wav"}, QDir::Files)) {
        const NoisePlacement::Result r = noise.PlaceFile((home + "/Music/" + name).toStdString());
        if (r.placed)
            songs.push_back(r);
        else
            std::fprintf(stderr, "  %s: not placed\n", qPrintable(name));
    }
    std::sort(songs.begin(), songs.end(),
              [](const NoisePlacement::Result& a, const NoisePlacement::Result& b) { return a.firstMs < b.firstMs; });
    const NoisePlacement::Result heard = noise.Place(ReadRaw(folder + "/peer.raw"), kRate, kChannels);
    run.songs = static_cast<int>(songs.size());
    if (songs.empty() || !heard.placed) {
        std::fprintf(stderr, "nothing recorded (%zu songs, listener %s)\n", songs.size(), heard.Describe().c_str());
        return run;
    }
    run.peerMissingMs = heard.missingMs;
    run.peerRepeatedMs = heard.repeatedMs;
    run.firstMs = songs.front().firstMs;
    run.lastMs = songs.back().lastMs;
    for (size_t i = 0; i < songs.size(); ++i) {
        run.programMissingMs += songs[i].missingMs;
        run.programRepeatedMs += songs[i].repeatedMs;
        if (i == 0)
            continue;
        Press p;
        const double seam = songs[i].firstMs - songs[i - 1].lastMs;
        p.missingMs = std::max(0.0, seam);
        p.repeatedMs = std::max(0.0, -seam);
        for (const NoisePlacement::Jump& j : heard.jumps) {
            if (j.sourceMs >= songs[i - 1].lastMs - kNearPressMs && j.sourceMs <= songs[i].firstMs + kNearPressMs)
                p.peerMissingMs += j.missingMs;
        }
        // Between two clicks nothing is meant to be recorded.
        if (i - 1 < between.size())
            p.betweenMs = between[i - 1];
        run.programMissingMs += std::max(0.0, p.missingMs - p.betweenMs);
        run.programRepeatedMs += p.repeatedMs;
        run.presses.push_back(p);
    }
    run.ok = run.songs == o.presses + 1;
    if (!run.ok)
        std::fprintf(stderr, "%d songs for %d presses\n", run.songs, o.presses);
    return run;
}

void PrintRun(int index, const Run& r)
{
    std::printf("  run %d: %d songs, program %.1f-%.1f ms of the song\n", index + 1, r.songs, r.firstMs, r.lastMs);
    for (size_t i = 0; i < r.presses.size(); ++i) {
        const Press& p = r.presses[i];
        if (p.betweenMs > 0)
            std::printf("    press %zu: missing %6.1f ms (%+.1f ms beyond the %.1f ms between the clicks), repeated "
                        "%5.1f ms   listener there: missing %5.1f ms\n",
                        i + 1, p.missingMs, p.missingMs - p.betweenMs, p.betweenMs, p.repeatedMs, p.peerMissingMs);
        else
            std::printf("    press %zu: missing %6.1f ms, repeated %5.1f ms   listener there: missing %5.1f ms\n",
                        i + 1, p.missingMs, p.repeatedMs, p.peerMissingMs);
    }
    const double excess = r.programMissingMs - r.peerMissingMs;
    std::printf("    in all: program missing %.1f ms (repeated %.1f), listener missing %.1f ms (repeated %.1f): "
                "%+.1f ms beside the listener   goal <= %.0f ms: %s\n",
                r.programMissingMs, r.programRepeatedMs, r.peerMissingMs, r.peerRepeatedMs, excess, kGoalMs,
                r.ok && excess <= kGoalMs ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QMap<QString, QString> args = bench_program::Options(app.arguments());
    Options o;
    o.seconds = std::max(10, args.value("--seconds", "40").toInt());
    o.presses = std::max(1, args.value("--presses", "4").toInt());
    o.clicks = args.value("--clicks") == "1";
    o.clickGapMs = std::max(0, args.value("--click-gap", "500").toInt());
    o.program = bench_program::ProgramToStart(args, QStringLiteral(SONACAP_PROGRAM));
    o.display = args.value("--display");
    const int runs = std::max(1, args.value("--runs", "3").toInt());
    const QString which = args.value("--server", "both");
    QStringList servers;
    if (which == "both" || which == "pulseaudio")
        servers << "pulseaudio";
    if (which == "both" || which == "pipewire")
        servers << "pipewire";
    if (o.program.isEmpty() || servers.isEmpty()) {
        std::fprintf(stderr, "usage: stop_record_bench [--server pulseaudio|pipewire|both] [--runs N] [--seconds N] "
                             "[--presses N] [--clicks 0|1] [--click-gap ms] [--display :N] [--program PATH] "
                             "[--keep 1]\n");
        return 2;
    }
    std::printf("load average at the start: %s\n", qPrintable(bench_program::LoadAverage()));
    std::printf("%d s pink noise, Stop and Record %s at %d press(es), WAV, splitting off\n", o.seconds,
                o.clicks ? qPrintable(QStringLiteral("clicked %1 ms apart").arg(o.clickGapMs))
                         : "pressed at once",
                o.presses);

    QTemporaryDir scratch;
    scratch.setAutoRemove(args.value("--keep") != "1");
    if (!scratch.autoRemove())
        std::printf("folders kept in %s\n", qPrintable(scratch.path()));
    // An X server of its own, unless --display names one that runs.
    bench_program::Display ownDisplay;
    QString display = o.display;
    if (display.isEmpty()) {
        if (!ownDisplay.Start()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 2;
        }
        display = ownDisplay.Name();
    }
    NoisePlacement noise(kSeed, o.seconds, kRate, kChannels);
    const QString song = scratch.filePath("song.wav");
    if (!noise.WriteWav(song.toStdString()))
        return 2;

    bool allMet = true;
    for (const QString& kind : servers) {
        SoundServer server(kind, scratch.filePath(kind));
        if (!server.Ok()) {
            std::fprintf(stderr, "the private %s server did not start\n", qPrintable(kind));
            return 2;
        }
        std::printf("%s:\n", qPrintable(kind));
        for (int i = 0; i < runs; ++i) {
            const QString folder = scratch.filePath(QStringLiteral("%1-run%2").arg(kind).arg(i + 1));
            QDir().mkpath(folder);
            const Run r = OneRun(o, noise, song, folder, display, server.Address());
            PrintRun(i, r);
            allMet = allMet && r.ok && r.programMissingMs - r.peerMissingMs <= kGoalMs;
        }
    }
    std::printf("load average at the end: %s\n", qPrintable(bench_program::LoadAverage()));
    std::printf("goal (every run within the listener plus %.0f ms): %s\n", kGoalMs, allMet ? "met" : "MISSED");
    return 0;
}
