// Pictures from outside the program: decoded as before when they are
// ordinary, refused by their headers before any pixel is decoded when they
// are not, and never by a decoder of another kind.
#include "PictureReader.h"
#include "TestPictures.h"
#include "WorkDone.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace test_pictures;

namespace {
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the helper program (PictureDecodeChild.cpp) with `args` and every
// block of memory it is handed filled with `fill` first: glibc's malloc
// fills with the complement of MALLOC_PERTURB_, ASan's with its own byte.
bool RunOverFilling(const QStringList& args, int fill)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MALLOC_PERTURB_"), QString::number(fill ^ 0xff));
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':'))
                                                   + QStringLiteral("malloc_fill_byte=%1:max_malloc_fill_size=%2")
                                                         .arg(fill)
                                                         .arg(64 << 20));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(SONACAP_PICTURE_DECODE_CHILD), args);
    return child.waitForFinished(120000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// What a run-length picture of RunLengthBmp shows for a run of `count`
// pixels of `value` from x on the row `row` counted from the bottom: the
// value's colour, or with 4 bits a pixel its two halves in turn.
void PaintRun(QImage& image, int bits, int x, int row, int count, int value)
{
    for (int i = 0; i < count; ++i) {
        const int index = bits == 8 ? value : (i % 2 ? value & 15 : value >> 4);
        image.setPixel(x + i, image.height() - 1 - row, PaletteColour(index));
    }
}
} // namespace

TEST(PictureReader, OrdinaryPicturesDecodeAsTheyDoWhole)
{
    const QByteArray jpeg = Encoded(Cover(), "JPG");
    const QByteArray png = Encoded(Cover(), "PNG");
    const QByteArray bmp = Encoded(Cover(64), "BMP");
    QImage profiled = Cover();
    profiled.setColorSpace(QColorSpace::SRgb);
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(Cover()));
    }
    // What cameras and editors put into a JPEG besides its pixels: a
    // comment, EXIF and Photoshop data, before and after the colour profile.
    QByteArray described = JpegWithMarkers(Encoded(profiled, "JPG"), 0xFE, "a comment", 2);
    described = JpegWithMarkers(described, 0xE1, QByteArray("Exif\0\0MM\0*", 10) + QByteArray(3000, 'e'), 1);
    described = JpegWithMarkers(described, 0xED, QByteArray("Photoshop 3.0\0", 14) + QByteArray(500, 'p'), 1);
    struct Case {
        const char* name;
        QByteArray bytes;
        PictureRead::Outcome outcome;
        QSize claimed;
    };
    const std::vector<Case> cases = {
        {"ordinary JPEG", jpeg, PictureRead::Decoded, QSize(300, 300)},
        {"progressive JPEG", progressive, PictureRead::Decoded, QSize(300, 300)},
        {"JPEG with comments, EXIF, Photoshop data and a colour profile", described, PictureRead::Decoded,
         QSize(300, 300)},
        {"ordinary PNG", png, PictureRead::Decoded, QSize(300, 300)},
        {"PNG with texts", PngWithChunks(png, "tEXt", "Comment\0made by hand", 3), PictureRead::Decoded,
         QSize(300, 300)},
        {"BMP", bmp, PictureRead::Decoded, QSize(64, 64)},
        {"BMP stored top row first", TopDownBmp(bmp), PictureRead::Decoded, QSize(64, 64)},
        {"GIF", GifWithScreen(1, 1), PictureRead::Decoded, QSize(1, 1)},
        {"animated GIF", AnimatedGif(), PictureRead::Decoded, QSize(2, 2)},
        {"at the bound", BlackPng(kMaxPictureSide, 2), PictureRead::Decoded, QSize(kMaxPictureSide, 2)},
        {"JPEG of as many scans as are taken", JpegOfScans(64, kMaxJpegScans), PictureRead::Decoded, QSize(64, 64)},
        // What a cut-off answer gives today: the PNG nothing, the JPEG what
        // arrived of it.
        {"truncated PNG", png.left(png.size() / 2), PictureRead::NoPicture, QSize(300, 300)},
        // But for its end chunk's checksum, which is the same in every PNG.
        {"PNG without the last byte", png.left(png.size() - 1), PictureRead::Decoded, QSize(300, 300)},
        {"PNG without its end chunk's checksum", png.left(png.size() - 4), PictureRead::Decoded, QSize(300, 300)},
        {"PNG cut into its end chunk's type", png.left(png.size() - 5), PictureRead::NoPicture, QSize(300, 300)},
        {"truncated JPEG", jpeg.left(jpeg.size() / 2), PictureRead::Decoded, QSize(300, 300)},
        {"no picture", QByteArray("<html>this is no picture</html>"), PictureRead::NoPicture, QSize()},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureRead read = ReadPicture(c.bytes, QString::fromLatin1(c.name));
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.claimed, c.claimed);
        const QImage whole = QImage::fromData(c.bytes);
        if (c.outcome == PictureRead::Decoded) {
            // The very picture a load of the whole file gives.
            EXPECT_EQ(read.image, whole);
            EXPECT_EQ(read.image.colorSpace(), whole.colorSpace());
        } else {
            EXPECT_TRUE(read.image.isNull());
            EXPECT_TRUE(whole.isNull());
        }

        // From a file, the same. A check reads the header alone: a picture
        // cut after it passes.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        Write(path, c.bytes);
        const PictureRead fromFile = ReadPictureFile(path);
        EXPECT_EQ(fromFile.outcome, c.outcome);
        EXPECT_EQ(fromFile.image, read.image);
        const PictureRead checked = CheckPictureFile(path);
        EXPECT_EQ(checked.outcome, c.claimed.isValid() ? PictureRead::Acceptable : c.outcome);
        EXPECT_EQ(checked.claimed, c.claimed);
        EXPECT_TRUE(checked.image.isNull());
    }
    // Stored top row first or last, the same picture.
    EXPECT_EQ(ReadPicture(TopDownBmp(bmp), "top-down").image, ReadPicture(bmp, "bottom-up").image);
}

