#include "PictureReader.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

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

// Reads the picture on `device` as far as `decode` asks: the header always,
// the pixels only when its dimensions are within the bound.
PictureRead ReadFrom(QIODevice* device, const QString& what, bool decode)
{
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
