#pragma once
// The tag worker: the tag library parses song files the program did not
// write only in a child program of its own (sonacap-tagworker, beside the
// program), never in the program. A check of the tags' headers in front of it
// (the library's SongTagCheck) refuses what it knows to be too costly; what it
// misses costs the worker, not the program: each request has a bound on the
// worker's memory and on its time, and a worker past one is killed. The
// request then answers "beyond bounds" and the next one starts a fresh
// worker. One worker serves any number of requests, so a scan of a thousand
// songs starts one process, not a thousand.
//
// The bounds, each request's own (Options), count from when the worker
// begins on the request, so that one queued behind a slow one (a worker held
// up a moment, a slow disk) still has its whole share: what the worker may
// hold resident in all (256 MB); the processor time a read may take (5 s; a
// write 10 s and a second for every 16 MB it copies); and time by the clock,
// which catches a worker that waits without end (stopped, or stuck in a file
// system that does not answer) rather than a slow one: a read may take 20 s,
// where a disk that takes 300 ms for every open and read spends about 2 s on
// a song's tags; a write its processor time's share. A worker is no worker
// when it does not say it is ready within 10 s of its start, or says so and
// answers none of its reads within its time: the reads queued then fail as
// they do without a worker, and no further worker is started for them.
// The bounds hold in every build and whether or not the caller waits
// meanwhile:
// - in the worker, a watch on a thread of its own looks at its resident
//   memory, its processor time and the clock on the request every 5 ms, and
//   past one answers "beyond bounds" (for the clock, "out of time") and ends
//   the worker; where the build lets it (not under the sanitizers, which
//   reserve terabytes) its address space is bounded too, and its processor
//   time by the system as a last resort;
// - on this side, while a caller waits, the worker's resident memory is
//   looked at every 10 ms and the request's time kept, and a worker past
//   either is killed.
// A caller may wait less than a read's bounds (TakeTags' Patience): the read
// then stays queued, and its answer is taken later.
// Answers are small: each text crosses cut to 4 KB (kMaxAnswerTextBytes), and
// a longer answer is taken as damage. Between requests the worker holds about
// 6 MB; reading a song with a 65 MB cover takes it to 75 MB.
//
// Thread contract: one object is used by one thread at a time; its calls are
// not synchronised. A thread that reads tags owns one; callers that share one
// hold a lock around every call. The defaults (tests change them) are
// guarded by a lock of their own: objects made after a change take it.

#include "capdev.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

enum {
    // SetMusicTagsInfo's answer when the worker went beyond a bound (or ended
    // without an answer) while it wrote: the file is left as it was.
    TAGWORKER_ERR_BOUNDS = -20,
    // SetMusicTagsInfo's answer when no worker could be started, or it did
    // not say it is ready.
    TAGWORKER_ERR_NO_WORKER = -21,
};

class TagWorker
{
public:
    struct Options {
        // The worker program; empty: sonacap-tagworker beside the running one.
        std::string program;
        // What the worker may hold resident in all, its own code included.
        uint64_t memoryBytes = 256ull * 1024 * 1024;
        // How much processor time a read may take.
        int readMs = 5000;
        // How long a read may take by the clock once the worker began it.
        int stallMs = 20000;
        // How long a write may take, by the clock and in processor time,
        // besides a second for every 16 MB of the song it copies.
        int writeMs = 10000;
        // How long a worker may take to say that it is ready.
        int startMs = 10000;
        // False: the worker's address space is left unbounded and its watch
        // alone holds the bound on its memory, as in the sanitizer builds
        // (tests of the watch in any build).
        bool boundAddressSpace = true;
    };
    static Options Defaults();
    // Tests point the objects made after it at a built worker or at other
    // bounds.
    static void SetDefaults(const Options& options);

    explicit TagWorker(const Options& options = Defaults());
    // Ends the worker, at once when reads are still queued.
    ~TagWorker();
    TagWorker(const TagWorker&) = delete;
    TagWorker& operator=(const TagWorker&) = delete;

