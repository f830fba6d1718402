// Decodes one picture file through the program's reader in a process of its
// own, so that a test can decode the same bytes with the memory holding other
// bytes each time (MALLOC_PERTURB_, ASan's malloc_fill_byte): a pixel that
// does not come from the file shows as a difference between two runs.
//
//   picture_decode_child <picture>...
//   picture_decode_child --unfilled <output>
//
// Each picture's output, "<picture>.decoded", holds for the bytes read into
// memory and then for the file itself the outcome and the size, then the
// pixels as ARGB32 rows. With --unfilled the output holds the pixels of a
// picture made and never written: what the memory held, which tells that the
// filling reaches a picture's pixels.
#include "PictureReader.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {
void Put(QFile& out, const PictureRead& read)
{
    const QImage image = read.image.convertToFormat(QImage::Format_ARGB32);
    out.write(QByteArray::number(read.outcome) + ' ' + QByteArray::number(image.width()) + ' '
              + QByteArray::number(image.height()) + '\n');
    for (int y = 0; y < image.height(); ++y)
        out.write(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <picture>... | --unfilled <output>\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (qstrcmp(argv[1], "--unfilled") == 0) {
        QFile out(QFile::decodeName(argc > 2 ? argv[2] : ""));
        const QImage unfilled(48, 48, QImage::Format_ARGB32);
        return out.open(QIODevice::WriteOnly)
                       && out.write(reinterpret_cast<const char*>(unfilled.constBits()), unfilled.sizeInBytes())
                              == unfilled.sizeInBytes()
                   ? 0
                   : 2;
    }
    for (int i = 1; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        QFile in(path);
        QFile out(path + QStringLiteral(".decoded"));
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return 2;
        Put(out, ReadPicture(in.readAll(), path));
        Put(out, ReadPictureFile(path));
        if (!out.flush())
            return 2;
    }
    return 0;
}
