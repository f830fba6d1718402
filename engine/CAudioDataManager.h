#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "CBuffer.h"
#include "Sonacap.h"

class CSectionLock;

// The meeting point of capture and processing: the captured format, the
// queue of PCM bytes and the capture's events (lost, restored) in their place
// in that stream.
// Thread contract: the capture thread calls SetAudioParam, PushData,
// PushEvent and PushNote, the processing thread GetAudioParam, PopData and TakeEvent, the
// GUI thread Clear (while capture is stopped and the processing thread
// joined), SetDataHook and SetClock (before any capture runs); ArmDataHook,
// CapturePlace and Stalled may come from any thread. Every operation holds
// `lock` for its whole body; `param`, `queue`, `events`, the two byte counts,
// `hookArmed`, `arrived` and `lastArrival` are touched only under it (the
// last two are written by the capture thread's PushData and by Clear, and
// read by whoever asks where capture is); `clock` is called only under it.
// The hook is called on the capture thread without the lock.
class CAudioDataManager : public CAudioBase {
public:
    CAudioDataManager();
    ~CAudioDataManager() override;

    void SetAudioParam(const AudioParam* param);
    void GetAudioParam(AudioParam* param);
    void PushData(const void* data, unsigned size);
    // Called with the next data pushed once armed (by ArmDataHook, and by
    // construction and Clear, as a capture starts): the processing thread,
    // which waits for data in long naps, is woken for the data it waits for
    // rather than at every push.
    void SetDataHook(std::function<void()> hook);
    void ArmDataHook();
    unsigned PopData(void* out, unsigned size);
    // Capture events, in the stream's order: an event pushed after N bytes
    // were queued is taken only once N bytes were popped, so the processing
    // thread handles all sound captured before it first.
    // kCaptureNote: a line for the engine's log (an output switch, say),
    // written by the processing thread so that capture never waits on a file.
    enum CaptureEvent { kNoEvent = 0, kCaptureLost = 1, kCaptureRestored = 2, kCaptureNote = 3 };
    void PushEvent(CaptureEvent event);
    void PushNote(const char* text);
    // The oldest event whose place in the stream was reached, else kNoEvent.
    // `unhandled`: popped bytes the caller has not handled yet; an event that
    // lies among them waits. A note's text goes to `note` when given.
    CaptureEvent TakeEvent(unsigned unhandled = 0, std::string* note = nullptr);
    // Empties the queue and the events, then zeroes the format.
    void Clear();
    // Bytes waiting in the queue.
    size_t QueuedBytes();
    // Bytes queued and bytes taken since the last Clear: places in the
    // captured stream.
    uint64_t PushedBytes();
    uint64_t PoppedBytes();

    // How far past the last block a press may be placed: one server
    // fragment (20 ms on PulseAudio and PipeWire alike) and the lateness
    // measured on both (fragments up to 3.6 ms late, PipeWire's 21.3 ms
    // cycles that carry 20 ms), so that a press just before a fragment
    // arrives is still placed where capture was; a server that stopped
    // sending moves a place no further than this ahead of the sound it sent.
    static constexpr std::chrono::milliseconds kAheadLimit{30};
    // Nothing arrived for this long: the server stopped sending (it hangs,
    // an input is paused, capture was lost), and the sound a place lies
    // ahead of the queue for may never come. Well beyond any fragment.
    static constexpr std::chrono::milliseconds kStallLimit{250};
    // Where in the captured stream capture is now, in bytes since the last
    // Clear: what was queued plus the sound captured since the last block
    // arrived, in whole frames and at most kAheadLimit; only what was queued
    // while capture is stalled or no block came yet. Capture hands its
    // sound over a fragment at a time; a control pressed while a backlog
    // waits (Stop, say) takes effect at this place, so two presses a few
    // milliseconds apart lie those milliseconds apart in the stream even
    // when a fragment arrives between them.
    uint64_t CapturePlace();
    // Whether a block arrived since the last Clear and none for kStallLimit.
    bool Stalled();
    using ClockFunction = std::function<std::chrono::steady_clock::time_point()>;
    // Seam: the clock that times the blocks' arrival (a null function is the
    // steady clock). Set it only before any capture runs.
    void SetClock(ClockFunction function);

private:
    struct PendingEvent {
        CaptureEvent event;
        uint64_t position;  // bytes queued before it
        std::string note;   // kCaptureNote's text
    };

    AudioParam param;
    CSectionLock* lock;
    CBuffer queue;
    std::deque<PendingEvent> events;
    uint64_t pushedBytes = 0;
    uint64_t poppedBytes = 0;
    bool hookArmed = true;
    std::function<void()> dataHook;
    // When the last block of sound was queued, if one was since the last Clear.
    bool arrived = false;
    std::chrono::steady_clock::time_point lastArrival;
    ClockFunction clock;
};
