#include "CEditCoverWidget.h"

#include "CCoverWidget.h"
#include "CPictureLoader.h"
#include "InterfaceScale.h"
#include "SongRecordFields.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QScrollArea>
#include <QUrl>

#include <cstring>

namespace {
constexpr int kSinglePage = 0;
constexpr int kGridPage = 1;
} // namespace

CEditCoverWidget::CEditCoverWidget(const MusicInfoRow* row, QWidget* parent)
    : QStackedWidget(parent)
{
    if (row)
        m_info = *row;
    else
        std::memset(&m_info.Info, 0, sizeof m_info.Info);
    m_info.Info.CoverCount = CoverCandidateCount(m_info.Info);
    // A stored choice outside the candidates shows (and saves) the first.
    m_info.ImageId = qMax(0, ClampCoverIndex(m_info.Info, m_info.ImageId));
    setAcceptDrops(true);

    const QSize size(ScaledPixels(180), ScaledPixels(160));
    m_single = new QLabel(this);
    m_single->setFixedSize(size);
    m_single->setScaledContents(true);
    addWidget(m_single);
    m_singlePicture = new CPictureLoader(this);
    connect(m_singlePicture, &CPictureLoader::Loaded, this,
            [this] { m_single->setPixmap(QPixmap::fromImage(m_singlePicture->Image())); });

    m_scroll = new QScrollArea(this);
    m_scroll->setFixedSize(size);
    m_scroll->setContentsMargins(0, 0, 0, 0);
    m_inner = new QFrame;
    m_inner->setStyleSheet(QStringLiteral("QFrame{background-color: #FFFFFF;}"));
    m_scroll->setWidget(m_inner);
    addWidget(m_scroll);

    RefreshCovers();
}

CEditCoverWidget::~CEditCoverWidget() = default;

QString CEditCoverWidget::DragHerePicture()
{
    return QStringLiteral(":/prefix/res/drag_artwork_here.png");
}

int CEditCoverWidget::CoverCount() const
{
    return m_info.Info.CoverCount;
}

MusicInfoRow CEditCoverWidget::GetMusicInfo() const
{
    return m_info;
}

PictureRead CEditCoverWidget::CheckImage(const QString& path)
{
    static const QStringList kExtensions{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp"),
                                         QStringLiteral("JPG"), QStringLiteral("PNG"), QStringLiteral("BMP")};
    if (!kExtensions.contains(path.right(3)))
        return PictureRead();
    // Its header only, on this thread (a few hundred bytes, no pixel): the
    // tiles decode the picture on a worker.
    return CheckPictureFile(path);
}

bool CEditCoverWidget::IsSupportedImage(const QString& path)
{
    return CheckImage(path).outcome == PictureRead::Acceptable;
}

bool CEditCoverWidget::AppendCover(const QString& path)
{
    const int count = m_info.Info.CoverCount;
    if (count >= kMaxCoverCandidates)
        return false;
    // A backslash is an ordinary character of a file name here: the path is
    // taken as it is.
    const QByteArray utf8 = path.toUtf8();
    if (utf8.isEmpty() || utf8.size() >= static_cast<int>(sizeof m_info.Info.CoverPaths[count])) {
        qWarning() << "CEditCoverWidget::AppendCover path too long for a cover:" << path;
        return false;
    }
    const PictureRead check = CheckImage(path);
    if (check.outcome == PictureRead::TooLarge)
        emit PictureTooLarge(path, check.claimed);
    if (check.outcome != PictureRead::Acceptable)
        return false;
    m_info.Info.CoverIds[count] = 0;
    std::memset(m_info.Info.CoverPaths[count], 0, sizeof m_info.Info.CoverPaths[count]);
    CopyUtf8Field(m_info.Info.CoverPaths[count], sizeof m_info.Info.CoverPaths[count], utf8);
    m_info.Info.CoverCount = count + 1;
    Check(path);
    return true;
}

void CEditCoverWidget::Check(const QString& path)
{
    auto* check = new CPictureLoader(this);
    m_checks.append(check);
    connect(check, &CPictureLoader::Loaded, this, [this, check] { Checked(check); });
    // Only whether it decodes matters: the picture is kept no larger than a
    // pixel.
    // The call goes with the loader when its check is cancelled.
    if (check->Load(CPictureLoader::ForFile(path, QSize(1, 1))))
        QMetaObject::invokeMethod(check, [this, check] { Checked(check); }, Qt::QueuedConnection);
}

void CEditCoverWidget::CancelChecks()
{
    // A loader gone decodes nothing it has not begun, and delivers nothing.
    qDeleteAll(m_checks);
    m_checks.clear();
}

