#pragma once
// Whole messages of the tag worker's wire (TagWorkerWire.h) from a blocking
// descriptor, read a buffer at a time: requests queued behind one another
// come in with one read.

#include <string>

namespace tagworker {

class MessageReader
{
public:
    explicit MessageReader(int fd) : m_fd(fd) {}
    // The next message; false at the end, on an error, or on a length beyond
    // kMaxMessageBytes.
    bool Next(std::string* bytes);

private:
    // At least `size` bytes buffered from m_at; false when they do not come.
    bool Fill(size_t size);

    int m_fd;
    std::string m_buffer;
    size_t m_at = 0;
};

} // namespace tagworker
