/*
 * Tests the recording page's strip of cover cards and its recording loop against a test music
 * database. The fixture stores songs with files of their own and drives the page through its
 * public calls and synthetic mouse, wheel, key and resize events. Settle finishes any running
 * strip animation and flushes deferred deletes; Check asserts the page's own CheckInvariant.
 * Together they run after most steps, so each expectation sees a strip at rest. Song ids start at
 * 1 in each fixture, and 0 marks an empty slot in ShownIds.
 */
#include "CCoverWidget.h"
#include "CRecordingWidget.h"
#include "CSelecetCoverWidget.h"
#include "CShowCoverWidget.h"
#include "CTagWriter.h"
#include "CTreeWidgetItem.h"
#include "LibraryServices.h"
#include "MusicDatabase.h"
#include "ViewsTestSupport.h"
#include "../../common/ProgramLook.h"
#include "../../common/SongTags.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QFontMetrics>
#include <QResource>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QWheelEvent>

#include <cstring>
#include <memory>
#include <random>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace {
constexpr int kWide = 1920;   // 12 slots at scale 1
constexpr int kHigh = 600;

// Deferred deletions are sent first and explicitly, because processEvents alone does not run
// deleteLater deletions posted at the current loop level; cards the page drops would otherwise
// outlive the step.
void Flush()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QByteArray BytesOf(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, so a missing cover shows up as a byte mismatch
    // rather than a crash.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The type and bytes of every picture of an MP3's ID3v2 tag, in its order.
QList<QPair<int, QByteArray>> PicturesOf(const QString& song)
{
    QList<QPair<int, QByteArray>> pictures;
    TagLib::MPEG::File mp3(QFile::encodeName(song).constData());
    if (!mp3.hasID3v2Tag())
        return pictures;
    // frameListMap is keyed by frame id, so only attached picture frames are read, in tag order.
    // The type is kept as the ID3v2 picture type number: in these tests 3 is the front cover and 4
    // the back cover.
    for (const TagLib::ID3v2::Frame* frame : mp3.ID3v2Tag()->frameListMap()["APIC"]) {
        const auto* picture = static_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        const TagLib::ByteVector bytes = picture->picture();
        pictures.append({int(picture->type()), QByteArray(bytes.data(), int(bytes.size()))});
    }
    return pictures;
}
} // namespace

