#include "CAudioProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "CAudioDataManager.h"
#include "CError.h"
#include "CSectionGuard.h"
#include "EngineUtils.h"
#include "IMusicFile.h"
#include "Log.h"

namespace {

constexpr const char* kSrc = "AudioProcess";
constexpr int kSilence = 1;
constexpr int kMusic = 3;
// Selected rates outside this range are treated as "keep the captured rate".
constexpr int kMinConvertRate = 1000;
constexpr int kMaxConvertRate = 768000;
// Same-second songs get " 1", " 2", ... before the extension.
constexpr int kMaxNameSuffix = 9999;

// The processing object whose Routine runs on this thread, if any: a
// callback that ends that thread cannot wait for it.
thread_local const CAudioProcess* tlsProcessing = nullptr;

bool FormatKnown(const AudioParam& format)
{
    return format.samplesPerSec > 0 && format.channels > 0 && format.bitsPerSample > 0;
}

// Silence: every one of the first 16 samples within the bounds (-10..10 for
// 16-bit integers, -0.001..0.001 for floats). Other depths are always music.
int AudioParser(const unsigned char* data, unsigned size, int bits)
{
    if (size == 0 || bits <= 0)
        return kSilence;
    const unsigned total = size * 8 / static_cast<unsigned>(bits);
    const unsigned examined = total < 16 ? total : 16;
    if (bits == 32) {
        for (unsigned i = 0; i < examined; ++i) {
            float x;
            std::memcpy(&x, data + i * 4, sizeof(x));
            if (!(x >= -0.001f && x <= 0.001f))
                return kMusic;
        }
        return kSilence;
    }
    if (bits == 16) {
        for (unsigned i = 0; i < examined; ++i) {
            int16_t s;
            std::memcpy(&s, data + i * 2, sizeof(s));
            if (s < -10 || s > 10)
                return kMusic;
        }
        return kSilence;
    }
    return kMusic;
}

}  // namespace

CAudioProcess::CAudioProcess(CAudioDataManager* manager)
    : pause(false),
      state(0),
      fileMs(0),
      runType(0),
      runMs(0),
      clipMs(20),
      silenceLimitMs(200),
      minimumMs(3000),
      musicFile(nullptr),
      extension("dat"),
      terminate(false),
      callback(nullptr),
      user(nullptr),
      dataManager(manager),
      outputFolder(GetProgramFolder()),
      bytesPerSecond(0),
      clipBytes(0),
      converting(false),
      convertChannels(0),
      convertStep(0),
      convertPos(0),
      haveLastFrame(false),
      convertedIn(0),
      convertedOut(0),
      diskFree(GetDiskFreeBytes),
      clock([] { return time(nullptr); })
{
    LogScope scope("CAudioProcess::CAudioProcess");
    std::memset(&captured, 0, sizeof(captured));
    std::memset(&selected, 0, sizeof(selected));
    if (dataManager)
        dataManager->SetDataHook([this] { Wake(); });
}

CAudioProcess::~CAudioProcess()
{
    // The thread runs this object's Routine: it must end before the object does.
    if (IsStarted())
        Terminate();
    if (dataManager)
        dataManager->SetDataHook(nullptr);
}

void CAudioProcess::SetCallback(SonacapNotifyCallback cb, void* userData)
{
    std::lock_guard<std::mutex> guard(configLock);
    callback = cb;
    user = userData;
}

void CAudioProcess::SetSelectedParam(const AudioParam& param)
{
    std::lock_guard<std::mutex> guard(configLock);
    selected = param;
}

void CAudioProcess::SetMusicFile(IMusicFile* file, std::string ext)
{
    Control control;
    control.setsWriter = true;
    control.file = file;
    control.extension = std::move(ext);
    QueueControl(std::move(control));
}

void CAudioProcess::HoldForStart()
{
    Control control;
    control.hold = true;
    QueueControl(std::move(control));
}

void CAudioProcess::StartRecording(IMusicFile* file, std::string ext)
{
    Control control;
    control.state = 2;
    control.pause = 0;
    control.setsWriter = true;
    control.file = file;
    control.extension = std::move(ext);
    QueueControl(std::move(control));
}

