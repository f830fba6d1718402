#pragma once

// Pictures for the tests of what the program decodes: ordinary covers, and
// pictures whose headers claim far more pixels than their bytes hold.
//
// Header only; a test that uses it links zlib (ZLIB::ZLIB).

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRect>
#include <QtEndian>

#include <zlib.h>

#include "StreamDeflater.h"

#include <fstream>
#include <string>
#include <vector>

namespace test_pictures {

// A cover of some detail (a gradient and a ring), as the track service sends.
inline QImage Cover(int side = 300)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    painter.drawEllipse(side / 4, side / 4, side / 2, side / 2);
    return image;
}

// The picture's file bytes in `format` ("JPG", "PNG", "BMP"), at the
// encoder's default quality; empty when it cannot be encoded.
inline QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        return QByteArray();
    return bytes;
}

inline void AppendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    QByteArray body(type, 4);
    body += data;
    uchar length[4];
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), length);
    png.append(reinterpret_cast<const char*>(length), 4);
    png += body;
    uchar crc[4];
    qToBigEndian<quint32>(
        static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size()))),
        crc);
    png.append(reinterpret_cast<const char*>(crc), 4);
}

// A valid PNG of width x height black 8-bit RGB pixels. Its rows are deflated
// one at a time as they are made, so that no more than one row is ever held:
// 20,000 x 20,000 gives a little over 1 MB that decodes into 1.6 GB.
inline QByteArray BlackPng(int width, int height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(width), reinterpret_cast<uchar*>(header.data()));
    qToBigEndian<quint32>(static_cast<quint32>(height), reinterpret_cast<uchar*>(header.data()) + 4);
    header[8] = 8;   // bits a sample
    header[9] = 2;   // RGB
    AppendChunk(png, "IHDR", header);

    // Runs of zeros: the run-length strategy packs them as tightly as any,
    // and fast.
    StreamDeflater deflater(Z_BEST_COMPRESSION, Z_RLE);
    const std::vector<Bytef> row(static_cast<size_t>(width) * 3 + 1, 0);   // filter byte 0, then the pixels
    for (int y = 0; y < height; ++y)
        deflater.Add(row.data(), row.size());
    const QByteArray idat = deflater.Finish();
    // IDAT chunks of 64 KB, as encoders write them.
    for (int at = 0; at < idat.size(); at += 64 * 1024)
        AppendChunk(png, "IDAT", idat.mid(at, 64 * 1024));
    AppendChunk(png, "IEND", QByteArray());
    return png;
}

// `jpeg` with the dimensions of its frame header (SOF0 or SOF2) replaced:
// what a crafted file claims. Unchanged when it has no such header.
inline QByteArray JpegClaiming(QByteArray jpeg, int width, int height)
{
    for (int i = 2; i + 9 < jpeg.size();) {
        if (static_cast<uchar>(jpeg[i]) != 0xFF)
            break;
        const uchar marker = static_cast<uchar>(jpeg[i + 1]);
        const int length = (static_cast<uchar>(jpeg[i + 2]) << 8) | static_cast<uchar>(jpeg[i + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            qToBigEndian<quint16>(static_cast<quint16>(height), reinterpret_cast<uchar*>(jpeg.data()) + i + 5);
            qToBigEndian<quint16>(static_cast<quint16>(width), reinterpret_cast<uchar*>(jpeg.data()) + i + 7);
            break;
        }
        i += 2 + length;
    }
    return jpeg;
}

// `png` with `chunks` compressed text chunks after its header, each of
// which inflates into `inflated` bytes (the PNG library stops at 8 MB a
// chunk): a few hundred KB that a reader of its texts holds as gigabytes.
// Every other one is an international text (iTXt) with its compression flag
// set, the rest zTXt.
inline QByteArray PngWithCompressedTexts(const QByteArray& png, int chunks, int inflated)
{
    const QByteArray text(inflated, 'a');
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    QByteArray deflated(static_cast<int>(size), '\0');
    compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(text.constData()),
              static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
    deflated.resize(static_cast<int>(size));
    QByteArray texts;
    for (int i = 0; i < chunks; ++i) {
        const QByteArray keyword = "Comment" + QByteArray::number(i);
        if (i % 2)
            AppendChunk(texts, "iTXt", keyword + QByteArray("\0\1\0\0\0", 5) + deflated);
        else
            AppendChunk(texts, "zTXt", keyword + QByteArray("\0\0", 2) + deflated);
    }
    // After the signature and the header chunk (8 + 25 bytes).
    return png.left(33) + texts + png.mid(33);
}

// `v` appended as the Windows formats store numbers: low byte first.
inline void AppendLittleEndian16(QByteArray& bytes, quint16 v)
{
    bytes.append(static_cast<char>(v & 0xff));
    bytes.append(static_cast<char>(v >> 8));
}
inline void AppendLittleEndian32(QByteArray& bytes, quint32 v)
{
    AppendLittleEndian16(bytes, static_cast<quint16>(v & 0xffff));
    AppendLittleEndian16(bytes, static_cast<quint16>(v >> 16));
}

// An icon file (Windows ICO) of one entry holding `png`: its directory
// claims a 256-pixel icon, whatever the PNG inside holds.
inline QByteArray IconHolding(const QByteArray& png)
{
    QByteArray ico;
    auto put16 = [&](quint16 v) { AppendLittleEndian16(ico, v); };
    auto put32 = [&](quint32 v) { AppendLittleEndian32(ico, v); };
    put16(0);   // reserved
    put16(1);   // an icon
    put16(1);   // one entry
    ico.append('\0');   // width 256
    ico.append('\0');   // height 256
    ico.append('\0');   // no palette
    ico.append('\0');
    put16(1);    // planes
    put16(32);   // bits a pixel
    put32(static_cast<quint32>(png.size()));
    put32(6 + 16);   // the PNG follows the directory
    return ico + png;
}

// `bytes` gzip-compressed, as an .svgz drawing is stored.
inline QByteArray Gzipped(const QByteArray& bytes)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::vector<Bytef> out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    const QByteArray zipped(reinterpret_cast<const char*>(out.data()), static_cast<int>(z.total_out));
    deflateEnd(&z);
    return zipped;
}

