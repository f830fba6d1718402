// The cover answer of the track service becomes the song's cover file: an
// ordinary picture exactly as before, a huge one or one of another kind
// never decoded, and no file saved that the reader would refuse.
#include "CoverPictureFile.h"
#include "PictureReader.h"
#include "TestPictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace test_pictures;

TEST(CoverPictureFile, OrdinaryCoversAreSavedAsBeforeAndHugeOnesNever)
{
    const QByteArray jpeg = Encoded(Cover(), "JPG");
    const QByteArray png = Encoded(Cover(), "PNG");
    struct Case {
        const char* name;
        QByteArray bytes;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"ordinary JPEG", jpeg, true},
        {"ordinary PNG", png, true},
        {"20,000-pixel PNG", BlackPng(20000, 20000), false},
        {"JPEG claiming 30,000 pixels", JpegClaiming(jpeg, 30000, 30000), false},
        {"truncated JPEG", jpeg.left(jpeg.size() / 2), true},
        {"truncated PNG", png.left(png.size() / 2), false},
        // Whole but for its end chunk's checksum, which is the same in every PNG.
        {"PNG without its end chunk's checksum", png.left(png.size() - 4), true},
        // Its pixels ending at 40 % of its rows would be what the memory held.
        {"BMP cut short", BmpCutShort(Encoded(Cover(), "BMP"), 0.4), false},
        {"GIF of one pixel on a 16,383-pixel screen", GifWithScreen(16383, 16383), false},
        {"bitmap text claiming 32,767 pixels", XbmClaiming(32767, 32767), false},
        {"animated GIF", AnimatedGif(), true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("Pictures/Tavrel/Sonacap");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = QString::fromLatin1(c.name);
        ASSERT_TRUE(ResetPeakResident());
        const long before = PeakResidentKb();
        const QString path = SaveCoverPicture(c.bytes, folder, title);
        if (!c.saved) {
            EXPECT_TRUE(path.isEmpty());
            EXPECT_FALSE(QFile::exists(folder + "/" + title + ".jpg"));
            // Refused by its header: nowhere near the 1.2 GB or more its
            // pixels would take.
            EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
            continue;
        }
        // The same file, name and bytes as before: the picture as a load from
        // memory gives it, stored as a JPEG of default quality.
        EXPECT_EQ(path, QDir(folder).filePath(title + ".jpg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), Encoded(QImage::fromData(c.bytes), "JPG"));
        // A file the song's views will read back.
        EXPECT_EQ(ReadPictureFile(path).outcome, PictureRead::Decoded);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
}