bool CAudioProcess::UsesMusicFile(const IMusicFile* file)
{
    std::lock_guard<std::mutex> guard(controlLock);
    if (file == musicFile)
        return true;
    return std::any_of(controls.begin(), controls.end(),
                       [file](const Control& c) { return c.setsWriter && c.file == file; });
}

void CAudioProcess::SetOutputFolder(const char* folder)
{
    if (!folder)
        return;
    std::string withSeparator = AppendPathSeparator(folder);
    std::lock_guard<std::mutex> guard(configLock);
    outputFolder = withSeparator;
}

void CAudioProcess::SetSilenceLimit(unsigned ms)
{
    silenceLimitMs = ms;
}

void CAudioProcess::SetMinimum(unsigned ms)
{
    minimumMs = ms;
}

void CAudioProcess::SetPause(bool value)
{
    Control control;
    control.pause = value ? 1 : 0;
    QueueControl(std::move(control));
}

void CAudioProcess::SetState(int value)
{
    Control control;
    control.state = value;
    QueueControl(std::move(control));
}

void CAudioProcess::QueueControl(Control control)
{
    bool running;
    {
        std::lock_guard<std::mutex> guard(controlLock);
        control.position = dataManager ? dataManager->CapturePlace() : 0;
        control.given = std::chrono::steady_clock::now();
        // A press waiting for its Start is decided by whatever comes next:
        // Record takes its place, anything else drops it.
        const auto held =
            std::find_if(controls.begin(), controls.end(), [](const Control& c) { return c.hold; });
        if (held != controls.end()) {
            if (control.state == 2 && control.setsWriter)
                control.position = held->position;
            controls.erase(held);
        }
        controls.push_back(control);
        running = threadRunning;
    }
    if (!running) {
        // No stream is being handled: there is no place to wait for.
        CSectionGuard guard(&lock);
        ApplyControls(0, true);
        return;
    }
    if (control.state == 2) {
        // Now for what is queued, and again for the next block should the
        // queue have just been emptied.
        if (dataManager)
            dataManager->ArmDataHook();
    }
    // A napping thread applies it now: it lies where the queue ends.
    Wake();
}

void CAudioProcess::ApplyControls(uint64_t position, bool all)
{
    if (applyingControls)
        return;
    applyingControls = true;
    for (;;) {
        Control control;
        {
            std::lock_guard<std::mutex> guard(controlLock);
            if (controls.empty() || (!all && controls.front().position > position))
                break;
            if (controls.front().hold) {
                if (!all)
                    break;
                controls.pop_front();
                continue;
            }
            // It stays queued while it is applied: its writer counts as in use.
            control = controls.front();
        }
        ApplyControl(control);
        std::lock_guard<std::mutex> guard(controlLock);
        if (control.setsWriter) {
            musicFile = control.file;
            extension = control.extension;
        }
        controls.pop_front();
    }
    applyingControls = false;
}

void CAudioProcess::ApplyControl(const Control& control)
{
    // Stop, or another writer: the open song ends here, with the writer it
    // was opened with.
    if (SongOpen() && (control.state == 1 || control.setsWriter)) {
        SC_LOG_INFO(kSrc, "CAudioProcess::Routine", "Music manual switch");
        FileFinish();
        fileMs = 0;
        runMs = 0;
    }
    if (control.pause >= 0)
        pause = control.pause != 0;
    if (control.state >= 0) {
        state = control.state;
        runType = 0;
        runMs = 0;
    }
}

bool CAudioProcess::NextControl(Control* next, uint64_t* queued)
{
    std::lock_guard<std::mutex> guard(controlLock);
    // Read with the controls: one given after this lies at or after it.
    *queued = dataManager ? dataManager->PushedBytes() : 0;
    if (controls.empty())
        return false;
    // Placed ahead of the sound that arrived, and capture has sent nothing
    // for long: that sound may never come (a hung server, a paused input),
    // and the press lies where the queue ends.
    Control& front = controls.front();
    if (front.position > *queued && dataManager && dataManager->Stalled())
        front.position = *queued;
    *next = front;
    return true;
}

