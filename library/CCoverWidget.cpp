/*
 * Draws one cover tile and turns clicks on it into signals. The constructor parks a hidden expand
 * button in the bottom-right corner and wires a CPictureLoader whose Loaded signal repaints the
 * tile. paintEvent hands the loader the path and tile size on every paint, then layers the
 * picture, the optional corner overlay, the selection frame and the centred text in that order.
 * Setters store their value and call update(), so the next paint shows it. ButClick and
 * mousePressEvent both lead to Selected, and both are gated by m_selectable.
 */
#include "CCoverWidget.h"

#include "CBackgroundCache.h"
#include "CPictureLoader.h"
#include "InterfaceScale.h"
#include "SkinButtonStyle.h"

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

CCoverWidget::CCoverWidget(int width, int height, bool cornerOverlay, QWidget* parent)
    : QFrame(parent)
    , m_size(width, height)
    , m_cornerOverlay(cornerOverlay)
{
    setFixedSize(m_size);
    // Without this attribute the widget receives no hover events, so HoverMove never arrives.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);

    m_button = new QToolButton(this);
    m_button->hide();
    connect(m_button, &QToolButton::clicked, this, &CCoverWidget::ButClick);
    m_button->setStyleSheet(MakeSkinButtonStyle(QStringLiteral("expand"), 20, 20));

    const double scale = GetInterfaceScale();
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    // The margins leave only a box of 30 by 30 scaled pixels, 4 from the right and bottom edges,
    // for the button. For a 128-wide tile at scale 1 the left and top margins are 94.
    m_layout->setContentsMargins(static_cast<int>(width - 34 * scale), static_cast<int>(height - 34 * scale),
                                 static_cast<int>(4 * scale), static_cast<int>(4 * scale));
    m_layout->addWidget(m_button, 0, Qt::AlignCenter);

    m_picture = new CPictureLoader(this);
    connect(m_picture, &CPictureLoader::Loaded, this, [this] { update(); });
}

void CCoverWidget::SetImagePath(const QString& path)
{
    m_imagePath = path;
    update();
}

void CCoverWidget::SetText(const QString& text)
{
    m_text = text;
    update();
}

void CCoverWidget::SetButtonNumber(int number)
{
    // The number shows as the button's text even while the button is hidden.
    m_button->setText(QString::number(number));
}

void CCoverWidget::SetButtonVisible(bool visible)
{
    m_buttonShown = visible;
    m_button->setVisible(visible);
}

void CCoverWidget::SetCornerOverlay(bool on)
{
    if (m_cornerOverlay == on)
        return;
    m_cornerOverlay = on;
    update();
}

void CCoverWidget::SetSelected(bool selected)
{
    m_selected = selected;
    update();
}

void CCoverWidget::ButClick()
{
    // Unlike a left press on the tile, the button does not announce a tile that is already
    // selected again.
    if (m_selectable && !m_selected)
        emit Selected(this);
}

bool CCoverWidget::DrawsPlain() const
{
    const int h = m_size.height();
    // The heights are compared after scaling, so a 64-high tile at scale 1.5 must be 96 pixels
    // high to count.
    return h == ScaledPixels(88) || h == ScaledPixels(64)
        || m_imagePath.contains(QLatin1String("default_download_artwork.png"));
}

void CCoverWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect tile(0, 0, m_size.width(), m_size.height());

    m_picture->Load(CPictureLoader::ForFile(m_imagePath, m_size));
    const QImage& image = m_picture->Image();

    if (!image.isNull()) {
        if (DrawsPlain()) {
            painter.drawImage(tile, image);
        } else {
            const QImage& scaled = image;
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setRenderHint(QPainter::Antialiasing, true);
            // The image is used as a brush tiled from the tile's top-left corner, so the rounded
            // rectangle clips the picture without shifting it.
            painter.setBrush(QBrush(scaled));
            painter.drawRoundedRect(tile, 13, 13);
            painter.restore();
        }
    }

    if (m_cornerOverlay) {
        const int side = ScaledPixels(128);
        // The overlay and the frame are scaled to a square and then stretched over the whole tile,
        // whatever its size.
        const QPixmap overlay = ScaledSkinPicture(QStringLiteral(":/prefix/res/artworkradius.png"), QSize(side, side));
        if (!overlay.isNull())
            painter.drawPixmap(tile, overlay);
    }
    if (m_selected) {
        const bool big = m_cornerOverlay;
        // A tile with the corner overlay takes the larger frame picture.
        const int side = ScaledPixels(big ? 136 : 98);
        const QPixmap frame = ScaledSkinPicture(
            big ? QStringLiteral("./skin/cover_down.png") : QStringLiteral("./skin/cover_border.png"), QSize(side, side));
        if (!frame.isNull())
            painter.drawPixmap(tile, frame);
    }
    if (!m_text.isEmpty()) {
        QFont font = QApplication::font();
        font.setPixelSize(ScaledPixels(12));
        painter.setFont(font);
        painter.setPen(QColor(208, 208, 208, 255));
        painter.drawText(tile, Qt::AlignCenter, m_text);
    }
}

void CCoverWidget::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit MousePressed();
        // A left press announces the tile even when it is already selected.
        if (m_selectable)
            emit Selected(this);
    }
}

void CCoverWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (rect().contains(event->pos()))
        emit DoubleClicked(this);
}

bool CCoverWidget::HoverEvent(QEvent* event)
{
    if (event->type() == QEvent::HoverMove)
        setCursor(Qt::OpenHandCursor);
    return QFrame::event(event);
}
