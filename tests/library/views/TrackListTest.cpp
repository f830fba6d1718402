/*
 * Tests the track list (CMusicInfoTreeWidget) and its rows (CTreeWidgetItem): what each cell shows
 * for a record, the column 1 picture, the cover and date choices, sort order and sort keys, rows
 * added or taken in one step, hidden rows, mouse presses and drags, the header's painting and
 * widths, and the list's folded search texts. DragCatcher replaces the real drag so a test can
 * read the payload and count the drags. Send delivers synthetic mouse events straight to a widget.
 * TrackListFixture builds six visible rows in insertion order. Most later tests then change those
 * rows and compare the list's answers with what Qt itself reports.
 */
#include "CMusicInfoTreeWidget.h"
#include "CTreeWidgetItem.h"
#include "InterfaceScale.h"
#include "MusicDatabase.h"
#include "ViewsTestSupport.h"
#include "../../common/ProgramLook.h"

#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUrl>

#include <cstring>
#include <memory>

namespace {

// Overrides RunDrag, so a drag the list starts is recorded instead of run: data keeps the mime
// data, picture keeps the drag image, and drags counts the calls.
class DragCatcher : public CMusicInfoTreeWidget {
public:
    using CMusicInfoTreeWidget::CMusicInfoTreeWidget;
    std::unique_ptr<QMimeData> data;
    QPixmap picture;
    int drags = 0;

protected:
    void RunDrag(QMimeData* d, const QPixmap& p) override
    {
        // reset takes ownership of the mime data; a second drag frees the payload of the first.
        data.reset(d);
        picture = p;
        ++drags;
    }
};

// Builds the event in w's own coordinates, with the global position mapped from them, and delivers
// it at once through sendEvent. On a release the held-buttons state is NoButton, because the
// button has been let go; otherwise it is the button itself, so a MouseMove sent with LeftButton
// counts as a move with the button held.
void Send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent ev(type, pos, w->mapToGlobal(pos), button,
                   type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), mods);
    QApplication::sendEvent(w, &ev);
}
} // namespace

// Each case gives a record's fields and the cells expected from them. Genre "Rock;Pop" shows only
// "Rock", an empty artist or album shows "Unknown Artist" or "Unknown Album", and an empty genre
// shows "Other".
TEST(TrackRow, CellsFromTheRecord)
{
    struct Case {
        QString title, artist, album, genre, path;
        QString name, artistCell, albumCell, genreCell;
    };
    // The titleless cases cut the file name at its last dot only. "Mr. Brightside.mp3" keeps "Mr.
    // Brightside", "/m/.hidden" leaves an empty name, and "noext" stays whole.
    const std::vector<Case> cases = {
        {"Song", "Band", "Disc", "Rock;Pop", "/m/a.mp3", "Song", "Band", "Disc", "Rock"},
        // Without a title the file's name shows, cut at the extension only.
        {"", "", "", "Jazz", "/m/2020-01-01 10.00.00.mp3", "2020-01-01 10.00.00", "Unknown Artist", "Unknown Album", "Jazz"},
        {"", "X", "Y", "Pop", "/m/Mr. Brightside.mp3", "Mr. Brightside", "X", "Y", "Pop"},
        {"", "X", "Y", "Pop", "/m/.hidden", "", "X", "Y", "Pop"},
        {"", "A", "B", "", "/m/noext", "noext", "A", "B", "Other"},
    };
    for (const Case& c : cases) {
        // ColTime is expected to be "03:00" in every case, so it comes from what MakeRow fills in,
        // not from the case's fields.
        MusicInfoRow row = MakeRow(7, c.title, c.artist, c.album, c.genre, "12/31/2019 23:59", c.path);
        // A null tree: the item stands alone and is destroyed with the loop's scope.
        CTreeWidgetItem item(7, &row, nullptr);
        EXPECT_EQ(item.text(CTreeWidgetItem::ColName), c.name);
        EXPECT_EQ(item.text(CTreeWidgetItem::ColTime), "03:00");
        EXPECT_EQ(item.text(CTreeWidgetItem::ColArtist), c.artistCell);
        EXPECT_EQ(item.text(CTreeWidgetItem::ColAlbum), c.albumCell);
        EXPECT_EQ(item.text(CTreeWidgetItem::ColGenre), c.genreCell);
        EXPECT_EQ(item.text(CTreeWidgetItem::ColDate), "12/31/2019 23:59");
        EXPECT_EQ(item.GetMusicPath(), c.path);
        // A new row has the default cover, no download status, no conversion running and no play
        // date text.
        EXPECT_EQ(item.GetCoverPath(), CTreeWidgetItem::DefaultCoverPath());
        EXPECT_EQ(item.GetDownloadStatus(), 0);
        EXPECT_FALSE(item.IsConverting());
        EXPECT_TRUE(item.GetDateText().isEmpty());
    }
}

