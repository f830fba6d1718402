/*
 * Shows recorded songs as a horizontal strip of cover cards beneath a looping "recording" picture.
 * m_cards keeps every added song, in the order added, as an AnimItem owned here, and m_pCoverList
 * keeps the card widgets for the slots. m_curIndex is the card in the rightmost slot, so the shown
 * range runs from FirstShownCard() to m_curIndex, and CheckInvariant spells out what must hold
 * once things settle. Resizing, adding, removing, dragging, the wheel and the scroll bar all
 * change m_curIndex and the widget list. They move widgets through at most one
 * QParallelAnimationGroup at a time, parking a leaving widget in m_discarded until it ends. A 100
 * ms timer steps the loop, whose frames are decoded on demand, cropped and painted over the page
 * background inside PulseArea.
 */
#include "CRecordingWidget.h"

#include "CAppSettings.h"
#include "CCoverWidget.h"
#include "CSelecetCoverWidget.h"
#include "CShowCoverWidget.h"
#include "CShowDownloadingView.h"
#include "CShowListWidget.h"
#include "CTagWriter.h"
#include "CTreeWidgetItem.h"
#include "InterfaceScale.h"
#include "LibraryServices.h"
#include "LibrarySeams.h"
#include "MusicDatabase.h"
#include "SongRecordFields.h"

#include <QDebug>
#include <QKeyEvent>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cstring>
#include <memory>

namespace {
// Number of loop pictures; Frame() takes numbers 1..kFrameCount, and m_frames holds one entry per
// picture.
constexpr int kFrameCount = 28;
constexpr int kAddMs = 500;
// A press becomes a drag only after this many pixels of horizontal travel: a press at x 100
// ignores a move to 104 and accepts 105 as a first step of 5.
constexpr int kDragThreshold = 5;
// A jump between two moves of this many pixels or more is not applied, though the drag point still
// follows the mouse.
constexpr int kMaxDragStep = 31;
// When the strip has nothing further in the drag direction, a leading gap below this stops the
// move.
constexpr int kMinRubberGap = 10;
// Each wheel event drags the strip this far and then snaps it.
constexpr int kWheelStep = 20;

// Animates w's geometry from where it is now to `to`; a negative duration keeps the animation's
// default length. The result has no parent until a group takes it.
QPropertyAnimation* GeometryAnimation(QWidget* w, const QRect& to, int durationMs = -1)
{
    auto* anim = new QPropertyAnimation(w, "geometry");
    anim->setStartValue(w->geometry());
    anim->setEndValue(to);
    if (durationMs >= 0)
        anim->setDuration(durationMs);
    return anim;
}
} // namespace

// The area of the "recording" loop. It paints the page's background beneath
// itself and then the frame, so it is opaque: a new frame every 100 ms
// repaints this area (and the artwork view inside it), never the page around.
class CRecordingWidget::PulseArea : public QWidget
{
public:
    // Opaque paint: Qt erases nothing beneath it, so PaintArea must cover every exposed pixel.
    explicit PulseArea(CRecordingWidget* page) : QWidget(page), m_page(page)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter painter(this);
        // The exposed rectangle is in the area's own coordinates; PaintArea maps it onto the page
        // background.
        m_page->PaintArea(painter, e->rect());
    }

private:
    CRecordingWidget* m_page;
};

CRecordingWidget::CRecordingWidget(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setMinimumWidth(ScaledPixels(600));
    // The area has a fixed size; resizeEvent only centres it.
    m_recordLabel = new PulseArea(this);
    m_recordLabel->setGeometry(0, 0, ScaledPixels(720), ScaledPixels(290));
    m_recordLabel->setFixedSize(ScaledPixels(720), ScaledPixels(290));
    // Only UpdateRecordTimer starts or stops this timer, which calls RecordingAnimation on each
    // tick.
    m_recordTimer = new QTimer(this);
    m_recordTimer->setInterval(100);
    connect(m_recordTimer, &QTimer::timeout, this, &CRecordingWidget::RecordingAnimation);
    // New cards fly out from this view's position (see AnimateNewCard).
    m_downloadingView = new CShowDownloadingView(false, m_recordLabel);
    m_downloadingView->setGeometry(ScaledPixels(296), ScaledPixels(73), ScaledPixels(128), ScaledPixels(182));
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setObjectName(QStringLiteral("treeHScrBar"));
    m_scrollBar->setFixedHeight(ScaledPixels(10));
    // The scroll bar stays at range 0 and hidden until the cards outnumber the slots and the mouse
    // enters.
    m_scrollBar->setRange(0, 0);
    m_scrollBar->hide();
}

CRecordingWidget::~CRecordingWidget()
{
    // The group is stopped before the widgets go, so no running animation writes to a deleted
    // widget.
    if (m_animGroup) {
        m_animGroup->stop();
        delete m_animGroup;
        m_animGroup = nullptr;
    }
    // The AnimItem entries are owned by m_cards; the card widgets are children and go with the
    // page.
    qDeleteAll(m_cards);
    m_cards.clear();
}

// ---- mapping -------------------------------------------------------------

int CRecordingWidget::FirstShownCard() const
{
    // m_curIndex is the rightmost shown card: with 5 slots, m_curIndex 7 gives 3, and m_curIndex 2
    // gives max(0, -2) = 0.
    return qMax(0, m_curIndex - m_maxCoverNum + 1);
}

// Gives -1 for a slot outside the strip or one right of m_curIndex: with 3 cards, 5 slots and
// m_curIndex 2, slot 3 maps to index 3, which is past m_curIndex, so it is a placeholder.
int CRecordingWidget::CardIndexOfSlot(int slot) const
{
    if (slot < 0 || slot >= m_maxCoverNum)
        return -1;
    const int index = FirstShownCard() + slot;
    return (index >= 0 && index < m_cards.size() && index <= m_curIndex) ? index : -1;
}

const AnimItem* CRecordingWidget::CardOfSlot(int slot) const
{
    const int index = CardIndexOfSlot(slot);
    return index < 0 ? nullptr : m_cards.at(index);
}

CTreeWidgetItem* CRecordingWidget::ItemOfSlot(int slot) const
{
    const AnimItem* card = CardOfSlot(slot);
    return card ? card->item : nullptr;
}

// Position of the widget in the list, or -1 when it is not listed or is an extra widget beyond the
// slots during a drag.
int CRecordingWidget::SlotOfWidget(const CShowCoverWidget* card) const
{
    const int k = m_pCoverList.indexOf(const_cast<CShowCoverWidget*>(card));
    return k < m_maxCoverNum ? k : -1;
}

QList<CTreeWidgetItem*> CRecordingWidget::GetAllItems() const
{
    QList<CTreeWidgetItem*> out;
    for (const AnimItem* a : m_cards)
        out.append(a->item);
    return out;
}

