/*
 * Encodes and decodes the fields of a wire message. Puts append little-endian integers,
 * length-prefixed bytes and flagged texts to one buffer, and takes read them back in the same
 * order from a cursor. A take that runs short spoils the message, after which every take fails and
 * yields zeros, so a caller can chain takes and check once. Framed puts the length in front for
 * sending, and WriteAll sends it whole.
 */
#include "TagWorkerWire.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tagworker {

namespace {
void PutLittleEndian(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t LittleEndian(const unsigned char* p, int bytes)
{
    uint64_t value = 0;
    // Builds from the last byte down: bytes {0x01, 0x02} give 0x02, then 0x0201.
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}
} // namespace

void WireMessage::PutU8(uint8_t value)
{
    m_bytes.push_back(static_cast<char>(value));
}

void WireMessage::PutU32(uint32_t value)
{
    PutLittleEndian(m_bytes, value, 4);
}

void WireMessage::PutU64(uint64_t value)
{
    PutLittleEndian(m_bytes, value, 8);
}

void WireMessage::PutBytes(const void* data, size_t size)
{
    PutU32(static_cast<uint32_t>(size));
    m_bytes.append(static_cast<const char*>(data), size);
}

void WireMessage::PutText(const char* text)
{
    PutU8(text ? 1 : 0);
    if (text)
        PutBytes(text, std::strlen(text));
}

bool WireMessage::Take(void* out, size_t size)
{
    // m_at never passes m_bytes.size(), so what is left cannot wrap, and comparing against it
    // rather than m_at + size cannot overflow.
    if (m_spoilt || size > m_bytes.size() - m_at) {
        m_spoilt = true;
        std::memset(out, 0, size);
        return false;
    }
    std::memcpy(out, m_bytes.data() + m_at, size);
    m_at += size;
    return true;
}

bool WireMessage::TakeU8(uint8_t* value)
{
    return Take(value, 1);
}

bool WireMessage::TakeU32(uint32_t* value)
{
    unsigned char p[4];
    // The value is decoded even on failure, from the bytes Take zeroed, so it comes out 0.
    const bool ok = Take(p, sizeof p);
    *value = static_cast<uint32_t>(LittleEndian(p, 4));
    return ok;
}

bool WireMessage::TakeU64(uint64_t* value)
{
    unsigned char p[8];
    const bool ok = Take(p, sizeof p);
    *value = LittleEndian(p, 8);
    return ok;
}

bool WireMessage::TakeBytes(std::string* bytes)
{
    bytes->clear();
    uint32_t size = 0;
    if (!TakeU32(&size))
        return false;
    // A length larger than what remains, such as 0xFFFFFFFF in a short message, spoils the message
    // instead of reading past its end.
    if (size > m_bytes.size() - m_at) {
        m_spoilt = true;
        return false;
    }
    bytes->assign(m_bytes, m_at, size);
    m_at += size;
    return true;
}

bool WireMessage::TakeText(bool* present, std::string* text)
{
    text->clear();
    uint8_t flag = 0;
    // Any flag but 0 or 1 spoils the message, which keeps an absent text distinct from an empty
    // one.
    if (!TakeU8(&flag) || flag > 1) {
        m_spoilt = true;
        *present = false;
        return false;
    }
    *present = flag == 1;
    return !*present || TakeBytes(text);
}

std::string WireMessage::Framed() const
{
    std::string framed;
    framed.reserve(4 + m_bytes.size());
    PutLittleEndian(framed, m_bytes.size(), 4);
    return framed + m_bytes;
}

bool WriteAll(int fd, const std::string& framed)
{
    size_t at = 0;
    while (at < framed.size()) {
        const ssize_t n = ::write(fd, framed.data() + at, framed.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string CutText(std::string text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // Back to the start of the character the cut falls in.
    size_t at = bytes;
    // Continuation bytes have the form 10xxxxxx. Cutting "aé" (61 C3 A9) at 2 lands on A9 and
    // steps back to 1, which leaves "a".
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    text.resize(at);
    return text;
}

void PutBounds(WireMessage& message, const RequestBounds& bounds)
{
    message.PutU64(bounds.memoryBytes);
    message.PutU32(bounds.cpuMs);
    message.PutU32(bounds.wallMs);
    message.PutU8(bounds.flags);
}

bool TakeBounds(WireMessage& message, RequestBounds* bounds)
{
    // The && stops at the first failure, so any later fields keep the values they had before.
    return message.TakeU64(&bounds->memoryBytes) && message.TakeU32(&bounds->cpuMs)
           && message.TakeU32(&bounds->wallMs) && message.TakeU8(&bounds->flags);
}

std::string ReadyFramed()
{
    WireMessage ready;
    ready.PutU8(kReady);
    ready.PutU32(kWireVersion);
    return ready.Framed();
}

} // namespace tagworker