// Qt's BMP decoder leaves the pixels its data does not reach unwritten and
// still says it decoded the picture: they showed what the memory held, and
// so did the cover saved from it. Its GIF decoder paints the screen around a
// first frame with a colour table of its own from that table before reading
// it. Each damaged picture is decoded in two processes whose memory is
// filled with other bytes: a pixel that does not come from the file tells
// them apart.
TEST(PictureReader, ADamagedPictureGivesThePixelsOfItsBytesOrNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The fillings reach a picture's pixels, or no case here could fail.
    const QString unfilled = dir.filePath("unfilled");
    ASSERT_TRUE(RunOverFilling({"--unfilled", unfilled}, 3));
    const QByteArray unfilledOverThree = ReadAll(unfilled);
    ASSERT_TRUE(RunOverFilling({"--unfilled", unfilled}, 5));
    ASSERT_NE(ReadAll(unfilled), unfilledOverThree);

    const int width = 48, height = 48;
    // Rows of one run each, ended by their end code, bottom row first.
    auto rowValue = [](int bits, int y) { return bits == 8 ? y * 5 : ((y % 16) << 4) | ((y + 1) % 16); };
    auto rows = [&](int bits, int count) {
        QByteArray codes;
        for (int y = 0; y < count; ++y) {
            codes.append(static_cast<char>(width));
            codes.append(static_cast<char>(rowValue(bits, y)));
            codes.append("\0\0", 2);
        }
        return codes;
    };
    auto rowsShown = [&](int bits, int count) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(0);
        for (int y = 0; y < count; ++y)
            PaintRun(image, bits, 0, y, width, rowValue(bits, y));
        return image;
    };
    const QByteArray end("\0\1", 2);
    // 10 pixels; a jump 5 on and 2 rows up; 10 pixels; the row ends; 4
    // pixels; the picture ends.
    const QByteArray skips("\x0a\x03\0\x02\x05\x02\x0a\x07\0\0\x04\x09\0\x01", 14);
    auto skipsShown = [&](int bits) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(0);
        PaintRun(image, bits, 0, 0, 10, 0x03);
        PaintRun(image, bits, 15, 2, 10, 0x07);
        PaintRun(image, bits, 0, 3, 4, 0x09);
        return image;
    };
    // GIFs of a frame with a table of its own: 2 x 2 inside a 4 x 4 screen
    // whose background is red, and one covering its screen whose indices go
    // beyond its table.
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), yellow = qRgb(255, 255, 0);
    const QRgb cyan = qRgb(0, 255, 255), magenta = qRgb(255, 0, 255);
    GifFrame inside;
    inside.screen = QSize(4, 4);
    inside.global = {red, qRgb(0, 255, 0)};
    inside.frame = QRect(1, 1, 2, 2);
    inside.local = {blue, yellow, cyan, magenta};
    inside.indices = {0, 1, 2, 3};
    GifFrame transparentInside = inside;
    transparentInside.transparent = 1;
    GifFrame wideTable = inside;
    wideTable.local.assign(256, yellow);
    wideTable.local[0] = blue;
    wideTable.indices = {0, 255, 255, 0};
    // 4 x 2 pixels, of which the bytes left hold the first 6.
    GifFrame longer = inside;
    longer.frame = QRect(0, 1, 4, 2);
    longer.indices = {0, 1, 2, 3, 3, 2, 1, 0};
    GifFrame transparentLonger = longer;
    transparentLonger.transparent = 1;
    GifFrame beyond = inside;
    beyond.screen = QSize(2, 2);
    beyond.frame = QRect(0, 0, 2, 2);
    beyond.local = {blue, yellow};
    // The screen shows `around` where the frame does not reach; the first
    // `written` of its pixels show their colours, transparent for the
    // transparent index, white (the decoder's) beyond the table.
    auto gifShown = [](const GifFrame& gif, QRgb around, int written) {
        QImage image(gif.screen, QImage::Format_ARGB32);
        image.fill(around);
        for (int i = 0; i < written; ++i) {
            const int index = gif.indices[static_cast<size_t>(i)];
            const QRgb colour = index == gif.transparent                  ? 0
                                : index < static_cast<int>(gif.local.size()) ? gif.local[static_cast<size_t>(index)]
                                                                             : qRgb(255, 255, 255);
            image.setPixel(gif.frame.x() + i % gif.frame.width(), gif.frame.y() + i / gif.frame.width(), colour);
        }
        return image;
    };
    // With colour 7 of the palette the same as colour 3: the picture keeps
    // one byte a pixel, colour 7's pixels shown in colour 3.
    QByteArray repeatedColour = RunLengthBmp(8, width, height, skips);
    repeatedColour.replace(54 + 4 * 7, 4, repeatedColour.mid(54 + 4 * 3, 4));
    QImage repeatedShown = skipsShown(8);
    PaintRun(repeatedShown, 8, 15, 2, 10, 0x03);
    const QImage none;
    struct Case {
        const char* name;
        QByteArray bytes;
        PictureRead::Outcome outcome;
        QImage picture;   // when decoded: transparent where the codes left pixels
        QSize claimed = QSize(48, 48);
    };
    const std::vector<Case> cases = {
        {"24-bit BMP cut after 40 % of its rows", BmpCutShort(Encoded(Cover(width), "BMP"), 0.4),
         PictureRead::NoPicture, none},
        {"8-bit BMP cut short", BmpCutShort(Encoded(Cover(width).convertToFormat(QImage::Format_Indexed8), "BMP"), 0.4),
         PictureRead::NoPicture, none},
        {"RLE8 ending after its first rows", RunLengthBmp(8, width, height, rows(8, 8)), PictureRead::NoPicture, none},
        {"RLE8 cut inside a run", RunLengthBmp(8, width, height, rows(8, 8) + char(width)), PictureRead::NoPicture,
         none},
        {"RLE4 cut inside a run of single pixels",
         RunLengthBmp(4, width, height, rows(4, 8) + QByteArray("\0\x07\x12", 3)), PictureRead::NoPicture, none},
        {"RLE8 whose end comes after its first rows", RunLengthBmp(8, width, height, rows(8, 8) + end),
         PictureRead::Decoded, rowsShown(8, 8)},
        {"RLE8 with jumps and rows left early", RunLengthBmp(8, width, height, skips), PictureRead::Decoded,
         skipsShown(8)},
        {"RLE4 with jumps and rows left early", RunLengthBmp(4, width, height, skips), PictureRead::Decoded,
         skipsShown(4)},
        {"RLE8 with jumps whose palette repeats a colour", repeatedColour, PictureRead::Decoded, repeatedShown},
        {"whole RLE8", RunLengthBmp(8, width, height, rows(8, height) + end), PictureRead::Decoded,
         rowsShown(8, height)},
        {"whole RLE4", RunLengthBmp(4, width, height, rows(4, height) + end), PictureRead::Decoded,
         rowsShown(4, height)},
        {"GIF frame with a table of its own inside its screen", GifOf(inside), PictureRead::Decoded,
         gifShown(inside, red, 4), QSize(4, 4)},
        {"the same with a transparent colour", GifOf(transparentInside), PictureRead::Decoded,
         gifShown(transparentInside, 0, 4), QSize(4, 4)},
        {"the same with a table of 256 colours", GifOf(wideTable), PictureRead::Decoded, gifShown(wideTable, red, 4),
         QSize(4, 4)},
        // The trailer, the data's end and its last byte left off.
        {"the same cut short", GifOf(longer, 3), PictureRead::Decoded, gifShown(longer, red, 6), QSize(4, 4)},
        {"the same cut short with a transparent colour", GifOf(transparentLonger, 3), PictureRead::Decoded,
         gifShown(transparentLonger, 0, 6), QSize(4, 4)},
        {"GIF frame with indices beyond its table of 2 colours", GifOf(beyond), PictureRead::Decoded,
         gifShown(beyond, 0, 4), QSize(2, 2)},
    };
    QStringList paths;
    for (size_t i = 0; i < cases.size(); ++i) {
        paths << dir.filePath(QString::number(i));
        Write(paths.last(), cases[i].bytes);
    }
    ASSERT_TRUE(RunOverFilling(paths, 3));
    std::vector<QByteArray> overThree;
    for (const QString& path : paths)
        overThree.push_back(ReadAll(path + ".decoded"));
    ASSERT_TRUE(RunOverFilling(paths, 5));

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QByteArray overFive = ReadAll(paths[i] + ".decoded");
        EXPECT_FALSE(overFive.isEmpty());
        EXPECT_TRUE(overFive == overThree[i]) << "the picture shows what the memory held";
        EXPECT_TRUE(overFive.startsWith(QByteArray::number(c.outcome) + ' '));

        const PictureRead read = ReadPicture(c.bytes, QString::fromLatin1(c.name));
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.claimed, c.claimed);
        EXPECT_EQ(read.image.convertToFormat(QImage::Format_ARGB32), c.picture);
        // Only a picture whose transparency has no colour of its table to
        // take becomes 32-bit.
        const QByteArray name(c.name);
        if (c.outcome == PictureRead::Decoded && (name.contains("RLE4") || name.contains("repeats"))) {
            EXPECT_EQ(read.image.format(), QImage::Format_Indexed8);
        }
    }
    // A run-length picture whose codes reach every pixel decodes as it does
    // whole; so does a GIF frame with a table of its own covering its screen.
    const QByteArray wholeRle4 = RunLengthBmp(4, width, height, rows(4, height) + end);
    EXPECT_EQ(ReadPicture(wholeRle4, "whole").image, QImage::fromData(wholeRle4));
    EXPECT_EQ(ReadPicture(GifOf(beyond), "whole").image, QImage::fromData(GifOf(beyond)));
}

