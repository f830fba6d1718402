#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CSonacapImpl.h"
#include "CaptureTestSupport.h"
#include "HeldWriter.h"
#include "LoopGrab.h"
#include "NoisePlacement.h"
#include "PrivateSoundServer.h"
#include "PulseSession.h"
#include "SpawnWithOutput.h"

// What the loopback keeps of a song when the sound server stands still for a
// while, or when the default output changes under a playing song: the
// recording is placed in the pink noise that was played, and what is missing
// or repeated is measured to the millisecond.

namespace {

using namespace std::chrono_literals;

// Everything the capture handed over. Written on the capture thread, read by
// the test; `lock` guards all of it.
struct Recording {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> events;
    AudioParam format{};
    std::vector<int16_t> pcm;
    std::vector<std::string> notes;  // event 6: the capture's lines for the log

    static void Callback(int event, void* data, int size, void* user)
    {
        auto* self = static_cast<Recording*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->events.push_back(event);
        if (event == 0)
            self->format = *static_cast<AudioParam*>(data);
        if (event == 2 && size > 0) {
            const auto* s = static_cast<const int16_t*>(data);
            self->pcm.insert(self->pcm.end(), s, s + size / 2);
        }
        if (event == 6 && data)
            self->notes.emplace_back(static_cast<const char*>(data));
        self->changed.notify_all();
    }

    bool WaitForEvent(int event, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, timeout,
                                [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }

    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        events.clear();
        pcm.clear();
        notes.clear();
    }
};

// The first two columns of each line of `pactl list short <what>` (an
// object's index and, for sources, its name; for source outputs, the index of
// the source recorded).
std::vector<std::pair<std::string, std::string>> ListShort(const std::string& what)
{
    std::string text;
    if (FILE* p = popen(("pactl list short " + what + " 2>/dev/null").c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            text.append(buf, n);
        pclose(p);
    }
    std::vector<std::pair<std::string, std::string>> rows;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string line = text.substr(pos, end - pos);
        const size_t tab = line.find('\t');
        const size_t tab2 = line.find('\t', tab + 1);
        if (tab != std::string::npos && tab2 != std::string::npos)
            rows.emplace_back(line.substr(0, tab), line.substr(tab + 1, tab2 - tab - 1));
        pos = end + 1;
    }
    return rows;
}

// The names of the sources that capture streams record from, sorted.
std::vector<std::string> CapturedSources()
{
    const auto sources = ListShort("sources");
    std::vector<std::string> captured;
    for (const auto& output : ListShort("source-outputs")) {
        for (const auto& s : sources) {
            if (s.first == output.second)
                captured.push_back(s.second);
        }
    }
    std::sort(captured.begin(), captured.end());
    return captured;
}

// A second listener of the same output: the sound server's own recorder
// (parec) with the capture's format and fragment, for what the server itself
// drops of a player's sound.
class PeerRecording {
public:
    PeerRecording(const std::string& source, int rate, int channels) : file(folder.Path() + "peer.raw")
    {
        pid = SpawnWithOutput({"parec", "--raw", "--format=s16le", "--rate=" + std::to_string(rate),
                               "--channels=" + std::to_string(channels), "--latency-msec=20", "--device=" + source},
                              file);
    }
    ~PeerRecording() { End(); }
    PeerRecording(const PeerRecording&) = delete;
    PeerRecording& operator=(const PeerRecording&) = delete;

    bool Started() const { return pid > 0; }

    // How far the peer had heard at this moment, by the bytes it has written.
    double HeardMs(int rate, int channels) const
    {
        struct stat info;
        const double bytes = stat(file.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0;
        return 1000.0 * bytes / (2.0 * channels * rate);
    }

    // Ends the peer and returns what it recorded.
    std::vector<int16_t> Stop()
    {
        End();
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> pcm(bytes.size() / 2);
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
        return pcm;
    }

private:
    void End()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGINT);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }

    TempFolder folder;
    std::string file;
    pid_t pid = -1;
};

// The engine's work and log folder, set up once per process as the program does.
const std::string& EngineWorkFolder()
{
    static TempFolder work;
    static const bool started = (InitSonacapModule(work.Path().c_str(), work.Path().c_str()), true);
    (void)started;
    return work.Path();
}

class LoopbackRecoveryTest : public ::testing::Test {
protected:
    void TearDown() override { WAS_Reset(); }