// Each test gets a fresh database from LibraryDbTest and a page with no parent. The rows are owned
// by the fixture, not by the page.
class RecordingPageTest : public LibraryDbTest {
protected:
    void SetUp() override
    {
        LibraryDbTest::SetUp();
        page = std::make_unique<CRecordingWidget>(nullptr);
    }
    void TearDown() override
    {
        // The page goes first because it still points at the rows. Deleting the rows before it
        // would leave the page holding dangling items during its own teardown.
        page.reset();
        qDeleteAll(rows);
        rows.clear();
        Flush();
        LibraryDbTest::TearDown();
    }
    // A stored song with a file of its own and a row for it.
    CTreeWidgetItem* NewSong(int coverCount = 0)
    {
        // Ids count up from 1 within a fixture and never repeat, so cases that rebuild the page
        // keep getting new songs.
        const int id = ++lastId;
        const QString path = Path(QStringLiteral("song%1.wav").arg(id));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Only a few bytes are written: the file just has to exist, since the delete-menu test
        // checks menus against a removed file.
        f.write("RIFF");
        f.close();
        AddSong(id, QStringLiteral("Song %1").arg(id), QStringLiteral("Artist %1").arg(id), "Album", "Pop",
                DateText(0), path);
        // Cover c of song id goes to coverID_c.png, green for even c and red for odd c. For
        // example, song 1 with three covers gets cover1_0 (green), cover1_1 (red) and cover1_2
        // (green).
        for (int c = 0; c < coverCount; ++c) {
            const QString cover = Path(QStringLiteral("cover%1_%2.png").arg(id).arg(c));
            WriteImage(cover, c % 2 ? Qt::red : Qt::green);
            DB_SetImageInfo(id * 10 + c, id, cover.toUtf8().constData());
        }
        const std::unique_ptr<MusicInfoRow> record = Stored(id);
        EXPECT_TRUE(record);
        // The row is built from the stored record, so it carries the path and cover data the
        // database returns.
        auto* row = new CTreeWidgetItem(id, record.get(), nullptr);
        rows.append(row);
        return row;
    }
    void Add(int n, bool settle = true)
    {
        for (int i = 0; i < n; ++i) {
            // Each card is added with the same first argument. With settle set, every add
            // animation is finished before the next add, so each card lands on a strip at rest.
            page->AddAnimItem(2, NewSong());
            if (settle)
                Settle();
        }
    }
    // A hidden widget gets its resize event only when shown; the strip is
    // laid out at once here, as after a show.
    void ResizeTo(int w, int h)
    {
        // The old size is passed in the synthetic event so the page sees a real change, e.g. from
        // 960 to 1920 wide.
        const QSize old = page->size();
        page->resize(w, h);
        if (!page->isVisible()) {
            QResizeEvent ev(QSize(w, h), old);
            QApplication::sendEvent(page.get(), &ev);
        }
    }
    void Settle()
    {
        // Animations are finished at once instead of waited for, so the tests need no timers.
        page->FinishAnimation();
        Flush();
    }
    void Check(const char* where)
    {
        const QString fault = page->CheckInvariant();
        // ASSERT in a helper only returns from the helper, not from the calling test. The `where`
        // text tells which step broke the invariant.
        ASSERT_TRUE(fault.isEmpty()) << where << ": " << fault.toStdString();
    }
    QList<int> ShownIds() const
    {
        QList<int> ids;
        for (int k = 0; k < page->SlotCount(); ++k) {
            CTreeWidgetItem* item = page->ItemOfSlot(k);
            // An empty slot reads as 0, which no song has, because ids start at 1.
            ids.append(item ? item->GetMusicId() : 0);
        }
        return ids;
    }
    QList<int> Range(int from, int count) const
    {
        QList<int> ids;
        // Range(2, 12) gives 2, 3, ..., 13.
        for (int i = 0; i < count; ++i)
            ids.append(from + i);
        return ids;
    }
    void Remove(int musicId)
    {
        // Rows are matched by music id. An id with no row removes nothing and skips Settle.
        for (CTreeWidgetItem* row : rows) {
            if (row->GetMusicId() == musicId) {
                page->RemoveItem(row);
                Settle();
                return;
            }
        }
    }
    void Mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        // The event's button is always the left one; `buttons` is the held state, which is
        // NoButton for a release.
        QMouseEvent ev(type, pos, target->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
    }
    void Press(int slot)
    {
        CShowCoverWidget* card = page->SlotWidgets().at(slot);
        const QPoint inTile(20, 20);
        Mouse(card->Tile(), QEvent::MouseButtonPress, inTile, Qt::LeftButton);
        // The press goes to the card's tile, but the point is kept in page coordinates. The moves
        // and the release after it are then sent to the page, which tracks the drag.
        pressAt = card->Tile()->mapTo(page.get(), inTile);
    }
    void MoveBy(int dx)
    {
        // Positions add up from the press, so the page sees the total offset from where the press
        // started.
        pressAt.rx() += dx;
        Mouse(page.get(), QEvent::MouseMove, pressAt, Qt::LeftButton);
    }
    void Release() { Mouse(page.get(), QEvent::MouseButtonRelease, pressAt, Qt::NoButton); }
    // Drags the strip by dx in steps of at most 20 pixels.
    void Drag(int slot, int dx)
    {
        Press(slot);
        const int sign = dx < 0 ? -1 : 1;
        // Steps stay at 20 pixels or less because the page ignores a single larger jump, as the
        // drag-threshold test shows. For example, dx = -50 moves by -20, -20, then -10.
        for (int left = qAbs(dx); left > 0; left -= 20)
            MoveBy(sign * qMin(20, left));
        Release();
        Settle();
    }

    std::unique_ptr<CRecordingWidget> page;
    QList<CTreeWidgetItem*> rows;
    // Last mouse position of the current drag, in page coordinates.
    QPoint pressAt;
    // Highest song id made so far in this fixture.
    int lastId = 0;
};

