/*
 * Implements the engine object on top of a device enumerator, a recorder, the loopback capture
 * library (the WAS_ calls), a data manager and a processing object. SelectMode sets up capture:
 * loopback of the default output in mode 1, or an input device in mode 2. Either way the capture
 * callbacks only push the format, PCM and events into the data manager, and the processing object
 * reads that queue and writes songs. Start needs a recorder, so it only succeeds after a
 * SelectMode that worked. Each writer Start makes is kept in musicFile or retiredFiles until the
 * processing object stops using it, and only then deleted.
 */
#include "CSonacapImpl.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CAudioDataManager.h"
#include "CAudioProcess.h"
#include "CError.h"
#include "CMp3File.h"
#include "CPcmsink.h"
#include "CPulseAudioRecorder.h"
#include "CWinAudioDeviceEnum.h"
#include "EngineUtils.h"
#include "LoopGrab.h"
#include "Log.h"
#include "RateFold.h"

namespace {

const char* const kSource = "SonacapImpl";
// 52428800 is 50 × 1024 × 1024 bytes, the free space Start requires on the output folder's disk.
constexpr uint64_t kMinimumFreeBytes = 52428800;  // 50 MiB
// Substituted by SetIntParam when a silence limit below 1 is given.
constexpr int kDefaultSilenceMs = 200;
constexpr int kDefaultMinimumMs = 3000;

// Format 1 gets a CPcmsink and every other value an MP3 writer at bitRate; Start only calls the
// factory with 1 or 2.
IMusicFile* NewMusicFile(int format, unsigned bitRate)
{
    if (format == 1)
        return new CPcmsink();
    auto* mp3 = new CMp3File();
    mp3->SetRatio(bitRate);
    return mp3;
}

// Quality 0, 2, 3 and 4 map to 128, 224, 256 and 320 kbit/s; 1 and any other value, such as 5 or
// -1, give 192.
int BitRateOfQuality(int quality)
{
    switch (quality) {
    case 0: return 128;
    case 2: return 224;
    case 3: return 256;
    case 4: return 320;
    default: return 192;
    }
}

} // namespace

// The trace is flushed so it shows at once. Every call returns a new object, which the caller must
// hand to Release.
CSonacapBase* CSonacapBase::GetInstance()
{
    std::printf("has into lib =========================================\n");
    std::fflush(stdout);
    return new CSonacapImpl();
}

// The disk-free query and the writer factory start as the real ones; the test setters can replace
// them later.
CSonacapImpl::CSonacapImpl()
    : dataManager(nullptr),
      defaultOutput{},
      deviceEnum(nullptr),
      recorder(nullptr),
      process(nullptr),
      musicFile(nullptr),
      mode(0),
      outputFolder(GetProgramFolder()),
      loopbackActive(false),
      diskFree(GetDiskFreeBytes),
      musicFileFactory(NewMusicFile)
{
    LogScope scope("CSonacapImpl::CSonacapImpl");
    // Init catches every exception, so construction succeeds even without devices; fields set
    // before the failing step keep their objects.
    Init();
}

CSonacapImpl::~CSonacapImpl()
{
    // Reset stops the loopback and the recorder and terminates processing before anything is
    // deleted.
    Reset();
    delete recorder;
    recorder = nullptr;
    // The processing thread was joined by Reset; it reads the data manager,
    // so it goes first.
    delete process;
    process = nullptr;
    delete dataManager;
    dataManager = nullptr;
    delete deviceEnum;
    deviceEnum = nullptr;
    // The retired writers are deleted only after the processing object, because its thread may
    // have been using them until then.
    for (IMusicFile* old : retiredFiles)
        delete old;
    retiredFiles.clear();
    delete musicFile;
    musicFile = nullptr;
}

void CSonacapImpl::Init()
{
    try {
        // The data manager is created first because the processing object is built around it.
        dataManager = new CAudioDataManager();
        process = new CAudioProcess(dataManager);
        recorder = nullptr;
        musicFile = nullptr;
        deviceEnum = new CWinAudioDeviceEnum();
        EnumDevice(true, true);
        // A missing default output only logs a warning; defaultOutput then stays as the
        // constructor value-initialised it.
        deviceEnum->GetDefaultOutputDevice(&defaultOutput);
    } catch (CError& e) {
        if (e.Code() == kErrNoDevice)
            SC_LOG_WARNING(kSource, "CSonacapImpl::Init", "Not default device");
        else
            SC_LOG_ERROR(kSource, "CSonacapImpl::Init", "code= %d,msg = %s", e.Code(), e.Message().c_str());
    } catch (...) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::Init", "Unknown error");
    }
}

