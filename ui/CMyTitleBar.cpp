/*
 * Builds the title bar of a frameless window. It picks its buttons from the window flags, lays
 * them out in one row, and wires them to minimise, maximise/restore, a mini-state toggle and
 * close. Maximising is done by hand: the normal geometry is saved, and the window takes the
 * available area of the screen where the last drag ended. Dragging uses a press point in window
 * coordinates, which a press records, a move uses and a release clears; m_dragged decides whether
 * the release updates the drop point. A menu bar is created on first request and inserted at a
 * fixed layout index.
 */
#include "CMyTitleBar.h"

#include "InterfaceScale.h"
#include "SkinButtonStyle.h"

#include <QApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

namespace {
// Title-bar buttons are 34 x 25 design pixels.
constexpr double kButtonWidth = 34;
constexpr double kButtonHeight = 25;
// The menu bar goes after the radius image, before the zoom button of the full set.
constexpr int kMenuBarIndex = 5;

// Available area of the screen holding `point`; the primary screen when no
// screen holds it.
QRect AvailableGeometryAt(const QPoint& point) {
  // screenAt returns null for a point that lies on no screen. If there is no primary screen
  // either, an empty rectangle is returned.
  QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}
}  // namespace

CMyTitleBar::CMyTitleBar(QWidget* window, Qt::WindowFlags flags) : QFrame(window), m_window(window) {
  const double s = GetInterfaceScale();
  setObjectName(QStringLiteral("titleBar"));
  setFixedHeight(ScaledPixels(25));

  // Kept as a member because MenuBar inserts into it later; setLayout at the end hands it to the
  // bar.
  m_layout = new QHBoxLayout;
  m_layout->setContentsMargins(ScaledPixels(10), 0, ScaledPixels(10), 0);
  m_layout->setSpacing(0);

  m_iconLabel = new QLabel(this);
  m_iconLabel->setObjectName(QStringLiteral("windowIcon"));
  const int iconSide = ScaledPixels(16);
  m_iconLabel->setPixmap(qApp->windowIcon().pixmap(iconSide, iconSide, QIcon::Normal, QIcon::Off));

  m_titleLabel = new QLabel(this);
  m_titleLabel->setObjectName(QStringLiteral("windowTitle"));
  // A window title is plain text, as the window system shows it.
  m_titleLabel->setTextFormat(Qt::PlainText);
  m_titleLabel->setText(window ? window->windowTitle() : QString());

  auto makeRadius = [this, s]() {
    m_radiusLabel = new QLabel(this);
    m_radiusLabel->setObjectName(QStringLiteral("closeButRadius"));
    const QSize size(int(23 * s), int(25 * s));
    m_radiusLabel->setFixedSize(size);
    m_radiusLabel->setPixmap(QPixmap(QStringLiteral(":/prefix/res/closebutradius.png"))
                                 .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  };

  // The hint bits pick the button set. flags equal to Qt::Window alone gets the full set with
  // zoom. Qt::Window | Qt::WindowCloseButtonHint takes the close-only branch. Any other mix, for
  // example one with the maximise bit, gets only the title, with the icon hidden.
  const int bits = int(flags);
  const bool closeBit = bits & Qt::WindowCloseButtonHint;
  const bool minBit = bits & Qt::WindowMinimizeButtonHint;
  const bool maxBit = bits & Qt::WindowMaximizeButtonHint;

  if (flags == Qt::Window) {
    m_zoomButton = MakeButton("zoomButton");
    m_minButton = MakeButton("minButton");
    m_maxButton = MakeButton("maxButton");
    m_closeButton = MakeButton("closeButton");
    makeRadius();
    // Full set order: icon 0, spacing 1, title 2, stretch 3, radius 4, zoom 5, then min, max and
    // close. kMenuBarIndex 5 therefore places a menu bar between the radius image and zoom.
    m_layout->addWidget(m_iconLabel, 0, Qt::AlignVCenter);
    m_layout->addSpacing(ScaledPixels(10));
    m_layout->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    m_layout->addStretch();
    m_layout->addWidget(m_radiusLabel);
    m_layout->addWidget(m_zoomButton);
    m_layout->addWidget(m_minButton);
    m_layout->addWidget(m_maxButton);
    m_layout->addWidget(m_closeButton);
  } else if (closeBit && !minBit && !maxBit) {
    m_closeButton = MakeButton("closeButton");
    makeRadius();
    m_layout->addWidget(m_iconLabel, 0, Qt::AlignVCenter);
    m_layout->addSpacing(ScaledPixels(10));
    m_layout->addWidget(m_titleLabel, 0, Qt::AlignVCenter | Qt::AlignHCenter);
    m_layout->addStretch();
    m_layout->addWidget(m_radiusLabel);
    m_layout->addWidget(m_closeButton);
  } else if (closeBit && minBit && !maxBit) {
    m_minButton = MakeButton("minButton");
    m_closeButton = MakeButton("closeButton");
    makeRadius();
    m_layout->addWidget(m_iconLabel);
    m_layout->addSpacing(ScaledPixels(10));
    m_layout->addWidget(m_titleLabel);
    m_layout->addStretch();
    m_layout->addWidget(m_radiusLabel);
    m_layout->addWidget(m_minButton);
    m_layout->addWidget(m_closeButton);
  } else {
    m_iconLabel->hide();
    m_layout->addWidget(m_titleLabel, 0, Qt::AlignVCenter | Qt::AlignHCenter);
  }

  // Only buttons made in the chosen branch are connected and styled. Close needs a window to
  // close.
  if (m_zoomButton) connect(m_zoomButton, &QToolButton::clicked, this, &CMyTitleBar::ChangeMiniState);
  if (m_minButton) connect(m_minButton, &QToolButton::clicked, this, &CMyTitleBar::showSmall);
  if (m_maxButton) connect(m_maxButton, &QToolButton::clicked, this, &CMyTitleBar::showMaxRestore);
  if (m_closeButton && m_window) connect(m_closeButton, &QToolButton::clicked, m_window, &QWidget::close);

  // The max button's style name later switches between maxmined and restore in showMaxRestore, and
  // zoom switches between zoom_in and zoom_out in ChangeMiniState.
  if (m_zoomButton) m_zoomButton->setStyleSheet(MakeSkinButtonStyle("zoom_in", kButtonWidth, kButtonHeight));
  if (m_minButton) m_minButton->setStyleSheet(MakeSkinButtonStyle("minimized", kButtonWidth, kButtonHeight));
  if (m_maxButton) m_maxButton->setStyleSheet(MakeSkinButtonStyle("maxmined", kButtonWidth, kButtonHeight));
  if (m_closeButton) m_closeButton->setStyleSheet(MakeSkinButtonStyle("close", kButtonWidth, kButtonHeight));

  setLayout(m_layout);
}

CMyTitleBar::~CMyTitleBar() = default;

QToolButton* CMyTitleBar::MakeButton(const char* objectName) {
  auto* b = new QToolButton(this);
  b->setObjectName(QLatin1String(objectName));
  // NoFocus keeps a click on a title-bar button from taking keyboard focus away from the window's
  // content.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QMenuBar* CMyTitleBar::MenuBar() {
  if (!m_menuBar) {
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("mainMenuBar"));
    // A menu bar grows by default; here it must keep the width of its items,
    // or it shares the stretch with the title and pushes the radius image
    // and itself into the middle of the bar.
    m_menuBar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // qMin keeps the index valid in smaller layouts. The close-only layout has 6 items, so the bar
    // goes at 5, just before close. The title-only layout has 1 item, so the bar is appended after
    // the title.
    m_layout->insertWidget(qMin(kMenuBarIndex, m_layout->count()), m_menuBar);
  }
  return m_menuBar;
}

