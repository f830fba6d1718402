#include "CheckedFileStream.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kBlock = 1024 * 1024;
}

CheckedFileStream::CheckedFileStream(const std::string& path)
    : m_path(path)
    , m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC))
{
}

CheckedFileStream::~CheckedFileStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

TagLib::FileName CheckedFileStream::name() const
{
    return m_path.c_str();
}

bool CheckedFileStream::ReadAt(long at, char* out, size_t n, size_t* got)
{
    *got = 0;
    while (*got < n) {
        const ssize_t r = ::pread(m_fd, out + *got, n - *got, static_cast<off_t>(at) + static_cast<off_t>(*got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            break;
        *got += static_cast<size_t>(r);
    }
    return true;
}

bool CheckedFileStream::WriteAt(long at, const char* bytes, size_t n)
{
    // After a failure the copy is spoilt: nothing more goes into it.
    if (m_writeError != 0)
        return false;
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(m_fd, bytes + done, n - done, static_cast<off_t>(at) + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            m_writeError = w < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

TagLib::ByteVector CheckedFileStream::readBlock(unsigned long length)
{
    if (m_fd < 0 || length == 0)
        return TagLib::ByteVector();
    const long size = this->length();
    if (m_position >= size)
        return TagLib::ByteVector();
    // A length beyond the file's end, however large, reads up to it, as
    // TagLib's own stream does; and no more than a ByteVector can hold (its
    // size is an unsigned int), which a file over 4 GiB could pass.
    const size_t wanted = static_cast<size_t>(
        std::min({length, static_cast<unsigned long>(size - m_position),
                  static_cast<unsigned long>(std::numeric_limits<unsigned int>::max())}));
    TagLib::ByteVector bytes(static_cast<unsigned int>(wanted), '\0');
    size_t got = 0;
    if (!ReadAt(m_position, bytes.data(), wanted, &got))
        got = 0;
    bytes.resize(static_cast<unsigned int>(got));
    m_position += static_cast<long>(got);
    return bytes;
}

void CheckedFileStream::writeBlock(const TagLib::ByteVector& data)
{
    if (m_fd < 0)
        return;
    if (WriteAt(m_position, data.data(), data.size()))
        m_position += static_cast<long>(data.size());
}

bool CheckedFileStream::Shift(long from, long by)
{
    const long size = length();
    if (by == 0)
        return m_writeError == 0;
    if (from >= size) {
        // Nothing lies after: a removal cuts the file short, an insertion's
        // bytes are written by the caller.
        if (by < 0 && from + by < size && ::ftruncate(m_fd, static_cast<off_t>(from + by)) != 0 && m_writeError == 0)
            m_writeError = errno;
        return m_writeError == 0;
    }
    std::vector<char> block(kBlock);
    const long tail = size - from;
    if (by > 0) {
        // From the end back, so that nothing is written over before it is read;
        // the first write is the file's new end, where a full disk tells at once.
        for (long left = tail; left > 0;) {
            const long n = std::min<long>(left, static_cast<long>(kBlock));
            size_t got = 0;
            if (!ReadAt(from + left - n, block.data(), static_cast<size_t>(n), &got) || got != static_cast<size_t>(n)) {
                if (m_writeError == 0)
                    m_writeError = EIO;
                return false;
            }
            if (!WriteAt(from + left - n + by, block.data(), static_cast<size_t>(n)))
                return false;
            left -= n;
        }
        return true;
    }
    for (long done = 0; done < tail;) {
        const long n = std::min<long>(tail - done, static_cast<long>(kBlock));
        size_t got = 0;
        if (!ReadAt(from + done, block.data(), static_cast<size_t>(n), &got) || got != static_cast<size_t>(n)) {
            if (m_writeError == 0)
                m_writeError = EIO;
            return false;
        }
        if (!WriteAt(from + done + by, block.data(), static_cast<size_t>(n)))
            return false;
        done += n;
    }
    if (::ftruncate(m_fd, static_cast<off_t>(size + by)) != 0) {
        if (m_writeError == 0)
            m_writeError = errno;
        return false;
    }
    return true;
}

void CheckedFileStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace)
{
    if (m_fd < 0)
        return;
    const long at = static_cast<long>(start);
    const long grow = static_cast<long>(data.size()) - static_cast<long>(replace);
    if (grow != 0 && !Shift(at + static_cast<long>(replace), grow))
        return;
    if (WriteAt(at, data.data(), data.size()))
        m_position = at + static_cast<long>(data.size());
}

void CheckedFileStream::removeBlock(unsigned long start, unsigned long length)
{
    if (m_fd < 0 || length == 0)
        return;
    Shift(static_cast<long>(start + length), -static_cast<long>(length));
}

void CheckedFileStream::seek(long offset, Position p)
{
    long base = 0;
    if (p == Current)
        base = m_position;
    else if (p == End)
        base = length();
    // A place before the file's start is refused, as fseek refuses it: the
    // stream stays where it was, as TagLib's own does.
    if (base + offset >= 0)
        m_position = base + offset;
}

long CheckedFileStream::length()
{
    struct stat st {};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

void CheckedFileStream::truncate(long length)
{
    if (m_fd >= 0 && m_writeError == 0 && ::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        m_writeError = errno;
}