// Column 1 holds one picture at a time: the notice (one picture shared by
// every row) or the playing mark; clearing the notice clears either.
TEST(TrackRow, NoticeAndPlayingMarkShareColumnOne)
{
    const SkinPictures skin;
    // The notice picture comes from the skin, so nothing below means anything without it.
    ASSERT_TRUE(skin.loaded);
    MusicInfoRow record = MakeRow(1, "t", "a", "b", "g", "01/01/2024 10:00", "/m/a.mp3");
    // Both rows share one record; b is only a reference that keeps the notice on, so its picture
    // is the shared one to compare against.
    CTreeWidgetItem a(1, &record, nullptr), b(2, &record, nullptr);
    QPixmap markPicture(8, 8);
    markPicture.fill(Qt::red);
    const QIcon mark(markPicture);
    const auto shown = [](const CTreeWidgetItem& row) { return row.icon(CTreeWidgetItem::ColNotice); };

    a.SetNoticeIcon(true);
    b.SetNoticeIcon(true);
    ASSERT_FALSE(shown(a).isNull());
    // Equal cache keys show that both rows hold the same picture, not two copies of it.
    EXPECT_EQ(shown(a).cacheKey(), shown(b).cacheKey());
    // The notice is sized through ScaledPixels, so it follows the interface scale.
    EXPECT_EQ(shown(a).availableSizes().value(0), QSize(ScaledPixels(16), ScaledPixels(16)));

    struct Step {
        const char* what;
        int action;   // 0 notice on, 1 notice off, 2 playing mark, 3 no mark
        const char* expected;   // "notice", "mark" or "none"
    };
    // The steps run in order on a, and each starts from the state the previous one left, e.g.
    // "clearing the notice clears the mark" only holds because the step before put the mark on.
    const Step steps[] = {
        {"the mark replaces the notice", 2, "mark"}, {"the notice replaces the mark", 0, "notice"},
        {"the mark again", 2, "mark"},                {"clearing the notice clears the mark", 1, "none"},
        {"the notice", 0, "notice"},                  {"an empty mark clears the notice", 3, "none"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        switch (step.action) {
        case 0: a.SetNoticeIcon(true); break;
        case 1: a.SetNoticeIcon(false); break;
        case 2: a.SetNoticeColumnIcon(mark); break;
        default: a.SetNoticeColumnIcon(QIcon()); break;
        }
        const QString expected = step.expected;
        // b keeps its notice throughout, so its cache key stands for "notice" at every step.
        if (expected == "none")
            EXPECT_TRUE(shown(a).isNull());
        else
            EXPECT_EQ(shown(a).cacheKey(), expected == "mark" ? mark.cacheKey() : shown(b).cacheKey());
    }
}

// ImageId selects one of CoverCount paths: 1 picks the second, while -3 and 2 lie outside [0, 2)
// and fall back to the first.
TEST(TrackRow, ChosenCoverIsClamped)
{
    MusicInfoRow row = MakeRow(1, "t", "a", "b", "g", "01/01/2020 10:00", "/m/x.mp3");
    row.Info.CoverCount = 2;
    SET_FIELD(row.Info.CoverPaths[0], "/p/first.jpg");
    SET_FIELD(row.Info.CoverPaths[1], "/p/second.jpg");
    for (auto [imageId, expected] : std::vector<std::pair<int, QString>>{{1, "/p/second.jpg"}, {-3, "/p/first.jpg"}, {2, "/p/first.jpg"}}) {
        row.ImageId = imageId;
        // A new item for each id, because the test reads the cover chosen when the item is built
        // from the record.
        CTreeWidgetItem item(1, &row, nullptr);
        EXPECT_EQ(item.GetCoverPath(), expected) << imageId;
    }
}

TEST(TrackRow, DateColumnShowsPlayDateInRecentlyPlayedOnly)
{
    // A date text with two parts joined by ';': the first is shown as the date added, the second
    // as the play date.
    const QString played = "01/02/2020 08:00;03/04/2021 09:30";
    MusicInfoRow row = MakeRow(1, "t", "a", "b", "g", played, "/m/x.mp3");
    CTreeWidgetItem item(1, &row, nullptr);
    EXPECT_EQ(item.GetDateText(), played);
    EXPECT_EQ(item.text(CTreeWidgetItem::ColDate), "01/02/2020 08:00");
    // Column set 3 shows the part after ';', and 4 goes back to the first part.
    item.SetDateColumn(3);
    EXPECT_EQ(item.text(CTreeWidgetItem::ColDate), "03/04/2021 09:30");
    item.SetDateColumn(4);
    EXPECT_EQ(item.text(CTreeWidgetItem::ColDate), "01/02/2020 08:00");
    // SetItemData with 3 makes the same choice as SetDateColumn(3).
    item.SetItemData(3, &row);
    EXPECT_EQ(item.text(CTreeWidgetItem::ColDate), "03/04/2021 09:30");
    // Taken out of "Recently Played" while shown there: the date added comes
    // back, and no other list shows the play date any more.
    item.ClearPlayDate();
    EXPECT_EQ(item.text(CTreeWidgetItem::ColDate), "01/02/2020 08:00");
    EXPECT_TRUE(item.GetDateText().isEmpty());
    item.SetDateColumn(1);
    EXPECT_EQ(item.text(CTreeWidgetItem::ColDate), "01/02/2020 08:00");
    // Without a date text the column stays.
    MusicInfoRow plain = MakeRow(2, "t", "a", "b", "g", "05/05/2020 05:05", "/m/y.mp3");
    CTreeWidgetItem other(2, &plain, nullptr);
    // The single date has no play date part, so set 3 has nothing else to show and the date added
    // stays.
    other.SetDateColumn(3);
    EXPECT_EQ(other.text(CTreeWidgetItem::ColDate), "05/05/2020 05:05");
}

TEST(TrackList, SortRules)
{
    CMusicInfoTreeWidget list;
    // Ten columns, with the list sorted by date added, newest first, before any click.
    EXPECT_EQ(list.columnCount(), 10);
    EXPECT_EQ(list.header()->sortIndicatorSection(), CTreeWidgetItem::ColDate);
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(list.headerItem()->text(CTreeWidgetItem::ColDate), "Date Added");
    // The narrow columns keep their design widths, and column 0 shows no title.
    EXPECT_EQ(list.columnWidth(CTreeWidgetItem::ColSpacer), 1);
    EXPECT_EQ(list.columnWidth(CTreeWidgetItem::ColNotice), 20);
    EXPECT_EQ(list.columnWidth(CTreeWidgetItem::ColPad), 20);
    EXPECT_EQ(list.headerItem()->text(CTreeWidgetItem::ColSpacer), "");

    struct Case {
        int column;
        QString less, more;
    };
    // Each pair must order less before more. Dates compare year first, so "12/31/2019" comes
    // before "01/01/2020" although the text says otherwise. Names ignore case, so "apple" <
    // "Banana" although 'B' is below 'a'. Times compare as lengths: "19:59" is 1199 s and
    // "1:02:05" is 3725 s, and "59:59" (3599 s) comes just before "1:00:00" (3600 s).
    const std::vector<Case> cases = {
        {CTreeWidgetItem::ColDate, "12/31/2019 23:59", "01/01/2020 00:00"},
        {CTreeWidgetItem::ColDate, "01/01/2020 09:59", "01/01/2020 10:00"},
        {CTreeWidgetItem::ColName, "apple", "Banana"},
        {CTreeWidgetItem::ColName, "Zeta", "zetb"},
        // The time column by length, not as text.
        {CTreeWidgetItem::ColTime, "9:00", "10:00"},
        {CTreeWidgetItem::ColTime, "19:59", "1:02:05"},
        {CTreeWidgetItem::ColTime, "59:59", "1:00:00"},
        {CTreeWidgetItem::ColTime, "03:05", "03:06"},
        {CTreeWidgetItem::ColTime, "10:00:00", "99:59:59"},
        {CTreeWidgetItem::ColTime, "1:02:05", "unknown"},   // no length: after every length
        {CTreeWidgetItem::ColTime, "", "00:00"},
    };
    for (const Case& c : cases) {
        // Both rows share one record, so only the cell under test differs between them.
        MusicInfoRow a = MakeRow(1, "x", "x", "x", "x", "01/01/2020 00:00", "/m/a.mp3");
        MusicInfoRow b = a;
        auto* ra = new CTreeWidgetItem(1, &a, &list);
        auto* rb = new CTreeWidgetItem(2, &b, &list);
        ra->setText(c.column, c.less);
        rb->setText(c.column, c.more);
        // sortItems sets the column that operator< reads, and the asserts then check the order in
        // both directions.
        list.sortItems(c.column, Qt::AscendingOrder);
        EXPECT_TRUE(*ra < *rb) << c.less.toStdString();
        EXPECT_FALSE(*rb < *ra) << c.more.toStdString();
        // clear deletes both rows, so every case starts from an empty list.
        list.clear();
    }
    MusicInfoRow lone = MakeRow(1, "x", "x", "x", "x", "01/01/2020 00:00", "/m/a.mp3");
    CTreeWidgetItem free1(1, &lone, nullptr), free2(2, &lone, nullptr);
    // Items outside a tree have no sort column, so the comparison answers false.
    EXPECT_FALSE(free1 < free2);   // no tree, no sort column
}

// The rows compare by keys made once per column; the order must stay that of
// lower-casing both texts unit by unit at every comparison (the date column
// with its year first), including after a cell changes and across columns.
TEST(TrackList, SortKeysOrderLikeLowerCasingBothTexts)
{
    // The reference order. For the date column the four year characters move to the front:
    // "12/31/2019 23:59" becomes "201912/31/ 23:59". Then each UTF-16 unit is lower-cased on its
    // own, the first differing unit decides, and a text that is a prefix of the other comes first.
    auto lowerLess = [](QString a, QString b, int column) {
        if (column == CTreeWidgetItem::ColDate) {
            // For texts shorter than ten units mid returns less or nothing. "01/02" gets an empty
            // year and an empty tail, so it stays as it is.
            a = a.mid(6, 4) + a.left(6) + a.mid(10);
            b = b.mid(6, 4) + b.left(6) + b.mid(10);
        }
        for (int i = 0; i < qMin(a.size(), b.size()); ++i) {
            const ushort ca = a[i].toLower().unicode(), cb = b[i].toLower().unicode();
            if (ca != cb)
                return ca < cb;
        }
        return a.size() < b.size();
    };
    // Texts differing only in case, letters whose lower case is a different unit, surrogate pairs
    // (lowered unit by unit here), digits compared as text, and malformed or partial dates.
    const QStringList texts = {
        "", "a", "A", "ab", "aB", "Ab", "b", "B", "e", QString::fromUtf8("é"), QString::fromUtf8("É"),
        QString::fromUtf8("İ"), "i", QString::fromUtf8("ß"), QString::fromUtf8("ẞ"), QString::fromUtf8("Σ"),
        QString::fromUtf8("ς"), QString::fromUtf8("Ω"), QString::fromUtf8("K"), "k",
        QString::fromUtf8("😀"), QString::fromUtf8("𝐀a"), "10", "9", "12/31/2019 23:59", "01/01/2020 00:00",
        "01/01/2020", "1/1/2020 0:00", "01/02", "13/45/2020 99:99", "01/01/2020 00:00;02/02/2021 10:00",
        "AB/CD/EFGH xy", "ab/cd/efgh XY",
    };
    CMusicInfoTreeWidget list;
    QList<CTreeWidgetItem*> rows;
    // The rows start with placeholder texts; each round below overwrites both tested cells.
    for (int i = 0; i < texts.size(); ++i) {
        MusicInfoRow r = MakeRow(i + 1, "x", "x", "x", "x", "01/01/2020 00:00", "/m/a.mp3");
        rows.append(new CTreeWidgetItem(i + 1, &r, &list));
    }
    // Name, then date, then name again, so a key made for one column must not answer for another.
    const int columns[] = {CTreeWidgetItem::ColName, CTreeWidgetItem::ColDate, CTreeWidgetItem::ColName};
    for (int shift = 0; shift < 3; ++shift) {
        // Shifted texts each round: a key kept from before would now lie.
        for (int i = 0; i < rows.size(); ++i) {
            // The name and the date shift by different steps, so both cells of each row change
            // every round and in different ways.
            rows[i]->setText(CTreeWidgetItem::ColName, texts[(i + shift) % texts.size()]);
            rows[i]->setText(CTreeWidgetItem::ColDate, texts[(i + 2 * shift) % texts.size()]);
        }
        for (int column : columns) {
            list.sortItems(column, Qt::AscendingOrder);
            for (CTreeWidgetItem* a : rows) {
                for (CTreeWidgetItem* b : rows) {
                    // Every ordered pair is checked, a against itself included: equal texts must
                    // give false, as lowerLess gives when neither size is smaller.
                    ASSERT_EQ(*a < *b, lowerLess(a->text(column), b->text(column), column))
                        << column << " '" << a->text(column).toStdString() << "' < '"
                        << b->text(column).toStdString() << "' (round " << shift << ")";
                }
            }
        }
    }
}

// Rows added in one step take the order the list itself would give them:
// ties, texts differing in case only, longer than sixteen units, with units
// above 255, and prefixes of one another, in both orders and two columns.
TEST(TrackList, RowsAddedInOneStepAreOrderedAsTheListWouldOrderThem)
{
    const QStringList texts = {
        "", "a", "A", "ab", "same", "same", "Same", "abcdefghijklmnop", "abcdefghijklmnopq", "abcdefghijklmnoP",
        "abcdefghijklmnopa", "abcdefghijklmno", QString::fromUtf8("\xc3\x84rger"), QString::fromUtf8("a\xc4\x80"),
        QString::fromUtf8("a\xc3\xbf"), QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac"),
        QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"), "12/31/2019 23:59", "01/01/2020 00:00",
        "01/01/2020 00:00", "01/02", QString::fromUtf8("12/31/2019 23:5\xc4\x80"), "01/01/2020 00:00;02/02/2021 10:00",
    };
    // Both columns in both orders. A list is sorted before any row arrives, so the insertion
    // itself must place the rows.
    for (int column : {int(CTreeWidgetItem::ColName), int(CTreeWidgetItem::ColDate)}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(QStringLiteral("column %1 order %2").arg(column).arg(order).toStdString());
            CMusicInfoTreeWidget oneStep, reference;
            oneStep.sortItems(column, order);
            reference.sortItems(column, order);
            QList<CTreeWidgetItem*> rows;
            QList<QTreeWidgetItem*> referenceRows;
            for (int i = 0; i < texts.size(); ++i) {
                MusicInfoRow r = MakeRow(i + 1, "x", "x", "x", "x", "01/01/2020 00:00", "/m/a.mp3");
                // Two separate items with the same id and text for each entry: the first goes to
                // rows for AddRowsSorted, the second (null list pointer) to the reference list.
                for (auto* list : {&rows, static_cast<QList<CTreeWidgetItem*>*>(nullptr)}) {
                    auto* row = new CTreeWidgetItem(i + 1, &r, nullptr);
                    row->setText(column, texts[i]);
                    if (list)
                        list->append(row);
                    else
                        referenceRows.append(row);
                }
            }
            // oneStep places the rows through its own method, reference through Qt's add and sort.
            oneStep.AddRowsSorted(rows);
            reference.addTopLevelItems(referenceRows);
            reference.model()->index(0, 0);   // runs the sort the insertion left pending
            ASSERT_EQ(oneStep.topLevelItemCount(), reference.topLevelItemCount());
            for (int i = 0; i < oneStep.topLevelItemCount(); ++i) {
                // The items differ, so positions are compared by music id. For the tied texts the
                // ids show whether both lists placed them in the same relative order.
                EXPECT_EQ(static_cast<CTreeWidgetItem*>(oneStep.topLevelItem(i))->GetMusicId(),
                          static_cast<CTreeWidgetItem*>(reference.topLevelItem(i))->GetMusicId())
                    << i << " '" << oneStep.topLevelItem(i)->text(column).toStdString() << "'";
            }
        }
    }
}