    // Starts the capture and waits for its format.
    void StartCapture()
    {
        ASSERT_EQ(WAS_Init(Recording::Callback, &recording, "/tmp"), 0);
        ASSERT_EQ(WAS_Start(), 0);
        ASSERT_TRUE(recording.WaitForEvent(0));
    }

    // Stops the capture and places what it kept in `noise`, which was played
    // whole: all of it is there, at most `gapMs` missing at any one place
    // (a capture fragment, 20 ms, unless the case says more) and nothing
    // twice. With a peer listener of the same output, what the server itself
    // drops is measured too: the capture may then lose what the peer lost,
    // give or take as much again, and a couple of the server's cycles twice
    // (`peerBound`), in place of the bounds at one place and on repeats. The
    // figures, the server's dropouts and the peer's among them, go to the
    // test's record.
    void StopAndExpectWhole(const NoisePlacement& noise, const std::string& label, double gapMs = 21,
                            PeerRecording* peer = nullptr, bool peerBound = false)
    {
        WAS_Reset();
        NoisePlacement::Result r;
        std::string notes;
        {
            std::lock_guard<std::mutex> guard(recording.lock);
            r = noise.Place(recording.pcm, recording.format.samplesPerSec, recording.format.channels);
            for (const std::string& n : recording.notes)
                notes += "\n  " + n;
        }
        SCOPED_TRACE("the capture's log:" + notes);
        NoisePlacement::Result heard;
        if (peer) {
            heard = noise.Place(peer->Stop(), recording.format.samplesPerSec, recording.format.channels);
            ASSERT_TRUE(heard.placed) << "the peer heard nothing of the song";
            RecordProperty(label + " peer_missing_ms", std::to_string(heard.missingMs));
            RecordProperty(label + " peer_largest_missing_ms", std::to_string(heard.largestMissingMs));
            RecordProperty(label + " peer_repeated_ms", std::to_string(heard.repeatedMs));
        }
        SCOPED_TRACE("the peer: " + heard.Describe());
        ASSERT_TRUE(r.placed) << r.Describe();
        RecordProperty(label + " missing_ms", std::to_string(r.missingMs));
        RecordProperty(label + " repeated_ms", std::to_string(r.repeatedMs));
        RecordProperty(label + " largest_missing_ms", std::to_string(r.largestMissingMs));
        EXPECT_LT(r.firstMs, 100) << r.Describe();
        EXPECT_GT(r.lastMs, noise.Seconds() * 1000 - 100) << r.Describe();
        if (peer && peerBound) {
            EXPECT_LE(r.missingMs, 2 * heard.missingMs + 50) << r.Describe();
            // The same server gives a listener a cycle (10.7 ms) twice now
            // and then while it catches up, the peer as well (up to 24 ms
            // in all seen): never more than what the listener takes at once
            // at one place, a cycle for the peer, up to the two cycles of a
            // capture fragment for the capture. In all, after a 12 s stop it
            // gave the capture single cycles twice at three or four places
            // where the peer had a few milliseconds (35.4 against 2.7 ms, once
            // in a run of the test command): each of them one cycle, which a
            // capture repeating its own sound would not keep to.
            EXPECT_LE(r.largestRepeatedMs, 2 * kPipeWireCycleMs + 1) << r.Describe();
            EXPECT_LE(r.repeatedMs, 2 * heard.repeatedMs + 5 + 4 * kPipeWireCycleMs) << r.Describe();
            return;
        }
        // Silence in place of sound is the server's own dropout, which every
        // listener of the output hears (a busy server skips a cycle or two
        // of a player, or plays silence while the player is late): not the
        // capture's to mend. What is missing beyond that silence at one place
        // is the capture's; a place missing more than the server was seen to
        // drop for a plain listener is the capture's whole (a few cycles on
        // PulseAudio, kPipeWireDropoutMs on PipeWire).
        // A cycle given twice at one place is PipeWire's own, as above. And
        // PipeWire hands a listener whole cycles: what it loses comes in
        // whole cycles too, so the bound at one place is rounded up to them.
        // Where the capture rightly leaves quiet out (the old output's last
        // moments at a switch, the new one's first), silence the server put
        // in place of the player's sound there goes with it and is counted
        // as missing. A PipeWire seen doing so elsewhere in the song may
        // have done it there too: a cycle more where no silence is left.
        // The tests' PipeWire did so a cycle at a time at 1 to 30 places of
        // every 8 s song here, idle or loaded. Switches between two outputs
        // that stay lost up to 21 ms each here (63 of them), and once 31.5 ms
        // in a run of the test command. A server seen dropping nothing keeps
        // the bound.
        const bool pipeWire = PrivateSoundServer::PipeWire();
        const double bound = pipeWire ? std::ceil(gapMs / kPipeWireCycleMs) * kPipeWireCycleMs + 0.5 : gapMs;
        const double serverDropoutMs = pipeWire ? kPipeWireDropoutMs : 50;
        const auto serverDropped = [&](const NoisePlacement::Jump& j) {
            return j.missingMs > 1 && j.missingMs <= serverDropoutMs && j.silenceMs >= j.missingMs - 1;
        };
        const bool hiddenDropout = pipeWire && std::any_of(r.jumps.begin(), r.jumps.end(), serverDropped);
        double repeated = 0;
        for (const NoisePlacement::Jump& j : r.jumps) {
            const double captures =
                j.missingMs <= serverDropoutMs ? j.missingMs - std::min(j.silenceMs, j.missingMs) : j.missingMs;
            const double hidden = hiddenDropout && j.silenceMs < 1 ? kPipeWireCycleMs : 0;
            EXPECT_LE(captures, bound + hidden) << "at " << j.atMs << " ms: " << r.Describe();
            if (!pipeWire || std::abs(j.repeatedMs - kPipeWireCycleMs) > 1)
                repeated += j.repeatedMs;
        }
        EXPECT_LE(repeated, 5) << r.Describe();
    }