    // What the tag library tells of a song: its generic tag's texts (UTF-8,
    // whole), and, when asked for, its front cover's size and SHA-1 (the
    // picture itself stays in the worker).
    struct SongTags {
        std::string title;
        std::string artist;
        std::string album;
        std::string genre;
        unsigned year = 0;
        bool hasCover = false;
        uint64_t coverBytes = 0;
        std::string coverSha1;   // 20 bytes
    };
    enum class Result {
        Read,           // `tags` holds what the file has (empty when nothing)
        // The file's tags took the worker beyond its bound on memory or on
        // processor time: they cost that much wherever they are read.
        BeyondBounds,
        // The worker was not done within the read's time by the clock
        // (held up, or waiting on a file system): nothing tells that the
        // file is to blame.
        TookTooLong,
        // The worker ended without an answer (killed from outside, or
        // crashed on the file), or answered what cannot be read.
        NoAnswer,
        // No worker: none could be started, it ended before it was ready,
        // or it was silent (see above).
        Failed,
        Stopped,        // the stop flag was raised meanwhile
        // The caller's patience ran out first: the read stays queued, and a
        // later TakeTags takes its answer.
        Waiting,
    };
    using Clock = std::chrono::steady_clock;
    // How long a caller waits for the oldest read's answer, besides the
    // read's own bounds.
    struct Patience {
        // From when the worker began on the read; negative: no bound.
        int begunMs = -1;
        // The moment the caller goes on in any case.
        Clock::time_point until = Clock::time_point::max();
    };
    // Reads the tags of the file at path (a file name as the file system
    // spells it) as a FileRef does, without the audio's properties. With no
    // read queued.
    Result ReadTags(const std::string& path, bool withCover, SongTags* tags);
    // The same in two halves, so that the worker reads while the caller does
    // something else (a scan measures the next songs meanwhile): QueueRead
    // hands the request to the worker at once, and TakeTags waits for the
    // answer to the oldest read queued and not yet taken, within its bounds
    // and the caller's patience. Each read has its own bounds: a worker
    // killed on one read answers that one, and the reads queued after it go
    // to a fresh worker.
    void QueueRead(const std::string& path, bool withCover);
    Result TakeTags(SongTags* tags);
    Result TakeTags(SongTags* tags, const Patience& patience);
    size_t Queued() const { return m_pending.size() + m_refused; }

    // Exactly what SetMusicTagsInfo of the capdev layer does, done by that
    // function in the worker: the same arguments (a null text, tag set or path
    // crosses as one) and answers, and TAGWORKER_ERR_BOUNDS or
    // TAGWORKER_ERR_NO_WORKER. A write cut short leaves the source and the
    // destination as they were, and its temporary copy is removed. Reads
    // still queued are taken first, and their answers dropped.
    int SetMusicTagsInfo(const MusicTagsInfo* tags, const char16_t* source, const char16_t* destination);

    // Why the last request got no answer, for the log.
    const std::string& Why() const { return m_why; }
    // The most the last worker that ended held resident at once, 0 when not
    // known.
    uint64_t WorkerPeakBytes() const { return m_workerPeak; }
    // Where the worker's notes (its standard error, a line at a time: a
    // bounded number of bounded lines a request, and of all workers' bytes
    // in a session) go; by default to this process's standard error.
    void SetNoteFunction(std::function<void(const std::string&)> note);
    // The notes of all workers count afresh towards the session's bound
    // (tests).
    static void StartNoteSession();
    // A flag another thread raises to end a request early (the worker is
    // killed); checked every few milliseconds.
    void SetStopFlag(const std::atomic<bool>* stop);

private:
    // A request asked and not answered yet.
    struct Pending {
        uint8_t kind = 0;
        std::string fields;   // after the kind and the bounds
        int cpuMs = 0;
        int wallMs = 0;
        uint64_t memoryBytes = 0;
        Clock::time_point asked;
        // When the worker began on it, as far as this side can tell: once
        // it had the whole request, was ready, and answered those before.
        bool begun = false;
        Clock::time_point begunAt;
        std::string framed;   // as it crosses
    };
    enum class Exchanged { Answered, NoWorker, BeyondBounds, NoAnswer, TookTooLong, Stopped, Waiting };

    bool Start();
    std::string Program() const;
    // The request as it crosses.
    void Frame(Pending& request) const;
    // Whether the worker has the whole of the oldest request.
    bool FrontSent() const;
    // Notes when the worker began on the oldest request, once it did.
    void MarkBegun();
    // Ends the worker (killed, or told by its socket's end) and waits a
    // bounded time for it; how it ended, -1 when not known.
    int End(bool kill);
    void Queue(Pending request);
    // Hands the worker what it can take of the requests now, starting one
    // when none runs.
    void Flush();
    // Waits for the answer to the oldest request within its bounds and the
    // caller's patience; without one m_why says why, and, unless the caller
    // gave up waiting, the worker is gone and the request is dropped.
    Exchanged Await(std::string* answer, const Patience& patience);
    Exchanged Drop(Exchanged why);
    // No worker: the oldest request fails, and so do those queued behind it
    // as they are taken.
    Exchanged Refuse();
    void RefuseQueued();
    uint64_t Resident() const;
    void TakeNotes(bool all);
    void Note(const std::string& line);

    Options m_options;
    pid_t m_pid = 0;
    int m_socket = -1;   // requests out, answers in
    int m_errors = -1;   // the worker's standard error
    std::deque<Pending> m_pending;   // oldest first
    size_t m_unsent = 0;             // bytes at the end of m_pending the worker has not got yet
    std::string m_in;                // answers coming in
    // Whether the worker running said it is ready, when it started, and how
    // many answers it gave.
    bool m_ready = false;
    Clock::time_point m_startedAt;
    uint64_t m_answered = 0;
    // Requests queued when the worker turned out no worker: each fails, with
    // this why.
    size_t m_refused = 0;
    std::string m_refusedWhy;
    uint64_t m_workerPeak = 0;
    std::string m_partialNote;
    int m_notesThisRequest = 0;
    std::function<void(const std::string&)> m_note;
    const std::atomic<bool>* m_stop = nullptr;
    std::string m_why;
    // Workers killed that had not ended yet (a process stuck in the file
    // system): collected later.
    std::vector<pid_t> m_unreaped;
};