void CAudioProcess::WaitAtHold(const Control& hold)
{
    const auto until = hold.given + kHoldLimit;
    if (!terminate && std::chrono::steady_clock::now() < until) {
        // Any control given wakes the thread: the Start, or what drops the hold.
        std::unique_lock<std::mutex> guard(wakeLock);
        wake.wait_until(guard, until, [this] { return woken || terminate.load(); });
        woken = false;
        return;
    }
    std::lock_guard<std::mutex> guard(controlLock);
    if (!controls.empty() && controls.front().hold && controls.front().given == hold.given) {
        SC_LOG_INFO(kSrc, "CAudioProcess::Routine", "Record pressed but not started");
        controls.pop_front();
    }
}

bool CAudioProcess::Draining(uint64_t position)
{
    std::lock_guard<std::mutex> guard(controlLock);
    if (position >= terminateAt)
        return false;
    if (std::chrono::steady_clock::now() >= drainUntil) {
        SC_LOG_WARNING(kSrc, "CAudioProcess::Routine", "ends with %llu captured bytes not handled",
                       static_cast<unsigned long long>(terminateAt - position));
        return false;
    }
    return state == 2 || SongOpen() || !controls.empty();
}

void CAudioProcess::Wake()
{
    {
        std::lock_guard<std::mutex> guard(wakeLock);
        woken = true;
    }
    wake.notify_all();
}

int CAudioProcess::GetState()
{
    CSectionGuard guard(&lock);
    return state;
}

void CAudioProcess::Terminate()
{
    LogScope scope("CAudioProcess::Terminate");
    {
        std::lock_guard<std::mutex> guard(controlLock);
        terminateAt = dataManager ? dataManager->PushedBytes() : 0;
        drainUntil = std::chrono::steady_clock::now() + kDrainLimit;
    }
    {
        std::lock_guard<std::mutex> guard(wakeLock);
        terminate = true;
    }
    wake.notify_all();
    // Called by the thread itself (a callback): it ends once this returns.
    if (tlsProcessing == this)
        return;
    Join();
    {
        std::lock_guard<std::mutex> guard(controlLock);
        threadRunning = false;
    }
    // Controls given while the thread was ending.
    CSectionGuard guard(&lock);
    ApplyControls(0, true);
}

void CAudioProcess::Restart()
{
    Terminate();
    terminate = false;
    {
        CSectionGuard guard(&lock);
        state = 0;
        fileMs = 0;
        runType = 0;
        runMs = 0;
        captured.samplesPerSec = 0;
        captured.channels = 0;
        captured.bitsPerSample = 0;
        clipMs = 20;
        checkedMs = 0;
        captureLost = false;
    }
    {
        std::lock_guard<std::mutex> guard(controlLock);
        threadRunning = true;
    }
    if (Start() != 0) {
        SC_LOG_ERROR(kSrc, "CAudioProcess::Restart", "the processing thread cannot be started");
        std::lock_guard<std::mutex> guard(controlLock);
        threadRunning = false;
    }
}

void CAudioProcess::SetDiskFreeFunction(DiskFreeFunction function)
{
    diskFree = function ? std::move(function) : DiskFreeFunction(GetDiskFreeBytes);
}

void CAudioProcess::SetIdleWait(std::chrono::milliseconds wait)
{
    idleWait = wait;
}

void CAudioProcess::SetTakeHook(std::function<void()> hook)
{
    takeHook = std::move(hook);
}

void CAudioProcess::SetClock(ClockFunction function)
{
    clock = function ? std::move(function) : ClockFunction([] { return time(nullptr); });
}

void CAudioProcess::Notify(tagSonacapNotify code, void* param)
{
    SonacapNotifyCallback cb;
    void* userData;
    {
        std::lock_guard<std::mutex> guard(configLock);
        cb = callback;
        userData = user;
    }
    if (cb)
        cb(userData, code, param);
}

