#include "SongTagCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

// The walks below follow the tag library's own reading (TagLib 1.13): where
// it looks for a tag, how it steps from frame to frame and where it stops, so
// that what is counted is what it would parse.
namespace {

// The bytes of a file, or of a block held in memory, read at any place
// through a block of its own.
class Bytes
{
public:
    explicit Bytes(QFile* file)
        : m_file(file)
        , m_size(file->size())
    {
    }
    explicit Bytes(QByteArray data)
        : m_data(std::move(data))
        , m_size(m_data.size())
    {
    }
    qint64 Size() const { return m_size; }

    // Up to n (at most kBlock) bytes at `at`, fewer at the end; valid until
    // the next call. *got tells how many.
    const uchar* At(qint64 at, int n, int* got)
    {
        *got = 0;
        if (at < 0 || at >= m_size)
            return nullptr;
        if (!m_file) {
            *got = static_cast<int>(qMin<qint64>(n, m_size - at));
            return reinterpret_cast<const uchar*>(m_data.constData()) + at;
        }
        if (at < m_blockAt || at + n > m_blockAt + m_block.size()) {
            // The block's memory is read into again: a walk through a large
            // tag holds one block, not one for each place it looks at.
            m_block.resize(qMax(n, kBlock));
            m_blockAt = at;
            const qint64 read = m_file->seek(at) ? m_file->read(m_block.data(), m_block.size()) : -1;
            m_block.resize(static_cast<int>(qMax<qint64>(read, 0)));
        }
        *got = static_cast<int>(qMin<qint64>(n, m_blockAt + m_block.size() - at));
        return *got > 0 ? reinterpret_cast<const uchar*>(m_block.constData()) + (at - m_blockAt) : nullptr;
    }
    // n (a few) bytes at `at` into out, the block left as it is: a look
    // ahead or aside costs no block. False when they are not all there.
    bool Copy(qint64 at, uchar* out, int n)
    {
        if (at < 0 || at + n > m_size)
            return false;
        if (!m_file) {
            std::memcpy(out, m_data.constData() + at, static_cast<size_t>(n));
            return true;
        }
        if (at >= m_blockAt && at + n <= m_blockAt + m_block.size()) {
            std::memcpy(out, m_block.constData() + (at - m_blockAt), static_cast<size_t>(n));
            return true;
        }
        return m_file->seek(at) && m_file->read(reinterpret_cast<char*>(out), n) == n;
    }
    bool Is(qint64 at, const char* text, int n)
    {
        uchar bytes[8];
        return n <= 8 && Copy(at, bytes, n) && std::memcmp(bytes, text, static_cast<size_t>(n)) == 0;
    }
    // n bytes at `at` (fewer at the end) as a block of their own.
    QByteArray Read(qint64 at, qint64 n)
    {
        n = qMax<qint64>(0, qMin(n, m_size - at));
        if (!m_file)
            return m_data.mid(static_cast<int>(at), static_cast<int>(n));
        return m_file->seek(at) ? m_file->read(n) : QByteArray();
    }

private:
    static constexpr int kBlock = 64 * 1024;
    QFile* m_file = nullptr;
    QByteArray m_data;
    qint64 m_size = 0;
    QByteArray m_block;
    qint64 m_blockAt = 0;
};

class Budget
{
public:
    // Counts what a tag holds; false once it is beyond a bound.
    bool Add(qint64 bytes, qint64 text, qint64 frames)
    {
        m_bytes += bytes;
        m_text += text;
        m_frames += frames;
        if (!m_why.isEmpty())
            return false;
        if (m_bytes > kMaxSongTagBytes)
            m_why = QStringLiteral("its tags hold more than %1 bytes").arg(kMaxSongTagBytes);
        else if (m_text > kMaxSongTagTextBytes)
            m_why = QStringLiteral("its tags hold more than %1 bytes of texts").arg(kMaxSongTagTextBytes);
        else if (m_frames > kMaxSongTagFrames)
            m_why = QStringLiteral("its tags hold more than %1 frames").arg(kMaxSongTagFrames);
        return m_why.isEmpty();
    }
    // A genre frame of `entries` in `bytes`: the tag library's cost of
    // splitting and sorting out genres grows with their product.
    bool AddGenre(qint64 entries, qint64 bytes)
    {
        m_genre += entries * bytes;
        if (m_why.isEmpty() && m_genre > kMaxSongTagGenreCost)
            m_why = QStringLiteral("its genre holds %1 entries in %2 bytes, more than the tag library sorts out "
                                   "in good time")
                        .arg(entries)
                        .arg(bytes);
        return m_why.isEmpty();
    }
    void Fail(const QString& why)
    {
        if (m_why.isEmpty())
            m_why = why;
    }
    bool Over() const { return !m_why.isEmpty(); }
    QString Why() const { return m_why; }

private:
    qint64 m_bytes = 0;
    qint64 m_text = 0;
    qint64 m_frames = 0;
    qint64 m_genre = 0;
    QString m_why;
};

// A 28-bit size in four bytes of seven bits, or, where a byte has its high
// bit set, the plain 32-bit number some writers put there.
quint32 SyncSafe(const uchar* p)
{
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80)
        return qFromBigEndian<quint32>(p);
    return (quint32(p[0]) << 21) | (quint32(p[1]) << 14) | (quint32(p[2]) << 7) | p[3];
}

