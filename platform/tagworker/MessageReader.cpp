/*
 * Splits a descriptor's bytes into messages, each a four-byte little-endian length and then that
 * many bytes; Fill reads until enough lie past m_at, so messages queued together are taken from
 * one read.
 */
#include "MessageReader.h"

#include "TagWorkerWire.h"

#include <cerrno>

#include <unistd.h>

namespace tagworker {

bool MessageReader::Fill(size_t size)
{
    // Consumed bytes are dropped only when more must be read.
    if (m_at > 0 && m_buffer.size() - m_at < size) {
        m_buffer.erase(0, m_at);
        m_at = 0;
    }
    while (m_buffer.size() - m_at < size) {
        char chunk[64 * 1024];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

bool MessageReader::Next(std::string* bytes)
{
    if (!Fill(4))
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_at);
    const uint64_t size = p[0] | (uint64_t(p[1]) << 8) | (uint64_t(p[2]) << 16) | (uint64_t(p[3]) << 24);
    // The length is checked before Fill, so an oversized one is refused without buffering it.
    if (size > m_maxBytes || !Fill(4 + size))
        return false;
    bytes->assign(m_buffer, m_at + 4, size);
    m_at += 4 + size;
    if (m_at == m_buffer.size()) {
        m_buffer.clear();
        m_at = 0;
    }
    return true;
}

} // namespace tagworker