int CAudioProcess::Routine()
{
    LogScope scope("CAudioProcess::Routine");
    tlsProcessing = this;
    pause = false;
    SC_LOG_INFO(kSrc, "CAudioProcess::Routine", "Audio process thread run");

    AudioParam format;
    std::memset(&format, 0, sizeof(format));
    for (;;) {
        dataManager->GetAudioParam(&format);
        if (FormatKnown(format) || terminate)
            break;
        // Capture reports its format within moments; no need to burn a core.
        usleep(2000);
    }
    Notify(kSonacapNotifyProcessStart, &format);
    SC_LOG_INFO(kSrc, "CAudioProcess::Routine", "Audio Param:Channel=%d,SamplesPerSec=%d,BitsPerSample=%d",
                format.channels, format.samplesPerSec, format.bitsPerSample);

    // A format too thin to fill one byte a second cannot be timed; it is
    // treated like no format at all rather than divided by.
    const uint64_t formatBytesPerSecond =
        FormatKnown(format)
            ? static_cast<uint64_t>(format.samplesPerSec) * format.channels * format.bitsPerSample / 8
            : 0;
    const bool usable = formatBytesPerSecond > 0;
    if (FormatKnown(format) && !usable)
        SC_LOG_ERROR(kSrc, "CAudioProcess::Routine", "unusable capture format, nothing is processed");
    {
        CSectionGuard guard(&lock);
        bytesPerSecond = formatBytesPerSecond;
        // Whole frames only, so a clip never splits a sample.
        const uint64_t frameBytes =
            usable ? static_cast<uint64_t>(format.channels) * ((format.bitsPerSample + 7) / 8) : 1;
        uint64_t bytes = bytesPerSecond * clipMs / 1000;
        bytes -= bytes % frameBytes;
        if (bytes == 0)
            bytes = frameBytes;
        clipBytes = static_cast<unsigned>(bytes);
        captured = format;
        if (state == 0)
            state = 1;
    }

    std::vector<unsigned char> data(usable ? clipBytes : 0);
    std::vector<char> name(kNameBufferSize, 0);
    AudioClip clip;
    std::memset(&clip, 0, sizeof(clip));
    clip.data = data.data();
    clip.name = name.data();
    clip.param = format;
    const unsigned frameBytes = usable ? static_cast<unsigned>(format.channels) * ((format.bitsPerSample + 7) / 8) : 1;
    // Bytes of an incomplete frame kept at the front of `data` for the next clip.
    unsigned carry = 0;
    // The log tells when the sound turns from silence to music and back, not
    // every clip: capture runs all day and the log is packed into bug reports.
    int loggedType = 0;

    // Bytes taken from the queue: the place in the stream the thread has reached.
    uint64_t taken = dataManager->PoppedBytes();

    while (usable) {
        if (terminate && !Draining(taken - carry))
            break;
        {
            CSectionGuard guard(&lock);
            ApplyControls(taken, false);
        }
        // A clip ends where the next control lies, so that the control
        // applies between exactly the sound before and after it.
        unsigned wanted = clipBytes - carry;
        Control next;
        uint64_t queued = 0;
        bool awaited = false;
        if (NextControl(&next, &queued)) {
            if (next.position <= taken) {
                // A press still being decided, or a control given just now
                // where the queue ended: it comes first.
                if (next.hold)
                    WaitAtHold(next);
                continue;
            }
            if (next.position - taken < wanted)
                wanted = static_cast<unsigned>(next.position - taken);
            awaited = next.position > queued;
        }
        // Nor does it take what capture queued since the look: a press given
        // meanwhile lies before that sound. (Below `taken` only when the
        // queue was emptied under a callback's reset: nothing to hold to.)
        if (queued >= taken && queued - taken < wanted)
            wanted = static_cast<unsigned>(queued - taken);
        if (takeHook)
            takeHook();
        clip.type = 0;
        const unsigned popped = wanted > 0 ? dataManager->PopData(data.data() + carry, wanted) : 0;
        taken += popped;
        const unsigned total = carry + popped;
        const unsigned size = total - total % frameBytes;
        clip.size = static_cast<int>(size);
        clip.type = AudioParser(clip.data, size, format.bitsPerSample);
        const unsigned duration = static_cast<unsigned>(static_cast<uint64_t>(size) * 1000 / bytesPerSecond);
        if (duration != 0 && clip.type != loggedType) {
            loggedType = clip.type;
            if (clip.type == kSilence)
                SC_LOG_DEBUG(kSrc, "CAudioProcess::Routine", "audio data type=mute,size=%d,duration =%d",
                             static_cast<int>(size), static_cast<int>(duration));
            else
                SC_LOG_DEBUG(kSrc, "CAudioProcess::Routine", "audio data type = music,size=%d,duration=%d",
                             static_cast<int>(size), static_cast<int>(duration));
        }
        {
            CSectionGuard guard(&lock);
            // In stream order: what capture reported before this clip comes first.
            HandleCaptureEvents(total);
            HandleClip(clip, duration);
            HandleCaptureEvents(total - size);
        }
        carry = total - size;
        if (carry > 0)
            std::memmove(data.data(), data.data() + size, carry);
        if (popped == 0) {
            if (terminate)
                break;
            // A control placed where capture was, a little ahead of the sound
            // that had arrived: the next block brings it.
            if (awaited)
                dataManager->ArmDataHook();
            std::unique_lock<std::mutex> guard(wakeLock);
            wake.wait_for(guard, idleWait, [this] { return woken || terminate.load(); });
            woken = false;
        }
    }

    {
        CSectionGuard guard(&lock);
        // What was given and not reached (the thread was told to end first,
        // or ran out of time) still counts: a Stop ends its song now.
        ApplyControls(0, true);
        if (SongOpen())
            FileFinish();
    }
    SC_LOG_INFO(kSrc, "CAudioProcess::Routine", "Audio process thread end");
    tlsProcessing = nullptr;
    return 0;
}

