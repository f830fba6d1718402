#include "PictureReader.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRect>
#include <QVector>
#include <QtEndian>

#include <climits>
#include <cstring>
#include <vector>

namespace {
// A device read no further than `limit` bytes, whatever it grows to while it
// is read: past the limit it ends. It notes when its reader asks for bytes
// beyond its end: a decoder that runs out of a picture's bytes may still say
// it decoded it.
class BoundedDevice : public QIODevice
{
public:
    BoundedDevice(QIODevice* source, qint64 limit)
        : m_source(source)
        , m_limit(limit)
    {
        // Unbuffered: every read comes to readData at pos() and asks for what
        // the reader asked for, so the source is positioned from pos() alone
        // and a read past the end is the reader's own.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return qMin(m_source->size(), m_limit); }

    // Whether a read asked for more than was left since the last Rewind.
    bool RanOut() const { return m_ranOut; }
    // Back to the start, with nothing read past the end yet.
    bool Rewind()
    {
        m_ranOut = false;
        return seek(0);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 at = pos();
        qint64 got = 0;
        if (at < m_limit) {
            if (m_source->pos() != at && !m_source->seek(at))
                got = -1;
            else
                got = m_source->read(data, qMin(maxSize, m_limit - at));
        }
        if (got < maxSize)
            m_ranOut = true;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* m_source;
    qint64 m_limit;
    bool m_ranOut = false;
};

// A device read forward only, through a buffer of its own: what is looked at
// is read once, and what is passed over beyond the buffer is sought past
// (read past on a device that cannot seek), never read.
class ForwardReader
{
public:
    explicit ForwardReader(QIODevice* device)
        : m_device(device)
        , m_buffer(kBlock)
        , m_size(device->isSequential() ? -1 : device->size())
    {
    }

    // Makes up to n (at most kBlock) bytes at the reading place available at
    // Data(); fewer only at the end. The count available.
    int Ensure(int n)
    {
        if (m_end - m_at >= n || m_ended)
            return qMin(n, m_end - m_at);
        if (m_at > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_at, static_cast<size_t>(m_end - m_at));
            m_end -= m_at;
            m_at = 0;
        }
        while (m_end < n && !m_ended) {
            const int room = static_cast<int>(m_buffer.size()) - m_end;
            // Just past a skip the next header is all that is wanted: a file
            // of big pieces costs a small read each, not a block each.
            const int want = m_justSkipped ? qMin(room, qMax(n - m_end, kSmallRead)) : room;
            const qint64 got = m_device->read(m_buffer.data() + m_end, want);
            if (got <= 0)
                m_ended = true;
            else
                m_end += static_cast<int>(got);
        }
        m_justSkipped = false;
        return qMin(n, m_end - m_at);
    }
    const uchar* Data() const { return reinterpret_cast<const uchar*>(m_buffer.data()) + m_at; }
    int Buffered() const { return m_end - m_at; }
    // Takes n bytes of those buffered.
    void Advance(int n) { m_at += n; }

    // Copies up to n bytes into out; fewer only at the end.
    qint64 Take(char* out, qint64 n)
    {
        qint64 done = 0;
        while (done < n) {
            if (m_at == m_end) {
                if (n - done >= kBlock && !m_ended) {
                    // A long stretch goes straight to the reader.
                    const qint64 got = m_device->read(out + done, n - done);
                    if (got <= 0) {
                        m_ended = true;
                        break;
                    }
                    done += got;
                    continue;
                }
                if (Ensure(1) == 0)
                    break;
            }
            const int part = static_cast<int>(qMin<qint64>(n - done, m_end - m_at));
            std::memcpy(out + done, m_buffer.data() + m_at, static_cast<size_t>(part));
            m_at += part;
            done += part;
        }
        return done;
    }

    // Moves the reading place on by n bytes; false when the device ends first.
    bool Skip(qint64 n)
    {
        const int here = static_cast<int>(qMin<qint64>(n, m_end - m_at));
        m_at += here;
        n -= here;
        if (n == 0)
            return true;
        m_at = m_end = 0;
        m_justSkipped = true;
        if (m_ended)
            return false;
        if (m_size >= 0) {
            const qint64 to = m_device->pos() + n;
            if (to > m_size || !m_device->seek(to)) {
                m_ended = true;
                return false;
            }
            return true;
        }
        while (n > 0) {
            const qint64 got = m_device->read(m_buffer.data(), qMin<qint64>(n, kBlock));
            if (got <= 0) {
                m_ended = true;
                return false;
            }
            n -= got;
        }
        return true;
    }

private:
    static constexpr int kBlock = 64 * 1024;
    static constexpr int kSmallRead = 512;
    QIODevice* m_device;
    std::vector<char> m_buffer;
    qint64 m_size;
    int m_at = 0;
    int m_end = 0;
    bool m_ended = false;
    bool m_justSkipped = false;
};

enum class Kind { None, Jpeg, Png, Gif, Bmp };

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

Kind KindOf(const uchar* head, int size)
{
    auto starts = [&](const char* magic, int n) { return size >= n && std::memcmp(head, magic, static_cast<size_t>(n)) == 0; };
    if (starts("\xFF\xD8", 2))
        return Kind::Jpeg;
    if (starts(kPngSignature, 8))
        return Kind::Png;
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return Kind::Gif;
    if (starts("BM", 2))
        return Kind::Bmp;
    return Kind::None;
}

// The picture on a device as its decoder is to see it: walked piece by piece
// in one forward read, what the program has no use for left out (a PNG's
// texts; a JPEG's comments and application data other than its colour
// profile and colour transform; a GIF's comments and application data), and
// everything counted against the bounds. ReadHeader walks to the first
// pixels and keeps what goes before them (a few hundred bytes of a real
// cover); the decoder then reads the rest through the device, which passes
// it on as it goes.
//
// Used on one thread at a time.
class PictureStream : public QIODevice
{
public:
    enum Verdict {
        Going,       // within the bounds so far
        NotAPicture, // no JPEG, PNG, GIF or BMP
        Unknown,     // of its kind, but its dimensions are not known before its pixels
        Broken,      // its pieces do not hold together
        Refused,     // beyond the bounds; Why() tells how
    };

