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

// The kinds of request.
enum Request : uint8_t {
    kReadTags = 1,    // path, withCover -> ReadAnswer
    kWriteTags = 2,   // MusicTagsInfo, source, destination -> code
};

// How the worker answers a request it took.
enum Answer : uint8_t {
    kAnswered = 0,      // the fields follow
    kOutOfBounds = 1,   // it ran out of the memory it may take; it ends
    // The fields follow, and the worker ends: what the request took could
    // not all be given back, and the next request would start from more than
    // a worker holds between requests.
    kAnsweredEnding = 2,
};

// The longest message either side takes: texts a tag may hold (the check in
// front of the worker lets 16 MB of texts through) with room to spare.
constexpr uint32_t kMaxMessageBytes = 64u * 1024 * 1024;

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

} // namespace tagworker