// Returns an empty string while the strip keeps its rules, otherwise a description of the first
// broken one.
QString CRecordingWidget::CheckInvariant() const
{
    const int cards = m_cards.size();
    if (m_curIndex < -1 || m_curIndex > cards - 1)
        return QStringLiteral("current index %1 outside %2 cards").arg(m_curIndex).arg(cards);
    if (m_animGroup || m_pressedCard)
        return QString();   // mid-change: checked once it settles
    if (m_maxCoverNum <= 0)
        return m_pCoverList.isEmpty() ? QString() : QStringLiteral("card widgets without slots");
    if (m_pCoverList.size() != m_maxCoverNum)
        return QStringLiteral("%1 widgets for %2 slots").arg(m_pCoverList.size()).arg(m_maxCoverNum);
    // No placeholder while a card could fill the slot.
    const int expectedShown = qMin(cards, m_maxCoverNum);
    // With 3 cards and 5 slots, m_curIndex must be at least 2 so that all three are shown.
    if (m_curIndex < expectedShown - 1)
        return QStringLiteral("current index %1 leaves slots empty (%2 cards, %3 slots)")
            .arg(m_curIndex).arg(cards).arg(m_maxCoverNum);
    // With no more cards than slots, FirstShownCard() is 0 and the scroll bar range is 0, so the
    // value is not compared.
    if (m_scrollBar->value() != FirstShownCard() && cards > m_maxCoverNum)
        return QStringLiteral("scroll value %1, first shown card %2").arg(m_scrollBar->value()).arg(FirstShownCard());
    if (m_scrollBar->maximum() != qMax(0, cards - m_maxCoverNum))
        return QStringLiteral("scroll range %1").arg(m_scrollBar->maximum());
    // Each slot must show exactly its card's song, at its slot rectangle; slots without a card
    // hold a placeholder.
    for (int k = 0; k < m_maxCoverNum; ++k) {
        const CShowCoverWidget* w = m_pCoverList.at(k);
        const AnimItem* card = CardOfSlot(k);
        if (!card) {
            if (w->HasData() || w->Item())
                return QStringLiteral("slot %1 shows a song but maps to no card").arg(k);
            continue;
        }
        if (w->Item() != card->item)
            return QStringLiteral("slot %1 shows another song than card %2").arg(k).arg(CardIndexOfSlot(k));
        if (card->item && w->HasData() && w->MusicPath() != card->item->GetMusicPath())
            return QStringLiteral("slot %1 shows file %2, its card %3").arg(k).arg(w->MusicPath(),
                                                                              card->item->GetMusicPath());
        if (w->geometry() != SlotRect(k))
            return QStringLiteral("slot %1 widget misplaced").arg(k);
    }
    return QString();
}

// ---- card widgets --------------------------------------------------------

void CRecordingWidget::MakePlaceholder(CShowCoverWidget* card)
{
    // A zero-filled record with image index -1 and no item: the card shows no song and can't be
    // selected.
    RecordMusicInfo empty;
    std::memset(&empty, 0, sizeof empty);
    card->SetHasData(false);
    card->SetSelected(false);
    card->SetItem(nullptr);
    card->SetMusicPath(QString());
    card->SetMusicInfo(empty, -1, QString());
}

// Binds a widget to a card; a null card or item gives a placeholder.
void CRecordingWidget::FillCard(CShowCoverWidget* card, const AnimItem* anim)
{
    if (!anim || !anim->item) {
        MakePlaceholder(card);
        return;
    }
    CTreeWidgetItem* item = anim->item;
    card->SetItem(item);
    card->SetMusicPath(item->GetMusicPath());
    const int state = item->GetDownloadStatus();
    // The row is owned here and freed at scope end.
    std::unique_ptr<MusicInfoRow> row(item->GetMusicInfo());
    // Only cards of kind 1 are checked for a pending download. Item and path are still set, so
    // ReflashItem can fill the card in once the download finishes.
    if (anim->kind == 1 && (state == TWM_DOWNLOAD_WAITING || state == TWM_DOWNLOAD_DOWNLOADING)) {
        // Song data still on its way: the downloading picture, not selectable.
        RecordMusicInfo empty;
        std::memset(&empty, 0, sizeof empty);
        card->SetHasData(false);
        card->SetMusicInfo(row ? row->Info : empty, -1, item->GetMusicPath());
        return;
    }
    card->SetHasData(true);
    card->SetSelected(false);
    if (row)
        card->SetMusicInfo(row->Info, row->ImageId, row->MusicPath);
}

// Builds and shows a slot widget. A cardIndex outside m_cards, such as -1, leaves the widget
// unfilled. The overlay flag only holds until the next PlaceSlots, which turns it on for every
// widget.
CShowCoverWidget* CRecordingWidget::MakeCard(int cardIndex, int cornerOverlay)
{
    auto* card = new CShowCoverWidget(this, cornerOverlay);
    if (cardIndex >= 0 && cardIndex < m_cards.size())
        FillCard(card, m_cards.at(cardIndex));
    connect(card, &CShowCoverWidget::CoverPressed, this, &CRecordingWidget::CoverListPressed);
    connect(card, &CShowCoverWidget::ButCliked, this, &CRecordingWidget::ShowSelecetWidget);
    connect(card, &CShowCoverWidget::Selected, this, &CRecordingWidget::ChangeSelected);
    connect(card, &CShowCoverWidget::PlayActionTriggered, this, &CRecordingWidget::DoubleClickPlay);
    connect(card, &CShowCoverWidget::DeleteActionTriggered, this, &CRecordingWidget::DeleteCoverWidget);
    connect(card, &CShowCoverWidget::EditActionTriggered, this, &CRecordingWidget::EditCoverWidget);
    connect(card, &CShowCoverWidget::FinderActionTriggered, this, &CRecordingWidget::ShowMusicFileInFinder);
    connect(card, &CShowCoverWidget::ContextMenuRequested, this, &CRecordingWidget::MouseRelease);
    card->show();
    return card;
}

// Re-binds each slot widget to whatever card its slot maps to after m_curIndex changed; widgets
// beyond the slots are left alone.
void CRecordingWidget::RefillSlots()
{
    for (int k = 0; k < m_pCoverList.size() && k < m_maxCoverNum; ++k)
        FillCard(m_pCoverList.at(k), CardOfSlot(k));
}

void CRecordingWidget::Discard(CShowCoverWidget* card)
{
    if (!card)
        return;
    // Deferred: the card may be the sender of the signal that led here
    // (its menu's Delete), which is still on the stack.
    card->hide();
    // Hidden at once so it vanishes now, even though deletion waits for the event loop.
    card->deleteLater();
}

// ---- placement -----------------------------------------------------------