    PictureStream(QIODevice* source, bool keep)
        : m_in(source)
        , m_keep(keep)
    {
    }

    // Reads up to the picture's first pixels: its kind, its dimensions, and
    // what goes before them.
    void ReadHeader();
    Kind PictureKind() const { return m_kind; }
    QSize Claimed() const { return m_claimed; }
    Verdict Result() const { return m_verdict; }
    QString Why() const { return m_why; }

    // What a GIF's decoder made of its first frame with a colour table of its
    // own needs put right: see GifFirstFrame::Settle.
    struct GifFirstFrame {
        bool ownTable = false;
        QRect frame;                 // where the frame lies on the screen
        bool hasBackground = false;  // the screen has a background colour:
        QRgb background = 0;         // this one, as the global table gives it
        void Settle(QImage* image) const;
    };
    const GifFirstFrame& FirstGifFrame() const { return m_gifFirst; }

    bool isSequential() const override { return true; }
    // The decoders ask whether the stream ended; only the walk knows.
    qint64 bytesAvailable() const override
    {
        return QIODevice::bytesAvailable() + (m_ended ? 0 : 1) + (m_held.size() - m_heldAt);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    enum class Step {
        Keep,     // the next `length` bytes go to the decoder
        Drop,     // they are passed over
        Pixels,   // the first pixels start here (nothing taken)
        End,      // nothing more goes to the decoder
    };
    Step Next(qint64* length);
    Step NextPng(qint64* length);
    Step NextJpeg(qint64* length);
    Step NextGif(qint64* length);
    // The entropy-coded data of a JPEG scan: up to the next marker.
    qint64 PassScan(char* out, qint64 maxSize);
    bool Start();
    bool TakeDimensions(qint64 width, qint64 height);
    // Counts a piece besides the pixels of `bytes` bytes; false when that is
    // beyond the bounds.
    bool CountMetadata(qint64 pieces, qint64 bytes);
    bool CountPixelPiece();
    Step Stop(Verdict verdict, const QString& why = QString());

    ForwardReader m_in;
    const bool m_keep;
    Kind m_kind = Kind::None;
    QSize m_claimed;
    Verdict m_verdict = Going;
    QString m_why;
    bool m_inHeader = true;
    bool m_ended = false;
    // What the walk of the header kept, for the decoder.
    QByteArray m_held;
    int m_heldAt = 0;
    // Of the piece being passed on, the bytes still to go.
    qint64 m_pass = 0;
    bool m_endAfterPass = false;
    bool m_scanAfterPass = false;
    bool m_inScan = false;
    // GIF: the sub-blocks of an extension are being walked; kept or not.
    bool m_inSubBlocks = false;
    bool m_keepSubBlocks = false;
    bool m_sawFrameHeader = false;
    int m_pieces = 0;
    qint64 m_metadataBytes = 0;
    int m_pixelPieces = 0;
    int m_scans = 0;
    // GIF: its logical screen.
    QSize m_screen;
    GifFirstFrame m_gifFirst;
    // GIF: notes where the first frame lies and, when it has a colour table
    // of its own, takes the global one out of what the decoder sees.
    void TakeFirstGifFrame(const uchar* descriptor);
};

PictureStream::Step PictureStream::Stop(Verdict verdict, const QString& why)
{
    if (m_verdict == Going) {
        m_verdict = verdict;
        m_why = why;
    }
    m_ended = true;
    return Step::End;
}

bool PictureStream::CountMetadata(qint64 pieces, qint64 bytes)
{
    m_pieces += static_cast<int>(pieces);
    m_metadataBytes += bytes;
    if (m_pieces > kMaxPictureMetadataPieces) {
        Stop(Refused, QStringLiteral("holds more than %1 pieces besides its pixels").arg(kMaxPictureMetadataPieces));
        return false;
    }
    if (m_metadataBytes > kMaxPictureMetadataBytes) {
        Stop(Refused, QStringLiteral("holds more than %1 bytes besides its pixels").arg(kMaxPictureMetadataBytes));
        return false;
    }
    return true;
}

bool PictureStream::CountPixelPiece()
{
    if (++m_pixelPieces <= kMaxPictureDataPieces)
        return true;
    Stop(Refused, QStringLiteral("holds its pixels in more than %1 pieces").arg(kMaxPictureDataPieces));
    return false;
}

bool PictureStream::TakeDimensions(qint64 width, qint64 height)
{
    m_claimed = QSize(static_cast<int>(qMin<qint64>(width, INT_MAX)), static_cast<int>(qMin<qint64>(height, INT_MAX)));
    if (width <= 0 || height <= 0) {
        m_claimed = QSize();
        Stop(Unknown);
        return false;
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        Stop(Refused, QStringLiteral("claims %1 x %2 pixels, more than %3 a side")
                          .arg(width)
                          .arg(height)
                          .arg(kMaxPictureSide));
        return false;
    }
    return true;
}

// The signature and fixed header of the picture, kept; false when it is no
// picture of the kinds taken or its header is cut off.
bool PictureStream::Start()
{
    const int got = m_in.Ensure(30);
    const uchar* p = m_in.Data();
    m_kind = KindOf(p, got);
    int fixed = 0;
    switch (m_kind) {
    case Kind::None:
        Stop(NotAPicture);
        return false;
    case Kind::Jpeg:
        fixed = 2;
        break;
    case Kind::Png:
        fixed = 8;
        break;
    case Kind::Gif: {
        if (got < 13) {
            Stop(Unknown);
            return false;
        }
        m_screen = QSize(qFromLittleEndian<quint16>(p + 6), qFromLittleEndian<quint16>(p + 8));
        const uchar flags = p[10];
        // The global colour table follows the logical screen.
        fixed = 13 + ((flags & 0x80) ? 3 << ((flags & 7) + 1) : 0);
        break;
    }
    case Kind::Bmp: {
        // The file header (14 bytes), then the size of the information
        // header: 12 for the oldest kind, with 16-bit dimensions.
        if (got < 26) {
            Stop(Unknown);
            return false;
        }
        const quint32 infoSize = qFromLittleEndian<quint32>(p + 14);
        qint64 width = 0;
        qint64 height = 0;
        if (infoSize == 12) {
            width = qFromLittleEndian<qint16>(p + 18);
            height = qFromLittleEndian<qint16>(p + 20);
        } else {
            width = qFromLittleEndian<qint32>(p + 18);
            height = qFromLittleEndian<qint32>(p + 22);
        }
        // A negative height is a picture stored top row first.
        if (TakeDimensions(width, height < 0 ? -height : height))
            Stop(Going);
        return false;
    }
    }
    if (m_in.Ensure(fixed) < fixed) {
        Stop(Unknown);
        return false;
    }
    if (m_keep)
        m_held.append(reinterpret_cast<const char*>(m_in.Data()), fixed);
    m_in.Advance(fixed);
    return true;
}

void PictureStream::ReadHeader()
{
    if (!Start())
        return;
    for (;;) {
        qint64 length = 0;
        const Step step = Next(&length);
        if (step == Step::Keep && m_keep) {
            const int at = m_held.size();
            m_held.resize(static_cast<int>(at + length));
            m_held.resize(static_cast<int>(at + m_in.Take(m_held.data() + at, length)));
        } else if (step == Step::Keep || step == Step::Drop) {
            m_in.Skip(length);
        } else {
            break;
        }
        // The picture's end before its first pixels.
        if (m_endAfterPass)
            break;
    }
    if (m_verdict == Going && !m_claimed.isValid())
        Stop(Unknown);
    m_inHeader = false;
    if (m_verdict == Going)
        m_ended = false;
}

PictureStream::Step PictureStream::Next(qint64* length)
{
    if (m_ended)
        return Step::End;
    switch (m_kind) {
    case Kind::Png:
        return NextPng(length);
    case Kind::Jpeg:
        return NextJpeg(length);
    case Kind::Gif:
        return NextGif(length);
    default:
        return Stop(Broken);
    }
}

PictureStream::Step PictureStream::NextPng(qint64* length)
{
    const int got = m_in.Ensure(8);
    if (got == 0)
        return Step::End;
    if (got < 8) {
        // Cut off: the decoder sees what there is.
        *length = got;
        return Step::Keep;
    }
    const uchar* p = m_in.Data();
    const quint32 size = qFromBigEndian<quint32>(p);
    if (size > 0x7fffffffu)
        return Stop(Broken, QStringLiteral("has a chunk of an impossible length"));
    auto is = [&](const char* type) { return std::memcmp(p + 4, type, 4) == 0; };
    *length = 12 + qint64(size);
    if (!m_claimed.isValid()) {
        // The header comes first, or the PNG is none.
        if (!is("IHDR") || size < 8 || m_in.Ensure(16) < 16)
            return Stop(Unknown);
        p = m_in.Data();
        if (!TakeDimensions(qFromBigEndian<quint32>(p + 8), qFromBigEndian<quint32>(p + 12)))
            return Step::End;
        return CountMetadata(1, *length) ? Step::Keep : Step::End;
    }
    if (is("IDAT")) {
        if (m_inHeader)
            return Step::Pixels;
        return CountPixelPiece() ? Step::Keep : Step::End;
    }
    const bool text = is("tEXt") || is("zTXt") || is("iTXt");
    if (!CountMetadata(1, *length))
        return Step::End;
    if (is("IEND")) {
        m_endAfterPass = true;
        if (size == 0 && m_in.Ensure(12) < 12) {
            // Cut off in its checksum, which is the same in every PNG: Qt's
            // reader puts it in on a device it can seek (the file itself,
            // the bytes in memory), and this stream is none.
            if (m_keep)
                m_held.append(reinterpret_cast<const char*>(m_in.Data()), 8).append("\xAE\x42\x60\x82", 4);
            m_in.Advance(m_in.Buffered());
            return Step::End;
        }
    }
    return text ? Step::Drop : Step::Keep;
}

PictureStream::Step PictureStream::NextJpeg(qint64* length)
{
    int got = m_in.Ensure(4);
    if (got == 0)
        return Step::End;
    const uchar* p = m_in.Data();
    if (p[0] != 0xFF) {
        // Stray bytes before a marker: the decoder would pass over them.
        const void* mark = std::memchr(p, 0xFF, static_cast<size_t>(m_in.Buffered()));
        *length = mark ? static_cast<const uchar*>(mark) - p : m_in.Buffered();
        return CountMetadata(0, *length) ? Step::Drop : Step::End;
    }
    *length = got;
    if (got < 2)
        return Step::Keep;
    const uchar marker = p[1];
    if (marker == 0xFF) {
        // A fill byte.
        *length = 1;
        return CountMetadata(0, 1) ? Step::Keep : Step::End;
    }
    if (marker == 0xD9) {
        *length = 2;
        m_endAfterPass = true;
        return Step::Keep;
    }
    if (marker == 0x01 || marker == 0x00 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
        // Markers without a length.
        *length = 2;
        return CountMetadata(1, 2) ? Step::Keep : Step::End;
    }
    if (got < 4)
        return Step::Keep;
    const quint16 size = qFromBigEndian<quint16>(p + 2);
    if (size < 2)
        return Stop(Broken, QStringLiteral("has a marker of an impossible length"));
    *length = 2 + qint64(size);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !m_claimed.isValid()) {
        // Precision, then the height and the width.
        if (m_in.Ensure(9) < 9)
            return Stop(Unknown);
        p = m_in.Data();
        if (!TakeDimensions(qFromBigEndian<quint16>(p + 7), qFromBigEndian<quint16>(p + 5)))
            return Step::End;
    }
    if (marker == 0xDA) {
        if (m_inHeader)
            return Step::Pixels;
        if (++m_scans > kMaxJpegScans)
            return Stop(Refused, QStringLiteral("holds more than %1 scans").arg(kMaxJpegScans));
        m_scanAfterPass = true;
    }
    if (!CountMetadata(1, *length))
        return Step::End;
    // Comments and application data but the colour profile (APP2), the
    // picture's own marker (APP0) and the colour transform (APP14).
    const bool dropped = marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF && marker != 0xE0 && marker != 0xE2
                                            && marker != 0xEE);
    return dropped ? Step::Drop : Step::Keep;
}

PictureStream::Step PictureStream::NextGif(qint64* length)
{
    if (m_sawFrameHeader) {
        // After the first frame's header everything goes as it is: the
        // decoder reads no further than that frame.
        *length = LLONG_MAX;
        return Step::Keep;
    }
    const int got = m_in.Ensure(10);
    if (got == 0)
        return Step::End;
    const uchar* p = m_in.Data();
    if (m_inSubBlocks) {
        const int size = p[0];
        *length = 1 + size;
        if (size == 0)
            m_inSubBlocks = false;
        if (!CountMetadata(0, *length))
            return Step::End;
        return m_keepSubBlocks ? Step::Keep : Step::Drop;
    }
    switch (p[0]) {
    case 0x2C: {
        // A frame: where it lies on the screen and its size. The picture
        // decodes into the logical screen, or into the first frame when the
        // screen is none: both count.
        if (got < 10)
            return Stop(Unknown);
        const qint64 width = qFromLittleEndian<quint16>(p + 5);
        const qint64 height = qFromLittleEndian<quint16>(p + 7);
        if (!TakeDimensions(qMax<qint64>(width, m_screen.width()), qMax<qint64>(height, m_screen.height())))
            return Step::End;
        if (m_inHeader) {
            TakeFirstGifFrame(p);
            return Step::Pixels;
        }
        m_sawFrameHeader = true;
        *length = LLONG_MAX;
        return Step::Keep;
    }
    case 0x21: {
        if (got < 2)
            return Stop(Unknown);
        // Only the graphic control (transparency, the first frame's
        // disposal) matters to the decoder.
        m_keepSubBlocks = p[1] == 0xF9;
        m_inSubBlocks = true;
        *length = 2;
        if (!CountMetadata(1, 2))
            return Step::End;
        return m_keepSubBlocks ? Step::Keep : Step::Drop;
    }
    case 0x3B:
        *length = 1;
        m_endAfterPass = true;
        return Step::Keep;
    default:
        return Stop(Broken, QStringLiteral("has a block of an unknown kind"));
    }
}

// Qt's GIF decoder paints the screen a first frame smaller than it does not
// cover before it has read that frame's own colour table, with the colour of
// the background's index (or of the transparent one) looked up in that table:
// in memory it allocated and has not written yet. So when the first frame
// brings its own table, the global one (which no pixel of that frame is
// looked up in) is left out of what the decoder sees: it then leaves the
// screen as it cleared it, and Settle paints the background afterwards.
void PictureStream::TakeFirstGifFrame(const uchar* descriptor)
{
    if (!(descriptor[9] & 0x80) || !m_keep || m_held.size() < 13)
        return;
    m_gifFirst.ownTable = true;
    m_gifFirst.frame = QRect(qFromLittleEndian<quint16>(descriptor + 1), qFromLittleEndian<quint16>(descriptor + 3),
                             qFromLittleEndian<quint16>(descriptor + 5), qFromLittleEndian<quint16>(descriptor + 7));
    const uchar flags = static_cast<uchar>(m_held[10]);
    if (!(flags & 0x80))
        return;
    const int colours = 2 << (flags & 7);
    const int index = static_cast<uchar>(m_held[11]);
    m_gifFirst.hasBackground = true;
    if (index < colours) {
        const uchar* entry = reinterpret_cast<const uchar*>(m_held.constData()) + 13 + 3 * index;
        m_gifFirst.background = qRgb(entry[0], entry[1], entry[2]);
    } else {
        // What the decoder gives any index beyond its table.
        m_gifFirst.background = 0x00ffffff;
    }
    m_held[10] = static_cast<char>(flags & ~0x87);
    m_held.remove(13, 3 * colours);
}

// Where the frame does not reach (around it, and in it when its pixels end
// early) the screen shows its background colour, as it does when the frame
// has no table of its own: the decoder writes every pixel it decodes with an
// alpha, so a pixel still as it cleared it (0) is one it never wrote. With a
// transparent colour in use the decoder painted those pixels transparent,
// but with the colour part of whatever the memory held: every fully
// transparent pixel is made the same.
void PictureStream::GifFirstFrame::Settle(QImage* image) const
{
    if (!ownTable || frame.contains(image->rect()))
        return;
    const bool transparent = image->format() == QImage::Format_ARGB32;
    if (!transparent && (image->format() != QImage::Format_RGB32 || !hasBackground))
        return;
    for (int y = 0; y < image->height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            if (transparent ? qAlpha(row[x]) == 0 : row[x] == 0)
                row[x] = transparent ? 0 : background;
        }
    }
}

