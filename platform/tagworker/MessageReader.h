#pragma once
// Whole messages of the tag worker's wire (TagWorkerWire.h) from a blocking
// descriptor, read a buffer at a time: requests queued behind one another
// come in with one read.

#include "TagWorkerWire.h"

#include <cstdint>
#include <string>

namespace tagworker {

class MessageReader
{
public:
    explicit MessageReader(int fd, uint32_t maxBytes = kMaxRequestBytes) : m_fd(fd), m_maxBytes(maxBytes) {}
    // The next message; false at the end, on an error, or on a length beyond
    // the reader's bound.
    bool Next(std::string* bytes);

private:
    // At least `size` bytes buffered from m_at; false when they do not come.
    bool Fill(size_t size);

    int m_fd;
    uint32_t m_maxBytes;
    std::string m_buffer;
    size_t m_at = 0;
};

} // namespace tagworker