// Pictures made to cost far more than their bytes, and kinds no cover comes
// in whose decoders would pay it: each is refused by what precedes its
// pixels, or decoded as it would be without what it carries besides them,
// within a bound on memory and time that only their costs would pass.
TEST(PictureReader, HostilePicturesCostNoMoreThanAnOrdinaryCover)
{
    const QByteArray jpeg = Encoded(Cover(), "JPG");
    const QByteArray plain = Encoded(Cover(64), "PNG");
    QByteArray drawing("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">");
    drawing += QByteArray("<rect width=\"1\" height=\"1\"/>").repeated(400000);
    drawing += "</svg>";
    const QByteArray tinyText = QByteArray("k\0\0", 3) + QByteArray("\x78\x9c\x4b\x04\x00\x00\x62\x00\x62", 9);
    const QImage none;
    struct Case {
        const char* name;
        QByteArray bytes;
        PictureRead::Outcome outcome;   // decoded
        PictureRead::Outcome checked;   // only checked
        QSize claimed;
        QImage picture;                 // when decoded: the picture without what it carries
    };
    const std::vector<Case> cases = {
        // Pixels claimed by the header.
        {"20,000-pixel PNG", BlackPng(20000, 20000), PictureRead::TooLarge, PictureRead::TooLarge,
         QSize(20000, 20000), none},
        {"one pixel beyond the bound", BlackPng(2, kMaxPictureSide + 1), PictureRead::TooLarge,
         PictureRead::TooLarge, QSize(2, kMaxPictureSide + 1), none},
        {"JPEG claiming 30,000 pixels", JpegClaiming(jpeg, 30000, 30000), PictureRead::TooLarge,
         PictureRead::TooLarge, QSize(30000, 30000), none},
        {"GIF of one pixel on a 16,383-pixel screen", GifWithScreen(16383, 16383), PictureRead::TooLarge,
         PictureRead::TooLarge, QSize(16383, 16383), none},
        // Kinds whose headers do not bound their cost, named like covers.
        {"bitmap text claiming 32,767 pixels.jpg", XbmClaiming(32767, 32767), PictureRead::NoPicture,
         PictureRead::NoPicture, QSize(), none},
        {"pixmap text claiming 16,000 pixels.jpg", XpmClaiming(16000, 16000), PictureRead::NoPicture,
         PictureRead::NoPicture, QSize(), none},
        {"icon holding a 10,000-pixel PNG.png", IconHolding(BlackPng(10000, 10000)), PictureRead::NoPicture,
         PictureRead::NoPicture, QSize(), none},
        {"gzipped drawing of 400,000 elements.jpg", Gzipped(drawing), PictureRead::NoPicture,
         PictureRead::NoPicture, QSize(), none},
        {"small drawing.png",
         QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                    "<rect width=\"10\" height=\"10\"/></svg>"),
         PictureRead::NoPicture, PictureRead::NoPicture, QSize(), none},
        // What a picture carries besides its pixels.
        {"PNG with twenty texts inflating to 7 MB each", PngWithCompressedTexts(plain, 20, 7000000),
         PictureRead::Decoded, PictureRead::Acceptable, QSize(64, 64), QImage::fromData(plain)},
        {"PNG with 200,000 tiny compressed texts", PngWithChunks(plain, "zTXt", tinyText, 200000),
         PictureRead::TooLarge, PictureRead::TooLarge, QSize(64, 64), none},
        {"PNG with 20 MB of texts", PngWithChunks(plain, "tEXt", QByteArray("Comment\0", 8) + QByteArray(5000000, 'x'), 4),
         PictureRead::TooLarge, PictureRead::TooLarge, QSize(64, 64), none},
        {"PNG with 5,000 texts after its pixels", PngWithChunks(plain, "tEXt", "k\0v", 5000, true),
         PictureRead::TooLarge, PictureRead::Acceptable, QSize(64, 64), none},
        {"PNG whose pixels come in 120,000 chunks", PngInPieces(Cover(200), 1), PictureRead::TooLarge,
         PictureRead::Acceptable, QSize(200, 200), none},
        // Each scan a pass over all the picture's blocks: 66 KB, seconds.
        {"JPEG repeating a scan 2,000 times", JpegOfScans(1024, 2000), PictureRead::TooLarge,
         PictureRead::Acceptable, QSize(1024, 1024), none},
        // Refused before its frame header is reached.
        {"JPEG with 20 MB of comments", JpegWithMarkers(jpeg, 0xFE, QByteArray(65533, 'c'), 320),
         PictureRead::TooLarge, PictureRead::TooLarge, QSize(), none},
        {"JPEG with 200 application markers", JpegWithMarkers(jpeg, 0xEB, QByteArray(2000, 'a'), 200),
         PictureRead::Decoded, PictureRead::Acceptable, QSize(300, 300), QImage::fromData(jpeg)},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        Write(path, c.bytes);
        ASSERT_TRUE(ResetPeakResident());
        const long before = PeakResidentKb();
        const double cpuBefore = ProcessCpuMs();
        const PictureRead read = ReadPicture(c.bytes, QString::fromLatin1(c.name));
        const PictureRead fromFile = ReadPictureFile(path);
        const PictureRead checked = CheckPictureFile(path);
        // Their costs ran to gigabytes and seconds of work; a cover's are a
        // few MB and milliseconds (150 ms at most here in a sanitized build),
        // whatever else the machine runs.
        EXPECT_LT(ProcessCpuMs() - cpuBefore, 3000);
        EXPECT_LT(PeakResidentKb() - before, 64 * 1024);

        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.claimed, c.claimed);
        EXPECT_EQ(fromFile.outcome, c.outcome);
        EXPECT_EQ(checked.outcome, c.checked);
        EXPECT_EQ(checked.claimed, c.claimed);
        if (c.outcome == PictureRead::Decoded) {
            EXPECT_EQ(read.image.convertToFormat(QImage::Format_RGB32), c.picture.convertToFormat(QImage::Format_RGB32));
            EXPECT_EQ(fromFile.image, read.image);
        } else {
            EXPECT_TRUE(read.image.isNull());
            EXPECT_TRUE(fromFile.image.isNull());
        }
        // Bytes held in memory are checked as a file is.
        EXPECT_EQ(CheckPicture(c.bytes, QString::fromLatin1(c.name)).outcome, c.checked);
    }
}