qint64 PictureStream::PassScan(char* out, qint64 maxSize)
{
    if (m_in.Ensure(2) == 0) {
        m_ended = true;
        return 0;
    }
    const uchar* p = m_in.Data();
    const int buffered = m_in.Buffered();
    const int limit = static_cast<int>(qMin<qint64>(buffered, maxSize));
    int taken = 0;
    while (taken < limit) {
        const void* mark = std::memchr(p + taken, 0xFF, static_cast<size_t>(limit - taken));
        if (!mark) {
            taken = limit;
            break;
        }
        const int at = static_cast<int>(static_cast<const uchar*>(mark) - p);
        if (at + 1 >= buffered) {
            // The byte after it is not read yet: the next call sees both. A
            // file ending in it ends the scan.
            taken = at > 0 ? at : (buffered == 1 ? 1 : 0);
            if (buffered == 1)
                m_inScan = false;
            break;
        }
        const uchar next = p[at + 1];
        if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
            // A marker ends the scan.
            taken = at;
            m_inScan = false;
            break;
        }
        if (at + 2 > limit) {
            if (at == 0) {
                // No room for the pair: it waits with the held bytes.
                m_held.append(reinterpret_cast<const char*>(p), 2);
                m_in.Advance(2);
                return 0;
            }
            taken = at;
            break;
        }
        taken = at + 2;
    }
    std::memcpy(out, p, static_cast<size_t>(taken));
    m_in.Advance(taken);
    return taken;
}