// Six rows with titles "Song 0".."Song 5", ids 1..6 and paths "/music/song N.mp3". Sorting is off,
// so rows[i] sits at index i, and the list is shown so that visual rects and layout exist.
class TrackListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.resize(600, 400);
        list.setSortingEnabled(false);
        for (int i = 0; i < 6; ++i) {
            MusicInfoRow r = MakeRow(i + 1, QString("Song %1").arg(i), "a", "b", "g", "01/01/2020 00:00",
                                     QString("/music/song %1.mp3").arg(i));
            rows.append(new CTreeWidgetItem(i + 1, &r, &list));
        }
        list.show();
    }
    DragCatcher list;
    QList<CTreeWidgetItem*> rows;
};

// Rows 1, 2 and 4 are hidden, which leaves rows 0, 3 and 5 as visible indices 0, 1 and 2.
TEST_F(TrackListFixture, HiddenRowsNeverCountAsSelectedOrVisible)
{
    rows[1]->setHidden(true);
    rows[2]->setHidden(true);
    rows[4]->setHidden(true);
    list.selectAll();
    // selectAll marks the hidden rows as well, but GetSelectedItems leaves them out.
    EXPECT_EQ(list.GetSelectedItems(), (QList<CTreeWidgetItem*>{rows[0], rows[3], rows[5]}));
    EXPECT_EQ(list.GetVisibleItemCount(), 3);
    EXPECT_EQ(list.GetVisibleIndex(rows[3]), 1);
    EXPECT_EQ(list.GetVisibleIndex(rows[2]), -1);
    EXPECT_EQ(list.GetVisibleItem(2), rows[5]);
    // Visible index 3 is past the three visible rows, so the answer is nullptr.
    EXPECT_EQ(list.GetVisibleItem(3), nullptr);
    list.setCurrentItem(rows[1]);
    EXPECT_EQ(list.GetCurrentVisibleItem(), rows[3]);   // the next visible one
    list.setCurrentItem(rows[4]);
    rows[5]->setHidden(true);
    // rows[4] is hidden and no visible row follows it once rows[5] is hidden, so the answer falls
    // back to rows[3].
    EXPECT_EQ(list.GetCurrentVisibleItem(), rows[3]);   // else the one before
    list.SetCurrentVisibleIndex(0);
    EXPECT_EQ(list.currentItem(), rows[0]);

    // Hidden or disabled after they were selected: still never counted.
    rows[5]->setHidden(false);
    list.selectAll();
    rows[5]->setHidden(true);
    // rows[5] is hidden and rows[0] disabled after selectAll. GetSelectedItems drops both, while
    // SelectedVisibleRows drops only the hidden one, as the next line shows.
    rows[0]->setDisabled(true);
    EXPECT_EQ(list.GetSelectedItems(), QList<CTreeWidgetItem*>{rows[3]});
    EXPECT_EQ(list.SelectedVisibleRows(), (QVector<QTreeWidgetItem*>{rows[0], rows[3]}));
}