bool IsFrameId(const uchar* p, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9')))
            return false;
    }
    return true;
}

// The unsynchronisation undone: a zero byte after 0xFF goes.
QByteArray Resynchronised(const QByteArray& data)
{
    QByteArray out(data.size(), '\0');
    int to = 0;
    for (int i = 0; i < data.size(); ++i) {
        out[to++] = data[i];
        if (static_cast<uchar>(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == '\0')
            ++i;
    }
    out.resize(to);
    return out;
}

// The parts a text frame's text splits into at its separators (a zero byte,
// or two at an even place for UTF-16): the tag library makes objects of each
// part however short, about 260 bytes, so 16 MB of "a\0a\0..." cost it 2 GB
// where the same bytes without separators cost 150 MB. Fed the frame's fields
// as they come, the encoding's byte first. Zero bytes at the end, which the
// tag library drops, part nothing.
class TextParts
{
public:
    // `unsynchronised`: the fields still hold the zero bytes put after 0xFF.
    // `genre`: opening parentheses are counted too, each an entry the tag
    // library splits a genre's "(17)(31)..." into.
    explicit TextParts(bool unsynchronised = false, bool genre = false)
        : m_unsynchronised(unsynchronised)
        , m_genre(genre)
    {
    }
    void Feed(const uchar* p, qint64 n)
    {
        qint64 i = 0;
        for (; i < n && (m_unsynchronised || m_wide || m_at == 0); ++i)
            FeedOne(p[i]);
        if (i == n)
            return;
        // Plain single-byte text, the common case: counted a block at a time.
        const uchar* from = p + i;
        const qint64 left = n - i;
        m_separators += std::count(from, from + left, uchar(0));
        if (m_genre)
            m_parens += std::count(from, from + left, uchar('('));
        qint64 run = 0;
        while (run < left && from[left - 1 - run] == 0)
            ++run;
        m_trailing = run == left ? m_trailing + run : run;
        m_at += left;
    }
    qint64 Parts() const { return 1 + m_separators - m_trailing; }
    // With `genre`: the entries of a genre, parts and parenthesised numbers.
    qint64 Entries() const { return Parts() + m_parens; }

private:
    void FeedOne(uchar b)
    {
        if (m_unsynchronised) {
            const bool dropped = m_afterFF && b == 0;
            m_afterFF = !dropped && b == 0xFF;
            if (dropped)
                return;
        }
        if (m_at++ == 0) {
            // Latin-1 (0) and UTF-8 (3) part at a zero byte, the rest at two.
            m_wide = b != 0 && b != 3;
            return;
        }
        if (!m_wide) {
            m_separators += b == 0;
            m_trailing = b == 0 ? m_trailing + 1 : 0;
            m_parens += m_genre && b == '(';
        } else if ((m_at - 1) % 2 == 1) {
            m_first = b;
        } else {
            const bool separator = m_first == 0 && b == 0;
            m_separators += separator;
            m_trailing = separator ? m_trailing + 1 : 0;
            // Either byte order: each part may bring its own.
            m_parens += m_genre && ((m_first == '(' && b == 0) || (m_first == 0 && b == '('));
        }
    }

    bool m_unsynchronised;
    bool m_genre;
    qint64 m_parens = 0;
    bool m_afterFF = false;
    bool m_wide = false;
    uchar m_first = 0;
    qint64 m_at = 0;
    qint64 m_separators = 0;
    qint64 m_trailing = 0;
};

// What a zlib stream inflates into: its size, with `keep` the bytes too, and
// with `parts` its text's parts counted; past `cap` bytes the inflating stops
// (the size then says cap + 1).
qint64 Inflate(const QByteArray& data, qint64 cap, QByteArray* keep = nullptr, TextParts* parts = nullptr)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    std::vector<unsigned char> scratch(64 * 1024);
    qint64 total = 0;
    for (;;) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qint64 made = static_cast<qint64>(scratch.size() - z.avail_out);
        total += made;
        if (total > cap) {
            total = cap + 1;
            break;
        }
        if (keep)
            keep->append(reinterpret_cast<const char*>(scratch.data()), static_cast<int>(made));
        if (parts)
            parts->Feed(scratch.data(), made);
        if (rc != Z_OK || (z.avail_out != 0 && z.avail_in == 0))
            break;
    }
    inflateEnd(&z);
    return total;
}