qint64 PictureStream::readData(char* data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize) {
        if (m_heldAt < m_held.size()) {
            const int part = static_cast<int>(qMin<qint64>(maxSize - done, m_held.size() - m_heldAt));
            std::memcpy(data + done, m_held.constData() + m_heldAt, static_cast<size_t>(part));
            m_heldAt += part;
            done += part;
            if (m_heldAt == m_held.size()) {
                m_held.clear();
                m_heldAt = 0;
            }
            continue;
        }
        if (m_pass > 0) {
            const qint64 got = m_in.Take(data + done, qMin(m_pass, maxSize - done));
            if (got <= 0) {
                m_ended = true;
                m_pass = 0;
                break;
            }
            m_pass -= got;
            done += got;
            if (m_pass == 0) {
                m_ended = m_ended || m_endAfterPass;
                m_inScan = m_scanAfterPass;
                m_scanAfterPass = false;
            }
            continue;
        }
        if (m_inScan) {
            const qint64 got = PassScan(data + done, maxSize - done);
            done += got;
            if (got == 0 && m_ended)
                break;
            continue;
        }
        if (m_ended)
            break;
        qint64 length = 0;
        const Step step = Next(&length);
        if (step == Step::Keep) {
            m_pass = length;
        } else if (step == Step::Drop) {
            if (!m_in.Skip(length))
                m_ended = true;
        } else if (step != Step::Pixels) {
            m_ended = true;
        }
    }
    return done;
}