TEST_F(TrackListFixture, TakingManyRowsKeepsTheRestAsTheyWere)
{
    struct Case {
        const char* what;
        QList<int> taken;
        int current;
        int newCurrent;   // -1: none
    };
    // Rows 1 and 4 start hidden, and rows 0, 3 and 4 selected. In the first case the current row 2
    // goes and hidden row 4 becomes current, so a hidden staying row can follow. In the second, 5
    // and the hidden 4 go, which leaves 3 before them.
    const Case cases[] = {
        {"current goes, the next staying row follows", {2, 3, 5}, 2, 4},
        {"current at the end goes, the one before follows", {4, 5}, 5, 3},
        {"current stays", {0, 5}, 3, 3},
        {"all go", {0, 1, 2, 3, 4, 5}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds the six rows, since the previous case took some of them out.
        list.clear();
        rows.clear();
        for (int i = 0; i < 6; ++i) {
            MusicInfoRow r = MakeRow(i + 1, QString("Song %1").arg(i), "a", "b", "g", "01/01/2020 00:00",
                                     QString("/music/song %1.mp3").arg(i));
            rows.append(new CTreeWidgetItem(i + 1, &r, &list));
        }
        rows[1]->setHidden(true);
        rows[4]->setHidden(true);
        list.setCurrentItem(rows[c.current]);
        list.clearSelection();
        for (int i : {0, 3, 4})
            rows[i]->setSelected(true);
        // The folded texts are made before, so the staying ones are reused.
        const CMusicInfoTreeWidget::SearchText song(QStringLiteral("SONG"));
        // Folds every row's name before the take. The callback returns hidden unchanged, so no row
        // is shown or hidden by this walk.
        list.UpdateRowsHidden([&](int i, QTreeWidgetItem*, bool hidden) {
            list.RowTextContains(i, CTreeWidgetItem::ColName, song);
            return hidden;
        });

        QSet<const QTreeWidgetItem*> taken;
        for (int i : c.taken)
            taken.insert(rows[i]);
        // Takes the rows in one call; what stays must keep its order, hidden state, selection and
        // folded texts.
        list.TakeRows(taken);
        QList<CTreeWidgetItem*> staying;
        for (int i = 0; i < 6; ++i) {
            if (!c.taken.contains(i))
                staying.append(rows[i]);
        }
        ASSERT_EQ(list.topLevelItemCount(), staying.size());
        for (int i = 0; i < staying.size(); ++i) {
            EXPECT_EQ(list.topLevelItem(i), staying[i]) << i;
            // The hidden state must follow rows 1 and 4 to their new indices.
            EXPECT_EQ(list.IsRowHiddenAt(i), staying[i] == rows[1] || staying[i] == rows[4]) << i;
            EXPECT_EQ(staying[i]->isSelected(), staying[i] == rows[0] || staying[i] == rows[3] || staying[i] == rows[4])
                << i;
            // The texts still answer for the row now at this place.
            const int number = rows.indexOf(staying[i]);
            // "song N" matches only the row numbered N among 0..5, so a folded text left at a
            // stale index would fail here.
            const CMusicInfoTreeWidget::SearchText own(QStringLiteral("song %1").arg(number));
            bool found = false;
            list.UpdateRowsHidden([&](int at, QTreeWidgetItem*, bool hidden) {
                if (at == i)
                    found = list.RowTextContains(at, CTreeWidgetItem::ColName, own);
                return hidden;
            });
            EXPECT_TRUE(found) << i;
        }
        EXPECT_EQ(list.currentItem(), c.newCurrent < 0 ? nullptr : rows[c.newCurrent]);
        // The taken items are freed here, so the test owns them once TakeRows returns.
        for (int i : c.taken)
            delete rows[i];
    }
    rows.clear();
}

TEST_F(TrackListFixture, TakingRowsOfASortedListKeepsItsOrderAndSorting)
{
    list.clear();
    rows.clear();
    // Descending by name: "b", "d", "a", "c", "e" land as e, d, c, b, a.
    list.setSortingEnabled(true);
    list.sortItems(CTreeWidgetItem::ColName, Qt::DescendingOrder);
    for (const char* title : {"b", "d", "a", "c", "e"}) {
        MusicInfoRow r = MakeRow(rows.size() + 1, title, "a", "b", "g", "01/01/2020 00:00", "/m/x.mp3");
        rows.append(new CTreeWidgetItem(rows.size() + 1, &r, &list));
    }
    list.TakeRows({rows[1], rows[2]});   // "d" and "a"
    QStringList order;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        order << list.topLevelItem(i)->text(CTreeWidgetItem::ColName);
    // With "d" and "a" gone, e, c, b is left in the same descending order.
    EXPECT_EQ(order, (QStringList{"e", "c", "b"}));
    EXPECT_TRUE(list.isSortingEnabled());
    EXPECT_EQ(list.sortColumn(), int(CTreeWidgetItem::ColName));
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    MusicInfoRow r = MakeRow(9, "d2", "a", "b", "g", "01/01/2020 00:00", "/m/x.mp3");
    auto* added = new CTreeWidgetItem(9, &r, &list);
    // "d2" sorts below "e" and above "c" in descending order, so it lands at index 1.
    EXPECT_EQ(list.indexOfTopLevelItem(added), 1) << "a new row still goes to its sorted place";
    // The two taken items are freed by the test.
    delete rows[1];
    delete rows[2];
    rows.clear();
}

TEST_F(TrackListFixture, PressRulesAndDragPayload)
{
    QWidget* vp = list.viewport();
    list.clearSelection();
    rows[1]->setSelected(true);
    rows[4]->setSelected(true);
    rows[2]->setSelected(true);
    // rows[2] stays selected while hidden; the payload below must leave it out.
    rows[2]->setHidden(true);   // a hidden selected row is never dragged
    const QPoint on1 = list.visualItemRect(rows[1]).center();
    const QPoint on4 = list.visualItemRect(rows[4]).center();

    // A press on a selected row keeps the whole selection for the drag.
    Send(vp, QEvent::MouseButtonPress, on4, Qt::LeftButton);
    // A move of two pixels with the left button held, on a selected row, starts exactly one drag
    // here.
    Send(vp, QEvent::MouseMove, on4 + QPoint(0, 2), Qt::LeftButton);
    ASSERT_EQ(list.drags, 1);
    const QByteArray payload = list.data->data(CMusicInfoTreeWidget::MimeType);
    // The ids of rows[1] and rows[4] (2 and 5), each followed by a space, in list order; the
    // hidden rows[2] (id 3) is missing.
    EXPECT_EQ(payload, QByteArray("2 5 "));
    // Alongside the ids, the payload carries file URLs made from the rows' paths.
    EXPECT_EQ(list.data->urls(), (QList<QUrl>{QUrl::fromLocalFile("/music/song 1.mp3"),
                                              QUrl::fromLocalFile("/music/song 4.mp3")}));
    Send(vp, QEvent::MouseButtonRelease, on4, Qt::LeftButton);

    // A press on an unselected row selects it alone; a move without a press drags nothing.
    Send(vp, QEvent::MouseButtonPress, list.visualItemRect(rows[0]).center(), Qt::LeftButton);
    EXPECT_EQ(list.GetSelectedItems(), QList<CTreeWidgetItem*>{rows[0]});
    // The release lands at a different place; the buttonless move that follows must not start a
    // drag.
    Send(vp, QEvent::MouseButtonRelease, on1, Qt::LeftButton);
    Send(vp, QEvent::MouseMove, on1, Qt::NoButton);
    EXPECT_EQ(list.drags, 1);

    // A press on empty space keeps the selection.
    Send(vp, QEvent::MouseButtonPress, QPoint(10, vp->height() - 3), Qt::LeftButton);
    EXPECT_EQ(list.GetSelectedItems(), QList<CTreeWidgetItem*>{rows[0]});
}

TEST_F(TrackListFixture, BorderPressOnlySignals)
{
    int borders = 0;
    QObject::connect(&list, &CMusicInfoTreeWidget::borderPressed, [&] { ++borders; });
    list.clearSelection();
    // Two pixels in from the list's right edge, at the height of row 0.
    const QPoint p(list.width() - 2, list.visualItemRect(rows[0]).center().y());
    Send(list.viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton);
    EXPECT_EQ(borders, 1);
    // The border press emits borderPressed once and selects nothing.
    EXPECT_TRUE(list.selectedItems().isEmpty());
}

// The empty last column fills what the others leave and shrinks with it, so
// a list as wide as its columns (the default window at any scale is a few
// pixels wider) needs no horizontal scroll bar.
namespace {
// Columns of the header's section `column` where two pictures of the header
// differ: what one change painted there.
program_look::Ink Difference(const QImage& a, const QImage& b, const QHeaderView& header, int column)
{
    // The section's left edge in viewport coordinates can be negative, so x starts at max(0, from)
    // and ends at the image width at most.
    const int from = header.sectionViewportPosition(column);
    const int to = std::min(a.width(), from + header.sectionSize(column));
    QImage marks(a.width(), a.height(), QImage::Format_ARGB32);
    marks.fill(Qt::transparent);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = std::max(0, from); x < to; ++x) {
            // Every pixel that differs is marked opaque on a transparent copy; InkOf then reports
            // the columns that hold marks.
            if (a.pixel(x, y) != b.pixel(x, y))
                marks.setPixel(x, y, qRgba(0, 0, 0, 255));
        }
    }
    return program_look::InkOf(marks);
}
} // namespace

