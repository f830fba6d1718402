// Pictures from outside the program: decoded as before when they are
// ordinary, refused by their claimed dimensions before any pixel is decoded
// when they are not.
#include "PictureReader.h"
#include "TestPictures.h"

#include <QFile>
#include <QImage>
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
} // namespace

TEST(PictureReader, OrdinaryPicturesDecodeAsBeforeAndHugeOnesAreRefusedUnread)
{
    const QByteArray jpeg = Encoded(Cover(), "JPG");
    const QByteArray png = Encoded(Cover(), "PNG");
    struct Case {
        const char* name;
        QByteArray bytes;
        PictureRead::Outcome outcome;
        QSize claimed;
    };
    const std::vector<Case> cases = {
        {"ordinary JPEG", jpeg, PictureRead::Decoded, QSize(300, 300)},
        {"ordinary PNG", png, PictureRead::Decoded, QSize(300, 300)},
        {"BMP", Encoded(Cover(64), "BMP"), PictureRead::Decoded, QSize(64, 64)},
        {"GIF", QByteArray("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02" "D\x01\0;", 35),
         PictureRead::Decoded, QSize(1, 1)},
        {"at the bound", BlackPng(kMaxPictureSide, 2), PictureRead::Decoded, QSize(kMaxPictureSide, 2)},
        {"one pixel beyond the bound", BlackPng(2, kMaxPictureSide + 1), PictureRead::TooLarge,
         QSize(2, kMaxPictureSide + 1)},
        {"20,000-pixel PNG", BlackPng(20000, 20000), PictureRead::TooLarge, QSize(20000, 20000)},
        {"JPEG claiming 30,000 pixels", JpegClaiming(jpeg, 30000, 30000), PictureRead::TooLarge,
         QSize(30000, 30000)},
        // What a cut-off answer gives today: the PNG nothing, the JPEG what
        // arrived of it.
        {"truncated PNG", png.left(png.size() / 2), PictureRead::NoPicture, QSize(300, 300)},
        {"truncated JPEG", jpeg.left(jpeg.size() / 2), PictureRead::Decoded, QSize(300, 300)},
        {"no picture", QByteArray("<html>this is no picture</html>"), PictureRead::NoPicture, QSize()},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool huge = c.claimed.width() > kMaxPictureSide || c.claimed.height() > kMaxPictureSide;
        ASSERT_TRUE(ResetPeakResident());
        const long before = PeakResidentKb();
        const PictureRead read = ReadPicture(c.bytes, QString::fromLatin1(c.name));
        // A refused picture costs its header: the peak moves by nothing like
        // the gigabytes its pixels would take (within the noise of a
        // sanitized process).
        if (huge) {
            EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
        }
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.claimed, c.claimed);
        if (c.outcome == PictureRead::Decoded) {
            // The very picture a load from memory gave before.
            EXPECT_EQ(read.image, QImage::fromData(c.bytes));
        } else {
            EXPECT_TRUE(read.image.isNull());
            if (!huge) {
                EXPECT_TRUE(QImage::fromData(c.bytes).isNull());
            }
        }

        // From a file, the same. A check reads the header alone: a picture
        // cut after it passes.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        Write(path, c.bytes);
        const PictureRead fromFile = ReadPictureFile(path);
        EXPECT_EQ(fromFile.outcome, c.outcome);
        EXPECT_EQ(fromFile.image, read.image);
        const PictureRead checked = CheckPictureFile(path);
        const bool headerFits = c.claimed.isValid() && !huge;
        EXPECT_EQ(checked.outcome, headerFits ? PictureRead::Acceptable : c.outcome);
        EXPECT_TRUE(checked.image.isNull());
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

TEST(PictureReader, FormatsWhoseHeaderDoesNotBoundTheirPixelsAreRefusedUnread)
{
    // An icon's directory claims 256 pixels whatever the PNG inside holds,
    // and a drawing is parsed whole (its elements held as objects) before
    // its size is known: 100 KB of gzipped drawing parse into hundreds of MB.
    QByteArray drawing("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">");
    drawing += QByteArray("<rect width=\"1\" height=\"1\"/>").repeated(400000);
    drawing += "</svg>";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"icon.png", IconHolding(BlackPng(10000, 10000))},
        {"drawing.jpg", Gzipped(drawing)},
        {"small drawing.png", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                                         "<rect width=\"10\" height=\"10\"/></svg>")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ResetPeakResident());
        const long before = PeakResidentKb();
        const PictureRead read = ReadPicture(c.bytes, QString::fromLatin1(c.name));
        EXPECT_EQ(read.outcome, PictureRead::NoPicture);
        EXPECT_TRUE(read.image.isNull());
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        Write(path, c.bytes);
        EXPECT_EQ(ReadPictureFile(path).outcome, PictureRead::NoPicture);
        // The check the editor makes on the window's thread reads no more.
        EXPECT_EQ(CheckPictureFile(path).outcome, PictureRead::NoPicture);
        EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
    }
}

// A PNG's compressed texts inflate up to 8 MB a chunk, a thousand times
// their bytes, and its header is not read before they are: a cover's texts
// are of no use to the program, and they are left unread.
TEST(PictureReader, APngsCompressedTextsAreLeftUnread)
{
    const QByteArray plain = Encoded(Cover(64), "PNG");
    const QByteArray texts = PngWithCompressedTexts(plain, 20, 7000000);
    ASSERT_LT(texts.size(), 256 * 1024);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("texts.png");
    Write(path, texts);

    ASSERT_TRUE(ResetPeakResident());
    const long before = PeakResidentKb();
    const PictureRead read = ReadPicture(texts, QStringLiteral("texts.png"));
    const PictureRead fromFile = ReadPictureFile(path);
    const PictureRead checked = CheckPictureFile(path);
    EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
    // The picture itself is as without them.
    EXPECT_EQ(read.outcome, PictureRead::Decoded);
    EXPECT_EQ(read.image.convertToFormat(QImage::Format_RGB32), QImage::fromData(plain).convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(fromFile.outcome, PictureRead::Decoded);
    EXPECT_EQ(fromFile.image, read.image);
    EXPECT_EQ(checked.outcome, PictureRead::Acceptable);
    EXPECT_EQ(checked.claimed, QSize(64, 64));
}
