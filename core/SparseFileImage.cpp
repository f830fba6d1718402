/*
 * Holds a file's bytes as 64 KiB pieces, keeping only the pieces that hold a non-zero byte; the
 * others stay null and read back through one shared buffer of zeros. Read asks the file system
 * where data begins and ends (SEEK_DATA, SEEK_HOLE) and reads each piece it touches whole with
 * pread into a place from Slot. Keep then records the piece only if it is not all zeros, so an
 * all-zero piece's place is reused by the next read. The QByteArray constructor points pieces into
 * the shared array instead. At and NextData look only at m_pieces.
 */
#include "SparseFileImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

constexpr int kBlockPieces = 16;

const char* Zeros()
{
    static const char zeros[SparseFileImage::kPiece] = {};
    return zeros;
}

qint64 PieceBytes(qint64 size, int index)
{
    // The last piece may be short: with size 100000, piece 1 gets min(65536, 100000 - 65536) =
    // 34464 bytes.
    return std::min<qint64>(SparseFileImage::kPiece, size - static_cast<qint64>(index) * SparseFileImage::kPiece);
}

} // namespace

bool SparseFileImage::AllZero(const char* bytes, qint64 size)
{
    for (qint64 at = 0; at < size; at += kPiece) {
        if (std::memcmp(bytes + at, Zeros(), static_cast<size_t>(std::min<qint64>(kPiece, size - at))) != 0)
            return false;
    }
    return true;
}

qint64 SparseFileImage::DataFrom(int fd, qint64 at, qint64 size)
{
    if (at >= size)
        return size;
    const off_t data = lseek(fd, at, SEEK_DATA);
    // ENXIO means only a hole follows `at`; any other failure, as on a file system without
    // SEEK_DATA, answers `at`, so the caller reads on from there.
    if (data < 0)
        return errno == ENXIO ? size : at;
    return std::min<qint64>(data, size);
}

qint64 SparseFileImage::HoleFrom(int fd, qint64 at, qint64 size)
{
    // When the hole cannot be found, the data is taken to run to the end.
    const off_t hole = at < size ? lseek(fd, at, SEEK_HOLE) : -1;
    return hole < 0 ? size : std::min<qint64>(hole, size);
}

bool SparseFileImage::ReadAt(int fd, char* to, qint64 bytes, qint64 at)
{
    qint64 done = 0;
    while (done < bytes) {
        const ssize_t got = pread(fd, to + done, static_cast<size_t>(bytes - done), static_cast<off_t>(at + done));
        // A read cut short by a signal is retried; zero bytes read means the file ended early,
        // which fails.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

SparseFileImage::SparseFileImage(const QByteArray& bytes) : m_size(bytes.size()), m_shared(bytes)
{
    const int pieces = static_cast<int>((m_size + kPiece - 1) / kPiece);
    m_pieces.assign(static_cast<size_t>(pieces), nullptr);
    for (int i = 0; i < pieces; ++i) {
        const char* piece = m_shared.constData() + static_cast<qint64>(i) * kPiece;
        if (!AllZero(piece, static_cast<int>(PieceBytes(m_size, i))))
            m_pieces[static_cast<size_t>(i)] = piece;
    }
}

char* SparseFileImage::Slot(int pieces)
{
    if (m_blocks.empty() || m_used == m_capacity) {
        // A new block is sized to the pieces still to come: with 3 left, it holds 3, not 16.
        m_capacity = std::max(1, std::min(kBlockPieces, pieces));
        m_blocks.emplace_back(new char[static_cast<size_t>(m_capacity) * kPiece]);
        m_used = 0;
    }
    return m_blocks.back().get() + static_cast<qint64>(m_used) * kPiece;
}

void SparseFileImage::Keep(int index, const char* slot, int bytes)
{
    if (AllZero(slot, bytes))
        return;
    m_pieces[static_cast<size_t>(index)] = slot;
    ++m_used;
    // A kept short last piece still counts as a whole piece, the room its place takes.
    m_held += kPiece;
}

bool SparseFileImage::Read(int fd, qint64 size)
{
    m_size = size;
    m_held = 0;
    m_shared.clear();
    m_blocks.clear();
    m_used = 0;
    m_capacity = 0;
    const int pieces = static_cast<int>((size + kPiece - 1) / kPiece);
    m_pieces.assign(static_cast<size_t>(pieces), nullptr);
    for (qint64 at = DataFrom(fd, 0, size); at < size; at = DataFrom(fd, at, size)) {
        // The pieces the data lies in, whole (a hole's part of one reads as
        // zeros).
        const qint64 hole = HoleFrom(fd, at, size);
        int piece = static_cast<int>(at / kPiece);
        // At least the piece of `at`, whatever the file system answers (a
        // file changed between the two questions): the reading moves on.
        const int end = std::max(piece + 1, static_cast<int>((hole + kPiece - 1) / kPiece));
        for (; piece < end; ++piece) {
            const qint64 bytes = PieceBytes(size, piece);
            char* slot = Slot(pieces - piece);
            if (!ReadAt(fd, slot, bytes, static_cast<qint64>(piece) * kPiece))
                return false;
            Keep(piece, slot, static_cast<int>(bytes));
        }
        // The next search for data starts past every piece just read, so no piece is read twice.
        at = static_cast<qint64>(end) * kPiece;
    }
    return true;
}

const char* SparseFileImage::At(qint64 offset) const
{
    const size_t index = static_cast<size_t>(offset / kPiece);
    const char* piece = m_pieces[index];
    // `offset` must be below Size(); a piece of zeros gives the same place in the shared zeros.
    return (piece ? piece : Zeros()) + offset % kPiece;
}

qint64 SparseFileImage::NextData(qint64 offset) const
{
    for (size_t index = static_cast<size_t>(std::max<qint64>(0, offset) / kPiece); index < m_pieces.size(); ++index) {
        if (m_pieces[index])
            return std::max(offset, static_cast<qint64>(index) * kPiece);
    }
    return m_size;
}