// Each column title, painted in the header with the sort arrow on its column,
// shows whole and clear of the arrow in every language ("Длительность" ran
// under it).
TEST(TrackList, EveryColumnTitleShowsWholeBesideTheSortArrow)
{
    // Runs the body for every language at each scale, with a list 724 px wide at scale 1.
    program_look::InEveryLanguage([](double scale, const QString&) {
        CMusicInfoTreeWidget list;
        list.resize(static_cast<int>(724 * scale), 300);
        list.show();
        QApplication::processEvents();
        QHeaderView* header = list.header();
        QTreeWidgetItem* titles = list.headerItem();
        for (int column = CTreeWidgetItem::ColName; column <= CTreeWidgetItem::ColDate; ++column) {
            const QString title = titles->text(column);
            SCOPED_TRACE(title.toStdString());
            // The arrow is put on the column under test, so its title shares the section with the
            // arrow.
            header->setSortIndicator(column, Qt::DescendingOrder);
            // Sets the title, or an empty one, shows or hides the arrow, and grabs the header as
            // an image.
            const auto picture = [&](bool withTitle, bool arrow) {
                titles->setText(column, withTitle ? title : QString());
                header->setSortIndicatorShown(arrow);
                return header->grab().toImage();
            };
            const QImage titleAndArrow = picture(true, true);
            const QImage arrowOnly = picture(false, true);
            const QImage neither = picture(false, false);
            // shown is what the title adds beside the arrow, and arrow is what the arrow adds to
            // an empty section.
            const program_look::Ink shown = Difference(titleAndArrow, arrowOnly, *header, column);
            const program_look::Ink arrow = Difference(arrowOnly, neither, *header, column);
            // The title alone in a section wide enough for anything.
            const int width = header->sectionSize(column);
            // A section 500 px wide at scale 1 holds any title whole, so whole is the full width
            // of the title.
            header->resizeSection(column, static_cast<int>(500 * scale));
            const QImage wideTitle = picture(true, false);
            const program_look::Ink whole = Difference(wideTitle, picture(false, false), *header, column);
            // The width and title are put back before the checks, so the next column starts from
            // the list's own layout.
            header->resizeSection(column, width);
            titles->setText(column, title);

            ASSERT_GT(whole.Width(), 0);
            ASSERT_GT(arrow.Width(), 0);
            // One pixel of tolerance: the title drawn beside the arrow may be at most a pixel
            // narrower than the whole title.
            EXPECT_GE(shown.Width(), whole.Width() - 1) << "the title is cut in a column " << width << " wide";
            EXPECT_LT(shown.last, arrow.first) << "the title runs under the arrow";
        }
    });
}