// A GIF of one white pixel whose logical screen claims width x height: the
// decoder paints its frame into a picture of the screen's size.
inline QByteArray GifWithScreen(int width, int height)
{
    QByteArray gif("GIF89a", 6);
    gif.append(static_cast<char>(width & 0xff)).append(static_cast<char>(width >> 8));
    gif.append(static_cast<char>(height & 0xff)).append(static_cast<char>(height >> 8));
    gif += QByteArray("\x80\0\0\xff\xff\xff\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02" "D\x01\0;", 25);
    return gif;
}

// A GIF of two one-pixel frames on a 2 x 2 screen, with the extensions real
// animated GIFs carry: a loop count, a comment, graphic controls (the first
// frame's white transparent).
inline QByteArray AnimatedGif()
{
    QByteArray gif("GIF89a\x02\0\x02\0\x80\0\0\xff\xff\xff\0\0\0", 19);
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0", 19);
    gif += QByteArray("\x21\xfe\x0d" "made by hand!" "\0", 17);
    const QByteArray frame("\x01\0\x01\0\0\x02\x02" "D\x01\0", 10);
    gif += QByteArray("\x21\xf9\x04\x01\x0a\0\0\0", 8) + QByteArray(",\0\0\0\0", 5) + frame;
    gif += QByteArray("\x21\xf9\x04\0\x0a\0\0\0", 8) + QByteArray(",\x01\0\x01\0", 5) + frame;
    return gif + ";";
}

// A bitmap text (XBM) and a pixmap text (XPM) claiming width x height pixels:
// their decoders make the whole picture before reading a pixel.
inline QByteArray XbmClaiming(int width, int height)
{
    return QStringLiteral("#define cover_width %1\n#define cover_height %2\nstatic char cover_bits[] = {\n0x00 };\n")
        .arg(width)
        .arg(height)
        .toLatin1();
}
inline QByteArray XpmClaiming(int width, int height)
{
    return QStringLiteral("/* XPM */\nstatic char *cover[] = {\n\"%1 %2 1 1\",\n\"a c #000000\",\n\"a\"};\n")
        .arg(width)
        .arg(height)
        .toLatin1();
}

// `png` with `count` chunks of `type` carrying `data` each, after its header
// chunk or, with `afterPixels`, just before its end.
inline QByteArray PngWithChunks(const QByteArray& png, const char* type, const QByteArray& data, int count,
                                bool afterPixels = false)
{
    QByteArray one;
    AppendChunk(one, type, data);
    const QByteArray chunks = one.repeated(count);
    // The end chunk is the last 12 bytes.
    return afterPixels ? png.left(png.size() - 12) + chunks + png.right(12) : png.left(33) + chunks + png.mid(33);
}