enum class FrameKind { Binary, Text, Listing, Chapters };

FrameKind KindOfFrame(const uchar* id, int n)
{
    auto is = [&](const char* name) { return static_cast<int>(std::strlen(name)) == n && std::memcmp(id, name, static_cast<size_t>(n)) == 0; };
    // Timed lyrics and event timing codes: an entry every 5 bytes or so,
    // each an object of its own.
    if (is("SYLT") || is("ETCO") || is("SLT") || is("ETC"))
        return FrameKind::Listing;
    // Chapters and tables of contents hold frames of their own.
    if (is("CHAP") || is("CTOC"))
        return FrameKind::Chapters;
    if (id[0] == 'T' || id[0] == 'W' || is("COMM") || is("USLT") || is("USER") || is("OWNE") || is("IPLS")
        || is("COMR") || is("GRP1") || is("MVNM") || is("MVIN") || is("COM") || is("ULT") || is("IPL"))
        return FrameKind::Text;
    return FrameKind::Binary;
}

// A frame of `bytes` (as they inflate); a text frame's cost counts each part
// of its text as a frame.
bool CountFrame(FrameKind kind, qint64 bytes, bool inflated, qint64 textParts, Budget& budget)
{
    const qint64 more = inflated ? bytes : 0;
    switch (kind) {
    case FrameKind::Listing:
        return budget.Add(more, bytes, 1 + bytes / 5);
    case FrameKind::Chapters:
        return budget.Add(more, 0, 1 + bytes / 11);
    case FrameKind::Text:
        return budget.Add(more, bytes, qMax<qint64>(1, textParts));
    case FrameKind::Binary:
        break;
    }
    return budget.Add(more, 0, 1);
}

// Chapters nest: a chapter's frames may be chapters. Real ones go one or two
// deep; the tag library walks any depth on its stack.
constexpr int kMaxChapterDepth = 16;

void WalkFrames(Bytes& in, qint64 base, qint64 size, int major, bool unsynchronised, bool extended, bool footer,
                int depth, Budget& budget);

// The frames a chapter (CHAP) or table of contents (CTOC) holds after its
// own fields, which lie in `size` bytes at `base`.
void WalkChapter(Bytes& in, qint64 base, qint64 size, bool contents, int major, bool unsynchronised, int depth,
                 Budget& budget)
{
    if (depth > kMaxChapterDepth) {
        budget.Fail(QStringLiteral("its chapters nest deeper than %1").arg(kMaxChapterDepth));
        return;
    }
    if (size < (contents ? 6 : 18))
        return;
    // A text up to a zero byte; without one the place stays.
    auto skipText = [&](qint64 from) {
        for (qint64 at = from; at < size;) {
            int got = 0;
            const uchar* p = in.At(base + at, 64 * 1024, &got);
            if (got == 0)
                break;
            const int n = static_cast<int>(qMin<qint64>(got, size - at));
            if (const void* zero = std::memchr(p, 0, static_cast<size_t>(n)))
                return at + (static_cast<const uchar*>(zero) - p) + 1;
            at += n;
        }
        return from;
    };
    qint64 pos = skipText(0);
    if (contents) {
        uchar flagsAndCount[2] = {0, 0};
        in.Copy(base + pos, flagsAndCount, 2);
        pos += 2;
        for (int i = 0; i < flagsAndCount[1]; ++i)
            pos = skipText(pos);
    } else {
        // Start and end, in time and in bytes.
        pos += 16;
    }
    if (size - pos < 10)
        return;
    WalkFrames(in, base + pos, size - pos, major, unsynchronised, false, false, depth + 1, budget);
}