    Recording recording;
};

// The server stands still (SIGSTOP) in the middle of a song and goes on
// (SIGCONT) after a while: the capture reports the hang and the return, and
// once the server runs again it hands over at once what it rendered for the
// time it stood still, the player's buffered song among it. All of it is
// recorded once: nothing missing beyond a capture fragment, nothing twice.
// PipeWire, once its graph runs again, feeds the player's buffered sound to
// its listeners in pieces and drops some of it between them, differently for
// each listener, and repeats a cycle now and then. Over 18 runs a parec
// listener of the output lost 52-410 ms after a 3.5 s stop and 312-1,729 ms
// after a 12 s one, the capture beside it 106-442 and 411-1,824 ms (at most
// 1.45 times the peer's). There the capture is held to what the peer keeps.
TEST_F(LoopbackRecoveryTest, FrozenServerThawsWithoutLosingTheSong)
{
    struct Case {
        const char* label;
        std::chrono::milliseconds frozen;
    };
    const Case cases[] = {{"hang just reported", 3500ms}, {"long hang", 12s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PrivateSoundServer server;
        ASSERT_TRUE(server.Ok());
        recording.Clear();
        StartCapture();
        const int rate = recording.format.samplesPerSec;
        const int channels = recording.format.channels;
        NoisePlacement noise(31, 10, rate, channels);
        PeerRecording peer("test_out.monitor", rate, channels);
        ASSERT_TRUE(peer.Started());
        {
            Player player("", rate, channels, noise.Pcm());
            std::this_thread::sleep_for(3s);
            ASSERT_TRUE(server.Freeze());
            ASSERT_TRUE(recording.WaitForEvent(4, 10s)) << "the hang is reported";
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + c.frozen - 3s);
            ASSERT_TRUE(server.Thaw());
            ASSERT_TRUE(recording.WaitForEvent(5, 10s)) << "the return is reported";
            player.Join();
            EXPECT_TRUE(player.Ok());
        }
        std::this_thread::sleep_for(500ms);
        StopAndExpectWhole(noise, c.label, 21, &peer, PrivateSoundServer::PipeWire());
    }
}