// `jpeg` with `count` markers `marker` of `data` each after its start.
inline QByteArray JpegWithMarkers(const QByteArray& jpeg, uchar marker, const QByteArray& data, int count)
{
    QByteArray one;
    one.append(static_cast<char>(0xff)).append(static_cast<char>(marker));
    one.append(static_cast<char>((data.size() + 2) >> 8)).append(static_cast<char>((data.size() + 2) & 0xff));
    one += data;
    return jpeg.left(2) + one.repeated(count) + jpeg.mid(2);
}

// `image` as a PNG whose pixels are stored without compression and cut into
// IDAT chunks of `pieceBytes` bytes.
inline QByteArray PngInPieces(const QImage& image, int pieceBytes)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray rows;
    for (int y = 0; y < rgb.height(); ++y) {
        rows.append('\0');
        rows.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    QByteArray stored(static_cast<int>(size), '\0');
    compress2(reinterpret_cast<Bytef*>(stored.data()), &size, reinterpret_cast<const Bytef*>(rows.constData()),
              static_cast<uLong>(rows.size()), 0);
    stored.resize(static_cast<int>(size));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(rgb.width()), reinterpret_cast<uchar*>(header.data()));
    qToBigEndian<quint32>(static_cast<quint32>(rgb.height()), reinterpret_cast<uchar*>(header.data()) + 4);
    header[8] = 8;
    header[9] = 2;
    AppendChunk(png, "IHDR", header);
    for (int at = 0; at < stored.size(); at += pieceBytes)
        AppendChunk(png, "IDAT", stored.mid(at, pieceBytes));
    AppendChunk(png, "IEND", QByteArray());
    return png;
}

// A progressive JPEG of a flat grey side x side picture in `scans` scans: as
// the encoder writes it (10 scans), with its last scan (a refinement that
// changes nothing, a few dozen bytes) repeated for the rest. Empty when it
// has fewer than 10.
inline QByteArray JpegOfScans(int side, int scans)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(120, 130, 140));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image))
        return QByteArray();
    // In coded data a 0xFF byte is followed by a zero or a restart marker:
    // each 0xFF 0xDA is a scan's start.
    const QByteArray start("\xff\xda", 2);
    const int written = jpeg.count(start);
    if (scans < written)
        return QByteArray();
    const int last = jpeg.lastIndexOf(start);
    const int end = jpeg.size() - 2;   // the end marker
    return jpeg.left(end) + jpeg.mid(last, end - last).repeated(scans - written) + jpeg.right(2);
}

// `bmp` (as Encoded(..., "BMP") makes it: 24 bits a pixel, bottom row
// first) stored top row first, with the negative height that tells so.
inline QByteArray TopDownBmp(const QByteArray& bmp)
{
    const int offset = qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(bmp.constData()) + 10);
    const int width = qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(bmp.constData()) + 18);
    const int height = qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(bmp.constData()) + 22);
    const int stride = (width * 3 + 3) & ~3;
    QByteArray negative(4, '\0');
    qToLittleEndian<qint32>(-height, reinterpret_cast<uchar*>(negative.data()));
    QByteArray flipped = bmp.left(offset).replace(22, 4, negative);
    for (int y = height - 1; y >= 0; --y)
        flipped += bmp.mid(offset + y * stride, stride);
    return flipped;
}

// `bmp` (as Encoded(..., "BMP") makes it) with only the first `fraction`
// of its pixel data: a file cut short.
inline QByteArray BmpCutShort(const QByteArray& bmp, double fraction)
{
    const int offset = qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(bmp.constData()) + 10);
    return bmp.left(offset + static_cast<int>((bmp.size() - offset) * fraction));
}

// The colour of entry `index` in the palette of RunLengthBmp: all distinct.
inline QRgb PaletteColour(int index)
{
    return qRgb(index, 255 - index, (index * 37) & 255);
}