int CRecordingWidget::CardHeight() const
{
    // Height of the first widget, or 168 scaled pixels before any exist.
    return m_pCoverList.isEmpty() ? ScaledPixels(168) : m_pCoverList.first()->height();
}

// Slots are m_cardWidth wide with m_slotMargin before each: with margin 26 and width 128, slot 2
// starts at 26 + 2 × 154 = 334. The card's centre sits 100 scaled pixels above the bottom edge.
// SlotRect(-1) starts at -m_cardWidth, just off the left edge.
QRect CRecordingWidget::SlotRect(int slot) const
{
    const int x = (m_slotMargin + m_cardWidth) * slot + m_slotMargin;
    const int h = CardHeight();
    const int y = static_cast<int>(height() - (h / 2.0 + 100 * GetInterfaceScale()));
    return QRect(x, y, m_cardWidth, h);
}

// Snaps every widget in the list, extras included, to its slot rectangle and turns on the corner
// overlay that freshly added cards are made without.
void CRecordingWidget::PlaceSlots()
{
    if (m_maxCoverNum <= 0)
        return;
    for (int k = 0; k < m_pCoverList.size(); ++k) {
        CShowCoverWidget* card = m_pCoverList.at(k);
        card->setGeometry(SlotRect(k));
        card->Tile()->SetCornerOverlay(true);
    }
}

void CRecordingWidget::UpdateScrollRange()
{
    // The scroll value is the first shown card: 12 cards in 5 slots give a range of 0..7.
    m_scrollBar->setRange(0, qMax(0, m_cards.size() - m_maxCoverNum));
}

void CRecordingWidget::SyncScrollBar()
{
    // Disconnected first so that setValue here does not re-enter ScrollValueChange and rebuild the
    // slots.
    disconnect(m_scrollBar, &QScrollBar::valueChanged, this, &CRecordingWidget::ScrollValueChange);
    m_scrollBar->setValue(FirstShownCard());
    // Reconnected only under the same condition enterEvent uses.
    if (underMouse() && m_cards.size() > m_maxCoverNum)
        connect(m_scrollBar, &QScrollBar::valueChanged, this, &CRecordingWidget::ScrollValueChange,
                Qt::UniqueConnection);
}

void CRecordingWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Slot geometry is about to change, so any drag, running animation and chooser end first.
    EndDrag();
    HideChooser();
    const int W = width();
    const int H = height();
    // Centred in the space left above a 200 scaled-pixel band at the bottom.
    m_recordLabel->move((W - m_recordLabel->width()) / 2,
                        (H - ScaledPixels(200) - m_recordLabel->height()) / 2);
    m_scrollBar->setGeometry(0, H - ScaledPixels(10), W, ScaledPixels(10));
    // Slot count: 800 px at scale 1 gives 800 / 160 = 5.
    m_maxCoverNum = static_cast<int>(W / (160 * GetInterfaceScale()));

    // New widgets first take unseen cards to the right, which advances m_curIndex, then cards left
    // of the range, then placeholders. With 7 cards, m_curIndex 6 and 3 widgets growing to 5, the
    // prepends take card 3, then card 2, so cards 2..6 are shown.
    while (m_pCoverList.size() < m_maxCoverNum) {
        if (m_curIndex + 1 < m_cards.size()) {
            ++m_curIndex;
            m_pCoverList.append(MakeCard(m_curIndex, 1));
        } else if (m_curIndex - m_pCoverList.size() >= 0) {
            // The card just left of the shown range: with each widget added
            // the range reaches one further left.
            m_pCoverList.prepend(MakeCard(m_curIndex - m_pCoverList.size(), 1));
        } else {
            m_pCoverList.append(MakeCard(-1, 1));
        }
    }
    // The rightmost widgets go. m_curIndex steps down while it would still point past the
    // remaining widgets: m_curIndex 6 with 5 widgets shrinking to 3 ends at 4, showing cards 2..4,
    // the same cards the kept widgets held. Placeholders on the right leave it unchanged.
    while (m_pCoverList.size() > m_maxCoverNum) {
        CShowCoverWidget* last = m_pCoverList.takeLast();
        Discard(last);
        if (m_curIndex >= m_pCoverList.size())
            --m_curIndex;
    }
    UpdateScrollRange();
    SyncScrollBar();
    if (m_maxCoverNum > 0) {
        m_cardWidth = ScaledPixels(128);
        // The width left over by the cards is split into one more gap than cards: (800 − 5 × 128)
        // / 6 = 26.
        m_slotMargin = (W - m_cardWidth * m_maxCoverNum) / (m_maxCoverNum + 1);
        PlaceSlots();
    }
}

bool CRecordingWidget::event(QEvent* e)
{
    const bool handled = QWidget::event(e);
    // On show the widgets snap to their slots, unless an animation or a press currently owns their
    // geometry.
    if (e->type() == QEvent::Show && !m_pCoverList.isEmpty() && !m_animGroup && !m_pressedCard)
        PlaceSlots();
    return handled;
}

// ---- animations ----------------------------------------------------------

QParallelAnimationGroup* CRecordingWidget::NewGroup()
{
    // Becomes the one current group; its end runs AnimFinshed.
    m_animGroup = new QParallelAnimationGroup(this);
    connect(m_animGroup, &QParallelAnimationGroup::finished, this, &CRecordingWidget::AnimFinshed);
    return m_animGroup;
}

// Runs from the group's own finished signal, so the group is only scheduled for deletion. The
// parked widget goes, and every widget snaps exactly to its slot.
void CRecordingWidget::AnimFinshed()
{
    m_targetSlot = -1;
    if (m_discarded) {
        Discard(m_discarded);
        m_discarded = nullptr;
    }
    if (m_animGroup) {
        m_animGroup->deleteLater();
        m_animGroup = nullptr;
    }
    PlaceSlots();
}

void CRecordingWidget::StopCardAnimation()
{
    if (!m_animGroup)
        return;
    QParallelAnimationGroup* group = m_animGroup;
    // Disconnected first, so this group can no longer reach AnimFinshed.
    disconnect(group, nullptr, this, nullptr);
    group->stop();
    // clear() deletes the child animations and leaves each widget where it stopped; PlaceSlots
    // then snaps them to their slots.
    group->clear();
    m_animGroup = nullptr;
    group->deleteLater();
    m_targetSlot = -1;
    if (m_discarded) {
        Discard(m_discarded);
        m_discarded = nullptr;
    }
    PlaceSlots();
}

void CRecordingWidget::FinishAnimation()
{
    StopCardAnimation();
}

void CRecordingWidget::EndDrag()
{
    // A drag in progress is finished through MouseRelease, and the snap that may start is stopped
    // at once, so the widgets jump to their slots.
    if (m_pressedCard)
        MouseRelease();
    StopCardAnimation();
    m_pressPoint = QPoint();
    m_dragPoint = QPoint();
    m_pressedCard = 0;
    m_dragAccepted = false;
}