// The default output changes while a song plays on it and the player's stream
// follows the default, as on a desktop: to an output that was there all along
// and back, to one that appeared a moment before it became the default
// (headphones plugged in and picked at once), or because the output playing
// went away (headphones unplugged). The song is recorded whole.
TEST_F(LoopbackRecoveryTest, DefaultOutputSwitchKeepsTheSongWhole)
{
    enum class Change { ThereAndBack, JustAppeared, Removed };
    struct Case {
        const char* label;
        Change change;
        double gapMs;  // the most that may be missing at one place
    };
    // An output that goes away takes along what it had not yet played, and
    // the capture needs a new stream: a fragment each. A busy PulseAudio may
    // drop a little more at a switch (kPulseLateMs).
    const Case cases[] = {
        {"there and back", Change::ThereAndBack, 21},
        {"just appeared", Change::JustAppeared, 21},
        {"removed", Change::Removed, 42},
    };
    const auto makeOther = [](bool makeDefault) {
        return std::make_unique<NullOutput>("recovery_other", "Recovery_Other", 48000, makeDefault);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        recording.Clear();
        std::unique_ptr<NullOutput> other;
        if (c.change != Change::JustAppeared) {
            other = makeOther(c.change == Change::Removed);
            ASSERT_TRUE(other->Ok());
        }
        StartCapture();
        ASSERT_EQ(WAS_Record(1), 0);
        const int rate = recording.format.samplesPerSec;
        const int channels = recording.format.channels;
        NoisePlacement noise(37, 8, rate, channels);
        {
            Player player("", rate, channels, noise.Pcm());
            if (c.change == Change::JustAppeared) {
                std::this_thread::sleep_for(1500ms);
                other = makeOther(false);
                ASSERT_TRUE(other->Ok());
                std::this_thread::sleep_for(1s);
            } else {
                std::this_thread::sleep_for(2500ms);
            }
            if (c.change == Change::Removed) {
                // Gone at once, as unplugged: the server picks the new default itself.
                ASSERT_TRUE(ServerCommand([](PulseSession& s) {
                    std::vector<PulseModule> modules;
                    if (!s.ListModules(&modules))
                        return false;
                    for (const PulseModule& m : modules) {
                        if (m.argument.find("sink_name=recovery_other ") != std::string::npos)
                            return s.UnloadModule(m.index);
                    }
                    return false;
                }));
            } else {
                ASSERT_TRUE(SwitchDefaultOutput("recovery_other"));
            }
            if (c.change == Change::ThereAndBack) {
                std::this_thread::sleep_for(2s);
                ASSERT_TRUE(SwitchDefaultOutput("test_out"));
            }
            player.Join();
            EXPECT_TRUE(player.Ok());
        }
        std::this_thread::sleep_for(300ms);
        StopAndExpectWhole(noise, c.label, c.gapMs + (PrivateSoundServer::PipeWire() ? 0 : kPulseLateMs));
        other.reset();
    }
}

// Where in the program a recording had got to after `recordingMs` of it
// (its sound placed in `placed`): its first sound, whose place the placement
// gives, moved on by the time since, and by every jump on the way.
double ProgramMsAt(const NoisePlacement::Result& placed, const std::vector<int16_t>& pcm, int rate, int channels,
                   double recordingMs)
{
    size_t first = 0;
    while (first < pcm.size() && std::abs(pcm[first]) <= 10)
        ++first;
    double atMs = 1000.0 * static_cast<double>(first / static_cast<size_t>(channels)) / rate;
    double programMs = placed.firstMs;
    for (const NoisePlacement::Jump& j : placed.jumps) {
        if (j.atMs > recordingMs)
            break;
        atMs = j.atMs;
        programMs = j.sourceMs;
    }
    return programMs + (recordingMs - atMs);
}

