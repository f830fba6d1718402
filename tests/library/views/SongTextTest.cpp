// A song's title, artist and album come from tags and the recognition
// service: every widget showing them shows their characters, never markup
// (which could name any picture on the disk for the window to decode).
#include "CGraphicsView.h"
#include "CMiniListItem.h"
#include "CMusicInfoTreeWidget.h"
#include "CPlayInfoGroup.h"
#include "CShowCoverWidget.h"
#include "CToolBar.h"
#include "CTreeWidgetItem.h"
#include "MusicDatabase.h"
#include "PlayQueue.h"
#include "ViewsTestSupport.h"
#include "../../common/ShownText.h"

#include <QLabel>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kSongId = 7;
constexpr int kPictureSide = 300;

class SongTextTest : public LibraryDbTest {
protected:
    void SetUp() override
    {
        LibraryDbTest::SetUp();
        picture = Path("picture.png");
        WriteImage(picture, Qt::green, kPictureSide);
        title = QStringLiteral("<b>Harbour</b> Lights<img src=\"%1\">").arg(picture);
        artist = QStringLiteral("Harbour <i>Band</i> &amp; <a href=\"https://example.invalid/\">Crew</a>");
        album = QStringLiteral("Docks &amp; <b>Piers</b><img src=\"%1\">").arg(picture);
        row = MakeRow(kSongId, title, artist, album, QStringLiteral("Pop"), DateText(0), Path("song.mp3"));
        ASSERT_EQ(DB_SetMusicInfo(&row), 0);
    }
    void TearDown() override
    {
        PlayQueue::Instance().Clear();
        LibraryDbTest::TearDown();
    }

    QString picture, title, artist, album;
    MusicInfoRow row;
};

TEST_F(SongTextTest, EveryWidgetShowingASongShowsItsTextsAsText)
{
    struct Shown {
        QLabel* label;
        QString literal;
    };
    struct Case {
        const char* widget;
        // Puts the song into a widget it keeps alive and gives its labels.
        std::function<std::vector<Shown>(std::vector<std::shared_ptr<QObject>>& keep)> show;
    };
    const Case cases[] = {
        {"play bar",
         [&](std::vector<std::shared_ptr<QObject>>& keep) {
             auto bar = std::make_shared<CToolBar>(nullptr, nullptr, nullptr);
             auto list = std::make_shared<CMusicInfoTreeWidget>();
             auto* entry = new CTreeWidgetItem(kSongId, &row, list.get());
             PlayQueue::Instance().Clear();
             PlayQueue::Instance().items.append(entry);
             PlayQueue::Instance().currentIndex = 0;
             bar->RefreshPlayInfo(entry);
             PlayQueue::Instance().Clear();
             keep = {bar, list};
             return std::vector<Shown>{{bar->PlayInfo()->m_titleLabel, title},
                                       {bar->PlayInfo()->m_artistLabel, artist}};
         }},
        {"pop-up list row",
         [&](std::vector<std::shared_ptr<QObject>>& keep) {
             auto item = std::make_shared<CMiniListItem>(nullptr);
             item->SetMusicId(kSongId);
             keep = {item};
             return std::vector<Shown>{{item->TitleLabel(), title}, {item->ArtistLabel(), artist}};
         }},
        {"cover flow caption",
         [&](std::vector<std::shared_ptr<QObject>>& keep) {
             auto list = std::make_shared<CMusicInfoTreeWidget>();
             new CTreeWidgetItem(kSongId, &row, list.get());
             auto view = std::make_shared<CGraphicsView>(list.get(), nullptr);
             view->resize(600, 240);
             view->ResetView();
             keep = {view, list};
             return std::vector<Shown>{{view->TitleLabel(), title}, {view->ArtistLabel(), artist}};
         }},
        {"song card",
         [&](std::vector<std::shared_ptr<QObject>>& keep) {
             auto card = std::make_shared<CShowCoverWidget>(nullptr, 1);
             card->SetHasData(true);
             card->SetMusicInfo(row.Info, 0, row.MusicPath);
             keep = {card};
             return std::vector<Shown>{{card->TitleLabel(), title}, {card->ArtistLabel(), artist}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        std::vector<std::shared_ptr<QObject>> keep;
        const std::vector<Shown> shown = c.show(keep);
        for (const Shown& s : shown)
            shown_text::ExpectLabelShowsText(s.label, s.literal, kPictureSide);
    }

    // The track list's cells are text by nature; none of them carries a tool
    // tip, which Qt would read as markup.
    CMusicInfoTreeWidget list;
    auto* entry = new CTreeWidgetItem(kSongId, &row, &list);
    const std::pair<int, QString> cells[] = {{CTreeWidgetItem::ColName, title},
                                             {CTreeWidgetItem::ColArtist, artist},
                                             {CTreeWidgetItem::ColAlbum, album}};
    for (const auto& cell : cells) {
        EXPECT_EQ(entry->text(cell.first), cell.second);
        EXPECT_TRUE(entry->toolTip(cell.first).isEmpty());
    }
}

} // namespace