// How a BMP's decoder writes its pixels. Qt's writes into the picture it is
// handed when that has the size and the format it decodes into, and leaves
// every pixel its data does not reach as it found it: in a picture of its own
// making, as the memory held it. So it is handed a picture made and filled
// here, and whether it wrote there is checked.
enum class BmpInto {
    Decoded,    // into `image`, over its filling
    Refused,
    Replaced,   // into a picture of its own: `image` is that one now
};

BmpInto DecodeBmpInto(BoundedDevice* device, QImage* image)
{
    if (image->isNull() || !device->Rewind())
        return BmpInto::Refused;
    const uchar* const pixels = image->constBits();
    QImageReader reader(device, "bmp");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    if (!reader.read(image))
        return BmpInto::Refused;
    return image->constBits() == pixels ? BmpInto::Decoded : BmpInto::Replaced;
}

// `first` with every pixel in which `second` (the same picture decoded over
// another filling) differs transparent: those the decoder did not write.
QImage WrittenOnly(const QImage& first, const QImage& second)
{
    const bool indexed = first.depth() <= 8;
    // The row's pixels, not the padding after them, which keeps its filling.
    const size_t rowBytes = (static_cast<size_t>(first.width()) * first.depth() + 7) / 8;
    QImage shown;
    for (int y = 0; y < first.height(); ++y) {
        if (std::memcmp(first.constScanLine(y), second.constScanLine(y), rowBytes) == 0)
            continue;
        for (int x = 0; x < first.width(); ++x) {
            const bool same = indexed ? first.pixelIndex(x, y) == second.pixelIndex(x, y)
                                      : first.pixel(x, y) == second.pixel(x, y);
            if (same)
                continue;
            if (shown.isNull())
                shown = first.convertToFormat(QImage::Format_ARGB32);
            reinterpret_cast<QRgb*>(shown.scanLine(y))[x] = 0;
        }
    }
    return shown.isNull() ? first : shown;
}