TEST(TrackList, FillerColumnNeverWidensTheList)
{
    for (double scale : {1.0, 1.5}) {
        SetInterfaceScale(scale);
        CMusicInfoTreeWidget list;
        list.show();
        QApplication::processEvents();
        int columns = 0;
        // Sums all columns but the last, the filler.
        for (int c = 0; c + 1 < CTreeWidgetItem::ColumnCount; ++c)
            columns += list.columnWidth(c);
        for (int spare : {1, 11, 300}) {
            SCOPED_TRACE(QString("scale %1, spare %2").arg(scale).arg(spare).toStdString());
            // list.width() minus the viewport width is what the frame takes, so the viewport
            // becomes exactly columns + spare; e.g. with spare 1 the filler is left one pixel.
            list.resize(columns + spare + list.width() - list.viewport()->width(), 300);
            QApplication::processEvents();
            ASSERT_EQ(list.viewport()->width(), columns + spare);
            // The header's total length matching the viewport means the filler took exactly the
            // spare pixels, no more.
            EXPECT_EQ(list.header()->length(), list.viewport()->width());
            EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
        }
    }
    // Puts the scale back so later tests run at 1.0.
    SetInterfaceScale(1.0);
}

TEST(TrackList, DragPictureBadge)
{
    const QPixmap one = CMusicInfoTreeWidget::DragPixmap(1);
    const QPixmap twelve = CMusicInfoTreeWidget::DragPixmap(12);
    // The picture stays 50x50 for any count, while the count changes the image; the same count
    // gives the same image.
    EXPECT_EQ(one.size(), QSize(50, 50));
    EXPECT_EQ(twelve.size(), QSize(50, 50));
    EXPECT_NE(one.toImage(), twelve.toImage());
    EXPECT_EQ(one.toImage(), CMusicInfoTreeWidget::DragPixmap(1).toImage());
}