TEST_F(RecordingPageTest, CardAddedBeforeTheFirstResizeShowsAfterIt)
{
    // Before any resize the page has no slots: the card is counted but has no current index.
    page->AddAnimItem(2, NewSong());
    EXPECT_EQ(page->CardCount(), 1);
    EXPECT_EQ(page->CurrentIndex(), -1);
    EXPECT_TRUE(page->SlotWidgets().isEmpty());
    ResizeTo(kWide, kHigh);
    // At 1920 wide the page lays out 12 slots with a margin of 29, and the one card takes slot 0
    // and becomes current.
    EXPECT_EQ(page->SlotCount(), 12);
    EXPECT_EQ(page->SlotMargin(), 29);
    EXPECT_EQ(page->CurrentIndex(), 0);
    EXPECT_EQ(ShownIds(), QList<int>({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Check("after resize");
}

TEST_F(RecordingPageTest, ThirteenthCardSlidesTheStripLeft)
{
    ResizeTo(kWide, kHigh);
    page->show();
    Add(12);
    EXPECT_EQ(ShownIds(), Range(1, 12));
    Check("full strip");
    const QRect firstSlot = page->SlotWidgets().at(0)->geometry();
    page->AddAnimItem(1, NewSong());
    ASSERT_TRUE(page->IsAnimating());
    // The new card starts on the artwork view and the strip moves as one.
    Settle();
    // Thirteen cards in twelve slots leave one card left of the strip. The scroll bar's maximum
    // and value are both 1, and slots show 2 to 13 while slot 0 keeps its place.
    EXPECT_EQ(ShownIds(), Range(2, 12));
    EXPECT_EQ(page->SlotWidgets().at(0)->geometry(), firstSlot);
    EXPECT_EQ(page->ScrollBar()->maximum(), 1);
    EXPECT_EQ(page->ScrollBar()->value(), 1);
    // GetAllItems keeps the order in which cards were added, which is the order of the rows list.
    EXPECT_EQ(page->GetAllItems(), rows);
    Check("thirteen cards");
}

TEST_F(RecordingPageTest, RemovingCardsKeepsEveryShownCardOnItsSong)
{
    struct Case {
        const char* name;
        int cards;
        int scrollValue;   // -1: newest shown
        int removeId;
        QList<int> expected;
    };
    const Case cases[] = {
        {"on screen, cards to the right", 16, 2, 5, {3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"on screen, newest shown, cards to the left", 16, -1, 10,
         {4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}},
        {"on screen, strip not full", 5, -1, 2, {1, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"left of the shown range", 16, -1, 2, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"right of the shown range", 16, 1, 15, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"last card with none to the right", 1, -1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old page is destroyed when the new one is assigned, before the rows it refers to are
        // deleted below.
        page = std::make_unique<CRecordingWidget>(nullptr);
        qDeleteAll(rows);
        rows.clear();
        // Ids carry on across cases, so the expected ids in the table are offsets from base, and 0
        // stays 0.
        const int base = lastId;
        ResizeTo(kWide, kHigh);
        page->show();
        Add(c.cards);
        // Without a scroll the page stays where Add left it, on the newest cards. For example,
        // case one scrolls 16 cards to 2, showing 3 to 14; removing 5 pulls 15 in from the right.
        if (c.scrollValue >= 0)
            page->ScrollValueChange(c.scrollValue);
        // In the second case 5 to 16 are shown and nothing lies to the right, so removing 10
        // brings 4 in from the left. Removals outside the shown range leave the shown ids as they
        // were.
        Remove(base + c.removeId);
        QList<int> expected;
        for (int id : c.expected)
            expected.append(id ? base + id : 0);
        EXPECT_EQ(ShownIds(), expected);
        Check(c.name);
        // Play on each slot reaches the song the slot shows.
        QList<int> play;
        // The connection is made on this case's page, so signals from earlier pages cannot reach
        // the list.
        QObject::connect(page.get(), &CRecordingWidget::PlayMusic,
                         [&](CTreeWidgetItem* item) { play.append(item->GetMusicId()); });
        // Empty slots must not emit PlayMusic. The loop below pairs signals with the non-empty
        // slots in slot order.
        for (int k = 0; k < page->SlotCount(); ++k)
            page->DoubleClickPlay(page->SlotWidgets().at(k));
        int n = 0;
        for (int k = 0; k < page->SlotCount(); ++k) {
            if (!expected.at(k))
                continue;
            ASSERT_LT(n, play.size());
            EXPECT_EQ(play.at(n++), expected.at(k));
        }
        EXPECT_EQ(n, play.size());
    }
}

TEST_F(RecordingPageTest, ScrollBarMapsSlotsToCards)
{
    ResizeTo(kWide, kHigh);
    page->show();
    Add(20);
    // Value v shows cards v+1 to v+12, and the current index is the 0-based index of the rightmost
    // shown card. For example, 5 shows 6 to 17 with index 16.
    for (int value : {0, 5, 8, 3}) {
        page->ScrollValueChange(value);
        EXPECT_EQ(ShownIds(), Range(value + 1, 12)) << value;
        EXPECT_EQ(page->CurrentIndex(), value + 11);
    }
}

TEST_F(RecordingPageTest, GrowingByManySlotsShowsTheMappedCardsInOrder)
{
    ResizeTo(kWide, kHigh);
    page->show();
    Add(20);
    page->ScrollValueChange(4);   // cards 5 .. 16 shown
    // 960 pixels gives six slots of 160. The left edge stays on card 5, so 5 to 10 are shown.
    ResizeTo(6 * 160, kHigh);
    EXPECT_EQ(ShownIds(), Range(5, 6));
    Check("shrunk");
    ResizeTo(kWide, kHigh);   // six slots more at once
    EXPECT_EQ(ShownIds(), Range(5, 12));
    Check("grown back");
    page->ScrollValueChange(8);
    ResizeTo(6 * 160, kHigh);
    ResizeTo(kWide, kHigh);   // the newest are shown: the range extends leftwards
    EXPECT_EQ(ShownIds(), Range(9, 12));
    Check("grown at the end");
}

TEST_F(RecordingPageTest, CardsAddedWhileHiddenKeepRecordingOrder)
{
    ResizeTo(kWide, kHigh);
    // Hidden adds do not scroll. Once 15 cards exist, the slots still show 1 to 12 below.
    Add(10);   // hidden page: no animation at all
    EXPECT_FALSE(page->IsAnimating());
    EXPECT_EQ(ShownIds(), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}));
    Add(5);
    EXPECT_EQ(page->GetAllItems(), rows);
    EXPECT_EQ(ShownIds(), Range(1, 12));
    Check("hidden adds");
    page->show();
    // Scrolled to 0, the page shows 1 to 12 of 15. The visible add of a 16th card moves the range
    // to 5 to 16.
    page->ScrollValueChange(0);
    Add(1);
    // Scrolled back when a song ends: the newest cards come into view.
    EXPECT_EQ(page->GetAllItems(), rows);
    EXPECT_EQ(ShownIds(), Range(5, 12));
    Check("visible add after scrolling back");
}

TEST_F(RecordingPageTest, ChooserStoresTheChosenCover)
{
    ResizeTo(kWide, kHigh);
    page->show();
    // In this fresh fixture the row is song 1 with covers cover1_0 to cover1_2, so its card has a
    // chooser button.
    CTreeWidgetItem* row = NewSong(3);
    page->AddAnimItem(1, row);
    Settle();
    CShowCoverWidget* card = page->SlotWidgets().at(0);
    EXPECT_TRUE(card->Tile()->IsButtonVisible());
    page->ShowSelecetWidget(card);
    ASSERT_NE(page->CoverChooser(), nullptr);
    ASSERT_EQ(page->CoverChooser()->Tiles().size(), 3);
    EXPECT_TRUE(page->CoverChooser()->Tiles().at(0)->IsSelected());

    // Clicking the chosen one only closes the chooser.
    QSignalSpy chosen(page->CoverChooser(), &CSelecetCoverWidget::Selected);
    // Tile 0 is already selected, so choosing it emits nothing. Tile 2 then emits its index.
    page->CoverChooser()->SelecetChange(page->CoverChooser()->Tiles().at(0));
    EXPECT_EQ(chosen.size(), 0);
    page->CoverChooser()->SelecetChange(page->CoverChooser()->Tiles().at(2));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 2);

    MusicInfoRow stored;
    ASSERT_EQ(DB_GetMusicInfo(row->GetMusicId(), &stored), 1);
    // The database keeps the chosen tile's index, 2, and the card and row both move to
    // cover1_2.png.
    EXPECT_EQ(stored.ImageId, 2);
    EXPECT_EQ(card->GetImageIndex(), 2);
    EXPECT_TRUE(card->CoverPath().endsWith("cover1_2.png"));
    EXPECT_TRUE(row->GetCoverPath().endsWith("cover1_2.png"));

    // A song with one candidate has no chooser button.
    page->AddAnimItem(2, NewSong(1));
    Settle();
    EXPECT_FALSE(page->SlotWidgets().at(1)->Tile()->IsButtonVisible());
}

// A cover chosen on a card goes into the song's file as its front cover; the
// file's texts and its other pictures stay as the file has them.
TEST_F(RecordingPageTest, AChosenCoverGoesIntoTheFileAlone)
{
    using namespace song_tags;
    ResizeTo(kWide, kHigh);
    page->show();
    CTreeWidgetItem* row = NewSong(2);
    const QString song = Path("tagged.mp3");
    const QByteArray backBytes = BytesOf(Path("cover1_0.png"));
    const QByteArray chosen = BytesOf(Path("cover1_1.png"));
    ASSERT_NE(backBytes, chosen);
    // The file starts with a title text frame and one back cover (type 4) made from cover1_0's
    // bytes.
    WriteFile(song, Tag(Text("TIT2", "The File's Title", 3) + Picture(backBytes, 4, "", 3), 3) + Mp3Bytes());
    auto record = Stored(row->GetMusicId());
    record->MusicPath = song;
    ASSERT_EQ(DB_UpdateMusicInfo(record.get()), 0);
    // Database and row are pointed at the MP3, so the chosen cover is written to the file the song
    // is stored under.
    row->SetItemData(0, record.get());
    page->AddAnimItem(1, row);
    Settle();
    page->ShowSelecetWidget(page->SlotWidgets().at(0));
    ASSERT_NE(page->CoverChooser(), nullptr);
    page->CoverChooser()->SelecetChange(page->CoverChooser()->Tiles().at(1));

    // The file is read at once, with no event processing after the choice. The database's artist
    // is not added, and the chosen cover (type 3) comes before the kept back cover.
    TagLib::MPEG::File mp3(QFile::encodeName(song).constData());
    ASSERT_TRUE(mp3.hasID3v2Tag());
    EXPECT_EQ(mp3.ID3v2Tag()->title().to8Bit(true), "The File's Title");
    EXPECT_TRUE(mp3.ID3v2Tag()->frameListMap()["TPE1"].isEmpty());
    EXPECT_EQ(PicturesOf(song), (QList<QPair<int, QByteArray>>{{3, chosen}, {4, backBytes}}));
}

// The player holds the song it plays open: a cover chosen on its card then
// waits, and goes into the file once the song no longer plays.
TEST_F(RecordingPageTest, ACoverChosenWhileTheSongPlaysReachesTheFileWhenItStops)
{
    using namespace song_tags;
    ResizeTo(kWide, kHigh);
    page->show();
    CTagWriter writer;
    page->SetTagWriter(&writer);
    CTreeWidgetItem* row = NewSong(3);
    const QString song = Path("tagged.mp3");
    const QByteArray backBytes = BytesOf(Path("cover1_0.png"));
    const QByteArray chosen = BytesOf(Path("cover1_1.png"));
    const QByteArray original = Tag(Text("TIT2", "The File's Title", 3) + Picture(backBytes, 4, "", 3), 3) + Mp3Bytes();
    WriteFile(song, original);
    auto record = Stored(row->GetMusicId());
    record->MusicPath = song;
    ASSERT_EQ(DB_UpdateMusicInfo(record.get()), 0);
    row->SetItemData(0, record.get());
    page->AddAnimItem(1, row);
    Settle();
    // While this source returns the row, its song counts as playing. The guard clears the source
    // on every exit, including failed ASSERTs, so later tests do not see a playing song.
    SetPlayingItemSource([row] { return row; });
    struct StopPlaying {
        ~StopPlaying() { SetPlayingItemSource(nullptr); }
    } stopPlaying;

    page->ShowSelecetWidget(page->SlotWidgets().at(0));
    ASSERT_NE(page->CoverChooser(), nullptr);
    page->CoverChooser()->SelecetChange(page->CoverChooser()->Tiles().at(1));
    // Later choices while it plays are owed too: the last one counts.
    page->ShowSelecetWidget(page->SlotWidgets().at(0));
    ASSERT_NE(page->CoverChooser(), nullptr);
    page->CoverChooser()->SelecetChange(page->CoverChooser()->Tiles().at(2));
    page->ShowSelecetWidget(page->SlotWidgets().at(0));
    ASSERT_NE(page->CoverChooser(), nullptr);
    page->CoverChooser()->SelecetChange(page->CoverChooser()->Tiles().at(1));
    QElapsedTimer timer;
    timer.start();
    // Three in-use check periods with events processed give the writer several chances to try. The
    // file must still be byte for byte unchanged and the write still owed.
    while (timer.elapsed() < 3 * CTagWriter::kInUseCheckMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    writer.WaitUntilIdle();
    EXPECT_EQ(BytesOf(song), original);
    EXPECT_TRUE(writer.IsOwed(row->GetMusicId()));

    SetPlayingItemSource(nullptr);
    timer.restart();
    // Once nothing plays, the owed write must complete within 5 seconds. WaitUntilIdle then lets
    // it finish before the file is read.
    while (writer.IsOwed(row->GetMusicId()) && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    writer.WaitUntilIdle();
    EXPECT_FALSE(writer.IsOwed(row->GetMusicId()));
    TagLib::MPEG::File mp3(QFile::encodeName(song).constData());
    ASSERT_TRUE(mp3.hasID3v2Tag());
    EXPECT_EQ(mp3.ID3v2Tag()->title().to8Bit(true), "The File's Title");
    EXPECT_EQ(PicturesOf(song), (QList<QPair<int, QByteArray>>{{3, chosen}, {4, backBytes}}));
}

TEST_F(RecordingPageTest, DragThresholdRubberBandAndSnapBack)
{
    ResizeTo(kWide, kHigh);
    page->show();
    Add(3);
    const int x0 = page->SlotWidgets().at(0)->x();

    Press(2);
    // A 4-pixel move does not start a drag. At 12 pixels from the press the strip moves.
    MoveBy(-4);   // below the threshold
    EXPECT_EQ(page->SlotWidgets().at(0)->x(), x0);
    MoveBy(-8);   // 12 pixels from the press: accepted
    EXPECT_LT(page->SlotWidgets().at(0)->x(), x0);
    const int afterFirst = page->SlotWidgets().at(0)->x();
    MoveBy(-40);  // one jump of 40 pixels is ignored
    EXPECT_EQ(page->SlotWidgets().at(0)->x(), afterFirst);
    // No newer card: the strip compresses, the left gap never below 10.
    for (int i = 0; i < 10; ++i)
        MoveBy(-20);
    const int gap = page->SlotWidgets().at(0)->x();
    EXPECT_GE(gap, 10);
    const int spacing = page->SlotWidgets().at(1)->x() - page->SlotWidgets().at(0)->x() - page->CardWidth();
    EXPECT_LT(spacing, page->SlotMargin());
    Release();
    // Release starts a snap back. Once it settles, slot 0 is exactly where it started.
    ASSERT_TRUE(page->IsAnimating());
    Settle();
    EXPECT_EQ(page->SlotWidgets().at(0)->x(), x0);
    Check("snapped back");
}

TEST_F(RecordingPageTest, DraggingAcrossCardsMovesTheRangeByOne)
{
    ResizeTo(kWide, kHigh);
    page->show();
    Add(20);
    // Value 4 shows 5 to 16. Dragging left by 200 brings in 17 and 18, so 7 to 18 are shown.
    page->ScrollValueChange(4);
    // Leftwards by more than one card pitch (157): two later cards come in,
    // as the release snaps on towards the drag.
    Drag(5, -200);
    EXPECT_EQ(ShownIds(), Range(7, 12));
    Check("dragged left");
    // 120 pixels rightwards is less than one card pitch, yet the range still moves back by one, to
    // 6 to 17.
    Drag(5, 120);
    EXPECT_EQ(ShownIds(), Range(6, 12));
    Check("dragged right");
}

TEST_F(RecordingPageTest, WheelStepsOneCard)
{
    ResizeTo(kWide, kHigh);
    page->show();
    Add(20);
    auto wheel = [&](int delta) {
        QWheelEvent ev(QPointF(100, 500), QPointF(page->mapToGlobal(QPoint(100, 500))), QPoint(), QPoint(0, delta),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page.get(), &ev);
    };
    // After Add(20) the strip shows 9 to 20. One notch up moves it back to 8 to 19, and the second
    // notch is dropped while the snap runs.
    wheel(120);
    EXPECT_TRUE(page->IsAnimating());
    wheel(120);   // ignored while the snap runs
    Settle();
    EXPECT_EQ(ShownIds(), Range(8, 12));
    // A notch down returns to 9 to 20.
    wheel(-120);
    Settle();
    EXPECT_EQ(ShownIds(), Range(9, 12));
    Check("after wheel");
}

TEST_F(RecordingPageTest, DeleteKeyAndMenuReachTheShownSong)
{
    ResizeTo(kWide, kHigh);
    page->show();
    // Fourteen cards leave value 2, showing 3 to 14, so slot 3 shows song 6, which is rows.at(5).
    Add(14);
    QList<int> del;
    QObject::connect(page.get(), &CRecordingWidget::DeleteMusic,
                     [&](CTreeWidgetItem* item) { del.append(item->GetMusicId()); });
    // The card menu of a song whose file is gone keeps only Delete.
    QFile::remove(rows.at(5)->GetMusicPath());
    CShowCoverWidget* card = page->SlotWidgets().at(3);   // card 6
    ASSERT_TRUE(card->PrepareMenu());
    const QList<QAction*> actions = card->Menu()->actions();
    // With its file gone, only the third action, Delete, stays enabled.
    EXPECT_FALSE(actions.at(0)->isEnabled());
    EXPECT_FALSE(actions.at(1)->isEnabled());
    EXPECT_TRUE(actions.at(2)->isEnabled());
    EXPECT_FALSE(actions.at(3)->isEnabled());
    // Scrolled one card back, the same widget shows song 5, whose file is
    // there: its menu offers everything again; back on song 6, Delete only.
    page->ScrollValueChange(page->ScrollBar()->value() - 1);
    ASSERT_EQ(page->ItemOfSlot(3), rows.at(4));
    ASSERT_TRUE(card->PrepareMenu());
    // The action list read before is reused: the same widget's menu keeps its actions and only
    // their enabled state changes with the song it shows.
    for (QAction* action : actions)
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    page->ScrollValueChange(page->ScrollBar()->value() + 1);
    ASSERT_EQ(page->SlotWidgets().at(3), card);
    ASSERT_TRUE(card->PrepareMenu());
    EXPECT_FALSE(actions.at(0)->isEnabled());
    actions.at(2)->trigger();
    ASSERT_EQ(del.size(), 1);
    EXPECT_EQ(del.at(0), 6);

    page->ChangeSelected(page->SlotWidgets().at(0));   // card 3
    // Delete acts on key release and on the selected card, song 3 in slot 0.
    QKeyEvent key(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(page.get(), &key);
    ASSERT_EQ(del.size(), 2);
    EXPECT_EQ(del.at(1), 3);
}

// A card's title and artist are shortened at their end only and fit the
// label in the bold, larger font its style sheet paints them with.
TEST_F(RecordingPageTest, LongCardTextsKeepTheirStartAndFitThePaintedFont)
{
    // program_look::Use changes the application font and style sheet, so both are saved here and
    // restored below.
    const QFont appFont = QApplication::font();
    const QString appStyle = qApp->styleSheet();
    const QString title = QString::fromUtf8("Long Song Title \xc3\x84x\xc3\x84x \xc3\x84x\xc3\x84x \xc3\x84x\xc3\x84x");
    const QString artist = QString::fromUtf8("An Artist With A Name Far Too Long \xc3\xa9\xc3\xa9");
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(program_look::Use(scale)) << "skin.rcc or the interface font is missing from the build";
        CShowCoverWidget card(nullptr, 0);
        card.SetHasData(true);
        RecordMusicInfo info;
        // The record is zeroed, and strncpy copies at most size - 1 bytes, so both fields stay
        // terminated even when cut.
        std::memset(&info, 0, sizeof info);
        std::strncpy(info.MusicName, title.toUtf8().constData(), sizeof info.MusicName - 1);
        std::strncpy(info.Artist, artist.toUtf8().constData(), sizeof info.Artist - 1);
        card.SetMusicInfo(info, -1, QString());
        card.show();
        Flush();
        int checked = 0;
        for (QLabel* label : card.findChildren<QLabel*>()) {
            const QString shown = label->text();
            // Labels are matched by the start of their text. A label that starts otherwise is
            // skipped, and the count below demands exactly two matches.
            const QString full = shown.startsWith(QLatin1String("Long")) ? title
                                 : shown.startsWith(QLatin1String("An")) ? artist
                                                                          : QString();
            if (full.isEmpty())
                continue;
            ++checked;
            ASSERT_TRUE(shown.endsWith(QLatin1String("..."))) << shown.toStdString();
            // chopped(3) removes the "...", so the shown text must be a true prefix of the full
            // one. The width is measured with the label's own font.
            EXPECT_TRUE(full.startsWith(shown.chopped(3))) << shown.toStdString();
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), label->contentsRect().width())
                << shown.toStdString();
        }
        EXPECT_EQ(checked, 2);
    }
    SetInterfaceScale(1.0);
    qApp->setStyleSheet(appStyle);
    QApplication::setFont(appFont);
}

TEST_F(RecordingPageTest, RecordingAnimationLoopsOverTwentyEightFrames)
{
    // Starting the loop, then 28 calls, takes FrameNumber to 29. The next call wraps it to 2
    // instead of 30.
    page->StartRecordingAnimation();
    EXPECT_TRUE(page->IsRecordingAnimationRunning());
    for (int i = 0; i < 28; ++i)
        page->RecordingAnimation();
    EXPECT_EQ(page->FrameNumber(), 29);
    page->RecordingAnimation();
    EXPECT_EQ(page->FrameNumber(), 2);
    page->StopRecordingAnimation();
    EXPECT_FALSE(page->IsRecordingAnimationRunning());
}

// The "recording" loop with the skin's real pictures, on a shown page.
class RecordingLoopTest : public RecordingPageTest {
protected:
    static void SetUpTestSuite()
    {
        // The skin resources are registered once for the suite, and the loop tests decode their
        // frames from them.
        ASSERT_TRUE(QResource::registerResource(QStringLiteral(SONACAP_TEST_OUTPUT_DIR "/skin.rcc")));
    }
    static void TearDownTestSuite()
    {
        QResource::unregisterResource(QStringLiteral(SONACAP_TEST_OUTPUT_DIR "/skin.rcc"));
    }
    void SetUp() override
    {
        // The page is shown at 1000 by 700 and flushed, so each test starts from a laid-out,
        // visible page.
        RecordingPageTest::SetUp();
        page->resize(1000, 700);
        page->show();
        Flush();
    }
};

// Counts paint events per widget.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        // Returning false lets every event reach the widget. The filter only counts.
        return false;
    }
    QHash<QObject*, int> counts;
};

TEST_F(RecordingLoopTest, NewFrameRepaintsTheAreaNotThePage)
{
    page->StartRecordingAnimation();
    // One frame is shown before counting, so first-time decoding and painting are not counted.
    page->RecordingAnimation();
    Flush();
    PaintCounter counter;
    page->installEventFilter(&counter);
    page->AnimationArea()->installEventFilter(&counter);
    for (int i = 0; i < 5; ++i) {
        page->RecordingAnimation();
        QApplication::processEvents();
    }
    EXPECT_GE(counter.counts.value(page->AnimationArea()), 1);
    EXPECT_EQ(counter.counts.value(page.get()), 0) << "a frame repainted the whole page";
    // The area is marked as painting opaquely, so showing a frame does not paint the widgets
    // behind it.
    EXPECT_TRUE(page->AnimationArea()->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(RecordingLoopTest, FramesAreKeptSmallAndShownWhereTheLabelShowedThem)
{
    const QImage empty = page->AnimationArea()->grab().toImage();
    page->StartRecordingAnimation();
    for (int i = 0; i < 28; ++i)
        page->RecordingAnimation();
    // All 28 frames stay decoded after one pass. Their bytes must stay under half of 28 x 918 x
    // 250 x 4 = 25,704,000, which is 12,852,000.
    EXPECT_EQ(page->DecodedFrameCount(), 28);
    // All 28 at their full scaled size would take 28 x 918 x 250 x 4 bytes.
    EXPECT_LT(page->DecodedFrameBytes(), 28LL * 918 * 250 * 4 / 2);

    // Frame 1 again: the area differs from the empty one exactly where the
    // picture, scaled to 918 x 250 and centred in the 720 x 290 area, is not
    // transparent.
    page->RecordingAnimation();
    const QImage shown = page->AnimationArea()->grab().toImage();
    const QImage frame = QImage(QStringLiteral(":/prefix/res/recording/recording_1.png"))
                             .scaled(918, 250, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(frame.isNull());
    // The 918 x 250 frame centred in 720 x 290 starts at (-99, 20). It overhangs 99 pixels on each
    // side, so the expected rectangle is clipped to the area below.
    const QPoint placed((720 - 918) / 2, (290 - 250) / 2);
    QRect expected;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (qAlpha(frame.pixel(x, y)) > 0)
                expected |= QRect(placed + QPoint(x, y), QSize(1, 1));
    expected &= QRect(0, 0, 720, 290);
    QRect changed;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != empty.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    // The artwork view inside the area paints the same in both grabs.
    EXPECT_FALSE(changed.isEmpty());
    // The changed pixels must lie inside the frame's non-transparent bounds and cover them to
    // within 2 pixels in each direction.
    EXPECT_TRUE(expected.contains(changed)) << "changed outside the picture";
    EXPECT_GE(changed.width(), expected.width() - 2);
    EXPECT_GE(changed.height(), expected.height() - 2);
}

TEST_F(RecordingLoopTest, LoopRestsWhileThePageIsHiddenOrTheWindowMinimised)
{
    page->StartRecordingAnimation();
    // The timer runs only while the page is shown. The decoded frames stay across a hide, and the
    // next frame after showing again follows where the loop stopped.
    EXPECT_TRUE(page->IsRecordingTimerActive());
    page->RecordingAnimation();
    const QImage firstFrame = page->AnimationArea()->grab().toImage();
    for (int i = 1; i < 28; ++i)
        page->RecordingAnimation();
    EXPECT_EQ(page->DecodedFrameCount(), 28);
    const QImage lastFrame = page->AnimationArea()->grab().toImage();

    // Away from the page and back during the recording: the loop rests, its
    // frames wait (made again, every return read and scaled 28 pictures),
    // and it goes on where it stopped.
    page->hide();
    EXPECT_TRUE(page->IsRecordingAnimationRunning());
    EXPECT_FALSE(page->IsRecordingTimerActive());
    EXPECT_EQ(page->DecodedFrameCount(), 28);
    page->show();
    EXPECT_TRUE(page->IsRecordingTimerActive());
    EXPECT_EQ(page->AnimationArea()->grab().toImage(), lastFrame);
    page->RecordingAnimation();
    // Frame 28 was the last shown, so the next call wraps to frame 1.
    EXPECT_EQ(page->AnimationArea()->grab().toImage(), firstFrame);
    EXPECT_EQ(page->DecodedFrameCount(), 28);

    // Minimising keeps isVisible() but sends hide and show events. (Asked
    // at once: the offscreen platform has no window manager, so the window
    // stays exposed and the toolkit shows its widgets again afterwards.)
    page->showMinimized();
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(page->IsRecordingTimerActive());
    page->showNormal();
    EXPECT_TRUE(page->IsRecordingTimerActive());

    // Stopping drops every decoded frame, and showing the page later does not start the timer
    // again.
    page->StopRecordingAnimation();
    EXPECT_FALSE(page->IsRecordingTimerActive());
    EXPECT_EQ(page->DecodedFrameCount(), 0) << "the frames outlive the recording";
    page->hide();
    page->show();
    EXPECT_FALSE(page->IsRecordingTimerActive()) << "showing does not restart a stopped loop";
}

// Seeded random sequences of add, remove, resize, scroll, drag and wheel on a
// shown and a hidden page; after every step each shown card must show the
// song its actions reach.
TEST_F(RecordingPageTest, InvariantHoldsOverRandomSequences)
{
    // Odd seeds (1 and 7) start on a shown page, even seeds on a hidden one. Step 7 toggles
    // visibility either way, and each seed gets a new page and new rows.
    for (unsigned seed : {1u, 7u, 42u, 2024u}) {
        SCOPED_TRACE(seed);
        page = std::make_unique<CRecordingWidget>(nullptr);
        qDeleteAll(rows);
        rows.clear();
        std::mt19937 rng(seed);
        // pick(n) returns a value from 0 to n - 1.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        ResizeTo(kWide, kHigh);
        if (seed % 2)
            page->show();
        for (int step = 0; step < 150; ++step) {
            const int op = pick(8);
            if (op <= 1) {
                page->AddAnimItem(1 + pick(2), NewSong());
            } else if (op == 2 && page->CardCount() > 0) {
                const QList<CTreeWidgetItem*> items = page->GetAllItems();
                page->RemoveItem(items.at(pick(items.size())));
            } else if (op == 3) {
                // Widths range from 640 (four slots) to 2179, so the slot count changes both ways
                // and ends between slots.
                ResizeTo(160 * (4 + pick(10)) + pick(100), kHigh);
            } else if (op == 4 && page->ScrollBar()->maximum() > 0) {
                page->ScrollValueChange(pick(page->ScrollBar()->maximum() + 1));
            } else if (op == 5 && page->isVisible() && page->SlotCount() > 0) {
                // The strip is settled before a drag or wheel event, since input that arrives
                // during a snap is dropped. Drags go 20 to 319 pixels either way.
                Settle();
                Drag(pick(page->SlotCount()), (pick(2) ? 1 : -1) * (20 + pick(300)));
            } else if (op == 6 && page->isVisible()) {
                Settle();
                QWheelEvent ev(QPointF(50, 500), QPointF(page->mapToGlobal(QPoint(50, 500))), QPoint(),
                               QPoint(0, pick(2) ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
                QApplication::sendEvent(page.get(), &ev);
            } else if (op == 7) {
                page->setVisible(!page->isVisible());
            }
            Settle();
            // CheckInvariant is called a second time only to print the fault once the assertion
            // has failed.
            ASSERT_TRUE(page->CheckInvariant().isEmpty())
                << "step " << step << " op " << op << ": " << page->CheckInvariant().toStdString();
        }
    }
}
