/*
 * Tests the cover tile widget and the cover-flow view built over a track list. The tile tests
 * check when corners are rounded or square, that a changed picture file repaints only after it is
 * read again, and when clicks, presses and the expand button emit signals. The flow tests fill a
 * list whose rows all share one cover, build a view over it, then check the window of covers
 * around the centre, slot geometry, opacity and stacking, key steps with their animation phases,
 * and that the list's current row and the view move together.
 */
#include "CCoverWidget.h"
#include "CGraphicsView.h"
#include "CPictureLoader.h"
#include "CMusicInfoTreeWidget.h"
#include "CTreeWidgetItem.h"
#include "ViewsTestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimeLine>
#include <QToolButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// What the tile shows once its picture is in: the first paint asks for it,
// a worker decodes it.
QImage Shot(CCoverWidget& tile)
{
    // With no paint nothing is requested, so the wait would return at once and the second grab
    // would lack the picture.
    tile.grab();
    EXPECT_TRUE(CPictureLoader::WaitForIdle());
    return tile.grab().toImage();
}
} // namespace

TEST(CoverTile, RoundedOrSquareCornersByHeight)
{
    QTemporaryDir dir;
    const QString red = dir.path() + "/red.png";
    WriteImage(red, Qt::red, 50);
    struct Case {
        int w, h;
        QString image;
        bool square;
    };
    // A 100 px tile rounds its corners, while 88 and 64 px tiles stay square; the default artwork
    // file stays square even at 100 px. That file is written just below, before any tile reads it.
    const std::vector<Case> cases = {
        {100, 100, red, false},
        {88, 88, red, true},
        {64, 64, red, true},
        {100, 100, dir.path() + "/default_download_artwork.png", true},
    };
    WriteImage(dir.path() + "/default_download_artwork.png", Qt::red, 50);
    for (const Case& c : cases) {
        CCoverWidget tile(c.w, c.h, false);
        tile.SetImagePath(c.image);
        EXPECT_EQ(tile.size(), QSize(c.w, c.h));
        EXPECT_EQ(tile.DrawsPlain(), c.square);
        const QImage shot = Shot(tile);
        // The centre, (50, 50) for a 100 px tile, is red in every case. The corner pixel is red
        // only where nothing is rounded off, and a failure reports the height.
        EXPECT_EQ(shot.pixelColor(c.w / 2, c.h / 2), QColor(Qt::red));
        EXPECT_EQ(shot.pixelColor(0, 0) == QColor(Qt::red), c.square) << c.h;
    }
    // A picture file that changes, in size too, shows anew once it is read
    // again; the picture before shows until then.
    {
        const QString changing = dir.path() + "/changing.png";
        WriteImage(changing, Qt::red, 50);
        CCoverWidget tile(100, 100, false);
        tile.SetImagePath(changing);
        EXPECT_EQ(Shot(tile).pixelColor(50, 50), QColor(Qt::red));
        // The file is rewritten blue and larger. A plain grab with no wait still shows the red
        // picture already in the tile.
        WriteImage(changing, Qt::blue, 60);
        EXPECT_EQ(tile.grab().toImage().pixelColor(50, 50), QColor(Qt::red));
        EXPECT_EQ(Shot(tile).pixelColor(50, 50), QColor(Qt::blue));
    }
    // A missing image paints nothing of it; the caption still shows.
    CCoverWidget empty(100, 100, false);
    empty.SetImagePath(dir.path() + "/none.png");
    const QImage before = Shot(empty);
    // No picture means the centre is not red; the caption alone must still change the painting.
    EXPECT_NE(before.pixelColor(50, 50), QColor(Qt::red));
    empty.SetText("Caption");
    EXPECT_NE(empty.grab().toImage(), before);
}

