/*
 * Shows the visible rows of a track list as a cover flow, with a caption and a scroll bar beneath
 * it. The scene holds CPixmapItem covers, each with a position relative to the centre cover (0)
 * and up to kSideCovers on each side. CGraphicsView keeps the list, the scroll bar and the scene
 * in step: the list's current item, scroll value changes, arrow keys, the wheel and clicks in the
 * scene all end in ShowAt. ShowAt adds missing covers, sets the scene's shift and starts the move,
 * with the signals disconnected so its own changes don't come back as new requests. The scene
 * animates a shift with one QTimeLine: a fast jump for moves longer than one slot, then a one-slot
 * turn, and Settle then renumbers positions to the new centre.
 */
#include "CGraphicsView.h"

#include "CMusicInfoTreeWidget.h"
#include "CPictureLoader.h"
#include "CTreeWidgetItem.h"
#include "FileTimeHelpers.h"
#include "InterfaceScale.h"
#include "LibraryServices.h"
#include "MusicRecords.h"
#include "SongRecordFields.h"

#include <QGraphicsSceneMouseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTimeLine>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {
// Covers kept on each side of the centre. Settle deletes any cover farther out, and ShowAt loads
// rows up to this far from its target.
constexpr int kSideCovers = 7;
// Y-axis turns for covers at rest left and right of the centre. FinalFrame's sweeps from -180 or
// to -180 pass through these values.
constexpr qreal kLeftAngle = -60;
constexpr qreal kRightAngle = -120;
// The flow keeps a dozen covers decoded at once while it is shown, and no
// item is drawn much larger than this: a cover of 4,096 pixels a side would
// hold 64 MB for as long as the flow lasts, one of this size 4 MB.
constexpr int kHeldCoverSide = 1024;
} // namespace

// ---------------------------------------------------------------- CPixmapItem

CPixmapItem::CPixmapItem(const QString& imageFile, QGraphicsItem* parent)
    : QGraphicsWidget(parent)
    , m_picture(new CPictureLoader(this))
{
    // A song's cover is read on a worker; the item paints it once it is in.
    connect(m_picture, &CPictureLoader::Loaded, this, [this] {
        // The cached scaled copy and reflection came from the earlier picture, so they are dropped
        // and paint rebuilds them.
        m_cachedImage = QImage();
        update();
    });
    CPictureLoader::Request request =
        CPictureLoader::ForFile(imageFile, QSize(kHeldCoverSide, kHeldCoverSide), Qt::KeepAspectRatio);
    request.shrinkOnly = true;
    m_picture->Load(request);
}

void CPixmapItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const qreal w = size().width();
    const qreal h = size().height();
    const QImage& cover = m_picture->Image();
    if (cover.isNull() || w <= 0 || h <= 0) {
        // drawnHeight 0 makes IsOnCover false, so a press on this item is handled as a press on
        // the empty part of its box.
        drawnHeight = 0;
        return;
    }
    const qreal pw = cover.width();
    const qreal ph = cover.height();
    // Example: a 152x228 box and a 500x500 cover give 228/500 > 152/500, so the cover is fitted to
    // the width and drawn 152 high at the bottom of the box.
    const bool fitsWidth = h / ph > w / pw;
    const qreal drawn = fitsWidth ? ph * w / pw : h;
    drawnHeight = static_cast<int>(drawn);
    // Covers right of the centre are flipped. A mirrorOffset of -1 also flips the cover at
    // position 0.
    const bool mirrored = position - mirrorOffset > 0;
    // Smooth scaling is costly, so it runs again only when the box size or the flip changes.
    if (m_cachedImage.isNull() || m_cachedSize != size() || m_cachedMirrored != mirrored) {
        const QImage scaled = fitsWidth ? cover.scaledToWidth(static_cast<int>(w), Qt::SmoothTransformation)
                                        : cover.scaledToHeight(static_cast<int>(h), Qt::SmoothTransformation);
        m_cachedImage = scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (mirrored)
            m_cachedImage = m_cachedImage.mirrored(true, false);
        m_cachedReflection = m_cachedImage.mirrored(false, true);
        QPainter p(&m_cachedReflection);
        QLinearGradient gradient(0, 0, 0, h);
        gradient.setColorAt(0, QColor(0, 0, 0, 100));
        gradient.setColorAt(1, QColor(0, 0, 0, 200));
        // DestinationIn keeps the reflection's pixels but scales their alpha by the gradient, from
        // 100/255 at the top to 200/255 at the bottom.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(0, 0, w, h), gradient);
        m_cachedSize = size();
        m_cachedMirrored = mirrored;
    }
    painter->drawImage(QRectF(0, h - drawn, w, drawn), m_cachedImage);
    // The reflection lies below the box, upside down, starting just under the cover's bottom edge.
    painter->drawImage(QRectF(0, h + 0.3, w, drawn), m_cachedReflection);
}