void CMyTitleBar::SetMenuBarHidden(bool hidden) {
  if (m_menuBar) m_menuBar->setHidden(hidden);
  // The title is hidden and shown together with the menu bar, even when no menu bar exists yet.
  m_titleLabel->setHidden(hidden);
}

void CMyTitleBar::setWindowIcon(const QIcon& icon) {
  const int side = ScaledPixels(20);
  m_iconLabel->setPixmap(icon.pixmap(side, side, QIcon::Normal, QIcon::Off));
}

void CMyTitleBar::setWindowTitle(const QString& title) { m_titleLabel->setText(title); }

void CMyTitleBar::setCanResize(bool canResize) { m_canResize = canResize; }

void CMyTitleBar::showSmall() {
  if (m_window) m_window->showMinimized();
}

void CMyTitleBar::showMaxRestore() {
  if (!m_window) return;
  // The current geometry is saved first, so a restore can return to it. The target screen is the
  // one holding m_dropPoint, the point where the last left-button drag ended.
  if (!m_maximized) {
    m_normalGeometry = m_window->geometry();
    m_window->setGeometry(AvailableGeometryAt(m_dropPoint));
    m_maximized = true;
    if (m_maxButton) m_maxButton->setStyleSheet(MakeSkinButtonStyle("restore", kButtonWidth, kButtonHeight));
  } else {
    m_window->setGeometry(m_normalGeometry);
    m_maximized = false;
    if (m_maxButton) m_maxButton->setStyleSheet(MakeSkinButtonStyle("maxmined", kButtonWidth, kButtonHeight));
  }
}

void CMyTitleBar::ChangeMiniState() {
  // The max button is hidden while mini; MiniStateChanged lets others react to the new state.
  m_mini = !m_mini;
  if (m_zoomButton) {
    m_zoomButton->setStyleSheet(
        MakeSkinButtonStyle(m_mini ? "zoom_out" : "zoom_in", kButtonWidth, kButtonHeight));
  }
  if (m_maxButton) m_maxButton->setHidden(m_mini);
  emit MiniStateChanged();
}

void CMyTitleBar::mousePressEvent(QMouseEvent* event) {
  // Not passed on: the bar owns presses on itself (drag-move).
  m_pressPoint = mapToParent(event->pos());
}

void CMyTitleBar::mouseReleaseEvent(QMouseEvent* event) {
  // A null press point marks "not pressed" for mouseMoveEvent. The drop point changes only after a
  // left-button release that followed a drag.
  m_pressPoint = QPoint(0, 0);
  if (event->button() == Qt::LeftButton && m_dragged) m_dropPoint = event->globalPos();
  m_dragged = false;
}

void CMyTitleBar::mouseDoubleClickEvent(QMouseEvent*) {
  // A double click toggles maximise only when resizing is allowed.
  if (m_canResize) showMaxRestore();
}

void CMyTitleBar::mouseMoveEvent(QMouseEvent* event) {
  // A maximised window is not dragged, unless it is in mini state.
  if (m_maximized && !m_mini) return;
  if (m_pressPoint.isNull() || !m_window) return;
  m_dragged = true;
  const QPoint global = event->globalPos();
  // Only follow the pointer inside a screen's available area, so the window
  // is never dropped under the task bar.
  if (AvailableGeometryAt(global).contains(global)) {
    // The press point is in window coordinates, so the pointer keeps its spot on the window. For
    // example, a press at (30, 10) and a pointer at (500, 300) move the window to (470, 290).
    m_window->move(global - m_pressPoint);
  }
}

void CMyTitleBar::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  // Drawing PE_Widget lets a style-sheet background and border paint on this widget.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