void CRecordingWidget::HideChooser()
{
    // The chooser names its card by slot: once the strip moves, that slot
    // shows another song.
    if (m_chooser)
        m_chooser->hide();
}

// A new card for `item` is appended. Without slots it waits for a resize. While the page is hidden
// it only fills a free placeholder slot, if the newest card was shown. Otherwise it flies in,
// after the view jumps to the newest cards.
void CRecordingWidget::AddAnimItem(int kind, CTreeWidgetItem* item)
{
    EndDrag();
    HideChooser();
    // Recording order: a new card always goes to the end of the list.
    const bool newestShown = m_curIndex == m_cards.size() - 1;
    m_cards.append(new AnimItem{kind, item});
    UpdateScrollRange();
    if (m_maxCoverNum <= 0) {
        // No slots yet: the first resize shows it.
        qDebug() << "CRecordingWidget::AddAnimItem m_curIndex: " << m_curIndex;
        return;
    }
    if (!isVisible()) {
        if (newestShown && m_curIndex + 1 < m_maxCoverNum) {
            ++m_curIndex;
            qDebug() << "CRecordingWidget::AddAnimItem m_curIndex: " << m_curIndex;
            // Here m_curIndex is below the slot count, so the first shown card is 0 and the slot
            // equals the card index.
            CShowCoverWidget* old = m_pCoverList.at(m_curIndex);
            m_pCoverList[m_curIndex] = MakeCard(m_curIndex, 1);
            Discard(old);
            PlaceSlots();
        }
        // Otherwise the card waits unseen to the right of the shown ones.
        SyncScrollBar();
        return;
    }
    if (!newestShown) {
        // Scrolled back: bring the newest cards into view before this one
        // flies in next to them.
        m_curIndex = m_cards.size() - 2;
        RefillSlots();
    }
    ++m_curIndex;
    qDebug() << "CRecordingWidget::AddAnimItem m_curIndex: " << m_curIndex;
    // Equal to the slot count only when the strip is full, which tells AnimateNewCard to shift
    // everything: with 5 slots, m_curIndex 2 targets placeholder slot 2, and m_curIndex 5 gives 5.
    m_targetSlot = qMin(m_curIndex, m_maxCoverNum);
    AnimateNewCard(m_targetSlot);
    SyncScrollBar();
}

// The new card starts at the downloading view and flies to its slot in kAddMs. In a full strip
// every widget slides one slot left, and slot 0 goes to SlotRect(-1), off the left edge. Otherwise
// the placeholder in the target slot drops below the page. In both cases the leaving widget is
// parked in m_discarded until the group ends.
void CRecordingWidget::AnimateNewCard(int targetSlot)
{
    const int t = qMin(targetSlot, m_maxCoverNum - 1);
    CShowCoverWidget* fresh = MakeCard(m_curIndex, 0);
    QParallelAnimationGroup* group = NewGroup();
    // The downloading view's top-left, mapped into page coordinates; the fresh card keeps its own
    // size.
    const QRect from(m_downloadingView->mapTo(this, QPoint(0, 0)), m_downloadingView->size());
    fresh->setGeometry(QRect(from.topLeft(), fresh->size()));
    group->addAnimation(GeometryAnimation(fresh, SlotRect(t), kAddMs));
    if (targetSlot == m_maxCoverNum) {
        for (int k = 0; k < m_pCoverList.size(); ++k)
            group->addAnimation(GeometryAnimation(m_pCoverList.at(k), SlotRect(k - 1), kAddMs));
        m_discarded = m_pCoverList.takeFirst();
        m_pCoverList.append(fresh);
    } else {
        CShowCoverWidget* placeholder = m_pCoverList.at(t);
        QRect down = placeholder->geometry();
        down.moveTop(height() + 5);
        group->addAnimation(GeometryAnimation(placeholder, down, kAddMs));
        m_discarded = placeholder;
        m_pCoverList[t] = fresh;
    }
    group->start();
    m_downloadingView->StopAnimation();
}

// An item with no card does nothing. Cards right of the range or left of it leave the shown
// widgets as they are; a shown card animates out.
void CRecordingWidget::RemoveItem(CTreeWidgetItem* pItem)
{
    int i = -1;
    for (int n = 0; n < m_cards.size(); ++n) {
        if (m_cards.at(n)->item == pItem) {
            i = n;
            break;
        }
    }
    if (i < 0)
        return;
    EndDrag();
    HideChooser();
    if (i > m_curIndex) {
        // Right of the shown range (or no slots yet): only the list shrinks.
        delete m_cards.takeAt(i);
        UpdateScrollRange();
        SyncScrollBar();
        return;
    }
    // With 10 cards, 5 slots and m_curIndex 9, cards 5..9 are shown; removing card 2 gives
    // m_curIndex 8 and shown cards 4..8, the same songs.
    if (i < FirstShownCard()) {
        // Left of the shown range: the shown cards keep their songs, so the
        // index of the rightmost one moves down with them.
        delete m_cards.takeAt(i);
        --m_curIndex;
        UpdateScrollRange();
        SyncScrollBar();
        return;
    }
    // Runs while the card is still listed, because it builds the newcomer from indices that hold
    // before the removal.
    AnimateRemoval(i);
    delete m_cards.takeAt(i);
    // Keeps the rightmost index on an existing card, or -1 when none are left.
    if (m_maxCoverNum > 0 && m_curIndex >= m_cards.size())
        m_curIndex = m_cards.size() - 1;
    UpdateScrollRange();
    SyncScrollBar();
}