bool CPixmapItem::IsOnCover(const QPointF& p) const
{
    const qreal w = size().width();
    const qreal h = size().height();
    // Only the lower drawnHeight part of the box counts, where the bottom-aligned cover is drawn,
    // as of the last paint.
    return p.x() > 0 && p.x() < w && p.y() > h - drawnHeight && p.y() < h;
}

// ---------------------------------------------------------------- CConverFlowScene

CConverFlowScene::CConverFlowScene(QObject* parent)
    : QGraphicsScene(parent)
{
    // Every cover moves on each animation frame, so keeping a spatial index would only mean
    // rebuilding it constantly.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    m_timeLine = new QTimeLine(1000, this);
    m_timeLine->setEasingCurve(QEasingCurve(QEasingCurve::OutCirc));
    connect(m_timeLine, &QTimeLine::valueChanged, this, &CConverFlowScene::TimeLineValueChange);
    connect(m_timeLine, &QTimeLine::finished, this, &CConverFlowScene::TimeLineFinish);
}

qreal CConverFlowScene::ItemHeight() const
{
    return 0.95 * sceneRect().height();
}

qreal CConverFlowScene::ItemWidth() const
{
    // Example: a scene 240 high gives items 228 high and 152 wide.
    return ItemHeight() * 2 / 3;
}

int CConverFlowScene::Step() const
{
    // The factor is about 0.45, so 152-wide items give a step of 68.
    return static_cast<int>((std::cos(1.04719755) - 0.05) * ItemWidth());
}

// Example: a width of 800, w 152 and s 68 give slot 0 at 324, slot 1 at 476 (the centre's right
// edge), slot 2 at 510, slot -1 at 256 and slot -2 at 222. Side slots lie half a step apart.
qreal CConverFlowScene::SlotX(int p) const
{
    const QRectF r = sceneRect();
    const qreal w = ItemWidth();
    const int s = Step();
    const qreal x0 = (r.width() - w) / 2 + r.left();
    if (p == 0)
        return x0;
    if (p > 0)
        return (r.width() + w) / 2 + r.left() + (s * 0.5) * (p - 1);
    return x0 - s + (s * 0.5) * (p + 1);
}

QList<CPixmapItem*> CConverFlowScene::Covers() const
{
    QList<CPixmapItem*> covers;
    for (QGraphicsItem* item : items()) {
        if (auto* cover = dynamic_cast<CPixmapItem*>(item))
            covers.append(cover);
    }
    return covers;
}

CPixmapItem* CConverFlowScene::CoverAt(int position) const
{
    for (CPixmapItem* cover : Covers()) {
        if (cover->position == position)
            return cover;
    }
    return nullptr;
}

void CConverFlowScene::SetAngle(CPixmapItem* item, qreal angle) const
{
    if (angle == 0)
        return;
    const qreal h = ItemHeight();
    QTransform rotation;
    rotation.rotate(angle, Qt::YAxis);
    // The item is lifted by half its height before the turn, and callers add h/2 back to its y.
    item->setTransform(QTransform::fromTranslate(0, -h / 2) * rotation);
}