// The filter's own folded copies must answer exactly as QString's
// case-insensitive contains does, the way the library page asked before.
TEST(TrackList, RowTextContainsAnswersLikeQString)
{
    // Cells with case quirks: letters whose case forms have different lengths, title-case letters,
    // full-width forms, an emoji and an empty cell.
    const QStringList cells = {
        "Morning Song", "ÄRGER über Straße", "ΣΟΦΙΑ σοφός", "İstanbul ıslak", "Ǆungla ǅ ǆ",
        "Emoji \U0001F600 Smile", "", "Ｗｉｄｅ Ｌｅｔｔｅｒｓ", "Unknown Artist",
    };
    const QStringList needles = {
        "morning", "SONG", "ärger", "ÜBER", "strasse", "STRASSE", "ß", "σοφ", "ΣΟΦΟΣ", "ς", "i̇stanbul",
        "istanbul", "ISLAK", "ǆungla", "Ǆ", "ǅ", "\U0001F600", "smile", "ｗｉｄｅ", "n a", " ", "x",
        "unknown artist", "songär", QString(QChar(0xFFFF)),
    };
    CMusicInfoTreeWidget list;
    list.setSortingEnabled(false);
    for (int i = 0; i < cells.size(); ++i) {
        // Name, artist and album come from cells i, i+1 and i+2, so every cell turns up in each of
        // those columns.
        MusicInfoRow r = MakeRow(i + 1, cells[i], cells[(i + 1) % cells.size()], cells[(i + 2) % cells.size()],
                                 "g", "01/01/2020 00:00", "/music/x.mp3");
        new CTreeWidgetItem(i + 1, &r, &list);
    }
    for (const QString& needle : needles) {
        const CMusicInfoTreeWidget::SearchText search(needle);
        // Used only to walk the rows. Each callback returns hidden as it came, so no row changes.
        list.UpdateRowsHidden([&](int row, QTreeWidgetItem* item, bool hidden) {
            bool any = false;
            for (int c : {CTreeWidgetItem::ColName, CTreeWidgetItem::ColArtist, CTreeWidgetItem::ColAlbum,
                          CTreeWidgetItem::ColGenre}) {
                const bool contains = item->text(c).contains(needle, Qt::CaseInsensitive);
                EXPECT_EQ(list.RowTextContains(row, c, search), contains)
                    << "cell \"" << item->text(c).toStdString() << "\" needle \"" << needle.toStdString() << '"';
                // The genre column is checked alone but left out of the any-column answer.
                any = any || (contains && c != CTreeWidgetItem::ColGenre);
            }
            // Name, Artist or Album in one search: never a match across two.
            EXPECT_EQ(list.RowTextContains(row, CMusicInfoTreeWidget::AnySearchColumn, search), any)
                << "row " << row << " needle \"" << needle.toStdString() << '"';
            return hidden;
        });
    }
}