// The frames of an ID3v2 tag (or of a chapter) whose `size` bytes after its
// header lie at `base` in `in`.
void WalkFrames(Bytes& in, qint64 base, qint64 size, int major, bool unsynchronised, bool extended, bool footer,
                int depth, Budget& budget)
{
    qint64 pos = 0;
    qint64 length = size;
    const int headerSize = major < 3 ? 6 : 10;
    if (extended) {
        uchar bytes[4];
        if (in.Copy(base, bytes, 4)) {
            const quint32 extension = SyncSafe(bytes);
            if (extension <= size) {
                pos += extension;
                length -= extension;
            }
        }
    }
    if (footer && length >= 10)
        length -= 10;
    auto frameIdAt = [&](qint64 at) {
        uchar id[4];
        return at + 4 <= size && in.Copy(base + at, id, 4) && IsFrameId(id, 4);
    };
    while (pos < length - headerSize) {
        int got = 0;
        const uchar* p = in.At(base + pos, headerSize, &got);
        // Zero bytes: the padding after the last frame.
        if (got < headerSize || p[0] == 0)
            break;
        uchar header[10];
        std::memcpy(header, p, static_cast<size_t>(headerSize));
        int idLength = major < 3 ? 3 : 4;
        qint64 frameSize = 0;
        bool compressed = false;
        bool encrypted = false;
        bool lengthGiven = false;
        bool frameUnsynchronised = false;
        if (major < 3) {
            frameSize = (qint64(header[3]) << 16) | (qint64(header[4]) << 8) | header[5];
        } else if (major == 3) {
            frameSize = qFromBigEndian<quint32>(header + 4);
            compressed = header[9] & 0x80;
            encrypted = header[9] & 0x40;
            // Version 2.2 frames in a version 2.3 tag, as one player writes them.
            if (header[3] == 0)
                idLength = 3;
        } else {
            frameSize = SyncSafe(header + 4);
            compressed = header[9] & 0x08;
            encrypted = header[9] & 0x04;
            frameUnsynchronised = (header[9] & 0x02) || unsynchronised;
            lengthGiven = header[9] & 0x01;
            // Sizes some writers store as plain numbers: taken when only
            // they lead to a frame.
            if (frameSize > 127 && !frameIdAt(pos + frameSize + 10)) {
                const quint32 plain = qFromBigEndian<quint32>(header + 4);
                if (frameIdAt(pos + plain + 10))
                    frameSize = plain;
            }
        }
        if (!IsFrameId(header, idLength) || frameSize <= (lengthGiven ? 4 : 0) || frameSize > size - pos)
            break;
        const FrameKind kind = KindOfFrame(header, idLength);
        const bool genre = std::memcmp(header, idLength == 4 ? "TCON" : "TCO", static_cast<size_t>(idLength)) == 0;
        // Its fields follow its header, and the size they inflate into when
        // it gives one.
        const bool sizeGiven = compressed || lengthGiven;
        const qint64 fieldsAt = base + pos + headerSize + (sizeGiven ? 4 : 0);
        const qint64 fieldBytes = frameSize - (sizeGiven ? 4 : 0);
        compressed = compressed && !encrypted;
        if (compressed || (kind == FrameKind::Chapters && frameUnsynchronised)) {
            QByteArray fields = in.Read(fieldsAt, fieldBytes);
            if (frameUnsynchronised)
                fields = Resynchronised(fields);
            qint64 bytes = fields.size();
            TextParts parts(false, genre);
            if (compressed) {
                QByteArray inflated;
                bytes = Inflate(fields, kMaxSongTagBytes, kind == FrameKind::Chapters ? &inflated : nullptr,
                                kind == FrameKind::Text ? &parts : nullptr);
                fields = inflated;
            }
            if (!CountFrame(kind, bytes, compressed, parts.Parts(), budget)
                || (genre && !budget.AddGenre(parts.Entries(), bytes)))
                return;
            if (kind == FrameKind::Chapters) {
                Bytes held(fields);
                WalkChapter(held, 0, held.Size(), header[1] == 'T', major, unsynchronised, depth, budget);
            }
        } else {
            // A text's parts, from its bytes where they lie.
            TextParts parts(frameUnsynchronised, genre);
            for (qint64 at = 0; kind == FrameKind::Text && at < fieldBytes;) {
                int got = 0;
                const uchar* chunk = in.At(fieldsAt + at, 64 * 1024, &got);
                if (got == 0)
                    break;
                const qint64 n = qMin<qint64>(got, fieldBytes - at);
                parts.Feed(chunk, n);
                at += n;
            }
            if (!CountFrame(kind, frameSize, false, parts.Parts(), budget)
                || (genre && !budget.AddGenre(parts.Entries(), fieldBytes)))
                return;
            if (kind == FrameKind::Chapters)
                WalkChapter(in, fieldsAt, fieldBytes, header[1] == 'T', major, unsynchronised, depth, budget);
        }
        if (budget.Over())
            return;
        pos += frameSize + headerSize;
    }
}