void CRecordingWidget::AnimateRemoval(int cardIndex)
{
    // Slot of the removed card; nothing happens if it has no widget.
    int s = cardIndex - FirstShownCard();
    if (s < 0 || s >= m_pCoverList.size())
        return;
    StopCardAnimation();
    CShowCoverWidget* fresh = nullptr;
    int direction = 1;
    // Three cases. A card to the right is appended. Otherwise, if cards remain left of the range,
    // the card just left of it is prepended and m_curIndex drops. Otherwise a placeholder is
    // appended and m_curIndex drops. With 10 cards, 5 slots and m_curIndex 9, removing card 7
    // prepends card 4 and leaves m_curIndex 8, so cards 4..8 are shown afterwards.
    if (m_curIndex + 1 < m_cards.size()) {
        // The card right of the range moves in; after the removal it takes
        // the removed card's index, so m_curIndex stays.
        fresh = MakeCard(m_curIndex + 1, 1);
        m_pCoverList.append(fresh);
        direction = 1;
    } else {
        const int before = m_curIndex;
        --m_curIndex;
        if (before + 1 > m_maxCoverNum) {
            fresh = MakeCard(before - m_maxCoverNum, 1);
            m_pCoverList.prepend(fresh);
            direction = -1;
            // The prepend shifted the removed widget one place right.
            ++s;
        } else {
            fresh = MakeCard(-1, 1);
            m_pCoverList.append(fresh);
            direction = 1;
        }
    }
    // The list is back to one widget per slot.
    CShowCoverWidget* removed = m_pCoverList.takeAt(s);
    // A hidden page gets no animation: the widget goes now and the rest snap.
    if (isVisible()) {
        QParallelAnimationGroup* group = NewGroup();
        // The newcomer starts one pitch beyond the outermost widget on its side.
        const int pitch = m_cardWidth + m_slotMargin;
        // The last slot for a newcomer from the right, slot 0 for one from the left.
        const QRect base = direction > 0 ? SlotRect(m_pCoverList.size() - 1) : SlotRect(0);
        fresh->setGeometry(base.translated(direction * pitch, 0));
        QRect down = removed->geometry();
        down.moveTop(height() + 5);
        // No duration given, so the animation's default length applies.
        group->addAnimation(GeometryAnimation(removed, down));
        // Everything from the gap to the newcomer closes up one slot.
        for (int k = 0; k < m_pCoverList.size(); ++k) {
            CShowCoverWidget* w = m_pCoverList.at(k);
            if (w->geometry() != SlotRect(k))
                group->addAnimation(GeometryAnimation(w, SlotRect(k)));
        }
        m_discarded = removed;
        group->start();
    } else {
        Discard(removed);
        PlaceSlots();
    }
}

// ---- scrolling, dragging, wheel --------------------------------------------

void CRecordingWidget::enterEvent(QEvent* e)
{
    QWidget::enterEvent(e);
    // The scroll bar appears only when there are more cards than slots, raised above the cards.
    if (m_cards.size() > m_maxCoverNum) {
        m_scrollBar->show();
        m_scrollBar->raise();
        connect(m_scrollBar, &QScrollBar::valueChanged, this, &CRecordingWidget::ScrollValueChange,
                Qt::UniqueConnection);
    }
}

void CRecordingWidget::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    m_scrollBar->hide();
}

void CRecordingWidget::ScrollValueChange(int value)
{
    if (m_maxCoverNum <= 0)
        return;
    EndDrag();
    HideChooser();
    // Inverse of FirstShownCard(): with 5 slots, value 3 gives m_curIndex 7, clamped to the last
    // card.
    m_curIndex = qBound(-1, value - 1 + m_maxCoverNum, m_cards.size() - 1);
    RefillSlots();
    SyncScrollBar();
}

void CRecordingWidget::CoverListPressed(CShowCoverWidget* pressedWidget)
{
    const int k = m_pCoverList.indexOf(pressedWidget);
    // Stored as position plus one, so 0 means no card is pressed; mouse moves drag only when it is
    // set.
    m_pressedCard = k >= 0 ? k + 1 : 0;
}

void CRecordingWidget::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) {
        // A new press starts afresh; the drag is accepted only once mouseMoveEvent passes the
        // threshold.
        m_pressPoint = e->pos();
        m_dragPoint = QPoint();
        m_dragAccepted = false;
        e->accept();
    }
}

void CRecordingWidget::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    if (!m_pressedCard || !(e->buttons() & Qt::LeftButton))
        return;
    // The first accepted step is measured from the press point, later ones from the previous move:
    // press at 100, move to 106 gives 6; a move to 140 then gives 34, which is dropped.
    int step;
    if (!m_dragAccepted) {
        if (qAbs(e->pos().x() - m_pressPoint.x()) < kDragThreshold)
            return;
        step = e->pos().x() - m_pressPoint.x();
        m_dragAccepted = true;
    } else {
        step = e->pos().x() - m_dragPoint.x();
    }
    m_dragPoint = e->pos();
    if (step != 0 && qAbs(step) < kMaxDragStep)
        DragCards(step);
}

void CRecordingWidget::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        MouseRelease();
}

void CRecordingWidget::MouseRelease()
{
    if (m_pressedCard && m_dragAccepted) {
        // Total horizontal travel; its sign picks the side SnapCards aligns to.
        int distance = m_dragPoint.x() - m_pressPoint.x();
        // Back where it started but possibly holding a widget beyond the
        // slots: the last step says which side that widget is on.
        if (distance == 0 && m_pCoverList.size() > m_maxCoverNum)
            distance = m_lastStep;
        // With no travel and no extra widget, nothing is snapped; with an extra widget and no last
        // step, -1 snaps leftwards.
        if (distance != 0 || m_pCoverList.size() > m_maxCoverNum)
            SnapCards(distance != 0 ? distance : -1);
    }
    m_pressPoint = QPoint();
    m_dragPoint = QPoint();
    m_pressedCard = 0;
    m_dragAccepted = false;
}

// From `anchor`, walks the list in `direction`, placing each widget one pitch further on and
// keeping its y: anchor 0 at 20, with spacing 26 and width 128, gives 20, 174, 328 and so on.
void CRecordingWidget::LayoutFrom(int anchor, int anchorX, int direction, int spacing)
{
    const int pitch = m_cardWidth + spacing;
    for (int k = 0;; ++k) {
        const int index = anchor + direction * k;
        if (index < 0 || index >= m_pCoverList.size())
            break;
        CShowCoverWidget* w = m_pCoverList.at(index);
        w->move(anchorX + direction * k * pitch, w->y());
    }
}