void CConverFlowScene::PlaceAtRest(CPixmapItem* item) const
{
    const int p = item->position;
    const qreal h = ItemHeight();
    const qreal w = ItemWidth();
    const QRectF r = sceneRect();
    item->resetTransform();
    item->setGeometry(QRectF(SlotX(p), r.top() + r.height() - h, w, h));
    // Example: position 3 gets z 5 and opacity 0.91, and positions 8 and beyond are hidden. The
    // centre stays at 0.99.
    item->setZValue(qMax(8 - qAbs(p), 0));
    if (p != 0) {
        SetAngle(item, p < 0 ? kLeftAngle : kRightAngle);
        QPointF pos = item->pos();
        if (p > 0)
            pos.rx() += Step();
        pos.ry() += h / 2;   // compensates the transform's lift
        item->setPos(pos);
    }
    const int a = qAbs(p);
    item->setOpacity(a == 0 ? 0.99 : (a < 8 ? 1.0 - p * p / 100.0 : 0.0));
}

void CConverFlowScene::StackAndFade(int d)
{
    // Before a move, the stacking and fading are set as they will be around the target d, so
    // covers 8 or more slots from it stay half visible during the move.
    for (CPixmapItem* item : Covers()) {
        const int dp = item->position - d;
        item->setZValue(qMax(8 - qAbs(dp), 0));
        item->setOpacity(qAbs(dp) < 8 ? 1.0 - dp * dp / 100.0 : 0.5);
    }
}

void CConverFlowScene::Settle()
{
    if (m_timeLine->state() == QTimeLine::Running)
        m_timeLine->stop();
    // Settle may be called in the middle of an animation; it drops the rest of that animation and
    // puts every cover at its final place.
    m_phase = 0;
    for (CPixmapItem* item : Covers()) {
        // Covers more than kSideCovers from the new centre are deleted, so callers must not keep
        // pointers to them.
        if (qAbs(item->position - m_shift) > kSideCovers) {
            removeItem(item);
            delete item;
            continue;
        }
        item->position -= m_shift;
        item->mirrorOffset = 0;
        PlaceAtRest(item);
    }
    m_shift = 0;
    update();
    // Emitted on every call, also when nothing moved.
    emit CenterChangeFinished();
}

void CConverFlowScene::StartMove()
{
    if (m_shift == 0)
        return;
    // A move of more than one slot first runs 200 ms of FastFrame, then StartFinalStep does the
    // last slot. A move of one slot goes straight to the last step.
    if (qAbs(m_shift) > 1) {
        m_phase = 1;
        m_timeLine->setDuration(200);
        m_timeLine->start();
    } else {
        StartFinalStep();
    }
}

void CConverFlowScene::StartFinalStep()
{
    // m_shift is nonzero here, so dir is its sign.
    const int dir = m_shift < 1 ? -1 : 1;
    for (CPixmapItem* item : Covers()) {
        // Example: with a shift of 5, the target cover at position 5 becomes 1, and the shift
        // becomes 1. Only one slot of travel is left.
        item->position = item->position - m_shift + dir;
        PlaceAtRest(item);
        if (dir == -1)
            item->mirrorOffset = -1;
    }
    m_shift = dir;
    m_phase = 2;
    m_timeLine->stop();
    m_timeLine->setDuration(1000);
    m_timeLine->start();
}