// The ID3v2 tag at `at`, if there is one, and the copies of its header
// found right after it.
void MeasureId3v2(Bytes& in, qint64 at, Budget& budget)
{
    int got = 0;
    const uchar* p = in.At(at, 10, &got);
    if (got < 10 || std::memcmp(p, "ID3", 3) != 0)
        return;
    auto sizeOf = [](const uchar* h) -> qint64 {
        if ((h[6] | h[7] | h[8] | h[9]) & 0x80)
            return 0;
        return SyncSafe(h + 6);
    };
    const int major = p[3];
    const uchar flags = p[5];
    const qint64 tagSize = sizeOf(p);
    const qint64 whole = tagSize + 10 + ((flags & 0x10) ? 10 : 0);
    // What the tag library reads of it: no more than the file holds.
    const qint64 size = qMax<qint64>(0, qMin(tagSize, in.Size() - (at + 10)));
    if (!budget.Add(size, 0, 1))
        return;
    if (size > 0) {
        const bool unsynchronised = flags & 0x80;
        if (unsynchronised && major <= 3) {
            Bytes decoded(Resynchronised(in.Read(at + 10, size)));
            WalkFrames(decoded, 0, decoded.Size(), major, false, flags & 0x40, flags & 0x10, 0, budget);
        } else {
            WalkFrames(in, at + 10, size, major, unsynchronised, flags & 0x40, flags & 0x10, 0, budget);
        }
        if (budget.Over())
            return;
    }
    // Copies of the header (some writers leave one per save) are stepped
    // over one by one.
    for (qint64 extra = 0;;) {
        const uchar* copy = in.At(at + whole + extra, 10, &got);
        if (got < 10 || std::memcmp(copy, "ID3", 3) != 0)
            break;
        extra += sizeOf(copy) + 10 + ((copy[5] & 0x10) ? 10 : 0);
        if (!budget.Add(0, 0, 1))
            return;
    }
}