// A BMP of width x height pixels whose pixel data is `codes`, run-length
// coded with `bits` (8 or 4) a pixel, over a palette of as many colours as
// the bits give (PaletteColour).
inline QByteArray RunLengthBmp(int bits, int width, int height, const QByteArray& codes)
{
    const int colours = 1 << bits;
    QByteArray bmp;
    auto put16 = [&](quint16 v) { AppendLittleEndian16(bmp, v); };
    auto put32 = [&](quint32 v) { AppendLittleEndian32(bmp, v); };
    const quint32 offset = 14 + 40 + 4 * colours;
    bmp += "BM";
    put32(offset + static_cast<quint32>(codes.size()));
    put32(0);
    put32(offset);
    put32(40);
    put32(static_cast<quint32>(width));
    put32(static_cast<quint32>(height));
    put16(1);   // planes
    put16(static_cast<quint16>(bits));
    put32(bits == 8 ? 1 : 2);   // RLE8, RLE4
    put32(static_cast<quint32>(codes.size()));
    put32(2835);   // 72 dots an inch
    put32(2835);
    put32(static_cast<quint32>(colours));
    put32(static_cast<quint32>(colours));
    for (int i = 0; i < colours; ++i) {
        const QRgb c = PaletteColour(i);
        bmp.append(static_cast<char>(qBlue(c))).append(static_cast<char>(qGreen(c))).append(static_cast<char>(qRed(c)));
        bmp.append('\0');
    }
    return bmp + codes;
}

// The process's peak resident memory in kB (VmHWM); -1 when unknown.
inline long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Starts the peak over at the memory resident now, so that PeakResidentKb
// tells the peak of what follows. False when the system cannot.
inline bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// A GIF of one frame: its screen, the screen's background index and global
// colour table (none when empty), where the frame lies and its own colour
// table (none when empty), its pixels as colour indices row by row, and the
// index its graphic control makes transparent (-1: none). A table holds a
// power of two from 2 to 256 colours.
struct GifFrame {
    QSize screen;
    int background = 0;
    std::vector<QRgb> global;
    QRect frame;
    std::vector<QRgb> local;
    std::vector<int> indices;
    int transparent = -1;
};

// The GIF of `g`, without its last `cut` bytes (its trailer, then its data).
// The pixels are coded with a clear code often enough that the codes never
// grow, so that any index, inside the table or not, is written as it is.
inline QByteArray GifOf(const GifFrame& g, int cut = 0)
{
    auto putTable = [](QByteArray& gif, const std::vector<QRgb>& colours) {
        for (QRgb c : colours)
            gif.append(static_cast<char>(qRed(c))).append(static_cast<char>(qGreen(c))).append(static_cast<char>(qBlue(c)));
    };
    auto tableBits = [](size_t colours) {
        int bits = 0;
        while ((size_t(2) << bits) < colours)
            ++bits;
        return bits;
    };
    QByteArray gif("GIF89a", 6);
    AppendLittleEndian16(gif, static_cast<quint16>(g.screen.width()));
    AppendLittleEndian16(gif, static_cast<quint16>(g.screen.height()));
    gif.append(static_cast<char>(g.global.empty() ? 0 : 0x80 | tableBits(g.global.size())));
    gif.append(static_cast<char>(g.background)).append('\0');
    putTable(gif, g.global);
    if (g.transparent >= 0)
        gif += QByteArray("\x21\xf9\x04\x01\0\0", 6) + static_cast<char>(g.transparent) + '\0';
    gif += ',';
    AppendLittleEndian16(gif, static_cast<quint16>(g.frame.x()));
    AppendLittleEndian16(gif, static_cast<quint16>(g.frame.y()));
    AppendLittleEndian16(gif, static_cast<quint16>(g.frame.width()));
    AppendLittleEndian16(gif, static_cast<quint16>(g.frame.height()));
    gif.append(static_cast<char>(g.local.empty() ? 0 : 0x80 | tableBits(g.local.size())));
    putTable(gif, g.local);

    int size = 2;
    for (int index : g.indices) {
        while ((1 << size) <= index)
            ++size;
    }
    const int clear = 1 << size;
    QByteArray coded;
    quint32 held = 0;
    int bits = 0;
    auto put = [&](int code) {
        held |= static_cast<quint32>(code) << bits;
        for (bits += size + 1; bits >= 8; bits -= 8, held >>= 8)
            coded.append(static_cast<char>(held & 0xff));
    };
    for (size_t i = 0; i < g.indices.size(); ++i) {
        if (i % static_cast<size_t>(clear - 2) == 0)
            put(clear);
        put(g.indices[i]);
    }
    put(clear + 1);
    if (bits > 0)
        coded.append(static_cast<char>(held & 0xff));
    gif.append(static_cast<char>(size));
    for (int at = 0; at < coded.size(); at += 255) {
        const QByteArray block = coded.mid(at, 255);
        gif.append(static_cast<char>(block.size())).append(block);
    }
    gif.append('\0').append(';');
    return gif.left(gif.size() - cut);
}

// A picture of random pixels: its PNG is about as large as its pixels.
inline QByteArray NoisePng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, seed >> 8);
        }
    return Encoded(image, "PNG");
}

} // namespace test_pictures