void CConverFlowScene::FastFrame()
{
    const int dir = m_shift < 1 ? -1 : 1;
    const int s = Step();
    const qreal w = ItemWidth();
    const qreal h = ItemHeight();
    const QRectF r = sceneRect();
    const qreal c = SlotX(0);
    for (CPixmapItem* item : Covers()) {
        const int p = item->position;
        const int q = p - m_shift + dir;
        // The time line's value is unused here. Each frame puts the cover 70% of the way from slot
        // p to slot q, the slot StartFinalStep will give it. The branches below give the turn, the
        // x offset and the lift of the side the cover reaches.
        const qreal xp = SlotX(p) + (p > 0 ? s : 0);
        const qreal xq = SlotX(q) + (q > 0 ? s : 0);
        qreal x = xp + (xq - xp) * 0.7;
        qreal y = item->pos().y();
        if (q < 0 && p == 0 && x < c + 20) {
            SetAngle(item, kLeftAngle);
            y = r.top() + r.height() - h + h / 2;
        } else if (q < 0 && p > 0 && x < c + s + 20) {
            x -= s;
            SetAngle(item, kLeftAngle);
        } else if (q == 0 && p > 0 && x < c + w + 20) {
            x -= s;
            item->resetTransform();
            y = r.top() + r.height() - h;
        } else if (q == 0 && p < 0 && x > c - 20) {
            x += w;
            SetAngle(item, -180);
        } else if (q > 0 && p <= 0 && x > (r.width() + w) / 2 + r.left() - 20) {
            x += s;
            SetAngle(item, kRightAngle);
            if (p == 0)
                y = r.top() + r.height() - h + h / 2;
        }
        item->setPos(x, y);
    }
}

void CConverFlowScene::FinalFrame(qreal t)
{
    const int s = Step();
    const qreal w = ItemWidth();
    const qreal h = ItemHeight();
    const QRectF r = sceneRect();
    const qreal restY = r.top() + r.height() - h;
    for (CPixmapItem* item : Covers()) {
        const int p = item->position;
        const int q = p - m_shift;
        // A turn near -180 about the left edge swings the item to the left of its x, so w is added
        // while the cover turns through the centre.
        const qreal start = SlotX(p) + (p > 0 ? s : 0) + (p == 0 && q > 0 ? w : 0);
        const qreal end = SlotX(q) + (q > 0 ? s : 0) + (q == 0 && p > 0 ? w : 0);
        const qreal x = start + (end - start) * t;
        qreal y = item->pos().y();
        qreal angle = 0;
        if (q > 0 && p == 0) {
            // The old centre turns from -180 to -120 as it goes right, and keeps the lift its side
            // angle needs.
            angle = -180 + 60 * t;
            y = restY + h / 2;
        } else if (q > 0 && p > 0) {
            angle = kRightAngle;
        } else if (q < 0 && p == 0) {
            angle = -60 * t;
            // At t 0 the cover has no turn yet, so it stays at the rest height without the lift.
            y = t > 0 ? restY + h / 2 : restY;
        } else if (q < 0 && p < 0) {
            angle = kLeftAngle;
        } else if (q == 0 && p > 0) {
            // The new centre turns from its side angle to 0 or -180; at -180 the flip keeps the
            // picture the right way round.
            angle = -120 - 60 * t;
        } else if (q == 0 && p < 0) {
            angle = -60 * (1 - t);
        }
        item->resetTransform();
        SetAngle(item, angle);
        item->setPos(x, y);
    }
    update();
}

void CConverFlowScene::TimeLineValueChange(qreal value)
{
    // Phase 0 means no move is running, and the frame is only repainted.
    if (m_phase == 1)
        FastFrame();
    else if (m_phase == 2)
        FinalFrame(value);
    update();
}

void CConverFlowScene::TimeLineFinish()
{
    if (m_phase == 1)
        StartFinalStep();
    else if (m_phase == 2)
        Settle();
}

void CConverFlowScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF at = event->scenePos();
    CPixmapItem* hit = nullptr;
    for (QGraphicsItem* item : items(at, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
        if ((hit = dynamic_cast<CPixmapItem*>(item)))
            break;
    }
    if (!hit)
        return;
    CPixmapItem* chosen = hit;
    // A press above the drawn cover inside a side box looks for a cover further out, but only
    // while the flow is at rest.
    if (!hit->IsOnCover(hit->mapFromScene(at))) {
        if (m_phase != 0)
            return;
        chosen = nullptr;
        // The empty upper part of a side box: the cover one or two slots
        // further out may lie under the point.
        if (hit->position != 0) {
            const int sign = hit->position > 0 ? 1 : -1;
            for (CPixmapItem* other : Covers()) {
                const int dist = (other->position - hit->position) * sign;
                if ((other->position > 0) == (hit->position > 0) && (dist == 1 || dist == 2)
                    && other->IsOnCover(other->mapFromScene(at)))
                    chosen = other;
            }
        }
    }
    if (!chosen)
        return;
    // Settle can delete the chosen cover, so the QPointer tells whether it still exists.
    QPointer<CPixmapItem> keep(chosen);
    Settle();
    if (keep)
        emit CenterIndexChanged(keep->position);
}

void CConverFlowScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    for (QGraphicsItem* item : items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder)) {
        if (auto* cover = dynamic_cast<CPixmapItem*>(item)) {
            // A double-click on a side cover is swallowed without a signal.
            if (cover->position == 0)
                emit DoubleClickCenterItem();
            return;
        }
    }
}

// ---------------------------------------------------------------- CViewHScrol

CViewHScrol::CViewHScrol(QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent)
{
    setPageStep(1);
}

bool CViewHScrol::event(QEvent* e)
{
    // The scroll bar ignores the wheel; CGraphicsView::wheelEvent moves it instead.
    if (e->type() == QEvent::Wheel)
        return true;
    if (e->type() == QEvent::MouseButtonPress) {
        const int before = value();
        m_pressed = true;
        const bool handled = QScrollBar::event(e);
        const int after = value();
        // The value is first set back to what it was before the press. If the press would jump
        // from above 1 to 0, it stays there, and m_pressed stays true, so ScrollValueChange
        // ignores values until a later press clears it.
        setValue(before);
        if (after == 0 && before > 1)
            return handled;   // dropped; stays pressed until the next press
        m_pressed = false;
        setValue(after);
        return handled;
    }
    return QScrollBar::event(e);
}

void CViewHScrol::wheelEvent(QWheelEvent* e)
{
    e->ignore();
}

// ---------------------------------------------------------------- CGraphicsView

CGraphicsView::CGraphicsView(CMusicInfoTreeWidget* trackList, QWidget* parent)
    : QGraphicsView(parent)
    , m_trackList(trackList)
{
    m_scene = new CConverFlowScene(this);
    setScene(m_scene);
    setMinimumHeight(ScaledPixels(225));
    setMaximumHeight(ScaledPixels(250));
    setStyleSheet(QStringLiteral("QGraphicsView{border: 0;background: transparent;} *{color: #FFFFFF;font-size: %1px;}")
                      .arg(ScaledStyleNumber(12)));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_scrollBar = new CViewHScrol(this);
    m_scrollBar->setObjectName(QStringLiteral("ViewHScrol"));
    m_title = new QLabel(this);
    m_artist = new QLabel(this);
    for (QLabel* label : {m_title, m_artist}) {
        // The caption is the song's title and artist: never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setMaximumHeight(ScaledPixels(18));
    }
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_artist, 0, Qt::AlignHCenter);
    layout->addWidget(m_scrollBar);

    connect(m_trackList->header(), &QHeaderView::sortIndicatorChanged, this, &CGraphicsView::ResetView);
    // ResetView ends by connecting the list, scroll bar and scene signals.
    ResetView();
    connect(m_scene, &CConverFlowScene::DoubleClickCenterItem, this, &CGraphicsView::DoubleClickCenterItem);
}

