#pragma once

// A file's bytes held in memory in pieces of 64 KiB, where the pieces that
// hold nothing but zeros (the holes of a sparse file, or zeros written) are
// not held at all: a file of 2,000 MB of zeros costs no memory and, being
// sparse, no reading either. The page reader reads a library file through
// it; a page (at most 64 KiB, at a multiple of its size) lies in one piece.
//
// Thread contract: filled once (construction or Read), then only read, from
// any thread.

#include <QByteArray>

#include <memory>
#include <vector>

class SparseFileImage
{
public:
    static constexpr int kPiece = 65536;

    SparseFileImage() = default;
    // The bytes of a file already in memory: shared, not copied.
    explicit SparseFileImage(const QByteArray& bytes);
    SparseFileImage(const SparseFileImage&) = delete;
    SparseFileImage& operator=(const SparseFileImage&) = delete;

    // Reads the `size` bytes of the file open as `fd` (from its start, with
    // pread; a sparse file's holes are skipped unread). False when the file
    // cannot be read whole.
    bool Read(int fd, qint64 size);

    qint64 Size() const { return m_size; }
    // The byte at `offset` (below Size()) with the rest of its piece after
    // it (up to the file's end): pieces of zeros all point at the same zeros.
    const char* At(qint64 offset) const;
    // The first offset at or after `offset` whose piece holds a byte that is
    // not zero; Size() when none does.
    qint64 NextData(qint64 offset) const;
    // The memory the pieces held take.
    qint64 HeldBytes() const { return m_held; }

    // Helpers for reading a file of `size` bytes open as `fd` by its data:
    // where its data goes on from `at` (`size` when only a hole follows; `at`
    // when the file system cannot tell), where the hole after `at` begins
    // (`size` when none does), and `bytes` read from `at` whole (false when
    // the file cannot be read there or ends before).
    static qint64 DataFrom(int fd, qint64 at, qint64 size);
    static qint64 HoleFrom(int fd, qint64 at, qint64 size);
    static bool ReadAt(int fd, char* to, qint64 bytes, qint64 at);
    static bool AllZero(const char* bytes, qint64 size);

private:
    // Where the next piece read goes: the next free place in the blocks (a
    // new block holds at most `pieces` more).
    char* Slot(int pieces);
    // Keeps the piece just read into `slot` (the last Slot()) as piece
    // `index`, unless it is all zeros.
    void Keep(int index, const char* slot, int bytes);

    qint64 m_size = 0;
    qint64 m_held = 0;
    std::vector<const char*> m_pieces;   // null: zeros
    QByteArray m_shared;
    // The pieces read, up to sixteen to a block.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    int m_used = 0;       // pieces taken in the last block
    int m_capacity = 0;   // pieces the last block holds
};
