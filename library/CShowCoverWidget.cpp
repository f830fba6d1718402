/*
 * Shows one song as a card: a square cover tile above title and artist captions, with a
 * right-click menu to play, edit, delete or show the file in its folder. The card's own slots turn
 * each tile signal and menu action into a signal that carries the card itself, so the owner can
 * tell which card acted. SetMusicInfo fills the card from a song record and picks the cover from
 * m_hasData and the number of cover candidates, so SetHasData must come first for the picture to
 * match. Whether play, edit and show-in-folder are enabled is decided from m_musicPath each time
 * the menu opens.
 */
#include "CShowCoverWidget.h"

#include "CCoverWidget.h"
#include "CMiniListItem.h"
#include "FileTimeHelpers.h"
#include "InterfaceScale.h"
#include "SongRecordFields.h"

#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

CShowCoverWidget::CShowCoverWidget(QWidget* parent, int cornerOverlay)
    : QWidget(parent)
{
    // Zeroes the whole record so no field holds leftover bytes before the first SetMusicInfo
    // copies over it.
    std::memset(&m_info, 0, sizeof m_info);
    setFixedSize(ScaledPixels(128), ScaledPixels(168));
    setFocusPolicy(Qt::ClickFocus);

    // The tile is 128 by 128 of the 128 by 168 card; the remaining 40 pixels take the two 18-pixel
    // captions and the 2-pixel gap. A nonzero cornerOverlay turns the corner overlay on.
    m_tile = new CCoverWidget(ScaledPixels(128), ScaledPixels(128), cornerOverlay != 0, this);
    m_tile->setContextMenuPolicy(Qt::CustomContextMenu);

    // Through %1, ten tabs go between the style declarations; style sheets treat them as
    // whitespace, so the style is unchanged.
    const QString tabs10(10, QLatin1Char('\t'));
    m_titleLabel = new QLabel(this);
    m_titleLabel->setFixedSize(ScaledPixels(128), ScaledPixels(18));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(QStringLiteral("QLabel{color: #ffffff;%1font-size: %2px;%1font-weight: bold;}")
                                    .arg(tabs10, QString::number(ScaledPixels(12))));
    m_artistLabel = new QLabel(this);
    m_artistLabel->setFixedSize(ScaledPixels(128), ScaledPixels(18));
    m_artistLabel->setAlignment(Qt::AlignCenter);
    m_artistLabel->setStyleSheet(QStringLiteral("QLabel{color: #664e66;%1 font-size: %2px;}")
                                     .arg(QString(8, QLatin1Char('\t')), QString::number(ScaledPixels(11))));

    // The captions are the song's title and artist: never read as markup.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_artistLabel->setTextFormat(Qt::PlainText);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_tile);
    // The stretch pushes the captions to the card's bottom under the tile.
    m_layout->addStretch();
    m_layout->addSpacing(2);
    m_layout->addWidget(m_titleLabel);
    m_layout->addWidget(m_artistLabel);

    m_menu = new QMenu(this);
    m_playAction = m_menu->addAction(tr("Play"));
    m_editAction = m_menu->addAction(tr("Edit"));
    m_deleteAction = m_menu->addAction(tr("Delete"));
    m_finderAction = m_menu->addAction(tr("Show in Folder"));
    connect(m_playAction, &QAction::triggered, this, &CShowCoverWidget::Play);
    connect(m_editAction, &QAction::triggered, this, &CShowCoverWidget::Edit);
    connect(m_deleteAction, &QAction::triggered, this, &CShowCoverWidget::Delete);
    connect(m_finderAction, &QAction::triggered, this, &CShowCoverWidget::Finder);

    connect(m_tile, &CCoverWidget::DoubleClicked, this, &CShowCoverWidget::CoverDoubleClick);
    connect(m_tile, &CCoverWidget::Selected, this, &CShowCoverWidget::Select);
    connect(m_tile->ExpandButton(), &QToolButton::clicked, this, &CShowCoverWidget::ButClik);
    connect(m_tile, &CCoverWidget::MousePressed, this, &CShowCoverWidget::MousePressed);
    // A right click on the tile reaches this card's handler, which opens the menu only when
    // PrepareMenu allows it.
    connect(m_tile, &QWidget::customContextMenuRequested, this, &CShowCoverWidget::customContextMenuRequested);

    // Starts from a zeroed record, no cover index and an empty path, so the title cannot come from
    // a file name.
    RecordMusicInfo empty;
    std::memset(&empty, 0, sizeof empty);
    SetMusicInfo(empty, -1, QString());
}

QString CShowCoverWidget::ShortenText(QLabel* label, const QString& text)
{
    // The style sheet makes the label's font bold and larger only once it is
    // polished: measured before, a long title overflowed the centred label
    // and was cut at both ends.
    label->ensurePolished();
    const int room = label->contentsRect().width();
    // The text is shortened to the width inside the polished label.
    return CMiniListItem::ElideForLabel(text, label->font(), room, room);
}