void CGraphicsView::ConnectSignal()
{
    // The flag keeps the connections from being made twice, so each change triggers only one
    // ShowAt.
    if (m_connected)
        return;
    m_connected = true;
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &CGraphicsView::ScrollValueChange);
    connect(m_scene, &CConverFlowScene::CenterIndexChanged, this, &CGraphicsView::ItemIndexChange);
    connect(m_trackList, &QTreeWidget::currentItemChanged, this, &CGraphicsView::TreeCurrentChange);
}

void CGraphicsView::DisconnectSignal()
{
    if (!m_connected)
        return;
    m_connected = false;
    disconnect(m_scrollBar, &QScrollBar::valueChanged, this, &CGraphicsView::ScrollValueChange);
    disconnect(m_scene, &CConverFlowScene::CenterIndexChanged, this, &CGraphicsView::ItemIndexChange);
    disconnect(m_trackList, &QTreeWidget::currentItemChanged, this, &CGraphicsView::TreeCurrentChange);
}

void CGraphicsView::AddCover(int row, int position)
{
    CTreeWidgetItem* item = m_trackList->GetVisibleItem(row);
    // Rows without a cover path get no item, and a slot that is already taken is never filled
    // twice.
    if (!item || item->GetCoverPath().isEmpty() || m_scene->CoverAt(position))
        return;
    auto* cover = new CPixmapItem(item->GetCoverPath());
    cover->position = position;
    cover->setAcceptedMouseButtons(Qt::LeftButton);
    m_scene->PlaceAtRest(cover);
    m_scene->addItem(cover);
}

void CGraphicsView::ShowAt(int index, bool reset)
{
    const int count = m_trackList->GetVisibleItemCount();
    // An index outside the visible rows moves nothing and only refreshes the caption.
    if (index >= count || index < 0) {
        FlashMusicInfo();
        return;
    }
    // Any running move is ended first, so positions count from m_centre again before new covers
    // are added.
    m_scene->Settle();
    const int old = m_centre;
    m_target = index;
    const int d = index - old;
    // Example: old 10 and index 13 give lo 3 and hi 17. Only rows 18 to 20 are added, at positions
    // 8 to 10, and then a shift of 3 runs.
    int lo = 1, hi = 0;   // the rows already covered (none for a reset)
    if (!reset) {
        lo = qMax(0, old - kSideCovers);
        hi = qMin(count - 1, old + kSideCovers);
    }
    auto cover = [&](int row) {
        if (row >= 0 && row < count && !(row >= lo && row <= hi))
            AddCover(row, row - old);
    };
    cover(index);
    for (int k = 1; k <= kSideCovers; ++k) {
        cover(index - k);
        cover(index + k);
    }
    m_centre = index;
    m_scene->SetShift(d);
    if (d != 0) {
        m_scene->StackAndFade(d);
        m_scene->StartMove();
    }
    FlashMusicInfo();
}

void CGraphicsView::TreeCurrentChange(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // A change without a previous item, or while the flow is hidden, is not followed.
    if (isHidden() || !current || !previous)
        return;
    const int index = m_trackList->GetVisibleIndex(current);
    if (index > -1 && index != m_target) {
        const bool was = m_connected;
        // Setting the scroll bar would otherwise come back through ScrollValueChange; the
        // connections are restored only if they were on.
        DisconnectSignal();
        ShowAt(index, false);
        m_scrollBar->setValue(index);
        if (was)
            ConnectSignal();
    }
}

void CGraphicsView::MoveTo(int index)
{
    const bool was = m_connected;
    DisconnectSignal();
    m_trackList->SetCurrentVisibleIndex(index);
    m_scrollBar->setValue(index);
    ShowAt(index, false);
    if (was)
        ConnectSignal();
}

void CGraphicsView::ItemIndexChange(int delta)
{
    if (delta == 0)
        return;
    // The delta from the scene is added to the list's current row, not to m_centre.
    const int index = m_trackList->GetVisibleIndex(m_trackList->GetCurrentVisibleItem()) + delta;
    MoveTo(index);
}