// Moves the strip by `step` pixels during a drag, adding and discarding widgets at its ends as
// they enter or leave. Several calls and a snap make one drag.
void CRecordingWidget::DragCards(int step)
{
    if (step == 0 || m_pCoverList.isEmpty() || m_maxCoverNum <= 0)
        return;
    StopCardAnimation();
    HideChooser();
    m_lastStep = step;
    const bool left = step < 0;
    const int margin = m_slotMargin;
    const int cw = m_cardWidth;
    const int right = rect().right();

    // The leading widget is the first one for a leftward step and the last one for a rightward
    // step; g is its gap to that page edge after the step.
    int anchor = left ? 0 : m_pCoverList.size() - 1;
    auto gapOf = [&](int a) {
        const QRect moved = m_pCoverList.at(a)->geometry().translated(step, 0);
        return left ? moved.left() : right - moved.right();
    };
    int g = gapOf(anchor);

    // A gap of at least one margin: no widget needs adding, and the strip is only re-laid.
    if (g >= margin) {
        const bool apart = m_pCoverList.size() < 2
            || m_pCoverList.at(1)->x() - (m_pCoverList.at(0)->x() + cw) > margin;
        if (apart) {
            LayoutFrom(anchor, m_pCoverList.at(anchor)->x() + step, left ? 1 : -1, margin);
        } else {
            // A stretched strip relaxes from its other end.
            const int other = left ? m_pCoverList.size() - 1 : 0;
            const QRect moved = m_pCoverList.at(other)->geometry().translated(step, 0);
            const int gap = left ? right - moved.right() : moved.left();
            LayoutFrom(other, moved.x(), left ? -1 : 1, gap);
        }
        return;
    }
    // Off by more than a card width. Losing the rightmost widget on a rightward step takes its
    // card out of view, so m_curIndex drops.
    if (g < -cw) {
        // The anchor has left the page completely.
        CShowCoverWidget* gone = m_pCoverList.takeAt(anchor);
        Discard(gone);
        if (!left) {
            --m_curIndex;
            SyncScrollBar();
        }
        if (m_pCoverList.isEmpty())
            return;
        anchor = left ? 0 : m_pCoverList.size() - 1;
        g = gapOf(anchor);
    }
    const int anchorX = m_pCoverList.at(anchor)->x() + step;
    // An extra widget is already present, so the strip only moves.
    if (m_pCoverList.size() > m_maxCoverNum) {
        LayoutFrom(anchor, anchorX, left ? 1 : -1, margin);
        return;
    }
    // Whether a card exists beyond the strip in the direction being revealed: right of m_curIndex
    // for a leftward step, left of the range for a rightward one.
    const bool more = left ? m_curIndex + 1 < m_cards.size() : m_curIndex - m_pCoverList.size() >= 0;
    if (!more) {
        if (g < kMinRubberGap)
            return;
        // Nothing further that way: the strip's end stretches like a rubber band.
        LayoutFrom(anchor, anchorX, left ? 1 : -1, g);
        return;
    }
    // The new widget takes the slot's y and size; LayoutFrom then sets its x beyond the strip's
    // end. With 5 slots, margin 26 and step -10, card 0 moves to 16 and the new sixth widget lands
    // at 16 + 5 × 154 = 786.
    if (left) {
        ++m_curIndex;
        SyncScrollBar();
        CShowCoverWidget* w = MakeCard(m_curIndex, 1);
        w->setGeometry(SlotRect(0));
        m_pCoverList.append(w);
    } else {
        CShowCoverWidget* w = MakeCard(m_curIndex - m_pCoverList.size(), 1);
        w->setGeometry(SlotRect(0));
        m_pCoverList.prepend(w);
        // The prepend moved the anchor one place right.
        ++anchor;
    }
    LayoutFrom(anchor, anchorX, left ? 1 : -1, margin);
}

// Animates the strip onto slots aligned to the right edge for a positive distance, or to the left
// edge for a negative one. An extra widget is pushed off the far side and parked. When that
// happens on the right, its card leaves view, so m_curIndex drops; on the left, m_curIndex still
// names the rightmost card.
void CRecordingWidget::SnapCards(int distance)
{
    if (distance == 0 || m_pCoverList.isEmpty())
        return;
    StopCardAnimation();
    QParallelAnimationGroup* group = NewGroup();
    const int pitch = m_cardWidth + m_slotMargin;
    const bool extra = m_pCoverList.size() > m_maxCoverNum;
    if (distance > 0) {
        // With an extra widget the last one is aimed at width(), just beyond the right edge.
        int x = extra ? width() : rect().right() - m_slotMargin - m_cardWidth;
        for (int k = m_pCoverList.size() - 1; k >= 0; --k, x -= pitch) {
            CShowCoverWidget* w = m_pCoverList.at(k);
            group->addAnimation(GeometryAnimation(w, QRect(x, w->y(), w->width(), w->height())));
        }
        if (extra) {
            m_discarded = m_pCoverList.takeLast();
            --m_curIndex;
            SyncScrollBar();
        }
    } else {
        int x = extra ? -m_cardWidth : m_slotMargin;
        for (int k = 0; k < m_pCoverList.size(); ++k, x += pitch) {
            CShowCoverWidget* w = m_pCoverList.at(k);
            group->addAnimation(GeometryAnimation(w, QRect(x, w->y(), w->width(), w->height())));
        }
        if (extra)
            m_discarded = m_pCoverList.takeFirst();
    }
    group->start();
}

// Accepted but ignored while an animation runs or a card is pressed. A positive delta of 120 drags
// 20 px right: if a card lies left of the range, it is prepended, and the snap drops the
// rightmost, so the view steps back one card. Otherwise the rubber-band gap of 6 stops the drag,
// and the snap only re-aligns the strip.
void CRecordingWidget::wheelEvent(QWheelEvent* e)
{
    if (m_animGroup || m_pressedCard) {
        e->accept();
        return;
    }
    // Vertical wheel movement is used first, horizontal otherwise.
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    if (delta == 0)
        return;
    const int step = delta > 0 ? kWheelStep : -kWheelStep;
    DragCards(step);
    SnapCards(step);
    e->accept();
}

// ---- selection, keys and card actions ----------------------------------------

void CRecordingWidget::ChangeSelected(CShowCoverWidget* card)
{
    // Single selection: a null card clears it.
    for (CShowCoverWidget* w : m_pCoverList)
        w->SetSelected(false);
    if (card)
        card->SetSelected(true);
}

void CRecordingWidget::keyReleaseEvent(QKeyEvent* e)
{
    QWidget::keyReleaseEvent(e);
    // Only a plain Delete key acts.
    if (e->key() != Qt::Key_Delete || e->modifiers() != Qt::NoModifier)
        return;
    // Collected first: each deletion comes back as RemoveItem and reshapes
    // the strip.
    QList<CTreeWidgetItem*> doomed;
    for (int k = 0; k < m_pCoverList.size() && k < m_maxCoverNum; ++k) {
        if (m_pCoverList.at(k)->IsSelected())
            if (CTreeWidgetItem* item = ItemOfSlot(k))
                doomed.append(item);
    }
    for (CTreeWidgetItem* item : doomed) {
        // An earlier emission may already have removed the card, so each item is checked against
        // the current cards.
        if (GetAllItems().contains(item))
            emit DeleteMusic(item);
    }
}

void CRecordingWidget::DoubleClickPlay(CShowCoverWidget* pCover)
{
    // Extra widgets and placeholders map to no item, so nothing is emitted for them.
    if (CTreeWidgetItem* item = ItemOfSlot(SlotOfWidget(pCover)))
        emit PlayMusic(item);
}

void CRecordingWidget::DeleteCoverWidget(CShowCoverWidget* card)
{
    if (CTreeWidgetItem* item = ItemOfSlot(SlotOfWidget(card)))
        emit DeleteMusic(item);
}

void CRecordingWidget::EditCoverWidget(CShowCoverWidget* card)
{
    if (CTreeWidgetItem* item = ItemOfSlot(SlotOfWidget(card)))
        emit EditMusic(item);
}

