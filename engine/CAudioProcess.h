#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CSectionLock.h"
#include "OS_Thread.h"
#include "Sonacap.h"

class CAudioDataManager;
class IMusicFile;

// The engine's processing thread: takes 20 ms clips from the block queue,
// classifies them as silence or music, writes songs, splits them at silences
// and reports every step through the callback.
//
// Recording controls (Stop, Record, a new writer, Pause) take effect at their
// place in the captured stream, not when the thread gets round to them: each
// is queued with the place capture had reached when it was given (the bytes
// queued plus the sound captured since the last fragment arrived,
// CAudioDataManager::CapturePlace), and the thread applies it once it has
// handled exactly that much, waiting for the next fragment when the place
// lies a little ahead of what arrived. A song ended by Stop therefore holds
// everything captured up to the press, however far the thread lags behind
// (its nap on an empty queue, a slow disk, a slow callback), and a Record
// right after Stop starts the next song where the press was, a fragment
// arriving between the two or not. The thread cuts its clip short at a
// control's place. When capture stops sending (CAudioDataManager::Stalled),
// a control still ahead of the queue takes effect where the queue ends.
//
// Thread contract:
// - The processing thread runs Routine. The GUI thread (through the engine
//   object) calls the setters, the controls, Restart and Terminate; the
//   callback may call the controls on the processing thread.
// - `lock` (recursive) is held by the processing thread for the whole handling
//   of a clip, of a capture event and of a control, and by the GUI thread
//   while it applies controls itself (no thread runs: Restart, Terminate and
//   a control given while none runs). It guards state, fileMs, runType,
//   runMs, captured, songPath, checkedMs, captureLost and the resampler. The
//   callback runs on the processing thread, mostly inside `lock`; it may
//   call back into this object.
// - `controlLock` guards `controls` (a queued control's place too, which the
//   processing thread moves back to the queue's end when capture stalls),
//   `threadRunning`, `terminateAt` and `drainUntil`; `musicFile` and
//   `extension` are written only under it (by whoever applies a control)
//   and read by the processing thread without it.
//   No other lock is entered while it is held but the block queue's, and it
//   is never held while a control is applied: a control never waits for the
//   thread, so Stop and Record answer at once however busy it is.
// - `configLock` guards outputFolder, selected, callback and user (written by
//   the GUI thread, read by the processing thread). It is never held while
//   `lock` is being entered.
// - pause and the two limits are atomics, read per clip; pause is written by
//   whoever applies a control.
// - The block queue's lock is never held together with `lock`.
class CAudioProcess : public CAudioBase, public OS_Thread {
public:
    using DiskFreeFunction = std::function<uint64_t(const std::string& folder)>;
    using ClockFunction = std::function<time_t()>;

    static constexpr uint64_t kMinimumFreeBytes = 52428800;  // 50 MiB
    // While a song is open: below this the song is finished while there is
    // still room to close it (the writers' buffers, the header, the library's
    // own writes) and recording stops.
    static constexpr uint64_t kSongReserveBytes = 16777216;  // 16 MiB
    // How often (in song time) the open song's disk and file are checked.
    static constexpr unsigned kSongCheckMs = 1000;
    // How long Terminate lets the thread work through what was queued.
    static constexpr std::chrono::milliseconds kDrainLimit{1000};
    // How long a Record press may hold the thread while the window decides.
    static constexpr std::chrono::milliseconds kHoldLimit{1000};

    explicit CAudioProcess(CAudioDataManager* dataManager);
    ~CAudioProcess() override;

    void SetCallback(SonacapNotifyCallback callback, void* user);
    void SetSelectedParam(const AudioParam& param);
    // Hands over the writer of the next songs (not owned) and their extension
    // without the dot. The thread takes it at the place capture has reached,
    // after it finished a song still open with the writer before (Start
    // right after Stop, with the song's last captured sound still queued).
    // The caller deletes a writer it handed over only once UsesMusicFile
    // says it is no longer in use.
    void SetMusicFile(IMusicFile* file, std::string extension);
    // Record was pressed and the window checks whether recording may start.
    // The thread handles nothing captured after this place until that is
    // decided: StartRecording, which then takes effect here, or any other
    // control (the press led nowhere), for kHoldLimit at most.
    void HoldForStart();
    // Record as the engine's Start gives it: the writer of the next songs,
    // no pause and recording, all at one place in the stream: the place of a
    // HoldForStart still waiting, else where capture is now.
    void StartRecording(IMusicFile* file, std::string extension);
    // Whether the thread writes with `file` now or will once a control
    // still queued is applied.
    bool UsesMusicFile(const IMusicFile* file);
    // Null is ignored; a '/' is appended unless the folder ends in '/' or '\\'.
    void SetOutputFolder(const char* folder);
    void SetSilenceLimit(unsigned ms);
    void SetMinimum(unsigned ms);
    void SetPause(bool pause);
    // 1 not recording (Stop: an open song ends at this place of the stream),
    // 2 recording. Recording wakes the thread, at once and at the next block:
    // the song the user pressed Record for opens with the clip queued or
    // about to be, not after the rest of an idle wait.
    void SetState(int state);
    // The state the thread has reached in the stream.
    int GetState();
    // Ends the thread and joins it. What capture queued before this call is
    // still handled when it can be kept (a song open, recording, or a control
    // still to apply: the end of a song that Stop ended just before) for up
    // to kDrainLimit, then the thread finishes an open song and ends.
    void Terminate();
    // Terminate, reset the run state and start a new thread.
    void Restart();

