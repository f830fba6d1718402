// How long decoding the largest BMP pictures taken (4,096 pixels a side)
// holds a worker, and how much memory it takes at its peak: a run-length
// picture of 1.1 KB whose codes end at once (every pixel passed over), one of
// 33 MB coding each pixel alone, and a 32-bit one with an alpha channel. Each
// is decoded from memory; the median of the runs is printed with the figure
// measured before decoding followed the picture's own format and with its
// ratio to it.
//
// Usage: bench_pictures [runs]   (default: 5)
#include "PictureReader.h"
#include "TestPictures.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
constexpr int kSide = 4096;

void Put16(QByteArray& bytes, quint16 v)
{
    bytes.append(static_cast<char>(v & 0xff)).append(static_cast<char>(v >> 8));
}

void Put32(QByteArray& bytes, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A BMP of kSide x kSide pixels: its information header (40 or 124 bytes),
// bits a pixel, compression, masks for a v5 header, palette, pixel data.
QByteArray Bmp(int infoSize, int bits, quint32 compression, int colours, const QByteArray& pixels)
{
    QByteArray bmp("BM");
    const quint32 offset = 14 + infoSize + 4 * colours;
    Put32(bmp, offset + static_cast<quint32>(pixels.size()));
    Put32(bmp, 0);
    Put32(bmp, offset);
    Put32(bmp, static_cast<quint32>(infoSize));
    Put32(bmp, kSide);
    Put32(bmp, kSide);
    Put16(bmp, 1);
    Put16(bmp, static_cast<quint16>(bits));
    Put32(bmp, compression);
    Put32(bmp, static_cast<quint32>(pixels.size()));
    Put32(bmp, 2835);
    Put32(bmp, 2835);
    Put32(bmp, static_cast<quint32>(colours));
    Put32(bmp, 0);
    if (infoSize == 124) {
        for (quint32 mask : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u})
            Put32(bmp, mask);
        Put32(bmp, 0x73524742);   // sRGB
        bmp.append(QByteArray(36 + 12 + 16, '\0'));
    }
    for (int i = 0; i < colours; ++i)
        Put32(bmp, static_cast<quint32>(i * 0x010101));
    return bmp + pixels;
}

QByteArray EndsAtOnce()
{
    return Bmp(40, 8, 1, 256, QByteArray("\0\1", 2));
}

QByteArray EachPixelAlone()
{
    QByteArray codes;
    codes.reserve(kSide * (2 * kSide + 2) + 2);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            codes.append('\1').append(static_cast<char>((x + y) & 0xff));
        codes.append("\0\0", 2);
    }
    return Bmp(40, 8, 1, 256, codes + QByteArray("\0\1", 2));
}

QByteArray WithAlpha()
{
    QByteArray pixels(kSide * kSide * 4, '\0');
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<char>(i * 7);
    return Bmp(124, 32, 3, 0, pixels);
}

struct Case {
    const char* name;
    QByteArray (*make)();
    // Measured before the codes were followed in one buffered pass and the
    // format taken from the header (RelWithDebInfo, median of 3).
    double beforeMs;
    double beforeMb;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const Case cases[] = {
        {"RLE8 ending at once (1.1 KB)", EndsAtOnce, 508, 98},
        {"RLE8 of single pixels (33 MB)", EachPixelAlone, 6380, 32},
        {"32-bit with alpha (64 MB)", WithAlpha, 240, 64},
    };
    printf("%-32s %10s %10s %12s %10s %12s\n", "picture", "ms", "peak MB", "before ms", "ratio", "before MB");
    for (const Case& c : cases) {
        const QByteArray bytes = c.make();
        std::vector<double> ms;
        long peak = 0;
        for (int i = 0; i < runs; ++i) {
            test_pictures::ResetPeakResident();
            const long before = test_pictures::PeakResidentKb();
            const auto start = std::chrono::steady_clock::now();
            const PictureRead read = ReadPicture(bytes, QString::fromLatin1(c.name));
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            peak = std::max(peak, test_pictures::PeakResidentKb() - before);
            if (read.outcome != PictureRead::Decoded || read.image.size() != QSize(kSide, kSide)) {
                fprintf(stderr, "%s: not decoded\n", c.name);
                return 1;
            }
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        printf("%-32s %10.1f %10.1f %12.0f %9.2fx %12.0f\n", c.name, median, peak / 1024.0, c.beforeMs,
               median / c.beforeMs, c.beforeMb);
        fflush(stdout);
    }
    return 0;
}