TEST(CoverTile, SelectionSignalsAndButton)
{
    CCoverWidget tile(100, 100, true);
    QSignalSpy selected(&tile, &CCoverWidget::Selected);
    QSignalSpy pressed(&tile, &CCoverWidget::MousePressed);
    QSignalSpy doubled(&tile, &CCoverWidget::DoubleClicked);
    EXPECT_FALSE(tile.IsButtonVisible());
    tile.show();
    EXPECT_FALSE(tile.ExpandButton()->isVisible());
    // ButClick emits Selected only once the tile is selectable and not yet selected. A mouse press
    // emits it even when the tile is already selected.
    tile.ButClick();
    EXPECT_EQ(selected.count(), 0);   // not selectable
    tile.SetSelectable(true);
    tile.ButClick();
    EXPECT_EQ(selected.count(), 1);
    tile.SetSelected(true);
    tile.ButClick();
    EXPECT_EQ(selected.count(), 1);   // already selected
    QTest::mouseClick(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(selected.count(), 2);   // a press selects again
    EXPECT_EQ(pressed.count(), 1);
    QTest::mouseDClick(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(doubled.count(), 1);
    tile.SetButtonVisible(true);
    tile.SetButtonNumber(3);
    EXPECT_TRUE(tile.ExpandButton()->isVisible());
    EXPECT_EQ(tile.ExpandButton()->text(), "3");
}

class CoverFlowTest : public LibraryDbTest {
protected:
    // The info struct is zeroed so unset texts read empty. Odd rows get an artist and even rows
    // have none, and every row points at the same blue c.png.
    void Fill(int n)
    {
        WriteImage(Path("c.png"), Qt::blue);
        for (int i = 0; i < n; ++i) {
            MusicInfoRow r;
            std::memset(&r.Info, 0, sizeof r.Info);
            r.MusicId = i + 1;
            r.DateAdded = "01/01/2020 10:00";
            r.MusicPath = Path(QString("s%1.mp3").arg(i));
            r.Info.CoverCount = 1;
            SET_FIELD(r.Info.CoverPaths[0], Path("c.png"));
            if (i % 2)
                SET_FIELD(r.Info.Artist, "Someone");
            new CTreeWidgetItem(i + 1, &r, &list);
        }
    }
    void Build()
    {
        view = new CGraphicsView(&list, nullptr);
        view->resize(600, 240);
        view->show();
        view->ResetView();
    }
    // The view is deleted before the base teardown, while the list it was built over still exists.
    void TearDown() override
    {
        delete view;
        LibraryDbTest::TearDown();
    }
    CMusicInfoTreeWidget list;
    CGraphicsView* view = nullptr;
};

TEST_F(CoverFlowTest, EmptyList)
{
    Build();
    EXPECT_TRUE(view->Scene()->Covers().isEmpty());
    EXPECT_EQ(view->ScrollBar()->minimum(), 0);
    EXPECT_EQ(view->ScrollBar()->maximum(), 0);
    EXPECT_TRUE(view->TitleLabel()->text().isEmpty());
    EXPECT_TRUE(view->ArtistLabel()->text().isEmpty());
}

TEST_F(CoverFlowTest, OneRowStaysInTheCentre)
{
    Fill(1);
    Build();
    ASSERT_EQ(view->Scene()->Covers().size(), 1);
    EXPECT_EQ(view->Scene()->Covers().front()->position, 0);
    EXPECT_EQ(view->TitleLabel()->text(), "s0");
    // Row s0 is an even row with no artist, so the label shows the placeholder text.
    EXPECT_EQ(view->ArtistLabel()->text(), "Unkown Artist");
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->Centre(), 0);
    EXPECT_EQ(view->Scene()->Phase(), 0);
}

TEST_F(CoverFlowTest, ManyRowsGeometryAndMoves)
{
    Fill(40);
    list.setCurrentItem(list.topLevelItem(20));
    Build();
    CConverFlowScene* scene = view->Scene();
    EXPECT_EQ(view->Centre(), 20);
    // 40 rows give a scroll range of 0 to 39, and 15 covers sit at positions -7 to 7 around the
    // centre.
    EXPECT_EQ(view->ScrollBar()->maximum(), 39);
    QList<int> positions;
    for (CPixmapItem* c : scene->Covers())
        positions.append(c->position);
    std::sort(positions.begin(), positions.end());
    QList<int> expected;
    for (int p = -7; p <= 7; ++p)
        expected.append(p);
    EXPECT_EQ(positions, expected);

    // Geometry: h = 0.95 H, w = 2/3 h, step = int(0.45 w).
    const qreal H = 240, W = 600;
    const qreal h = 0.95 * H, w = h * 2 / 3;
    // With H = 240: h = 228 and w = 152; cos is about 0.5, so (0.5 - 0.05) * 152 = 68.4 and s =
    // 68. SlotX(0) = 224, SlotX(2) = 376 + 34 = 410, and SlotX(-3) = 224 - 136 = 88.
    const int s = static_cast<int>((std::cos(1.04719755) - 0.05) * w);
    EXPECT_DOUBLE_EQ(scene->ItemHeight(), h);
    EXPECT_EQ(scene->Step(), s);
    EXPECT_DOUBLE_EQ(scene->SlotX(0), (W - w) / 2);
    EXPECT_DOUBLE_EQ(scene->SlotX(2), (W + w) / 2 + s * 0.5);
    EXPECT_DOUBLE_EQ(scene->SlotX(-3), (W - w) / 2 - s - s);
    CPixmapItem* centre = scene->CoverAt(0);
    EXPECT_DOUBLE_EQ(centre->pos().x(), (W - w) / 2);
    // The centre cover is the most opaque and the highest (z 8). Position 3 is at 0.91, and the
    // outermost cover is lowest (z 1).
    EXPECT_DOUBLE_EQ(centre->opacity(), 0.99);
    EXPECT_EQ(centre->zValue(), 8);
    EXPECT_NEAR(scene->CoverAt(3)->opacity(), 0.91, 1e-9);
    EXPECT_EQ(scene->CoverAt(-7)->zValue(), 1);

    // One step animates for a second; five steps pre-shift for 200 ms first.
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->Centre(), 21);
    EXPECT_EQ(scene->Phase(), 2);
    EXPECT_EQ(scene->TimeLine()->duration(), 1000);
    EXPECT_EQ(list.currentItem(), list.topLevelItem(21));
    // Five steps from 21 to 26 go first through phase 1 (200 ms), then phase 2 (1000 ms), and end
    // in phase 0.
    view->ShowAt(26, false);
    EXPECT_EQ(scene->Phase(), 1);
    EXPECT_EQ(scene->TimeLine()->duration(), 200);
    QTRY_COMPARE_WITH_TIMEOUT(scene->Phase(), 2, 2000);
    EXPECT_EQ(scene->TimeLine()->duration(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(scene->Phase(), 0, 3000);
    for (CPixmapItem* c : scene->Covers())
        EXPECT_LE(std::abs(c->position), 7);
    EXPECT_NE(scene->CoverAt(0), nullptr);

    // The list's current row moves the flow, and double-clicking emits the centre.
    list.setCurrentItem(list.topLevelItem(10));
    EXPECT_EQ(view->Centre(), 10);
    EXPECT_EQ(view->ScrollBar()->value(), 10);
    QSignalSpy doubled(view, &CGraphicsView::DoubleClickItem);
    view->Scene()->Settle();
    emit scene->DoubleClickCenterItem();
    ASSERT_EQ(doubled.count(), 1);
    // The signal carries the centre index, 10, not that row's MusicId, which is 11.
    EXPECT_EQ(doubled.front().front().toInt(), 10);
}
