#pragma once
// What the program and its tag worker say to each other over the worker's
// socket: messages of a 4-byte little-endian length and that many bytes, each
// a run of fields put in and taken out in the same order. A field taken past
// the message's end, or one longer than what is left, spoils the message: the
// worker answers nothing to such a request, the program takes such an answer
// as no answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace tagworker {

// The kinds of request. Each begins with its bounds (RequestBounds).
enum Request : uint8_t {
    kReadTags = 1,    // path, withCover -> ReadAnswer
    kWriteTags = 2,   // MusicTagsInfo, source, destination -> code
};

// What a request may cost the worker, which holds it to them itself whether
// or not the program is waiting for the answer meanwhile. Each counts from
// when the worker begins on the request: one queued behind a slow one has
// its whole share.
struct RequestBounds {
    uint64_t memoryBytes = 0;   // resident, the process in all
    uint32_t cpuMs = 0;         // processor time
    // Time by the clock: what stops a request that waits without end (on a
    // file system that does not answer) rather than works.
    uint32_t wallMs = 0;
    // kWatchOnly: no bound on the address space; the watch holds the memory
    // bound alone, as in builds whose address space cannot be bounded.
    uint8_t flags = 0;
};
constexpr uint8_t kWatchOnly = 1;

// How the worker answers a request it took.
enum Answer : uint8_t {
    kAnswered = 0,      // the fields follow
    // It went beyond its bound on memory or processor time, and ends: the
    // file's tags cost that much. A text may follow that says which (none:
    // it ran out of the memory it may take).
    kOutOfBounds = 1,
    // The fields follow, and the worker ends: what the request took could
    // not all be given back, and the next request would start from more than
    // a worker holds between requests.
    kAnsweredEnding = 2,
    // The worker's first message, before any request: it started and speaks
    // these messages (kWireVersion follows). A worker that ends before it,
    // or says something else, is no worker at all, whatever the request.
    kReady = 3,
    // It was not done within the request's time by the clock and ends; a
    // text follows that says so. Unlike kOutOfBounds, nothing tells that the
    // file is to blame: the process may have been held up.
    kOutOfTime = 4,
};
constexpr uint32_t kWireVersion = 3;

// Each text of an answer is cut to this many bytes (whole UTF-8 characters):
// far above any field the library keeps or the editor shows, and a tag's 16 MB
// title costs the program no more than a real one.
constexpr size_t kMaxAnswerTextBytes = 4096;
// The longest answer the program takes: four texts at their bound and the
// cover's print, with room to spare. Anything longer is damage.
constexpr uint32_t kMaxMessageBytes = 64u * 1024;
// The longest request the worker takes: the program's own texts (what a user
// may type into the editor's fields) and two paths.
constexpr uint32_t kMaxRequestBytes = 4u * 1024 * 1024;

// A text cut to at most `bytes` bytes, at a character's start.
std::string CutText(std::string text, size_t bytes = kMaxAnswerTextBytes);

class WireMessage
{
public:
    WireMessage() = default;
    // A received message, to take fields from.
    explicit WireMessage(std::string bytes) : m_bytes(std::move(bytes)) {}

    void PutU8(uint8_t value);
    void PutU32(uint32_t value);
    void PutU64(uint64_t value);
    void PutBytes(const void* data, size_t size);
    void PutBytes(const std::string& bytes) { PutBytes(bytes.data(), bytes.size()); }
    // Bytes put as they are, no length before them.
    void PutRaw(const std::string& bytes) { m_bytes += bytes; }
    // A zero-terminated text, or its absence: a null pointer crosses as one,
    // distinct from an empty text.
    void PutText(const char* text);

    // False once the message is spoilt; what is taken then is zero or empty.
    bool TakeU8(uint8_t* value);
    bool TakeU32(uint32_t* value);
    bool TakeU64(uint64_t* value);
    bool TakeBytes(std::string* bytes);
    bool TakeText(bool* present, std::string* text);
    bool Spoilt() const { return m_spoilt; }
    // Whether every field was taken, and nothing spoilt.
    bool Done() const { return !m_spoilt && m_at == m_bytes.size(); }

    const std::string& Bytes() const { return m_bytes; }
    // The message with its length in front, as it crosses.
    std::string Framed() const;

private:
    bool Take(void* out, size_t size);
    std::string m_bytes;
    size_t m_at = 0;
    bool m_spoilt = false;
};

// Writes all of `framed`; false on an error.
bool WriteAll(int fd, const std::string& framed);

void PutBounds(WireMessage& message, const RequestBounds& bounds);
bool TakeBounds(WireMessage& message, RequestBounds* bounds);
// The worker's first message.
std::string ReadyFramed();

} // namespace tagworker
