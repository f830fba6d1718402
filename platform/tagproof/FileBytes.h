#pragma once
// A song file's bytes, read where they are asked for: nothing is held but
// what a caller asks for, so a walk through a file of any size costs the
// bytes it looks at.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tagproof {

class FileBytes
{
public:
    // Reads through `fd`, which stays the caller's; the size is taken now.
    explicit FileBytes(int fd);

    bool Valid() const { return m_valid; }
    uint64_t Size() const { return m_size; }

    // Exactly n bytes at `at`; false when they are not all there or cannot
    // be read.
    bool Read(uint64_t at, size_t n, void* out) const;
    bool Read(uint64_t at, size_t n, std::string* out) const;
    // Whether the bytes at `at` are `text`.
    bool Is(uint64_t at, const char* text, size_t n) const;

    // Whether n bytes at aAt in `a` are those at bAt in `b`; where they
    // differ, *firstDifference says the place in `a`.
    static bool Same(const FileBytes& a, uint64_t aAt, const FileBytes& b, uint64_t bAt, uint64_t n,
                     uint64_t* firstDifference);

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    bool m_valid = false;
};

} // namespace tagproof
