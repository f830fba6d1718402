/*
 * Reads exact byte ranges of a regular file through a descriptor the caller keeps open, never
 * holding the whole file. The constructor takes the size once, and every read is checked against
 * that size before any pread. An object whose descriptor is not a regular file refuses every read.
 * The string overload and Is build on the raw Read, and Same compares two ranges block by block
 * through it.
 */
#include "FileBytes.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tagproof {

FileBytes::FileBytes(int fd)
    : m_fd(fd)
{
    struct stat st {};
    // Only a regular file with a size is accepted; anything else leaves m_valid false and m_size
    // zero, so every Read fails.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
        m_size = static_cast<uint64_t>(st.st_size);
        m_valid = true;
    }
}

bool FileBytes::Read(uint64_t at, size_t n, void* out) const
{
    // Written as n > m_size - at rather than at + n > m_size, so a huge `at` or `n` cannot wrap
    // around: with m_size 100, at 90 and n 20 the test is 20 > 10, a refusal.
    if (!m_valid || at > m_size || n > m_size - at)
        return false;
    char* to = static_cast<char*>(out);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_fd, to + done, n - done, static_cast<off_t>(at + done));
        // A read interrupted by a signal before any byte arrived is retried.
        if (got < 0 && errno == EINTR)
            continue;
        // An error, or zero bytes because the file is now shorter than the size taken at
        // construction, fails the Read; bytes already copied into `out` stay there.
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool FileBytes::Read(uint64_t at, size_t n, std::string* out) const
{
    out->clear();
    if (!m_valid || at > m_size || n > m_size - at)
        return false;
    out->resize(n);
    // With n zero, no pointer is taken into the empty string and the raw Read succeeds without
    // reading; on failure the string is emptied, so a caller never sees part of a range.
    if (!Read(at, n, n ? &(*out)[0] : nullptr)) {
        out->clear();
        return false;
    }
    return true;
}

bool FileBytes::Is(uint64_t at, const char* text, size_t n) const
{
    char bytes[16];
    // At most 16 bytes can be compared; a longer `text` gives false without any read.
    return n <= sizeof bytes && Read(at, n, bytes) && std::memcmp(bytes, text, n) == 0;
}

bool FileBytes::Same(const FileBytes& a, uint64_t aAt, const FileBytes& b, uint64_t bAt, uint64_t n,
                     uint64_t* firstDifference)
{
    // Both ranges are read in blocks of 256 KiB, so comparing a whole song costs two fixed
    // buffers; an n of zero compares nothing and is true.
    constexpr size_t kBlock = 256 * 1024;
    std::vector<char> left(kBlock), right(kBlock);
    for (uint64_t done = 0; done < n;) {
        const size_t step = static_cast<size_t>(n - done < kBlock ? n - done : kBlock);
        // A range that cannot be read counts as a difference at the start of the block being read:
        // aAt 100 and a failure in the second block give 100 + 262144.
        if (!a.Read(aAt + done, step, left.data()) || !b.Read(bAt + done, step, right.data())) {
            *firstDifference = aAt + done;
            return false;
        }
        if (std::memcmp(left.data(), right.data(), step) != 0) {
            size_t i = 0;
            // memcmp found a difference inside this block, so this scan stops before `step`.
            while (left[i] == right[i])
                ++i;
            *firstDifference = aAt + done + i;
            return false;
        }
        done += step;
    }
    return true;
}

} // namespace tagproof