void CRecordingWidget::ShowMusicFileInFinder(CShowCoverWidget* card)
{
    CTreeWidgetItem* item = ItemOfSlot(SlotOfWidget(card));
    if (!item)
        return;
    const QString path = item->GetMusicPath();
    // Logged only; the card stays as it is.
    if (!RevealFileInFileManager(path))
        qDebug() << "Show " << path << " InFinder failed, err: " << -1;
}

// ---- cover chooser -------------------------------------------------------

void CRecordingWidget::ShowSelecetWidget(CShowCoverWidget* card)
{
    // The chooser is keyed by slot k and reports back through CoverSelecetChange.
    const int k = SlotOfWidget(card);
    CTreeWidgetItem* item = ItemOfSlot(k);
    if (!item)
        return;
    std::unique_ptr<MusicInfoRow> row(item->GetMusicInfo());
    if (!row)
        return;
    const RecordMusicInfo info = row->Info;
    // Only the copied record is needed from here on; the row is freed.
    row.reset();
    const int count = CoverCandidateCount(info);
    if (count < 1)
        return;
    // A new chooser replaces any earlier one.
    delete m_chooser;
    m_chooser = new CSelecetCoverWidget(k, this);
    connect(m_chooser, &CSelecetCoverWidget::Selected, this, &CRecordingWidget::CoverSelecetChange);
    m_chooser->SetCovers(info, card->GetImageIndex());
    // Beside the card, on the side with more room (offsets in plain pixels).
    QPoint at = card->pos();
    // Cards in the left half of the slots get it 128 px to their right; the others get it 108 px
    // per candidate plus 20 to their left, so 3 candidates place it 344 px left.
    at.rx() += k < m_maxCoverNum / 2 ? 128 : -(108 * count + 20);
    // The position is moved into screen coordinates before the chooser is placed.
    m_chooser->move(mapToGlobal(at));
    m_chooser->show();
    m_chooser->setFocus();
}

void CRecordingWidget::CoverSelecetChange(int imageIndex, int pWidgetId)
{
    // The slot may no longer be valid once the strip has changed.
    if (pWidgetId < 0 || pWidgetId >= m_pCoverList.size() || pWidgetId >= m_maxCoverNum)
        return;
    CShowCoverWidget* card = m_pCoverList.at(pWidgetId);
    // The widget shows the chosen picture only if the index lies within its cover count.
    if (imageIndex >= 0 && imageIndex < card->Info().CoverCount)
        card->SetImageIndex(imageIndex);
    CTreeWidgetItem* item = ItemOfSlot(pWidgetId);
    if (!item)
        return;
    std::unique_ptr<MusicInfoRow> row(item->GetMusicInfo());
    // Nothing more is written when the stored choice is unchanged.
    if (!row || row->ImageId == imageIndex)
        return;
    const MusicInfoRow before = *row;
    row->ImageId = imageIndex;
    // Tags come first: WriteCardTags may replace ImageId with ChosenCoverIndex, and the item and
    // database then store that value. The list id is 0 when no library page is set.
    WriteCardTags(before, row.get(), GetPlayingItem() == item);
    item->SetItemData(m_libraryPage ? m_libraryPage->GetShownListId() : 0, row.get());
    DB_UpdateMusicInfo(row.get());
}

void CRecordingWidget::SetLibraryPage(const CShowListWidget* page)
{
    m_libraryPage = page;
}

void CRecordingWidget::WriteCardTags(const MusicInfoRow& before, MusicInfoRow* row, bool playing)
{
    // The index the tag gets is the one stored.
    const int chosen = ChosenCoverIndex(*row);
    if (chosen >= 0)
        row->ImageId = chosen;
    // Only the cover changed: the file's texts stay as they are.
    const CTagWriter::Job job = CTagWriter::MakeEditJob(before, *row);
    if (job.ChangesNothing() || !CTagWriter::TakesTags(job.path))
        return;
    // The playing file is open in the player: the writer keeps the choice
    // owed to it and writes it once the song is no longer playing.
    if (m_tagWriter)
        m_tagWriter->WriteWhenFree(job);
    else if (!playing)
        CTagWriter::WriteInPlace(job);
}

// ---- refresh -----------------------------------------------------------

void CRecordingWidget::ReflashItem(CTreeWidgetItem* pItem)
{
    if (!pItem)
        return;
    qDebug() << "CRecordingWidget::ReflashItem : " << reinterpret_cast<quintptr>(pItem);
    for (int k = qMin(m_maxCoverNum, m_pCoverList.size()) - 1; k >= 0; --k) {
        const AnimItem* card = CardOfSlot(k);
        if (card && card->item == pItem) {
            CShowCoverWidget* w = m_pCoverList.at(k);
            w->SetHasData(true);
            w->SetItem(pItem);
            w->SetMusicPath(pItem->GetMusicPath());
            std::unique_ptr<MusicInfoRow> row(pItem->GetMusicInfo());
            if (row)
                w->SetMusicInfo(row->Info, row->ImageId, row->MusicPath);
        }
    }
}

void CRecordingWidget::AutoDownloadFinish(CTreeWidgetItem* pItem)
{
    ReflashItem(pItem);
}

void CRecordingWidget::MusicInfoToUiSlot(const RecordMusicInfo* musicinfo)
{
    // A null record clears the view's picture and texts.
    if (!musicinfo) {
        m_downloadingView->SetMusicInfo(QString(), QString(), QString());
        return;
    }
    // The first cover path, the name and the artist.
    m_downloadingView->SetMusicInfo(CoverPathAt(*musicinfo, 0), RecordFieldText(musicinfo->MusicName),
                                    RecordFieldText(musicinfo->Artist));
}

// ---- recording animation, painting, language -----------------------------------

void CRecordingWidget::StartRecordingAnimation()
{
    m_animating = true;
    UpdateRecordTimer();
}

void CRecordingWidget::StopRecordingAnimation()
{
    m_animating = false;
    UpdateRecordTimer();
    // The downloading view's own animation stops as well.
    m_downloadingView->StopAnimation();
}

bool CRecordingWidget::IsRecordingAnimationRunning() const
{
    return m_animating;
}

bool CRecordingWidget::IsRecordingTimerActive() const
{
    return m_recordTimer->isActive();
}

QWidget* CRecordingWidget::AnimationArea() const
{
    return m_recordLabel;
}

void CRecordingWidget::UpdateRecordTimer()
{
    // isVisible() stays true while the window is minimised; the hide and
    // show events that minimising sends are what tells, so the flag those
    // keep is asked instead.
    const bool run = m_animating && isVisible() && !m_restingHidden;
    // The timer only starts when idle, so the frames keep their 100 ms cadence across repeated
    // calls.
    if (run && !m_recordTimer->isActive()) {
        m_recordTimer->start(100);
    } else if (!run) {
        m_recordTimer->stop();
        // While the recording goes on the frames stay (their visible parts,
        // 10 MB at scale 1): made again, they cost every return to the page
        // 28 pictures read and scaled, about 180 ms. They go when it ends.
        if (!m_animating)
            DropFrames();
    }
}

