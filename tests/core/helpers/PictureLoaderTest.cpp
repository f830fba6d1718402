// Pictures decoded for the widgets that show them: on a worker, each result
// taken only by the request it was made for.
#include "CPictureLoader.h"
#include "PictureReader.h"
#include "TestPictures.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace test_pictures;

namespace {
class PictureLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Picture(const QString& name, Qt::GlobalColor color, int side = 40)
    {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    static QColor Middle(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

    QTemporaryDir dir;
};
} // namespace

TEST_F(PictureLoaderTest, DecodesOnAWorkerScaledToTheSizeAsked)
{
    const QString red = Picture("red.png", Qt::red);
    CPictureLoader loader;
    QSignalSpy loaded(&loader, &CPictureLoader::Loaded);
    // Not decoded on the asking thread: nothing is in when Load returns.
    EXPECT_FALSE(loader.Load(CPictureLoader::ForFile(red, QSize(20, 10))));
    EXPECT_TRUE(loader.IsLoading());
    EXPECT_TRUE(loader.Image().isNull());
    ASSERT_TRUE(CPictureLoader::WaitForIdle());
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(loader.IsLoading());
    EXPECT_EQ(loader.Image().size(), QSize(20, 10));
    EXPECT_EQ(Middle(loader.Image()), QColor(Qt::red));
    // The same request again is the picture held: nothing is decoded anew.
    EXPECT_TRUE(loader.Load(CPictureLoader::ForFile(red, QSize(20, 10))));
    ASSERT_TRUE(CPictureLoader::WaitForIdle());
    EXPECT_EQ(loaded.count(), 1);
}

// A view that keeps covers for long asks for them no larger than it draws
// them: a big one is held scaled down, a small one as it is.
TEST_F(PictureLoaderTest, ShrinkOnlyScalesDownTheLargeAndKeepsTheSmall)
{
    struct Case {
        int side;
        QSize held;
    } const cases[] = {{40, QSize(40, 40)}, {64, QSize(64, 64)}, {300, QSize(64, 64)}};
    for (const Case& c : cases) {
        const QString path = Picture(QStringLiteral("p%1.png").arg(c.side), Qt::blue, c.side);
        CPictureLoader loader;
        CPictureLoader::Request request = CPictureLoader::ForFile(path, QSize(64, 64), Qt::KeepAspectRatio);
        request.shrinkOnly = true;
        loader.Load(request);
        ASSERT_TRUE(CPictureLoader::WaitForIdle());
        EXPECT_EQ(loader.Image().size(), c.held) << c.side;
    }
}

TEST_F(PictureLoaderTest, OnlyTheLatestRequestTakesItsResult)
{
    const QString red = Picture("red.png", Qt::red);
    const QString blue = Picture("blue.png", Qt::blue);
    CPictureLoader loader;
    QSignalSpy loaded(&loader, &CPictureLoader::Loaded);
    loader.Load(CPictureLoader::ForFile(red, QSize(8, 8)));
    loader.Load(CPictureLoader::ForFile(blue, QSize(8, 8)));
    ASSERT_TRUE(CPictureLoader::WaitForIdle());
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(loader.Current().path, blue);
    EXPECT_EQ(Middle(loader.Image()), QColor(Qt::blue));

    // A file changed under the same path is read anew; the picture before
    // stays meanwhile. Another path shows nothing of the one before.
    QFile::remove(blue);
    Picture("blue.png", Qt::green, 50);
    loader.Load(CPictureLoader::ForFile(blue, QSize(8, 8)));
    EXPECT_EQ(Middle(loader.Image()), QColor(Qt::blue));
    ASSERT_TRUE(CPictureLoader::WaitForIdle());
    EXPECT_EQ(Middle(loader.Image()), QColor(Qt::green));
    loader.Load(CPictureLoader::ForFile(red, QSize(8, 8)));
    EXPECT_TRUE(loader.Image().isNull());
    loader.Clear();
    ASSERT_TRUE(CPictureLoader::WaitForIdle());
    EXPECT_TRUE(loader.Image().isNull());
    EXPECT_EQ(loaded.count(), 2);
}

TEST_F(PictureLoaderTest, AHugeOrMissingPictureIsNoPicture)
{
    const QString huge = dir.filePath("huge.png");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(BlackPng(20000, 20000));
    }
    CPictureLoader loader;
    QSignalSpy loaded(&loader, &CPictureLoader::Loaded);
    ASSERT_TRUE(ResetPeakResident());
    const long before = PeakResidentKb();
    loader.Load(CPictureLoader::ForFile(huge, QSize(64, 64)));
    ASSERT_TRUE(CPictureLoader::WaitForIdle());
    EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(loader.Image().isNull());

    loader.Load(CPictureLoader::ForFile(dir.filePath("missing.png"), QSize(64, 64)));
    ASSERT_TRUE(CPictureLoader::WaitForIdle());
    EXPECT_EQ(loaded.count(), 2);
    EXPECT_TRUE(loader.Image().isNull());
}

TEST_F(PictureLoaderTest, ALoaderGoneBeforeItsPictureGetsNothing)
{
    // Large enough to be still decoding when the loader goes.
    QImage image(kMaxPictureSide, kMaxPictureSide, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath("large.png");
    ASSERT_TRUE(image.save(path, "PNG", 0));
    for (int i = 0; i < 3; ++i) {
        auto* loader = new CPictureLoader;
        loader->Load(CPictureLoader::ForFile(path, QSize(16, 16)));
        QThread::msleep(static_cast<unsigned long>(i * 5));
        delete loader;
    }
    // Under the sanitizers a delivery to a loader that is gone would fault.
    EXPECT_TRUE(CPictureLoader::WaitForIdle(60000));
}

namespace {
std::atomic<int> g_refusals{0};
void CountRefusals(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("gone-")))
        ++g_refusals;
}
} // namespace

// Tiles of a page the user left go with their loaders: what they asked for
// and no worker has begun is never decoded, so the next page's covers do not
// wait behind them.
TEST_F(PictureLoaderTest, ARequestOfALoaderGoneBeforeItBeganIsNeverDecoded)
{
    // Both workers busy for a while with pictures still wanted.
    QImage image(kMaxPictureSide, kMaxPictureSide, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString large = dir.filePath("large.png");
    ASSERT_TRUE(image.save(large, "PNG", 0));
    CPictureLoader first;
    CPictureLoader second;
    first.Load(CPictureLoader::ForFile(large, QSize(16, 16)));
    second.Load(CPictureLoader::ForFile(large, QSize(32, 32)));

    // Pictures whose reading says so in the log (refused by their size).
    const QByteArray claiming = JpegClaiming(Encoded(Cover(16), "JPG"), 30000, 30000);
    std::vector<CPictureLoader*> gone;
    for (int i = 0; i < 10; ++i) {
        const QString path = dir.filePath(QStringLiteral("gone-%1.jpg").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(claiming);
        file.close();
        gone.push_back(new CPictureLoader);
        gone.back()->Load(CPictureLoader::ForFile(path, QSize(16, 16)));
    }
    g_refusals = 0;
    const QtMessageHandler before = qInstallMessageHandler(CountRefusals);
    for (CPictureLoader* loader : gone)
        delete loader;
    const bool idle = CPictureLoader::WaitForIdle(60000);
    qInstallMessageHandler(before);
    ASSERT_TRUE(idle);
    // None of them, bar one a worker might have begun in between.
    EXPECT_LE(g_refusals.load(), 1);
    EXPECT_FALSE(first.Image().isNull());
    EXPECT_FALSE(second.Image().isNull());
}