void CAudioProcess::HandleClip(AudioClip& clip, unsigned duration)
{
    const unsigned size = static_cast<unsigned>(clip.size);
    // A song is open only while recording: Stop ends it at its own place in
    // the stream (ApplyControl), before the clip that follows the press.
    if (state == 1) {
        if (size > 0)
            Notify(kSonacapNotifyAudioClip, &clip);
    } else if (state == 2) {
        if (SongOpen()) {
            if (size > 0) {
                fileMs += duration;
                if (clip.type == runType) {
                    runMs += duration;
                } else {
                    runType = clip.type;
                    runMs = duration;
                }
                clip.seconds = static_cast<int>(fileMs / 1000);
                clip.reached20 = clip.seconds == 20;
                if (!pause && !WriteClip(clip.data, size)) {
                    // The song ends with what reached the disk; nothing
                    // written later could join it without a hole.
                    const int error = musicFile->WriteError();
                    FileFinish(error != 0 ? error : EIO);
                    fileMs = 0;
                    runMs = 0;
                    return;
                }
                Notify(kSonacapNotifyMusicData, &clip);
                if (fileMs - checkedMs >= kSongCheckMs)
                    CheckOpenSong();
            }
        } else if (clip.type == kMusic) {
            OpenSong(clip, duration);
        }
    }

    const unsigned limit = silenceLimitMs;
    if (SongOpen() && runType == kSilence && runMs >= limit) {
        SC_LOG_INFO(kSrc, "CAudioProcess::Routine", "Music auto switch");
        FileFinish();
        fileMs = 0;
        runMs = 0;
    }
}