void CSonacapImpl::SetDiskFreeFunction(DiskFreeFunction function)
{
    // An empty function restores the real query, so Start never calls an empty diskFree.
    diskFree = function ? std::move(function) : DiskFreeFunction(GetDiskFreeBytes);
}

void CSonacapImpl::SetMusicFileFactory(MusicFileFactory factory)
{
    musicFileFactory = factory ? std::move(factory) : MusicFileFactory(NewMusicFile);
}

// The current writer joins the retired list. Each retired writer the processing object no longer
// uses is then deleted and dropped; those still in use wait for a later call. Passing null only
// retires the current one.
void CSonacapImpl::ReplaceMusicFile(IMusicFile* file)
{
    if (musicFile)
        retiredFiles.push_back(musicFile);
    musicFile = file;
    retiredFiles.erase(std::remove_if(retiredFiles.begin(), retiredFiles.end(),
                                      [this](IMusicFile* old) {
                                          if (process->UsesMusicFile(old))
                                              return false;
                                          delete old;
                                          return true;
                                      }),
                       retiredFiles.end());
}

// Returns 0, the CError code, or kErrSystem for any other exception. Init and SelectMode ignore
// this result.
int CSonacapImpl::EnumDevice(bool input, bool output)
{
    try {
        if (input)
            deviceEnum->EnumInputDevice();
        if (output)
            deviceEnum->EnumOutputDevice();
        return 0;
    } catch (CError& e) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::EnumDevice", "code= %d,msg = %s", e.Code(), e.Message().c_str());
        return e.Code();
    } catch (...) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::EnumDevice", "Unknown error");
        return kErrSystem;
    }
}

int CSonacapImpl::EnumInputDevice()
{
    LogScope scope("CSonacapImpl::EnumInputDevice");
    return EnumDevice(true, false);
}

// Any failure returns 0, so a failure cannot be told apart from an empty list.
int CSonacapImpl::InputDeviceCount()
{
    try {
        return deviceEnum->InputDeviceCount();
    } catch (CError& e) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::InputDeviceCount", "code=%d,msg=%s", e.Code(), e.Message().c_str());
    } catch (...) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::InputDeviceCount", "unknown error");
    }
    return 0;
}

// The index is checked against the current count before anything else. The name is converted to
// UTF-8 and the buffer is zero-filled first, so the copy always ends with a zero. For example,
// with size 8 and an 11-byte name, n = min(11, 7) = 7 bytes are copied.
int CSonacapImpl::GetInputDevice(unsigned index, char* buf, int size)
{
    if (index >= static_cast<unsigned>(deviceEnum->InputDeviceCount())) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::GetInputDevice", "Invalid device index");
        return kErrInvalidDevice;
    }
    // A negative size is as unusable as 0; it must never reach memset.
    if (!buf || size <= 0) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::GetInputDevice", "param buffer size is too small");
        return kErrBufferTooSmall;
    }
    std::string name = AnsiToUtf8(deviceEnum->InputDeviceAt(index)->name);
    std::memset(buf, 0, static_cast<size_t>(size));
    size_t n = std::min(name.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buf, name.data(), n);
    return 0;
}

// Throws kErrInvalidDevice for a null or empty name; otherwise the record found by name is copied
// out.
void CSonacapImpl::GetInputDeviceInfo(const char* name, AudioDeviceInfo* info)
{
    if (!name || !*name)
        ThrowCodedError(kErrInvalidDevice);
    int index = deviceEnum->FindInputDevice(name);
    *info = *deviceEnum->InputDeviceAt(static_cast<unsigned>(index));
}

// Only kErrNoDevice is tolerated, and only when asked; every other error is rethrown to
// SelectMode's handlers.
void CSonacapImpl::ReadDefaultOutput(bool tolerateMissing)
{
    try {
        deviceEnum->GetDefaultOutputDevice(&defaultOutput);
    } catch (CError& e) {
        // Recording an input device needs no playback device at all.
        if (e.Code() != kErrNoDevice || !tolerateMissing)
            throw;
        std::memset(&defaultOutput, 0, sizeof defaultOutput);
        SC_LOG_WARNING(kSource, "CSonacapImpl::SelectMode", "Not default device");
    }
}