    // Seams: the free-space query of the output folder and the clock that names
    // songs. Set them only while the thread is not running.
    void SetDiskFreeFunction(DiskFreeFunction function);
    void SetClock(ClockFunction function);
    // How long the thread naps on an empty queue (default 100 ms); set only
    // while the thread is not running.
    void SetIdleWait(std::chrono::milliseconds wait);
    // Called on the processing thread each time it is about to take sound
    // from the queue, once it has looked at the controls: where a press
    // given at that moment must still be found. Set only while the thread is
    // not running.
    void SetTakeHook(std::function<void()> hook);

    int Routine() override;

private:
    enum { kNameBufferSize = 4096 + 1 };

    // A recording control and its place in the stream: where capture was
    // when it was given (CapturePlace). -1 leaves a field as it is.
    // A hold only marks a Record press (HoldForStart) and applies nothing.
    struct Control {
        uint64_t position = 0;
        int state = -1;
        int pause = -1;
        bool setsWriter = false;
        IMusicFile* file = nullptr;
        std::string extension;
        bool hold = false;
        std::chrono::steady_clock::time_point given;
    };

    void Notify(tagSonacapNotify code, void* param);
    // Ends the thread's idle wait now (any thread).
    void Wake();
    void HandleClip(AudioClip& clip, unsigned duration);
    // Queues a control at the place capture has reached; with no thread
    // running it is applied at once.
    void QueueControl(Control control);
    // Applies, in order, the queued controls whose place is at or before
    // `position` (every one when `all`, holds dropped), up to a hold that
    // waits. `lock` is held.
    void ApplyControls(uint64_t position, bool all);
    void ApplyControl(const Control& control);
    // The next control still queued (a copy); false when none is. `queued`:
    // the bytes capture had queued at that moment; a control given later
    // lies there or after. A control ahead of the queue while capture is
    // stalled is moved to where the queue ends.
    bool NextControl(Control* next, uint64_t* queued);
    // At a hold the thread has reached: waits until it is decided, or drops
    // it once its time is up (or the thread is to end).
    void WaitAtHold(const Control& hold);
    // Whether the thread, told to end, still has captured sound worth
    // handling before `position`.
    bool Draining(uint64_t position);
    // Capture events that lie before the `unhandled` bytes last popped.
    void HandleCaptureEvents(unsigned unhandled);
    void OpenSong(AudioClip& clip, unsigned duration);
    bool CreateSongFile(std::string* path, int* error);
    // Closes the open song and reports it (code 4: its path when it is kept
    // and on disk, else null). A song cut short by a failed write (writeError,
    // or a failure the close itself meets) or whose file is gone stops
    // recording with code 7. Returns whether that happened.
    bool FileFinish(int writeError = 0);
    // Code 7 for the output folder; recording stops.
    void ReportWriteFailure(int error, const char* keptPath);
    // Once a second of song: stops cleanly before the disk is full, and
    // notices a song file removed with its folder.
    void CheckOpenSong();
    bool WriteClip(const unsigned char* data, unsigned size);
    void ResetConverter(int inRate, int outRate, int channels, unsigned clipBytes);
    bool Convert(const int16_t* in, unsigned frames);
    bool SongOpen() const { return !songPath.empty(); }

    std::atomic<bool> pause;
    AudioParam captured;
    int state;
    unsigned fileMs;
    int runType;
    unsigned runMs;
    unsigned clipMs;
    std::atomic<unsigned> silenceLimitMs;
    std::atomic<unsigned> minimumMs;
    CSectionLock lock;
    IMusicFile* musicFile;
    std::string extension;
    std::atomic<bool> terminate;
    SonacapNotifyCallback callback;
    void* user;
    CAudioDataManager* dataManager;
    std::string outputFolder;
    AudioParam selected;
    std::mutex configLock;

    // ApplyControls is under way (`lock`): a control that a callback gives
    // meanwhile waits for its turn in that loop.
    bool applyingControls = false;
    // Controls not yet applied, in the order (and so the places) given.
    std::deque<Control> controls;
    std::mutex controlLock;
    // A thread runs Routine (from Restart until Terminate has joined it).
    bool threadRunning = false;
    // Set by Terminate: the place capture had reached and until when the
    // thread may go on handling what lies before it.
    uint64_t terminateAt = 0;
    std::chrono::steady_clock::time_point drainUntil;

    // The open song's path; empty while no song is open.
    std::string songPath;
    // fileMs at the open song's last disk check.
    unsigned checkedMs = 0;
    // Between a capture-lost event and the next restored one.
    bool captureLost = false;
    // Clip geometry of the running thread (processing thread only).
    uint64_t bytesPerSecond;
    unsigned clipBytes;

    // Linear rate conversion of the open song, continuous across clips: the
    // input position of the next output frame in 32.32 fixed point, counted
    // from lastFrame (the last input frame of the previous clip).
    bool converting;
    int convertChannels;
    uint64_t convertStep;
    uint64_t convertPos;
    bool haveLastFrame;
    std::vector<int16_t> lastFrame;
    std::vector<int16_t> convertBuffer;
    uint64_t convertedIn;
    uint64_t convertedOut;

    // The thread's idle wait on an empty queue: it ends early when the thread
    // is told to end, when recording starts and when a capture delivers its
    // first data (Wake, also through the data manager's hook), never at every
    // push, which would cost a wake-up per server block. `woken` is guarded
    // by wakeLock.
    std::mutex wakeLock;
    std::condition_variable wake;
    bool woken = false;
    std::chrono::milliseconds idleWait{100};

    DiskFreeFunction diskFree;
    ClockFunction clock;
    std::function<void()> takeHook;
};