// Stop and Record pressed at once, three times in one song, as a user splits
// it by hand, while the engine's processing thread is held on a stalled write
// from half a second before each press to half a second after: at every press
// a backlog lies queued behind it. Record is marked at the press and started
// once the window's checks are done, as the window does. The songs are placed
// in the pink noise the player played, beside a parec listener of the same
// output. Each song ends where the listener had got to at its press (within a
// capture fragment each way), the next one starts there, and a seam loses at
// most one capture fragment beyond what the listener lost there, with
// nothing recorded twice. The engine's calls return while the thread is
// still held.
// The press is known only as well as the listener's count beside it: that is
// read before Stop and again once Record is marked, and on a busy machine a
// capture thread may take the server's sound later than the listener does,
// and catch up at once. A Stop that ended the song where the held thread was,
// or a Record that began where the window's checks ended, is off by far more.
TEST_F(LoopbackRecoveryTest, StopAndRecordAtOnceSplitTheSongAtEachPress)
{
    EngineWorkFolder();
    TempFolder songs;
    NotificationLog log;
    WriteHold hold;
    CSonacapBase* engine = CSonacapBase::GetInstance();
    ASSERT_NE(engine, nullptr);
    static_cast<CSonacapImpl*>(engine)->SetMusicFileFactory(
        [&hold](int, unsigned) -> IMusicFile* { return new HeldWriter(hold); });
    engine->RegCallback(NotificationLog::Callback, &log);
    engine->SetTextParam(3, songs.Path().c_str());
    // Splitting and the minimum length off, as the window sets them: only
    // the presses end songs, and every song is kept.
    engine->SetIntParam(1, 194967295);
    engine->SetIntParam(2, 1);
    ASSERT_EQ(engine->SelectMode(1, AudioParam{44100, 2, 16, 0, 0, 0, 0}, nullptr), 0);
    ASSERT_TRUE(log.WaitFor([](const auto& e) { return !e.empty() && e[0].code == 0; })) << log.Sequence();
    const int rate = log.Entries()[0].format.samplesPerSec;
    const int channels = log.Entries()[0].format.channels;
    NoisePlacement noise(43, 12, rate, channels);
    PeerRecording peer("test_out.monitor", rate, channels);
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(engine->Start(0, 1, 0), 0);
    std::this_thread::sleep_for(300ms);

    constexpr int kPresses = 3;
    // How far the peer had heard, in its own time, just before each Stop and
    // just after its Record was marked: the press lies between.
    std::vector<double> heardBeforeMs;
    std::vector<double> heardAfterMs;
    std::vector<bool> answeredWhileHeld;
    {
        Player player("", rate, channels, noise.Pcm());
        const auto begun = std::chrono::steady_clock::now();
        for (int press = 1; press <= kPresses; ++press) {
            const auto at = begun + std::chrono::seconds(3 * press);
            std::this_thread::sleep_until(at - 500ms);
            hold.Close(10s);
            std::this_thread::sleep_until(at);
            heardBeforeMs.push_back(peer.HeardMs(rate, channels));
            engine->Stop();
            engine->MarkStart();
            heardAfterMs.push_back(peer.HeardMs(rate, channels));
            // The window's checks before it starts (a probe of the sound
            // server), here long enough that a Record started where they end
            // stands out from a busy machine's lag.
            std::this_thread::sleep_for(300ms);
            ASSERT_EQ(engine->Start(0, 1, 0), 0);
            answeredWhileHeld.push_back(hold.Blocked());
            std::this_thread::sleep_until(at + 500ms);
            hold.Open();
        }
        player.Join();
        EXPECT_TRUE(player.Ok());
    }
    std::this_thread::sleep_for(500ms);
    engine->Stop();
    CSonacapBase::Release(engine);

    const std::vector<int16_t> heardPcm = peer.Stop();
    const NoisePlacement::Result heard = noise.Place(heardPcm, rate, channels);
    ASSERT_TRUE(heard.placed) << "the peer heard nothing of the song";
    SCOPED_TRACE("the peer: " + heard.Describe());
    std::vector<NoisePlacement::Result> placed;
    for (const std::string& name : songs.Files()) {
        placed.push_back(noise.PlaceFile(songs.Path() + name));
        ASSERT_TRUE(placed.back().placed) << name << ": " << placed.back().Describe();
    }
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.firstMs < b.firstMs; });
    ASSERT_EQ(placed.size(), static_cast<size_t>(kPresses + 1)) << log.Sequence();
    // A fragment of the capture (and of the listener, whose moment is taken
    // beside the press). PipeWire hands the listener whole cycles, two at a
    // time when loaded, so its count at the press may lag by as much.
    constexpr double kFragmentMs = 21;
    const double pressBoundMs = 2 * kFragmentMs + (PrivateSoundServer::PipeWire() ? 2 * kPipeWireCycleMs : 0);
    // How much later than the other one of the two listeners may take the
    // sound on a busy machine: the thread suite beside the two other suites
    // and four busy loops had the capture up to 78 ms behind the peer at a
    // press and 45 ms ahead of it (87 presses).
    constexpr double kBusyLagMs = 100;
    for (int press = 0; press < kPresses; ++press) {
        const size_t i = static_cast<size_t>(press);
        const NoisePlacement::Result& ended = placed[i];
        const NoisePlacement::Result& next = placed[i + 1];
        SCOPED_TRACE("press " + std::to_string(press + 1) + ": ended " + ended.Describe() + "; next " +
                     next.Describe());
        const double beforeMs = ProgramMsAt(heard, heardPcm, rate, channels, heardBeforeMs[i]);
        const double afterMs = ProgramMsAt(heard, heardPcm, rate, channels, heardAfterMs[i]);
        const double seamMs = next.firstMs - ended.lastMs;
        double peerLostMs = 0;
        for (const NoisePlacement::Jump& j : heard.jumps) {
            if (j.sourceMs >= ended.lastMs - 100 && j.sourceMs <= next.firstMs + 100)
                peerLostMs += j.missingMs;
        }
        RecordProperty("press " + std::to_string(press + 1) + " missing_ms", std::to_string(std::max(0.0, seamMs)));
        RecordProperty("press " + std::to_string(press + 1) + " ends_from_press_ms",
                       std::to_string(ended.lastMs - beforeMs));
        RecordProperty("press " + std::to_string(press + 1) + " press_spread_ms", std::to_string(afterMs - beforeMs));
        EXPECT_GE(ended.lastMs, beforeMs - pressBoundMs - kBusyLagMs) << "the song ends before it was stopped";
        EXPECT_LE(ended.lastMs, afterMs + pressBoundMs + kBusyLagMs) << "the song ends after it was stopped";
        EXPECT_LE(seamMs, peerLostMs + (afterMs - beforeMs) + kFragmentMs + kBusyLagMs);
        EXPECT_GE(seamMs, -5) << "recorded twice";
        EXPECT_TRUE(answeredWhileHeld[i]) << "Stop and Record waited for the held thread";
    }
    double withinMs = 0;
    for (const NoisePlacement::Result& r : placed)
        withinMs += r.missingMs;
    EXPECT_LE(withinMs, heard.missingMs + kFragmentMs) << "lost within the songs";
}