// loopbackActive makes this a no-op when nothing was started, so Reset and SelectMode can both
// call it freely.
void CSonacapImpl::StopLoopback()
{
    if (!loopbackActive)
        return;
    WAS_Stop();
    WAS_Reset();
    loopbackActive = false;
}

int CSonacapImpl::SelectMode(int newMode, AudioParam param, const char* device)
{
    LogScope scope("CSonacapImpl::SelectMode");
    int result = 0;
    try {
        // A running loopback must be gone before the queue is reset, or two
        // captures would feed one queue.
        StopLoopback();
        mode = newMode;
        EnumDevice(true, true);
        // Tears down the previous recorder, terminates processing, clears the queue and hands the
        // current callback to the processing object.
        RecorderReset();
        // Only loopback (mode 1) needs a default output, so any other mode tolerates there being
        // none.
        ReadDefaultOutput(mode != 1);
        // A recorder is made for every mode, including loopback, because Start refuses to run
        // without one.
        recorder = new CPulseAudioRecorder();

        if (mode == 1) {
            volume.Open(&defaultOutput, 0);
            volume.SetRange(0, 100);
            // A failed WAS_Init is retried once after a one-second pause; the second code decides.
            int code = WAS_Init(LoopbackConvertRoutine, this, GetLogDir());
            if (code != 0) {
                SleepMs(1000);
                code = WAS_Init(LoopbackConvertRoutine, this, GetLogDir());
            }
            if (code != 0) {
                SC_LOG_ERROR(kSource, "CSonacapImpl::SelectMode", "WAS_Init err[%d]", code);
                throw CError(code, "WAS_Init err");
            }
            // Set before WAS_Start, so a failed start is still undone by the next StopLoopback.
            loopbackActive = true;
            // Processing gets its format and is restarted before capture begins, so it is running
            // when the first data arrives.
            process->SetSelectedParam(param);
            process->Restart();
            code = WAS_Start();
            if (code != 0) {
                SC_LOG_ERROR(kSource, "CSonacapImpl::SelectMode", "WAS_Start err[%d]", code);
                throw CError(code, "WAS_Start err");
            }
        } else if (mode == 2) {
            if (!device) {
                SC_LOG_ERROR(kSource, "CSonacapImpl::SelectMode", "Invalid audio input device");
                ThrowCodedError(kErrInvalidDevice);
            }
            AudioDeviceInfo input;
            // The UTF-8 device name is converted to the local encoding the enumerator's names use.
            GetInputDeviceInfo(Utf8ToAnsi(device).c_str(), &input);
            // The data manager is passed as the callback's user pointer;
            // AudioRecorderCallbackRoutine relies on that.
            recorder->Init(param, AudioRecorderCallbackRoutine, dataManager, &input, nullptr);
            process->SetSelectedParam(param);
            process->Restart();
            recorder->Start();
        }
    } catch (CError& e) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::SelectMode", "code=%d,msg=%s", e.Code(), e.Message().c_str());
        result = e.Code();
    } catch (...) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::SelectMode", "Unknown error");
        result = kErrSystem;
    }
    // After any failure the recorder is deleted, so a later Start returns kErrNoRecorder instead
    // of recording a broken setup.
    if (result != 0 && recorder) {
        delete recorder;
        recorder = nullptr;
    }
    return result;
}

// Checks run in a fixed order (writable folder, free space, recorder, format), so the first
// failing check decides the code returned.
int CSonacapImpl::Start(int, int format, int quality)
{
    LogScope scope("CSonacapImpl::Start");
    try {
        // A folder that cannot take songs is not a full disk.
        if (access(outputFolder.c_str(), W_OK | X_OK) != 0) {
            SC_LOG_ERROR(kSource, "CSonacapImpl::Start", "output folder [%s] not writable: %s", outputFolder.c_str(),
                         strerror(errno));
            ThrowCodedError(kErrOutputFolder);
        }
        // The songs' disk is the one that fills up.
        if (diskFree(outputFolder) < kMinimumFreeBytes)
            ThrowCodedError(kErrDiskFull);
        if (!recorder)
            ThrowCodedError(kErrNoRecorder);
        // A bad format also takes the writer away from processing and retires the current one
        // before the error is returned.
        if (format != 1 && format != 2) {
            // The old writer goes once the thread is done with it.
            process->SetMusicFile(nullptr, "dat");
            ReplaceMusicFile(nullptr);
            ThrowCodedError(kErrBadFormat);
        }
        // For example, format 2 with quality 3 gives an MP3 writer at 256 kbit/s and the "mp3"
        // extension.
        IMusicFile* file = musicFileFactory(format, static_cast<unsigned>(BitRateOfQuality(quality)));
        const char* extension = format == 1 ? "wav" : "mp3";
        // Taken by the thread where Record was pressed (MarkStart) or where
        // capture is now, after the song a Stop just before ended (with its
        // own writer) where that was pressed.
        process->StartRecording(file, extension);
        // Runs after the processing object holds the new writer, so the previous writer is only
        // deleted if that object no longer uses it.
        ReplaceMusicFile(file);
        // Resumes whichever side Pause controls in the current mode.
        Pause(false);
        if (loopbackActive)
            WAS_Record(1);
        return 0;
    } catch (CError& e) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::Start", "code= %d,msg=%s", e.Code(), e.Message().c_str());
        return e.Code();
    } catch (...) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::Start", "Unknown error");
        return kErrSystem;
    }
}