// The track list keeps its own copy of every row's hidden state and texts;
// whatever happens to the rows behind its back, the next update must see the
// rows as Qt has them.
TEST_F(TrackListFixture, RowCopiesFollowChangesMadeElsewhere)
{
    auto expectCopyMatches = [&](const char* step) {
        int seen = 0;
        // Each call must visit every row once, in list order, and pass the hidden state Qt reports
        // for it.
        list.UpdateRowsHidden([&](int row, QTreeWidgetItem* item, bool hidden) {
            EXPECT_EQ(item, list.topLevelItem(row)) << step;
            EXPECT_EQ(hidden, item->isHidden()) << step << " row " << row;
            ++seen;
            return hidden;
        });
        EXPECT_EQ(seen, list.topLevelItemCount()) << step;
    };
    auto matches = [&](const QString& text) {
        const CMusicInfoTreeWidget::SearchText search(text);
        QList<QTreeWidgetItem*> found;
        // Collects the rows whose name contains text, ignoring case.
        list.UpdateRowsHidden([&](int row, QTreeWidgetItem* item, bool hidden) {
            if (list.RowTextContains(row, CTreeWidgetItem::ColName, search))
                found.append(item);
            return hidden;
        });
        return found;
    };

    // Our own changes, then changes made straight on the rows.
    list.UpdateRowsHidden([](int row, QTreeWidgetItem*, bool) { return row % 2 == 1; });
    EXPECT_TRUE(rows[1]->isHidden());
    EXPECT_FALSE(rows[2]->isHidden());
    QApplication::processEvents();
    rows[1]->setHidden(false);
    // These two are changed straight on the items, behind the copy.
    rows[2]->setHidden(true);
    expectCopyMatches("after setHidden on rows");
    rows[0]->setHidden(true);
    QApplication::processEvents();   // laid out before the next update
    expectCopyMatches("after setHidden and a layout");

    // Every row hidden: the view stays empty through its scroll-bar updates,
    // and shows a row unhidden behind the copy's back.
    list.UpdateRowsHidden([](int, QTreeWidgetItem*, bool) { return true; });
    QApplication::processEvents();
    list.resize(620, 420);
    QApplication::processEvents();
    // A hidden row has no valid visual rect; unhiding it directly must give it one.
    EXPECT_FALSE(list.visualItemRect(rows[3]).isValid());
    rows[3]->setHidden(false);
    QApplication::processEvents();
    EXPECT_TRUE(list.visualItemRect(rows[3]).isValid());
    expectCopyMatches("after unhiding in an empty view");

    // Texts: changed cells, sorting, rows removed and rows added with their
    // texts set before they joined the list.
    EXPECT_EQ(matches("song 4"), (QList<QTreeWidgetItem*>{rows[4]}));
    // Renamed straight on the item: the old text must stop matching and the new one must match in
    // any case.
    rows[4]->setText(CTreeWidgetItem::ColName, "Renamed");
    EXPECT_TRUE(matches("song 4").isEmpty());
    EXPECT_EQ(matches("RENAMED"), (QList<QTreeWidgetItem*>{rows[4]}));
    // Sorting moves the rows, and the folded texts must follow them to their new indices.
    list.sortItems(CTreeWidgetItem::ColName, Qt::DescendingOrder);
    expectCopyMatches("after sorting");
    EXPECT_EQ(matches("renamed"), (QList<QTreeWidgetItem*>{rows[4]}));
    // Deleting an item in a tree takes it out of the tree too.
    delete rows.takeAt(2);
    for (int i = 0; i < 3; ++i) {
        MusicInfoRow r = MakeRow(10 + i, QString("Added %1").arg(i), "a", "b", "g", "01/01/2020 00:00", "/m.mp3");
        auto* added = new CTreeWidgetItem(10 + i, &r, nullptr);
        // The texts were set before the rows joined the list, at indices 0 to 2.
        list.insertTopLevelItem(i, added);
        rows.append(added);
    }
    expectCopyMatches("after removing and adding rows");
    EXPECT_EQ(matches("added").size(), 3);
    EXPECT_TRUE(matches("song 2").isEmpty());
    list.clear();
    rows.clear();
    // After clear there is no row to match.
    EXPECT_TRUE(matches("song").isEmpty());
}