// Standby streams (one on every other output, so that a switch finds its
// listener already there) exist only while songs are recorded: a program that
// only waits keeps no output but the default one awake.
TEST_F(LoopbackRecoveryTest, StandbyStreamsOnlyWhileRecording)
{
    NullOutput other("recovery_idle", "Recovery_Idle", 44100, false);
    ASSERT_TRUE(other.Ok());
    StartCapture();
    const std::vector<std::string> defaultOnly{"test_out.monitor"};
    const std::vector<std::string> both{"recovery_idle.monitor", "test_out.monitor"};
    auto settle = [](const std::vector<std::string>& want) {
        for (int i = 0; i < 40 && CapturedSources() != want; ++i)
            std::this_thread::sleep_for(50ms);
        return CapturedSources();
    };
    EXPECT_EQ(settle(defaultOnly), defaultOnly) << "idle";
    ASSERT_EQ(WAS_Record(1), 0);
    EXPECT_EQ(settle(both), both) << "recording";
    ASSERT_EQ(WAS_Record(0), 0);
    EXPECT_EQ(settle(defaultOnly), defaultOnly) << "idle again";
}

// The engine writes what the capture tells of a switch to its log, from the
// processing thread: which outputs, when, and how the two sounds were joined.
TEST_F(LoopbackRecoveryTest, EngineLogTellsOfTheSwitch)
{
    const std::string work = EngineWorkFolder();
    NullOutput other("recovery_other", "Recovery_Other", 48000, false);
    ASSERT_TRUE(other.Ok());
    TempFolder songs;
    NotificationLog log;
    CSonacapBase* engine = CSonacapBase::GetInstance();
    ASSERT_NE(engine, nullptr);
    engine->RegCallback(NotificationLog::Callback, &log);
    engine->SetTextParam(3, songs.Path().c_str());
    ASSERT_EQ(engine->SelectMode(1, AudioParam{44100, 2, 16, 0, 0, 0, 0}, nullptr), 0);
    ASSERT_TRUE(log.WaitFor([](const auto& e) { return e.size() >= 3; })) << log.Sequence();
    ASSERT_EQ(engine->Start(0, 1, 0), 0);
    {
        Player player("", 44100, 2, RenderProgram({{3, 440}}, 44100, 2));
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(SwitchDefaultOutput("recovery_other"));
        player.Join();
    }
    std::this_thread::sleep_for(500ms);
    engine->Stop();
    CSonacapBase::Release(engine);
    const std::string text = ReadText(work + "Sonacap.log");
    EXPECT_NE(text.find("capture: at "), std::string::npos) << text;
    EXPECT_NE(text.find("output switch from test_out to recovery_other"), std::string::npos) << text;
}

} // namespace