// Forwarded to the processing object, which holds back what it captures until the Start comes.
void CSonacapImpl::MarkStart()
{
    process->HoldForStart();
}

// Loopback is paused inside the processing object; device capture is paused at the recorder.
// Errors are only logged.
void CSonacapImpl::Pause(bool pause)
{
    try {
        if (mode == 1) {
            process->SetPause(pause);
        } else if (!recorder) {
            SC_LOG_ERROR(kSource, "CSonacapImpl::Pause", "Do not select mode");
        } else if (pause) {
            recorder->Pause();
        } else {
            recorder->Continue();
        }
    } catch (CError& e) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::Pause", "code= %d,msg=%s", e.Code(), e.Message().c_str());
    } catch (...) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::Pause", "Unknown error");
    }
}

void CSonacapImpl::Stop()
{
    LogScope scope("CSonacapImpl::Stop");
    try {
        // The song ends where capture is now; the thread finishes it once it
        // has written what was captured before. Nothing to wait for here.
        process->SetState(1);
        if (loopbackActive)
            WAS_Record(0);
    } catch (CError& e) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::Stop", "code= %d,msg=%s", e.Code(), e.Message().c_str());
    } catch (...) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::Stop", "Unknown error");
    }
}

// Mode, preview volume and the output folder are left as they are.
void CSonacapImpl::Reset()
{
    LogScope scope("CSonacapImpl::Reset");
    try {
        // Only the capture this object started: the loopback library is shared.
        StopLoopback();
        RecorderReset();
    } catch (CError& e) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::Reset", "code=%d,msg=%s", e.Code(), e.Message().c_str());
    } catch (...) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::Reset", "Unknown error");
    }
}

// Also the only place the processing object receives the callback, so a RegCallback takes effect
// at the next SelectMode or Reset.
void CSonacapImpl::RecorderReset()
{
    try {
        if (recorder) {
            recorder->Stop();
            delete recorder;
            recorder = nullptr;
        }
        // The thread handles what was captured before (a stopped song's end)
        // for a moment, then ends; no writer is in use after it. Called from
        // the thread's own callback it cannot be waited for: it finishes its
        // song after the callback returns, and that song's writer goes once
        // the thread let go of it (the next Start or reset).
        process->Terminate();
        process->SetMusicFile(nullptr, "dat");
        // The queue is cleared after Terminate, once the processing thread no longer reads from
        // it.
        dataManager->Clear();
        process->SetCallback(callback, user);
        ReplaceMusicFile(nullptr);
    } catch (CError& e) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::RecorderReset", "code=%d,msg=%s", e.Code(), e.Message().c_str());
    } catch (...) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::RecorderReset", "Unknown error");
    }
}

// The volume control is only opened by SelectMode for mode 1, so any other mode only logs a
// warning.
void CSonacapImpl::SetPreviewVolume(int level)
{
    try {
        if (mode == 1)
            volume.SetVolume(level);
        else
            SC_LOG_WARNING(kSource, "CSonacapImpl::SetPreviewVolume", "Not init system preview");
    } catch (CError& e) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::SetPreviewVolume", "code= %d,msg=%s", e.Code(), e.Message().c_str());
    } catch (...) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::SetPreviewVolume", "Unknown error");
    }
}