void CAudioProcess::OpenSong(AudioClip& clip, unsigned duration)
{
    std::string folder;
    AudioParam wanted;
    {
        std::lock_guard<std::mutex> guard(configLock);
        folder = outputFolder;
        wanted = selected;
    }
    uint64_t freeBytes = diskFree(folder);
    if (freeBytes < kMinimumFreeBytes) {
        SC_LOG_WARNING(kSrc, "CAudioProcess::Routine", "disk of [%s] nearly full: %llu bytes free", folder.c_str(),
                       static_cast<unsigned long long>(freeBytes));
        state = 1;
        Notify(kSonacapNotifyDiskFull, &freeBytes);
        return;
    }

    std::string path;
    int error = 0;
    bool opened = false;
    if (!musicFile) {
        SC_LOG_ERROR(kSrc, "CAudioProcess::Routine", "no song writer set");
        error = EIO;
    } else if (CreateSongFile(&path, &error)) {
        if (path.size() + 1 > kNameBufferSize) {
            SC_LOG_ERROR(kSrc, "CAudioProcess::Routine", "song path too long: %s", path.c_str());
            error = ENAMETOOLONG;
        } else {
            AudioParam fileFormat = captured;
            const bool convert = captured.bitsPerSample == 16 && wanted.samplesPerSec >= kMinConvertRate &&
                                 wanted.samplesPerSec <= kMaxConvertRate &&
                                 wanted.samplesPerSec != captured.samplesPerSec;
            if (convert)
                fileFormat.samplesPerSec = wanted.samplesPerSec;
            try {
                musicFile->Open(path.c_str(), &fileFormat);
                opened = true;
            } catch (const CError& e) {
                SC_LOG_ERROR(kSrc, "CAudioProcess::Routine", "Open music file[%s] failed: code=%d,msg=%s",
                             path.c_str(), e.Code(), e.Message().c_str());
            } catch (...) {
                SC_LOG_ERROR(kSrc, "CAudioProcess::Routine", "Open music file[%s] failed: Unknown error",
                             path.c_str());
            }
            if (opened) {
                converting = false;
                if (convert)
                    ResetConverter(captured.samplesPerSec, wanted.samplesPerSec, captured.channels, clipBytes);
                // A first write that fails leaves nothing worth keeping.
                if (!WriteClip(clip.data, static_cast<unsigned>(clip.size))) {
                    musicFile->Close();
                    converting = false;
                    opened = false;
                    const std::string closed = musicFile->ClosedPath();
                    if (!closed.empty() && closed != path)
                        remove(closed.c_str());
                }
            }
            if (!opened)
                error = musicFile->WriteError();
        }
        if (!opened)
            remove(path.c_str());
    }
    if (!opened) {
        ReportWriteFailure(error != 0 ? error : EIO, nullptr);
        return;
    }

    fileMs = duration;
    runMs = duration;
    runType = kMusic;
    checkedMs = 0;
    songPath = path;
    std::memcpy(clip.name, path.c_str(), path.size() + 1);
    SC_LOG_INFO(kSrc, "CAudioProcess::Routine", "Music file start:%s", path.c_str());
    Notify(kSonacapNotifyMusicStart, &clip);
}

bool CAudioProcess::CreateSongFile(std::string* path, int* error)
{
    std::string folder;
    std::string ext;
    {
        std::lock_guard<std::mutex> guard(configLock);
        folder = outputFolder;
    }
    ext = extension;
    const time_t now = clock();
    tzset();
    struct tm local;
    std::memset(&local, 0, sizeof(local));
    localtime_r(&now, &local);
    char stamp[64];
    snprintf(stamp, sizeof(stamp), "%04d_%02d_%02d_%02d_%02d_%02d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::string base = folder + stamp;
    for (int n = 0; n <= kMaxNameSuffix; ++n) {
        const std::string candidate = n == 0 ? base + "." + ext : base + " " + std::to_string(n) + "." + ext;
        // Exclusive creation: a name that exists (an earlier song of the same
        // second) is never reused, even by a racing writer.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            *path = candidate;
            return true;
        }
        if (errno != EEXIST) {
            *error = errno;
            SC_LOG_ERROR(kSrc, "CAudioProcess::Routine", "Open file[%s] failed: %s", candidate.c_str(),
                         strerror(errno));
            return false;
        }
    }
    SC_LOG_ERROR(kSrc, "CAudioProcess::Routine", "no free song name for [%s]", base.c_str());
    *error = EEXIST;
    return false;
}