void CShowCoverWidget::ShowTitle(const RecordMusicInfo& info, const QString& musicPath)
{
    // The title comes from the record first, then from the file name, and otherwise shows the
    // "Title" placeholder; the artist has only the placeholder to fall back on.
    QString title = RecordFieldText(info.MusicName);
    if (title.isEmpty() && !musicPath.isEmpty())
        title = TitleFromFileName(musicPath);
    m_titleLabel->setText(title.isEmpty() ? tr("Title") : ShortenText(m_titleLabel, title));
    const QString artist = RecordFieldText(info.Artist);
    m_artistLabel->setText(artist.isEmpty() ? tr("Artist") : ShortenText(m_artistLabel, artist));
}

void CShowCoverWidget::SetMusicInfo(const RecordMusicInfo& info, int imageIndex, const QString& musicPath)
{
    m_info = info;
    m_imageIndex = imageIndex;
    // CoverCount is recomputed from the record instead of being taken as stored, and SetImageIndex
    // checks its bounds against this value.
    const int count = CoverCandidateCount(info);
    m_info.CoverCount = count;
    QString cover;
    // Example: without data the download placeholder shows and the button is hidden; with 1 cover
    // that cover shows without a button; with 3 covers the cover at the clamped index shows and
    // the button reads 3.
    if (!m_hasData) {
        m_tile->SetButtonVisible(false);
        cover = QStringLiteral(":/prefix/res/default_download_artwork.png");
    } else if (count > 0) {
        cover = CoverPathAt(info, ClampCoverIndex(info, imageIndex));
        if (count == 1) {
            m_tile->SetButtonVisible(false);
        } else {
            m_tile->SetButtonVisible(true);
            m_tile->SetButtonNumber(count);
        }
    } else {
        m_tile->SetButtonVisible(false);
        cover = QStringLiteral(":/prefix/res/default_artwork.png");
    }
    m_tile->SetText(QString());
    m_coverPath = cover;
    m_tile->SetImagePath(cover);
    ShowTitle(info, musicPath);
}

void CShowCoverWidget::RetranslateUi(const RecordMusicInfo& info, const QString& musicPath)
{
    ShowTitle(info, musicPath);
    m_playAction->setText(tr("Play"));
    m_editAction->setText(tr("Edit"));
    m_deleteAction->setText(tr("Delete"));
    m_finderAction->setText(tr("Show in Folder"));
}

void CShowCoverWidget::ResetTexts()
{
    m_titleLabel->setText(tr("Title"));
    m_artistLabel->setText(tr("Artist"));
}

void CShowCoverWidget::SetImageIndex(int index)
{
    // An index outside the candidates is ignored. With CoverCount 3, index 3 leaves the cover as
    // it was, and with no covers every index is ignored.
    if (index < 0 || index >= m_info.CoverCount)
        return;
    m_imageIndex = index;
    m_coverPath = CoverPathAt(m_info, index);
    m_tile->SetImagePath(m_coverPath);
}

void CShowCoverWidget::SetHasData(bool hasData)
{
    m_hasData = hasData;
    // Without data the tile cannot be selected, so PrepareMenu refuses the menu and Select emits
    // nothing.
    m_tile->SetSelectable(hasData);
}

void CShowCoverWidget::SetSelected(bool selected)
{
    m_tile->SetSelected(selected);
}

bool CShowCoverWidget::IsSelected() const
{
    return m_tile->IsSelected();
}

bool CShowCoverWidget::FileExists() const
{
    // An empty path counts as a missing file and is never looked up on disk.
    return !m_musicPath.isEmpty() && QFileInfo::exists(m_musicPath);
}

QString CShowCoverWidget::TitleText() const
{
    return m_titleLabel->text();
}

QString CShowCoverWidget::ArtistText() const
{
    return m_artistLabel->text();
}

void CShowCoverWidget::Select()
{
    // The card takes focus on any click, but Selected is emitted only when it has data.
    setFocus();
    if (m_hasData)
        emit Selected(this);
}

void CShowCoverWidget::ButClik()
{
    emit ButCliked(this);
}

void CShowCoverWidget::MousePressed()
{
    emit CoverPressed(this);
}

bool CShowCoverWidget::PrepareMenu()
{
    if (!m_tile->IsSelectable())
        return false;
    // Without its file the song can only be deleted. The state is set on
    // every opening: the recording page fills one card widget with other
    // songs as the strip scrolls, and each song's file decides for itself.
    const bool exists = FileExists();
    m_playAction->setEnabled(exists);
    m_editAction->setEnabled(exists);
    m_finderAction->setEnabled(exists);
    return true;
}

void CShowCoverWidget::customContextMenuRequested(const QPoint pos)
{
    if (!PrepareMenu())
        return;
    qDebug() << "CShowCoverWidget::customContextMenuRequested" << pos.x() << pos.y();
    emit ContextMenuRequested();
    // Maps the tile-local point to screen coordinates and opens the menu 5 pixels to the right of
    // it.
    m_menu->popup(m_tile->mapToGlobal(pos) + QPoint(5, 0));
}

void CShowCoverWidget::Delete()
{
    emit DeleteActionTriggered(this);
}

void CShowCoverWidget::Play()
{
    emit PlayActionTriggered(this);
}

void CShowCoverWidget::Edit()
{
    emit EditActionTriggered(this);
}

void CShowCoverWidget::Finder()
{
    emit FinderActionTriggered(this);
}

void CShowCoverWidget::CoverDoubleClick()
{
    // Like the disabled Play action, a double click plays only when the song's file exists.
    if (FileExists())
        emit PlayActionTriggered(this);
}
