#include "PictureReader.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cstring>
#include <utility>
#include <vector>

namespace {
// A file read no further than `limit` bytes, whatever it grows to while it is
// read: past the limit it ends.
class BoundedFile : public QIODevice
{
public:
    BoundedFile(QFile* file, qint64 limit)
        : m_file(file)
        , m_limit(limit)
    {
        // Unbuffered: every read comes to readData at pos(), so the file is
        // positioned from pos() alone.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return qMin(m_file->size(), m_limit); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 at = pos();
        if (at >= m_limit)
            return 0;
        if (m_file->pos() != at && !m_file->seek(at))
            return -1;
        return m_file->read(data, qMin(maxSize, m_limit - at));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile* m_file;
    qint64 m_limit;
};

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The compressed text chunks of the PNG on `device` (zTXt, and iTXt whose
// compression flag is set) as (start, length), walked from its signature on:
// all of them, or with `headerOnly` those before its first image data, as
// far as its header is read. Each inflates up to 8 MB (where the PNG library
// stops), a thousand times its bytes, and is held twice more as text: a few
// hundred KB of them would hold gigabytes before a pixel is decoded.
std::vector<std::pair<qint64, qint64>> CompressedTexts(QIODevice* device, bool headerOnly)
{
    std::vector<std::pair<qint64, qint64>> texts;
    const qint64 size = device->size();
    char skipped[16384];
    if (!device->seek(kPngSignature.size()))
        return texts;
    auto is = [](const char* type, const char* name) { return std::memcmp(type, name, 4) == 0; };
    for (qint64 at = kPngSignature.size(); at + 12 <= size;) {
        char head[8];
        if (device->read(head, 8) != 8)
            break;
        const qint64 length = qFromBigEndian<quint32>(head);
        const qint64 whole = 12 + length;
        const char* type = head + 4;
        if ((headerOnly && is(type, "IDAT")) || is(type, "IEND") || length > 0x7fffffff)
            break;
        qint64 read = 8;
        bool compressed = is(type, "zTXt");
        if (is(type, "iTXt")) {
            // Its keyword (1 to 79 bytes), a zero, then the compression flag.
            const QByteArray start = device->read(qMin<qint64>(length, 81));
            read += start.size();
            const int zero = start.indexOf('\0');
            compressed = zero >= 0 && zero + 1 < start.size() && start.at(zero + 1) != 0;
        }
        if (compressed)
            texts.emplace_back(at, whole);
        at += whole;
        // Small chunks are read past, so that a file of many of them is read
        // in order rather than sought through.
        for (qint64 rest = whole - read; rest > 0 && rest <= qint64(sizeof skipped) * 4;) {
            const qint64 got = device->read(skipped, qMin<qint64>(rest, sizeof skipped));
            if (got <= 0)
                return texts;
            rest -= got;
        }
        if (device->pos() != at && !device->seek(at))
            break;
    }
    return texts;
}

PictureRead ReadFrom(QIODevice* device, const QString& what, bool decode);

// The PNG on `device` without `texts`, read from it.
PictureRead ReadWithout(QIODevice* device, const std::vector<std::pair<qint64, qint64>>& texts,
                        const QString& what, bool decode)
{
    QByteArray kept;
    qint64 from = 0;
    for (const auto& text : texts) {
        if (!device->seek(from))
            return PictureRead();
        kept += device->read(text.first - from);
        // A chunk cut off by the file's end takes the rest with it.
        from = qMin(device->size(), text.first + text.second);
    }
    if (!device->seek(from))
        return PictureRead();
    kept += device->readAll();
    QBuffer buffer(&kept);
    buffer.open(QIODevice::ReadOnly);
    return ReadFrom(&buffer, what, decode);
}

// Reads the picture on `device` as far as `decode` asks: the header always,
// the pixels only when its dimensions are within the bound.
PictureRead ReadFrom(QIODevice* device, const QString& what, bool decode)
{
    // A cover's texts are of no use to the program: a PNG's compressed ones
    // are left unread.
    if (device->peek(kPngSignature.size()) == kPngSignature) {
        const std::vector<std::pair<qint64, qint64>> texts = CompressedTexts(device, !decode);
        if (!texts.empty())
            return ReadWithout(device, texts, what, decode);
        if (!device->seek(0))
            return PictureRead();
    }
    PictureRead result;
    // The format comes from the bytes, as a picture loaded from memory has it:
    // names say nothing about what a service sent or a file holds.
    QImageReader reader(device);
    if (!reader.canRead())
        return result;
    // Only formats whose header tells the size the pixels decode into, which
    // covers come in. An icon's directory claims 256 pixels whatever the PNG
    // it holds claims, and a drawing is parsed whole, every element an
    // object, before its size is known (100 KB of gzipped drawing parse into
    // hundreds of MB).
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png" && format != "bmp" && format != "gif") {
        qWarning().noquote() << "picture refused:" << what
                             << QStringLiteral("is a picture of the kind \"%1\", which no cover comes in")
                                    .arg(QString::fromLatin1(format));
        return result;
    }
    result.claimed = reader.size();
    if (!result.claimed.isValid()) {
        qWarning().noquote() << "picture refused:" << what << "does not tell its dimensions before its pixels ("
                             << reader.format() << ")";
        return result;
    }
    if (result.claimed.width() > kMaxPictureSide || result.claimed.height() > kMaxPictureSide) {
        qWarning().noquote() << "picture refused:" << what << "claims" << result.claimed.width() << "x"
                             << result.claimed.height() << "pixels, more than" << kMaxPictureSide << "a side";
        result.outcome = PictureRead::TooLarge;
        return result;
    }
    if (!decode) {
        result.outcome = PictureRead::Acceptable;
        return result;
    }
    if (!reader.read(&result.image)) {
        result.image = QImage();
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
    BoundedFile bounded(&file, kMaxPictureFileBytes);
    return ReadFrom(&bounded, path, decode);
}
} // namespace

PictureRead ReadPicture(const QByteArray& bytes, const QString& what)
{
    if (bytes.isEmpty())
        return PictureRead();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadFrom(&buffer, what, true);
}

PictureRead ReadPictureFile(const QString& path)
{
    return FromFile(path, true);
}

PictureRead CheckPictureFile(const QString& path)
{
    return FromFile(path, false);
}