// Returns 0 when not in mode 1 or on error.
int CSonacapImpl::GetPreviewVolume()
{
    try {
        if (mode == 1)
            return volume.GetVolume();
        SC_LOG_WARNING(kSource, "CSonacapImpl::GetPreviewVolume", "Not init system preview");
    } catch (CError& e) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::GetPreviewVolume", "code= %d,msg=%s", e.Code(), e.Message().c_str());
    } catch (...) {
        SC_LOG_ERROR(kSource, "CSonacapImpl::GetPreviewVolume", "Unknown error");
    }
    return 0;
}

// Only key 3, the output folder, is handled; null, empty or unconvertible values are ignored.
// Processing gets the folder as given, while outputFolder gets an added separator for Start's
// checks.
void CSonacapImpl::SetTextParam(int key, const char* value)
{
    if (key != 3 || !value || !*value)
        return;
    std::string folder = Utf8ToAnsi(value);
    if (folder.empty())
        return;
    process->SetOutputFolder(folder.c_str());
    outputFolder = AppendPathSeparator(folder.c_str());
}

// Key 1 sets the silence limit and key 2 the minimum length, in milliseconds. Values below 1 take
// the defaults: for example, 0 for key 1 gives 200 and -5 for key 2 gives 3000.
void CSonacapImpl::SetIntParam(int key, int value)
{
    if (key == 1)
        process->SetSilenceLimit(static_cast<unsigned>(value < 1 ? kDefaultSilenceMs : value));
    else if (key == 2)
        process->SetMinimum(static_cast<unsigned>(value < 1 ? kDefaultMinimumMs : value));
}

// Runs on the loopback library's thread; Channel_Convert hands the event, together with this
// object, to LoopbackEventRoutine.
void CSonacapImpl::LoopbackConvertRoutine(int event, void* data, int size, void* user)
{
    Channel_Convert(LoopbackEventRoutine, event, data, size, user);
}

// Event 0 carries the format, events 2 and 3 carry PCM (3 is also printed), 4 and 5 queue capture
// lost and restored, and 6 queues a note. Event 1 is ignored and any other number is printed.
void CSonacapImpl::LoopbackEventRoutine(int event, void* data, int size, void* user)
{
    auto* self = static_cast<CSonacapImpl*>(user);
    switch (event) {
    case 0:
        self->dataManager->SetAudioParam(static_cast<const AudioParam*>(data));
        break;
    case 1:
        break;
    case 2:
        self->dataManager->PushData(data, static_cast<unsigned>(size));
        break;
    case 3:
        self->dataManager->PushData(data, static_cast<unsigned>(size));
        std::printf("[EVENT]silent\n");
        break;
    case 4:
        // Only queued: the processing thread ends the song and tells the program.
        self->dataManager->PushEvent(CAudioDataManager::kCaptureLost);
        break;
    case 5:
        self->dataManager->PushEvent(CAudioDataManager::kCaptureRestored);
        break;
    case 6:
        if (data)
            self->dataManager->PushNote(static_cast<const char*>(data));
        break;
    default:
        std::printf("[EVENT]err event[%d]\n", event);
        break;
    }
}

// Runs on the recorder's thread; user is the data manager SelectMode passed to Init.
void CSonacapImpl::AudioRecorderCallbackRoutine(int type, void* data, int size, void* user)
{
    auto* manager = static_cast<CAudioDataManager*>(user);
    if (type == 0) {
        // Format data shorter than the wave record is ignored; memcpy avoids reading the record
        // from an unaligned pointer.
        if (!data || size < static_cast<int>(sizeof(AudioWaveFormat)))
            return;
        AudioWaveFormat wave;
        std::memcpy(&wave, data, sizeof wave);
        SC_LOG_INFO(kSource, "CSonacapImpl::AudioRecorderCallbackRoutine", "nChannels=%d", wave.channels);
        // Fields go in AudioParam order, with reserved and formatTag both 1 and extraSize 0.
        // blockAlign is channels × bits / 8, for example 2 × 16 / 8 = 4.
        AudioParam param{static_cast<int32_t>(wave.samplesPerSec), wave.channels, wave.bitsPerSample, 1,
                         wave.channels * wave.bitsPerSample / 8, 1, 0};
        manager->SetAudioParam(&param);
    } else if (type == 1) {
        manager->PushData(data, static_cast<unsigned>(size));
    } else if (type == 2) {
        manager->PushEvent(CAudioDataManager::kCaptureLost);
    } else if (type == 3) {
        manager->PushEvent(CAudioDataManager::kCaptureRestored);
    }
}