// A run-length BMP decoded as Qt's decoder decodes it, code by code (where
// its cursor goes, how far a run reaches), but read through a buffer where
// Qt's takes the codes a byte at a time from the device (6.4 s for the 33 MB
// of a 4,096-pixel picture coding each pixel alone), in one pass and into a
// picture of one byte a pixel. The pixels its codes pass over (a jump, a row
// or the picture ended early) are transparent: a colour added to its table,
// or, when the table is full of distinct colours, the picture is made 32-bit
// for them. Codes that end before the picture does (no end code) refuse it,
// as a file cut short. False when it is refused; `cutShort` tells why.
bool DecodeRunLength(BoundedDevice* device, int bits, const QSize& size, QImage* out, bool* cutShort)
{
    *cutShort = false;
    uchar head[54] = {};
    if (!device->Rewind() || device->read(reinterpret_cast<char*>(head), sizeof head) != sizeof head)
        return false;
    const qint32 offset = qFromLittleEndian<qint32>(head + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(head + 14);
    const quint32 used = qFromLittleEndian<quint32>(head + 46);
    const int colours = used ? static_cast<int>(qMin<quint32>(used, 257)) : 1 << bits;
    if (colours > 256)
        return false;
    // Where Qt's decoder looks for the colour table, and then the codes.
    const qint64 tableAt = 14 + (infoSize >= 108 ? 40 : infoSize);
    QByteArray table(colours * 4, '\0');
    if (!device->seek(tableAt) || device->read(table.data(), table.size()) != table.size())
        return false;
    const qint64 codesAt = qMax<qint64>(offset, tableAt + table.size());
    if (!device->seek(codesAt))
        return false;

    QVector<QRgb> palette(colours);
    for (int i = 0; i < colours; ++i) {
        const uchar* c = reinterpret_cast<const uchar*>(table.constData()) + 4 * i;
        palette[i] = qRgb(c[2], c[1], c[0]);
    }
    // The index of the pixels passed over: one beyond the table, or one
    // whose colour another index has too (its pixels are given that one).
    uchar remap[256];
    for (int i = 0; i < 256; ++i)
        remap[i] = static_cast<uchar>(i);
    int clear = colours < 256 ? colours : -1;
    bool remapped = false;
    if (clear < 0) {
        QHash<QRgb, int> first;
        for (int i = 0; i < colours && clear < 0; ++i) {
            const auto seen = first.constFind(palette[i]);
            if (seen == first.constEnd()) {
                first.insert(palette[i], i);
            } else {
                clear = i;
                remap[i] = static_cast<uchar>(seen.value());
                remapped = true;
            }
        }
    }
    if (clear == colours)
        palette.append(0);
    else if (clear >= 0)
        palette[clear] = 0;

    const int width = size.width(), height = size.height();
    QImage image(size, QImage::Format_Indexed8);
    if (image.isNull())
        return false;
    image.setColorTable(palette);
    image.fill(clear >= 0 ? clear : 0);
    const qint64 bpl = image.bytesPerLine();
    uchar* const data = image.bits();
    // Only with no index to spare: which pixels the codes reach.
    std::vector<uchar> reached;
    if (clear < 0)
        reached.assign(static_cast<size_t>(height * bpl), 0);

    ForwardReader in(device);
    auto next = [&](int* value) {
        if (in.Ensure(1) < 1)
            return false;
        *value = in.Data()[0];
        in.Advance(1);
        return true;
    };
    // Qt's cursor runs through its picture's memory bottom row first, and a
    // run is cut only at the end of the bottom row: one past a row's end
    // goes on into the rows below it.
    const qint64 end = (height - 1) * bpl + width;
    qint64 at = (height - 1) * bpl;
    int x = 0, y = 0;
    auto put = [&](const uchar* values, int count) {
        if (remapped) {
            for (int i = 0; i < count; ++i)
                data[at + i] = remap[values[i]];
        } else {
            std::memcpy(data + at, values, static_cast<size_t>(count));
        }
        if (!reached.empty())
            std::memset(reached.data() + at, 1, static_cast<size_t>(count));
        at += count;
        x += count;
    };
    uchar run[256];
    bool ended = false;
    while (y < height) {
        int b = 0;
        if (!next(&b))
            break;
        if (b == 0) {
            if (!next(&b))
                break;
            if (b == 1) {
                ended = true;
                break;
            }
            if (b == 0) {
                x = 0;
                ++y;
                at = qint64(height - y - 1) * bpl;
            } else if (b == 2) {
                int dx = 0, dy = 0;
                if (!next(&dx) || !next(&dy))
                    break;
                x += dx;
                y += dy;
                if (static_cast<uint>(x) >= static_cast<uint>(width))
                    x = width - 1;
                if (static_cast<uint>(y) >= static_cast<uint>(height))
                    y = height - 1;
                at = qint64(height - y - 1) * bpl + x;
            } else {
                // Pixels as they are, then a byte to an even length.
                const int count = static_cast<int>(qMin<qint64>(b, end - at));
                const int bytes = bits == 8 ? count : (count + 1) / 2;
                if (in.Take(reinterpret_cast<char*>(run), bytes) != bytes)
                    break;
                if (bits == 4) {
                    uchar pixels[256];
                    for (int i = 0; i < count; ++i)
                        pixels[i] = i % 2 ? run[i / 2] & 0x0f : run[i / 2] >> 4;
                    std::memcpy(run, pixels, static_cast<size_t>(count));
                }
                const bool pad = bits == 8 ? (count & 1) : ((((count & 3) + 1) & 2) == 2);
                int ignored = 0;
                if (pad && !next(&ignored))
                    break;
                put(run, count);
            }
        } else {
            // A run of one value (two in turn with 4 bits a pixel).
            const int count = static_cast<int>(qMin<qint64>(b, end - at));
            int value = 0;
            if (!next(&value))
                break;
            for (int i = 0; i < count; ++i)
                run[i] = static_cast<uchar>(bits == 8 ? value : (i % 2 ? value & 0x0f : value >> 4));
            put(run, count);
        }
    }
    if (!ended && y < height) {
        *cutShort = true;
        return false;
    }
    if (!reached.empty()) {
        bool all = true;
        for (int row = 0; row < height && all; ++row)
            all = std::memchr(reached.data() + row * bpl, 0, static_cast<size_t>(width)) == nullptr;
        if (!all) {
            QImage shown(size, QImage::Format_ARGB32);
            if (shown.isNull())
                return false;
            for (int row = 0; row < height; ++row) {
                const uchar* indices = image.constScanLine(row);
                const uchar* mark = reached.data() + row * bpl;
                QRgb* line = reinterpret_cast<QRgb*>(shown.scanLine(row));
                for (int i = 0; i < width; ++i)
                    line[i] = mark[i] && indices[i] < colours ? palette[indices[i]] : (mark[i] ? 0xff000000 : 0);
            }
            image = shown;
        }
    }
    image.setDotsPerMeterX(qFromLittleEndian<qint32>(head + 38));
    image.setDotsPerMeterY(qFromLittleEndian<qint32>(head + 42));
    *out = image;
    return true;
}

// A BMP's pixels come from its bytes or not at all. A file whose pixel data
// ends before its picture does (the decoder ran out of bytes; a reader of
// run-length codes cut off inside a run takes a byte it never read) is
// refused. The pixels a run-length picture's own codes pass over (a jump, a
// row or the picture ended early) are transparent: DecodeRunLength follows
// the codes of an ordinary one; one stored top row first, or whose codes do
// not fit its bits a pixel, is decoded once more over another filling to
// find them.
bool DecodeBmp(BoundedDevice* device, const QSize& claimed, const QString& what, QImage* out)
{
    uchar head[70] = {};
    if (!device->Rewind())
        return false;
    const qint64 got = device->read(reinterpret_cast<char*>(head), sizeof head);
    if (got < 26)
        return false;
    const quint32 infoSize = qFromLittleEndian<quint32>(head + 14);
    const bool oldest = infoSize == 12;
    const int bits = qFromLittleEndian<quint16>(head + (oldest ? 24 : 28));
    const quint32 compression = oldest ? 0 : qFromLittleEndian<quint32>(head + 30);
    const bool runLength = compression == 1 || compression == 2;
    const bool bottomUp = qFromLittleEndian<qint32>(head + 22) > 0;

    if (bottomUp && ((bits == 8 && compression == 1) || (bits == 4 && compression == 2))) {
        // Qt's reader judges the header; the codes are followed here.
        QImageReader judge(device, "bmp");
        judge.setAutoDetectImageFormat(false);
        judge.setDecideFormatFromContent(false);
        bool cutShort = false;
        if (!device->Rewind() || !judge.canRead() || judge.size() != claimed)
            return false;
        if (DecodeRunLength(device, bits, claimed, out, &cutShort))
            return true;
        if (cutShort)
            qWarning().noquote() << "picture refused:" << what << "is cut short: the file ends before its pixels do";
        return false;
    }

    // The format its decoder makes of so many bits a pixel: 32 bits with an
    // alpha channel when its masks give one.
    QSize size = claimed;
    const quint32 alphaMask = infoSize >= 108 && got >= 70 ? qFromLittleEndian<quint32>(head + 66) : 0;
    QImage::Format format = bits == 16 || bits == 24 || bits == 32
                                ? (compression == 3 && alphaMask ? QImage::Format_ARGB32 : QImage::Format_RGB32)
                            : bits == 8 || bits == 4 ? QImage::Format_Indexed8
                                                     : QImage::Format_Mono;
    QImage image;
    for (int attempt = 0;; ++attempt) {
        image = QImage();   // the decoder's own goes first: never two at once
        image = QImage(size, format);
        image.fill(0);
        const BmpInto into = DecodeBmpInto(device, &image);
        if (into == BmpInto::Decoded)
            break;
        if (into == BmpInto::Refused)
            return false;
        if (attempt > 0 || image.width() > kMaxPictureSide || image.height() > kMaxPictureSide) {
            qWarning().noquote() << "picture refused:" << what << "was not decoded into the picture made for it";
            return false;
        }
        size = image.size();
        format = image.format();
    }
    if (device->RanOut()) {
        qWarning().noquote() << "picture refused:" << what << "is cut short: the file ends before its pixels do";
        return false;
    }
    if (runLength) {
        QImage again(size, format);
        again.fill(~0u);
        if (DecodeBmpInto(device, &again) != BmpInto::Decoded || device->RanOut())
            return false;
        image = WrittenOnly(image, again);
    }
    *out = image;
    return true;
}

// Reads the picture on `device` as far as `decode` asks: its header always,
// the pixels only when the header is within the bounds.
PictureRead ReadFrom(BoundedDevice* device, const QString& what, bool decode)
{
    PictureRead result;
    PictureStream stream(device, decode);
    stream.ReadHeader();
    result.claimed = stream.Claimed();
    switch (stream.Result()) {
    case PictureStream::NotAPicture:
        qWarning().noquote() << "picture refused:" << what << "is no JPEG, PNG, BMP or GIF picture";
        return result;
    case PictureStream::Unknown:
        qWarning().noquote() << "picture refused:" << what << "does not tell its dimensions before its pixels";
        return result;
    case PictureStream::Broken:
        qWarning().noquote() << "picture refused:" << what << stream.Why();
        return result;
    case PictureStream::Refused:
        qWarning().noquote() << "picture refused:" << what << stream.Why();
        result.outcome = PictureRead::TooLarge;
        return result;
    case PictureStream::Going:
        break;
    }
    if (!decode) {
        result.outcome = PictureRead::Acceptable;
        return result;
    }

    bool read = false;
    if (stream.PictureKind() == Kind::Bmp) {
        // A BMP holds nothing but its header and pixels, and its decoder
        // seeks to where its header says the pixels start.
        read = DecodeBmp(device, result.claimed, what, &result.image);
    } else {
        // The decoder of the picture's kind and no other: with the format
        // given and no detection, no other decoder is tried, whatever the
        // bytes hold.
        const char* format = stream.PictureKind() == Kind::Jpeg ? "jpeg"
                             : stream.PictureKind() == Kind::Png ? "png"
                                                                 : "gif";
        stream.open(QIODevice::ReadOnly);
        QImageReader reader(&stream, format);
        reader.setAutoDetectImageFormat(false);
        reader.setDecideFormatFromContent(false);
        read = reader.read(&result.image);
        if (read && stream.PictureKind() == Kind::Gif)
            stream.FirstGifFrame().Settle(&result.image);
        if (stream.Result() == PictureStream::Refused) {
            qWarning().noquote() << "picture refused:" << what << stream.Why();
            result.image = QImage();
            result.outcome = PictureRead::TooLarge;
            return result;
        }
    }
    if (!read) {
        result.image = QImage();
        return result;
    }
    if (result.image.width() > kMaxPictureSide || result.image.height() > kMaxPictureSide) {
        // Whatever its header said, no larger picture leaves here.
        qWarning().noquote() << "picture refused:" << what << "decoded into" << result.image.width() << "x"
                             << result.image.height() << "pixels";
        result.image = QImage();
        result.outcome = PictureRead::TooLarge;
        return result;
    }
    result.outcome = PictureRead::Decoded;
    return result;
}

PictureRead FromFile(const QString& path, bool decode)
{
    PictureRead result;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return result;
    if (info.size() > kMaxPictureFileBytes) {
        qWarning().noquote() << "picture refused:" << path << "is a file of" << info.size() << "bytes, more than"
                             << kMaxPictureFileBytes;
        result.outcome = PictureRead::TooLarge;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    BoundedDevice bounded(&file, kMaxPictureFileBytes);
    return ReadFrom(&bounded, path, decode);
}

PictureRead FromMemory(const QByteArray& bytes, const QString& what, bool decode)
{
    if (bytes.isEmpty())
        return PictureRead();
    if (bytes.size() > kMaxPictureFileBytes) {
        qWarning().noquote() << "picture refused:" << what << "is" << bytes.size() << "bytes, more than"
                             << kMaxPictureFileBytes;
        PictureRead result;
        result.outcome = PictureRead::TooLarge;
        return result;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    BoundedDevice bounded(&buffer, bytes.size());
    return ReadFrom(&bounded, what, decode);
}
} // namespace

PictureRead ReadPicture(const QByteArray& bytes, const QString& what)
{
    return FromMemory(bytes, what, true);
}

PictureRead CheckPicture(const QByteArray& bytes, const QString& what)
{
    return FromMemory(bytes, what, false);
}

PictureRead ReadPictureFile(const QString& path)
{
    return FromFile(path, true);
}

PictureRead CheckPictureFile(const QString& path)
{
    return FromFile(path, false);
}