bool CAudioProcess::FileFinish(int writeError)
{
    SC_LOG_INFO(kSrc, "CAudioProcess::FileFinish", "Music file finished");
    std::string path = songPath;
    if (musicFile) {
        if (!musicFile->Close() && writeError == 0)
            writeError = musicFile->WriteError() != 0 ? musicFile->WriteError() : EIO;
        const std::string closed = musicFile->ClosedPath();
        if (!closed.empty())
            path = closed;
    }
    converting = false;
    songPath.clear();
    std::string keptUtf8;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // Removed with its folder while it was written (the writes went to a
        // file no longer reachable): there is nothing to report as a song.
        SC_LOG_ERROR(kSrc, "CAudioProcess::FileFinish", "song file [%s] is gone", path.c_str());
        if (writeError == 0)
            writeError = ENOENT;
        Notify(kSonacapNotifyMusicEnd, nullptr);
    } else if (fileMs < minimumMs) {
        remove(path.c_str());
        SC_LOG_INFO(kSrc, "CAudioProcess::FileFinish", "[quit]Remove music file:%s,duration=%d", path.c_str(),
                    static_cast<int>(fileMs));
        Notify(kSonacapNotifyMusicEnd, nullptr);
    } else {
        SC_LOG_INFO(kSrc, "CAudioProcess::FileFinish", "[quit]Music file end:%s,duration=%d", path.c_str(),
                    static_cast<int>(fileMs));
        keptUtf8 = AnsiToUtf8(path);
        Notify(kSonacapNotifyMusicEnd, const_cast<char*>(keptUtf8.c_str()));
    }
    SC_LOG_INFO(kSrc, "CAudioProcess::FileFinish", "Generate a music file");
    if (writeError == 0)
        return false;
    ReportWriteFailure(writeError, keptUtf8.empty() ? nullptr : keptUtf8.c_str());
    return true;
}

void CAudioProcess::ReportWriteFailure(int error, const char* keptPath)
{
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(configLock);
        folder = outputFolder;
    }
    SonacapFailure failure;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        failure.reason = kSonacapReasonDiskFull;
        break;
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENAMETOOLONG:
    case ELOOP:
        failure.reason = kSonacapReasonFolderNotWritable;
        break;
    default:
        failure.reason = kSonacapReasonWriteError;
        break;
    }
    SC_LOG_ERROR(kSrc, "CAudioProcess::Routine", "writing into [%s] failed: %s; recording stops", folder.c_str(),
                 strerror(error));
    const std::string folderUtf8 = AnsiToUtf8(folder);
    failure.systemError = error;
    failure.folder = folderUtf8.c_str();
    failure.path = keptPath;
    state = 1;
    runType = 0;
    runMs = 0;
    Notify(kSonacapNotifyWriteFailed, &failure);
}

void CAudioProcess::CheckOpenSong()
{
    checkedMs = fileMs;
    struct stat info;
    if (stat(songPath.c_str(), &info) != 0) {
        SC_LOG_ERROR(kSrc, "CAudioProcess::Routine", "song file [%s] is gone: %s", songPath.c_str(),
                     strerror(errno));
        FileFinish(ENOENT);
        fileMs = 0;
        runMs = 0;
        return;
    }
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(configLock);
        folder = outputFolder;
    }
    uint64_t freeBytes = diskFree(folder);
    if (freeBytes >= kSongReserveBytes)
        return;
    SC_LOG_WARNING(kSrc, "CAudioProcess::Routine", "disk of [%s] nearly full: %llu bytes free; the song ends here",
                   folder.c_str(), static_cast<unsigned long long>(freeBytes));
    const bool failed = FileFinish();
    fileMs = 0;
    runMs = 0;
    if (failed)
        return;
    state = 1;
    Notify(kSonacapNotifyDiskFull, &freeBytes);
}