void CGraphicsView::ScrollValueChange(int value)
{
    // Values the view has already reached, or that come while the bar is held, are ignored.
    if (value < 0 || value == m_target || m_scrollBar->IsPressed())
        return;
    const bool was = m_connected;
    DisconnectSignal();
    m_trackList->SetCurrentVisibleIndex(value);
    ShowAt(value, false);
    if (was)
        ConnectSignal();
}

void CGraphicsView::FlashMusicInfo()
{
    QString title, artist;
    if (CTreeWidgetItem* row = m_trackList->GetVisibleItem(m_centre)) {
        std::unique_ptr<MusicInfoRow> record(row->GetMusicInfo());
        if (record) {
            title = RecordFieldText(record->Info.MusicName);
            artist = RecordFieldText(record->Info.Artist);
        }
        if (title.isEmpty())
            title = TitleFromFileName(row->GetMusicPath());
        if (artist.isEmpty())
            artist = tr("Unkown Artist");
    }
    m_title->setText(title);
    m_artist->setText(artist);
    // The labels are sized to their text, so the layout centres them.
    m_title->setFixedWidth(m_title->fontMetrics().horizontalAdvance(title));
    m_artist->setFixedWidth(m_artist->fontMetrics().horizontalAdvance(artist));
}

void CGraphicsView::DoubleClickCenterItem()
{
    emit DoubleClickItem(m_centre);
}

void CGraphicsView::ResetView()
{
    DisconnectSignal();
    const int count = m_trackList->GetVisibleItemCount();
    m_scrollBar->setRange(0, qMax(0, count - 1));
    int centre = m_centre;
    CTreeWidgetItem* current = m_trackList->GetCurrentVisibleItem();
    // With no selection, the playing row wins, then the middle row (made current), then the
    // current row. With a selection, the current row wins.
    if (m_trackList->GetSelectedItems().isEmpty()) {
        const int playing = m_trackList->GetVisibleIndex(GetPlayingItem());
        if (playing > 0) {
            centre = playing;
        } else if (!current) {
            centre = count / 2;
            if (count >= 1)
                m_trackList->SetCurrentVisibleIndex(centre);
        } else {
            centre = m_trackList->GetVisibleIndex(current);
        }
    } else if (current) {
        centre = m_trackList->GetVisibleIndex(current);
    }
    m_scene->Settle();
    // Every cover is deleted, so ShowAt with reset rebuilds the whole flow from the list.
    for (CPixmapItem* item : m_scene->Covers()) {
        m_scene->removeItem(item);
        delete item;
    }
    m_centre = centre;
    m_scrollBar->setValue(centre);
    ShowAt(centre, true);
    ConnectSignal();
}

void CGraphicsView::keyPressEvent(QKeyEvent* event)
{
    const int count = m_trackList->GetVisibleItemCount();
    if (event->key() == Qt::Key_Left && m_centre >= 1)
        MoveTo(m_centre - 1);
    else if (event->key() == Qt::Key_Right && m_centre < count - 1)
        MoveTo(m_centre + 1);
}

void CGraphicsView::wheelEvent(QWheelEvent* event)
{
    const int count = m_trackList->GetVisibleItemCount();
    // Only the vertical wheel turn counts. Each event moves the scroll bar by one row, and that
    // value change drives the move.
    const int delta = event->angleDelta().y();
    if (delta > 0) {
        if (m_scrollBar->value() < count - 1)
            m_scrollBar->setValue(m_scrollBar->value() + 1);
    } else if (delta < 1) {
        if (m_scrollBar->value() >= 1)
            m_scrollBar->setValue(m_scrollBar->value() - 1);
    }
    // The event is ignored, so the parent receives it too.
    event->ignore();
}

void CGraphicsView::resizeEvent(QResizeEvent* event)
{
    m_scene->setSceneRect(0, 0, event->size().width(), event->size().height());
    // The covers are placed again with sizes from the new scene rect.
    m_scene->Settle();
    QGraphicsView::resizeEvent(event);
}