// Whether an MPEG audio frame starts at `at`, as the tag library tells one:
// a valid header, and one alike where the frame's length says the next one
// starts.
bool IsAudioFrame(Bytes& in, qint64 at)
{
    uchar p[4];
    if (!in.Copy(at, p, 4) || p[0] != 0xFF || p[1] == 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const quint32 header = qFromBigEndian<quint32>(p);
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    if (versionBits == 1 || layerBits == 0)
        return false;
    const int version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;   // 1, 2, 2.5
    const int layer = 4 - layerBits;
    static const int kBitrates[2][3][16] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
    static const int kRates[3][4] = {{44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}, {11025, 12000, 8000, 0}};
    static const int kSamples[3][2] = {{384, 384}, {1152, 1152}, {1152, 576}};
    static const int kPadding[3] = {4, 1, 1};
    const int bitrate = kBitrates[version == 0 ? 0 : 1][layer - 1][(p[2] >> 4) & 0x0F];
    const int rate = kRates[version][(p[2] >> 2) & 3];
    if (bitrate == 0 || rate == 0)
        return false;
    qint64 frameLength = qint64(kSamples[layer - 1][version == 0 ? 0 : 1]) * bitrate * 125 / rate;
    if (p[2] & 0x02)
        frameLength += kPadding[layer - 1];
    uchar next[4];
    const quint32 mask = 0xfffe0c00;
    return in.Copy(at + frameLength, next, 4) && (header & mask) == (qFromBigEndian<quint32>(next) & mask);
}

// Where the tag library finds an MP3's ID3v2 tag: at its start, or before
// its first audio frame; -1 none.
qint64 FindId3v2(Bytes& in)
{
    if (in.Is(0, "ID3", 3))
        return 0;
    if (IsAudioFrame(in, 0))
        return -1;
    for (qint64 at = 0; at < in.Size();) {
        int got = 0;
        const uchar* p = in.At(at, 64 * 1024, &got);
        if (got == 0)
            return -1;
        for (int i = 0; i < got; ++i) {
            if (p[i] == 0xFF && IsAudioFrame(in, at + i))
                return -1;
            if (p[i] == 'I' && in.Is(at + i, "ID3", 3))
                return at + i;
        }
        at += got;
    }
    return -1;
}

// Where the tag library finds an MP3's ID3v1 tag: in its last 128 bytes when
// they start with "TAG", unless that "TAG" ends an "APETAGEX" (an APE footer,
// or an APE text that ends so); -1 none. In a file shorter than 128 bytes it
// looks from a place its reading left, which is not told here.
qint64 FindId3v1(Bytes& in)
{
    const qint64 end = in.Size();
    uchar p[8];
    if (end >= 131)
        return in.Copy(end - 131, p, 8) && std::memcmp(p + 3, "TAG", 3) == 0 && std::memcmp(p, "APETAGEX", 8) != 0
                   ? end - 128
                   : -1;
    return end >= 128 && in.Is(end - 128, "TAG", 3) ? end - 128 : -1;
}

// An MP3's APE tag whose footer lies at `footer` (before its ID3v1 tag or at
// its end): its items, and the parts of its texts.
void MeasureApe(Bytes& in, qint64 footer, Budget& budget)
{
    const qint64 end = in.Size();
    int got = 0;
    const uchar* p = in.At(footer, 32, &got);
    if (got < 32 || std::memcmp(p, "APETAGEX", 8) != 0)
        return;
    const quint32 tagSize = qFromLittleEndian<quint32>(p + 12);
    const quint32 items = qFromLittleEndian<quint32>(p + 16);
    if (tagSize <= 32 || tagSize > end)
        return;
    if (!budget.Add(tagSize, 0, 1))
        return;
    const qint64 from = footer + 32 - tagSize;
    const quint32 size = tagSize - 32;
    if (size < 11)
        return;
    // The tag library's own unsigned arithmetic: a length that wraps it
    // around reads the same items again, each counted.
    quint32 pos = 0;
    for (quint32 i = 0; i < items && pos <= size - 11; ++i) {
        // The key runs from the ninth byte to a zero byte.
        qint64 zero = -1;
        for (qint64 at = pos + 8; at < size && zero < 0;) {
            const uchar* chunk = in.At(from + at, 64 * 1024, &got);
            if (got == 0)
                break;
            const int n = static_cast<int>(qMin<qint64>(got, size - at));
            const void* hit = std::memchr(chunk, 0, static_cast<size_t>(n));
            if (hit)
                zero = at + (static_cast<const uchar*>(hit) - chunk);
            at += n;
        }
        if (zero < 0)
            return;
        p = in.At(from + pos, 8, &got);
        if (got < 8)
            return;
        const quint32 valueLength = qFromLittleEndian<quint32>(p);
        const quint32 flags = qFromLittleEndian<quint32>(p + 4);
        const quint32 keyLength = static_cast<quint32>(zero - pos - 8);
        // The key is looked through for its end each time the item is read,
        // by the tag library as here: those bytes count, so that an item read
        // again and again costs its key's length each time, within the bound.
        if (!budget.Add(qint64(keyLength) + 1, 0, 1))
            return;
        if (keyLength >= 2 && keyLength <= 255 && ((flags >> 1) & 3) == 0) {
            // A text: each part between zero bytes becomes a text of its own.
            const qint64 valueAt = zero + 1;
            const qint64 valueEnd = qMin<qint64>(valueAt + valueLength, size);
            qint64 parts = 1;
            for (qint64 at = valueAt; at < valueEnd;) {
                const uchar* chunk = in.At(from + at, 64 * 1024, &got);
                if (got == 0)
                    break;
                const int n = static_cast<int>(qMin<qint64>(got, valueEnd - at));
                parts += std::count(chunk, chunk + n, uchar(0));
                at += n;
            }
            if (!budget.Add(0, qMax<qint64>(0, valueEnd - valueAt), parts))
                return;
        }
        pos += keyLength + valueLength + 9;
    }
}

bool IsChunkName(const uchar* p)
{
    return std::all_of(p, p + 4, [](uchar c) { return c >= 32 && c <= 127; });
}

// A WAV's chunks, its ID3v2 tag and its INFO list. The tag library's WAV
// reader walks the chunks from the twelfth byte whatever the first four say,
// and reads their sizes little-endian whatever they say (a RIFX file's too).
void MeasureWav(Bytes& in, Budget& budget)
{
    bool tagSeen = false;
    bool infoSeen = false;
    bool formatSeen = false;
    bool factSeen = false;
    for (qint64 at = 12; at + 8 <= in.Size();) {
        uchar p[8];
        if (!in.Copy(at, p, 8) || !IsChunkName(p))
            break;
        const qint64 size = qFromLittleEndian<quint32>(p + 4);
        if (at + 8 + size > in.Size())
            break;
        const bool tag = std::memcmp(p, "ID3 ", 4) == 0 || std::memcmp(p, "id3 ", 4) == 0;
        const bool list = std::memcmp(p, "LIST", 4) == 0;
        // Every list is read whole, and so are the first format and fact
        // chunks when the audio's properties are read (before a write).
        bool read = list;
        if (std::memcmp(p, "fmt ", 4) == 0 && !formatSeen)
            read = formatSeen = true;
        else if (std::memcmp(p, "fact", 4) == 0 && !factSeen)
            read = factSeen = true;
        if (!budget.Add(read ? size : 0, 0, 1))
            return;
        if (tag && !tagSeen) {
            tagSeen = true;
            MeasureId3v2(in, at + 8, budget);
        } else if (list && !infoSeen && in.Is(at + 8, "INFO", 4)) {
            // A field every 8 bytes at most.
            infoSeen = true;
            budget.Add(0, size, size / 8);
        }
        if (budget.Over())
            return;
        at += 8 + size;
        // An odd chunk's padding byte is stepped over when it is zero, or
        // when a chunk's name follows it.
        uchar padding[5];
        if ((at & 1) && in.Copy(at, padding, 1) && (padding[0] == 0 || (in.Copy(at, padding, 5) && IsChunkName(padding + 1))))
            ++at;
    }
}
} // namespace

SongTagCheck CheckSongTags(const QString& path)
{
    SongTagCheck check;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool mp3 = suffix == QLatin1String("mp3");
    if (!mp3 && suffix != QLatin1String("wav"))
        return check;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return check;
    Bytes in(&file);
    Budget budget;
    if (mp3) {
        const qint64 tag = FindId3v2(in);
        if (tag >= 0)
            MeasureId3v2(in, tag, budget);
        const qint64 v1 = FindId3v1(in);
        if (in.Size() >= 128) {
            if (!budget.Over())
                MeasureApe(in, (v1 >= 0 ? v1 : in.Size()) - 32, budget);
        } else {
            // Where the tag library looks in so short a file is not told:
            // each APE footer it might find is measured.
            for (qint64 at = 0; at + 32 <= in.Size() && !budget.Over(); ++at)
                MeasureApe(in, at, budget);
        }
    } else {
        MeasureWav(in, budget);
    }
    check.withinBounds = !budget.Over();
    check.why = budget.Why();
    return check;
}