void CAudioProcess::HandleCaptureEvents(unsigned unhandled)
{
    for (;;) {
        std::string note;
        const CAudioDataManager::CaptureEvent event = dataManager->TakeEvent(unhandled, &note);
        if (event == CAudioDataManager::kNoEvent)
            return;
        if (event == CAudioDataManager::kCaptureNote) {
            SC_LOG_INFO(kSrc, "CAudioProcess::Routine", "capture: %s", note.c_str());
        } else if (event == CAudioDataManager::kCaptureLost) {
            if (captureLost)
                continue;
            captureLost = true;
            SC_LOG_ERROR(kSrc, "CAudioProcess::Routine", "capture lost");
            if (SongOpen()) {
                // Whatever arrived before the loss is a song of its own.
                FileFinish();
                fileMs = 0;
                runMs = 0;
            }
            SonacapFailure failure{kSonacapReasonCaptureLost, 0, "", nullptr};
            Notify(kSonacapNotifyCaptureLost, &failure);
        } else if (event == CAudioDataManager::kCaptureRestored) {
            if (!captureLost)
                continue;
            captureLost = false;
            SC_LOG_INFO(kSrc, "CAudioProcess::Routine", "capture restored");
            Notify(kSonacapNotifyCaptureRestored, nullptr);
        }
    }
}

void CAudioProcess::ResetConverter(int inRate, int outRate, int channels, unsigned bytes)
{
    converting = true;
    convertChannels = channels;
    convertStep = static_cast<uint64_t>(static_cast<double>(inRate) / outRate * 4294967296.0 + 0.5);
    if (convertStep == 0)
        convertStep = 1;
    convertPos = 0;
    haveLastFrame = false;
    lastFrame.assign(static_cast<size_t>(channels), 0);
    const uint64_t inFrames = bytes / (2u * static_cast<unsigned>(channels)) + 1;
    const uint64_t outFrames = inFrames * static_cast<uint64_t>(outRate) / static_cast<uint64_t>(inRate) + 4;
    convertBuffer.assign(static_cast<size_t>(outFrames * channels), 0);
    convertedIn = 0;
    convertedOut = 0;
}

bool CAudioProcess::Convert(const int16_t* in, unsigned frames)
{
    const int channels = convertChannels;
    // The window: the previous clip's last frame (when there is one), then this clip.
    const uint64_t windowLen = frames + (haveLastFrame ? 1 : 0);
    auto sampleAt = [&](uint64_t index, int c) -> int {
        if (haveLastFrame) {
            if (index == 0)
                return lastFrame[static_cast<size_t>(c)];
            --index;
        }
        int16_t s;
        std::memcpy(&s, in + index * static_cast<uint64_t>(channels) + static_cast<uint64_t>(c), sizeof(s));
        return s;
    };
    if (windowLen == 0)
        return true;
    const uint64_t maxOut = ((windowLen << 32) / convertStep) + 2;
    if (convertBuffer.size() < maxOut * static_cast<uint64_t>(channels))
        convertBuffer.resize(static_cast<size_t>(maxOut * static_cast<uint64_t>(channels)));

    size_t out = 0;
    while ((convertPos >> 32) + 1 < windowLen) {
        const uint64_t index = convertPos >> 32;
        const int64_t frac = static_cast<int64_t>(convertPos & 0xffffffffu);
        for (int c = 0; c < channels; ++c) {
            const int a = sampleAt(index, c);
            const int b = sampleAt(index + 1, c);
            convertBuffer[out * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(a + static_cast<int>((static_cast<int64_t>(b - a) * frac) / 4294967296LL));
        }
        ++out;
        convertPos += convertStep;
    }
    convertPos -= (windowLen - 1) << 32;
    for (int c = 0; c < channels; ++c)
        lastFrame[static_cast<size_t>(c)] = static_cast<int16_t>(sampleAt(windowLen - 1, c));
    haveLastFrame = true;

    const unsigned outBytes = static_cast<unsigned>(out * static_cast<size_t>(channels) * 2);
    convertedIn += static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels) * 2;
    convertedOut += outBytes;
    return outBytes == 0 || musicFile->WriteData(convertBuffer.data(), outBytes);
}

bool CAudioProcess::WriteClip(const unsigned char* data, unsigned size)
{
    if (!musicFile || size == 0)
        return true;
    if (!converting)
        return musicFile->WriteData(data, size);
    const unsigned frames = size / (2u * static_cast<unsigned>(convertChannels));
    return Convert(reinterpret_cast<const int16_t*>(data), frames);
}
