/*
 * Connects the capture and processing threads through one lock, created with the object and
 * deleted in its destructor. PushData queues PCM bytes, adds them to pushedBytes and records when
 * they arrived; PopData takes bytes out and adds them to poppedBytes. Events and notes are stamped
 * with pushedBytes at the moment they are pushed, and TakeEvent hands them out only once
 * poppedBytes has passed that stamp. CapturePlace projects the stream position forward from the
 * last arrival, using the stored format and the injectable clock, and Clear resets all of this for
 * the next capture.
 */
#include "CAudioDataManager.h"

#include <algorithm>
#include <cstring>

#include "CSectionGuard.h"
#include "CSectionLock.h"
#include "Log.h"

// The format starts zeroed, so CapturePlace counts it as unknown until SetAudioParam supplies one.
CAudioDataManager::CAudioDataManager() : lock(new CSectionLock), clock(std::chrono::steady_clock::now)
{
    std::memset(&param, 0, sizeof(param));
}

CAudioDataManager::~CAudioDataManager()
{
    delete lock;
    lock = nullptr;
    // The queue member frees its nodes after this body.
}

void CAudioDataManager::SetAudioParam(const AudioParam* format)
{
    if (!format)
        return;
    SC_LOG_INFO("AudioDataManager", "CAudioDataManager::SetAudioParam", "SetAudioParam:%d,%d,%d",
                format->channels, format->bitsPerSample, format->samplesPerSec);
    CSectionGuard guard(lock);
    param = *format;
}

void CAudioDataManager::GetAudioParam(AudioParam* format)
{
    if (!format)
        return;
    lock->Enter();
    *format = param;
    lock->Leave();
}

void CAudioDataManager::SetDataHook(std::function<void()> hook)
{
    CSectionGuard guard(lock);
    dataHook = std::move(hook);
}

void CAudioDataManager::ArmDataHook()
{
    CSectionGuard guard(lock);
    hookArmed = true;
}

// The hook is copied under the lock and called only after the lock is left, on the pushing thread.
void CAudioDataManager::PushData(const void* data, unsigned size)
{
    std::function<void()> hook;
    {
        CSectionGuard guard(lock);
        queue.AddBuffer(data, size);
        // A null or empty push leaves the counts, the arrival time and the armed hook unchanged.
        if (data && size > 0) {
            pushedBytes += size;
            arrived = true;
            lastArrival = clock();
        }
        if (hookArmed && data && size > 0) {
            // Disarming here makes the hook fire once for each arming, not on every block.
            hookArmed = false;
            hook = dataHook;
        }
    }
    if (hook)
        hook();
}

unsigned CAudioDataManager::PopData(void* out, unsigned size)
{
    CSectionGuard guard(lock);
    const unsigned popped = queue.GetBuffer(out, size);
    poppedBytes += popped;
    return popped;
}

void CAudioDataManager::PushEvent(CaptureEvent event)
{
    CSectionGuard guard(lock);
    events.push_back(PendingEvent{event, pushedBytes, std::string()});
}

void CAudioDataManager::PushNote(const char* text)
{
    CSectionGuard guard(lock);
    events.push_back(PendingEvent{kCaptureNote, pushedBytes, text ? text : ""});
}

CAudioDataManager::CaptureEvent CAudioDataManager::TakeEvent(unsigned unhandled, std::string* note)
{
    CSectionGuard guard(lock);
    // Example: an event stamped at 1000 with 200 bytes unhandled is returned only once poppedBytes
    // reaches 1200.
    if (events.empty() || events.front().position + unhandled > poppedBytes)
        return kNoEvent;
    const CaptureEvent event = events.front().event;
    if (note)
        *note = std::move(events.front().note);
    events.pop_front();
    return event;
}

void CAudioDataManager::Clear()
{
    CSectionGuard guard(lock);
    queue.Clear();
    events.clear();
    pushedBytes = 0;
    poppedBytes = 0;
    arrived = false;
    // Rearmed so that the first block of the next capture wakes the processing thread.
    hookArmed = true;
    std::memset(&param, 0, sizeof(param));
}

size_t CAudioDataManager::QueuedBytes()
{
    CSectionGuard guard(lock);
    return queue.Size();
}

uint64_t CAudioDataManager::PushedBytes()
{
    CSectionGuard guard(lock);
    return pushedBytes;
}

uint64_t CAudioDataManager::PoppedBytes()
{
    CSectionGuard guard(lock);
    return poppedBytes;
}

uint64_t CAudioDataManager::CapturePlace()
{
    CSectionGuard guard(lock);
    const bool formatKnown = param.samplesPerSec > 0 && param.channels > 0 && param.bitsPerSample > 0;
    if (!arrived || !formatKnown)
        return pushedBytes;
    const auto since = clock() - lastArrival;
    // The server stopped sending: what it sends next may come from any later
    // moment, and a place ahead of the queue might never be reached.
    if (since <= std::chrono::steady_clock::duration::zero() || since >= kStallLimit)
        return pushedBytes;
    const auto ahead = std::min<std::chrono::steady_clock::duration>(since, kAheadLimit);
    const uint64_t us = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(ahead).count());
    // Example: a 10 ms gap at 48000 Hz gives 480 frames; with 2 channels of 16 bits, each frame is
    // 4 bytes, so the result is pushedBytes + 1920. The bit depth is rounded up to whole bytes, so
    // 24 bits counts as 3.
    const uint64_t frames = us * static_cast<uint64_t>(param.samplesPerSec) / 1000000;
    const uint64_t frameBytes =
        static_cast<uint64_t>(param.channels) * ((static_cast<uint64_t>(param.bitsPerSample) + 7) / 8);
    return pushedBytes + frames * frameBytes;
}

bool CAudioDataManager::Stalled()
{
    CSectionGuard guard(lock);
    return arrived && clock() - lastArrival >= kStallLimit;
}

void CAudioDataManager::SetClock(ClockFunction function)
{
    CSectionGuard guard(lock);
    // A null function puts the steady clock back in place.
    clock = function ? std::move(function) : ClockFunction(std::chrono::steady_clock::now);
}