void CRecordingWidget::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The page counts as shown again, and the timer may resume.
    m_restingHidden = false;
    UpdateRecordTimer();
}

void CRecordingWidget::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    m_restingHidden = true;
    UpdateRecordTimer();
}

// Frames decoded so far; DropFrames brings this back to 0.
int CRecordingWidget::DecodedFrameCount() const
{
    int n = 0;
    for (const PulseFrame& frame : m_frames)
        n += frame.image.isNull() ? 0 : 1;
    return n;
}

qint64 CRecordingWidget::DecodedFrameBytes() const
{
    qint64 bytes = 0;
    for (const PulseFrame& frame : m_frames)
        bytes += frame.image.sizeInBytes();
    return bytes;
}

void CRecordingWidget::DropFrames()
{
    // The frame on show stays (shared with its entry) so the area keeps
    // showing it while the loop rests.
    m_frames.clear();
}

// The number is 1-based (1..kFrameCount). Each frame is decoded on first use and kept. A picture
// that fails to load leaves the entry null, so it is tried again on the next pass.
const CRecordingWidget::PulseFrame& CRecordingWidget::Frame(int number)
{
    // Reallocated after DropFrames emptied the vector.
    if (m_frames.size() != kFrameCount)
        m_frames = QVector<PulseFrame>(kFrameCount);
    PulseFrame& frame = m_frames[number - 1];
    if (!frame.image.isNull())
        return frame;
    const QImage picture =
        CBackgroundCache::LoadPicture(QStringLiteral(":/prefix/res/recording/recording_%1.png").arg(number));
    if (picture.isNull())
        return frame;
    // Scaled to 918 x 250 (x scale) as a whole and shown centred in the
    // area, which cuts off its sides: only what is left is kept.
    const QImage scaled = picture
                              .scaled(ScaledPixels(918), ScaledPixels(250), Qt::IgnoreAspectRatio,
                                      Qt::FastTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize area = m_recordLabel->size();
    const QPoint placed((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2);
    // The part of the scaled picture inside the area, in picture coordinates: a 720 × 290 area and
    // a 918 × 250 picture give placed (-99, 20) and visible columns 99..818, rows 0..249.
    const QRect visible = QRect(placed, scaled.size()).intersected(QRect(QPoint(0, 0), area)).translated(-placed);
    // Then the rows and columns that are fully transparent go as well.
    int left = visible.right() + 1, right = visible.left() - 1, top = visible.bottom() + 1, bottom = visible.top() - 1;
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
        for (int x = visible.left(); x <= visible.right(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    // A frame with no visible pixel becomes a 1 × 1 transparent image, so it is not loaded again.
    if (left > right) {
        frame.image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        frame.image.fill(Qt::transparent);
        frame.at = QPoint(0, 0);
        return frame;
    }
    const QRect kept(QPoint(left, top), QPoint(right, bottom));
    frame.image = scaled.copy(kept);
    // Area coordinates of the kept part's top-left.
    frame.at = placed + kept.topLeft();
    return frame;
}

void CRecordingWidget::ShowFrame(const PulseFrame& frame)
{
    // Only the old and the new frame's rectangles change.
    QRegion changed(QRect(m_shownFrame.at, m_shownFrame.image.size()));
    changed += QRect(frame.at, frame.image.size());
    m_shownFrame = frame;
    m_recordLabel->update(changed);
}

void CRecordingWidget::RecordingAnimation()
{
    // After frame kFrameCount the loop starts over at 1.
    if (m_frameNumber > kFrameCount)
        m_frameNumber = 1;
    ShowFrame(Frame(m_frameNumber));
    ++m_frameNumber;
}

const QPixmap& CRecordingWidget::Background()
{
    // The callback paints the skin's picture stretched to the page, then lays the band picture at
    // half opacity over the bottom 200 scaled pixels.
    return m_background.Get(size(), [](QPainter& painter, const QSize& size) {
        const QRect whole(QPoint(0, 0), size);
        const QImage back = CBackgroundCache::LoadPicture(
            QStringLiteral(":/prefix/res/main background/recording_mbg_%1.png").arg(CAppSettings::GetInstance()->GetSkin()));
        if (!back.isNull())
            painter.drawImage(whole, back.scaled(ScaledPixels(918), ScaledPixels(451), Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation));
        const QImage band = CBackgroundCache::LoadPicture(QStringLiteral(":/prefix/res/main background/recording_lbg_h.png"));
        if (!band.isNull()) {
            QRect lower = whole;
            lower.setTop(lower.bottom() - ScaledPixels(200) - 1);
            painter.setOpacity(0.5);
            painter.drawImage(lower, band.scaled(ScaledPixels(920), ScaledPixels(202), Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation));
        }
    });
}

void CRecordingWidget::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    QPainter painter(this);
    // Copies only the exposed part of the background.
    painter.drawPixmap(e->rect(), Background(), e->rect());
}

void CRecordingWidget::PaintArea(QPainter& painter, const QRect& exposed)
{
    const QPixmap& background = Background();
    // The same rectangle in page coordinates, which picks the background pixels lying under the
    // area.
    const QRect under = exposed.translated(m_recordLabel->pos());
    // Opaque means every pixel is painted: without a picture (an unreadable
    // skin) the page's own colour stands in.
    if (background.isNull())
        painter.fillRect(exposed, palette().window());
    else
        painter.drawPixmap(exposed, background, under);
    // The current frame sits on top, at its cropped position.
    if (!m_shownFrame.image.isNull())
        painter.drawImage(m_shownFrame.at, m_shownFrame.image);
}

void CRecordingWidget::RetranslateUi()
{
    // Only slot widgets are updated; extra widgets present during a drag are left alone.
    for (int k = 0; k < m_pCoverList.size() && k < m_maxCoverNum; ++k) {
        const AnimItem* card = CardOfSlot(k);
        RetranslateCard(m_pCoverList.at(k), card ? card->item : nullptr);
    }
    // A card sliding off the page is seen until its animation ends.
    if (m_discarded)
        RetranslateCard(m_discarded, m_discarded->Item());
    m_downloadingView->RetranslateUi();
    update();
}

// A widget without an item only resets its texts; otherwise the texts come from the item's stored
// record.
void CRecordingWidget::RetranslateCard(CShowCoverWidget* card, CTreeWidgetItem* item)
{
    if (!item) {
        card->ResetTexts();
        return;
    }
    std::unique_ptr<MusicInfoRow> row(item->GetMusicInfo());
    if (row)
        card->RetranslateUi(row->Info, row->MusicPath);
}