TEST(PictureReader, AFileIsReadOnlyWithinItsBoundAndOnlyWhenRegular)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A small picture followed by more bytes than any picture taken has:
    // refused by its size before a byte is read (the file is sparse).
    const QString big = dir.filePath("big.png");
    Write(big, Encoded(Cover(16), "PNG"));
    ASSERT_TRUE(QFile::resize(big, kMaxPictureFileBytes + 1));
    EXPECT_EQ(ReadPictureFile(big).outcome, PictureRead::TooLarge);
    EXPECT_EQ(CheckPictureFile(big).outcome, PictureRead::TooLarge);
    ASSERT_TRUE(QFile::resize(big, kMaxPictureFileBytes));
    EXPECT_EQ(ReadPictureFile(big).outcome, PictureRead::Decoded);

    // A pipe named like a picture is no picture; reading it would never end.
    const QString pipe = dir.filePath("pipe.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(ReadPictureFile(pipe).outcome, PictureRead::NoPicture);
    EXPECT_EQ(CheckPictureFile(pipe).outcome, PictureRead::NoPicture);
    EXPECT_EQ(ReadPictureFile(dir.filePath("missing.png")).outcome, PictureRead::NoPicture);
    EXPECT_EQ(ReadPictureFile(dir.path()).outcome, PictureRead::NoPicture);
}