void CEditCoverWidget::Checked(CPictureLoader* check)
{
    m_checks.removeOne(check);
    check->deleteLater();
    const QString path = check->Current().path;
    if (check->Image().isNull()) {
        // Every candidate taken from the file goes; one the song already had
        // is the user's to remove.
        RecordMusicInfo& info = m_info.Info;
        bool removed = false;
        for (int i = info.CoverCount - 1; i >= 0; --i) {
            if (info.CoverIds[i] != 0 || CoverPathAt(info, i) != path)
                continue;
            RemoveCoverCandidate(info, i);
            // The choice stays on its picture, or moves as a removal moves it.
            if (m_info.ImageId > i || m_info.ImageId >= info.CoverCount)
                m_info.ImageId = qMax(0, m_info.ImageId - 1);
            removed = true;
        }
        if (removed) {
            qWarning() << "CEditCoverWidget: the picture taken cannot be decoded, it is no cover:" << path;
            RefreshCovers();
            emit PictureUnusable(path);
        }
    }
    if (m_checks.isEmpty())
        emit ChecksDone();
}

int CEditCoverWidget::RemoveSelectedCover()
{
    RecordMusicInfo& info = m_info.Info;
    const int n = info.CoverCount;
    if (n < 1)
        return 0;
    // A choice outside the candidates counts as the first, never as "none".
    const int s = qMax(0, ClampCoverIndex(n, m_info.ImageId));
    RemoveCoverCandidate(info, s);
    m_info.ImageId = (s == info.CoverCount && s != 0) ? s - 1 : s;
    return 1;
}

void CEditCoverWidget::ShowSinglePicture(const QString& path)
{
    m_shownPicture = path;
    // A candidate's picture is read on a worker and shows once it is in; the
    // invitation to drag artwork here is the program's own and comes at once.
    m_singlePicture->Load(CPictureLoader::ForFile(path, m_single->size()));
    m_single->setPixmap(QPixmap::fromImage(m_singlePicture->Image()));
    setCurrentIndex(kSinglePage);
}

void CEditCoverWidget::RefreshCovers()
{
    // Never called from a tile's own signal, but a tile may still have an
    // event queued: it goes with the next turn of the event loop.
    for (CCoverWidget* tile : m_tiles) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    delete m_grid;
    m_grid = nullptr;

    const int count = m_info.Info.CoverCount;
    if (count < 2) {
        ShowSinglePicture(count == 1 ? CoverPathAt(m_info.Info, 0) : DragHerePicture());
        return;
    }

    const double scale = GetInterfaceScale();
    m_grid = new QGridLayout(m_inner);
    m_grid->setContentsMargins(0, static_cast<int>(scale), 0, static_cast<int>(scale));
    m_grid->setSpacing(0);
    m_grid->setColumnMinimumWidth(0, 80);
    m_grid->setColumnMinimumWidth(1, 80);
    const int rows = (count + 1) / 2;
    m_inner->setFixedSize(static_cast<int>(160 * scale), count < 5 ? 162 : rows * 80 + 2);

    const int side = static_cast<int>(64 * scale);
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0)
            m_grid->setRowMinimumHeight(i / 2, static_cast<int>(80 * scale));
        auto* tile = new CCoverWidget(side, side, false, m_inner);
        connect(tile, &CCoverWidget::Selected, this, &CEditCoverWidget::SelecetChange);
        tile->SetImagePath(CoverPathAt(m_info.Info, i));
        tile->SetSelectable(true);
        tile->SetSelected(i == m_info.ImageId);
        m_grid->addWidget(tile, i / 2, i % 2, Qt::AlignCenter);
        m_tiles.append(tile);
    }
    m_shownPicture.clear();
    setCurrentIndex(kGridPage);
}

void CEditCoverWidget::SelecetChange(CCoverWidget* tile)
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        CCoverWidget* t = m_tiles.at(i);
        if (t->IsSelected())
            t->SetSelected(false);
        if (t == tile) {
            t->SetSelected(true);
            m_info.ImageId = i;
        }
    }
}

QStringList CEditCoverWidget::DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data)
        return files;
    // The URL's own local path: stripping characters off the URL's path text
    // would break every absolute path and every escaped character.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

void CEditCoverWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_info.Info.CoverCount >= kMaxCoverCandidates)
        return;
    // A picture too large is taken too: its drop tells the user why it
    // does not become a cover.
    for (const QString& path : DroppedFiles(event->mimeData())) {
        const PictureRead::Outcome outcome = CheckImage(path).outcome;
        if (outcome == PictureRead::Acceptable || outcome == PictureRead::TooLarge) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CEditCoverWidget::dropEvent(QDropEvent* event)
{
    bool added = false;
    if (m_info.Info.CoverCount < kMaxCoverCandidates) {
        // AppendCover skips what is no picture and stops taking at five.
        for (const QString& path : DroppedFiles(event->mimeData())) {
            if (m_info.Info.CoverCount >= kMaxCoverCandidates)
                break;
            added = AppendCover(path) || added;
        }
    }
    if (added)
        emit CoverAdded();
    event->acceptProposedAction();
}
