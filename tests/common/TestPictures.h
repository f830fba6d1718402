#pragma once

// Pictures for the tests of what the program decodes: ordinary covers, and
// pictures whose headers claim far more pixels than their bytes hold.
//
// Header only; a test that uses it links zlib (ZLIB::ZLIB).

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QtEndian>

#include <zlib.h>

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

    z_stream z{};
    // Runs of zeros: the run-length strategy packs them as tightly as any,
    // and fast.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_RLE);
    std::vector<Bytef> row(static_cast<size_t>(width) * 3 + 1, 0);   // filter byte 0, then the pixels
    std::vector<Bytef> out(64 * 1024);
    QByteArray idat;
    auto drain = [&](int flush) {
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<const char*>(out.data()), static_cast<int>(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (int y = 0; y < height; ++y) {
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        drain(Z_NO_FLUSH);
    }
    z.next_in = nullptr;
    z.avail_in = 0;
    drain(Z_FINISH);
    deflateEnd(&z);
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

// An icon file (Windows ICO) of one entry holding `png`: its directory
// claims a 256-pixel icon, whatever the PNG inside holds.
inline QByteArray IconHolding(const QByteArray& png)
{
    QByteArray ico;
    auto put16 = [&](quint16 v) {
        ico.append(static_cast<char>(v & 0xff));
        ico.append(static_cast<char>(v >> 8));
    };
    auto put32 = [&](quint32 v) {
        put16(static_cast<quint16>(v & 0xffff));
        put16(static_cast<quint16>(v >> 16));
    };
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

} // namespace test_pictures
