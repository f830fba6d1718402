#include "CPictureLoader.h"

#include "PictureReader.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>
#include <mutex>

struct CPictureLoader::Link {
    std::mutex lock;
    CPictureLoader* loader = nullptr;   // null once the loader is gone
    // Counts the loader's requests: a worker whose request was replaced, or
    // whose loader went, before it began decodes nothing.
    std::atomic<quint64> generation{0};
};

namespace {
// Two workers: a screen of cards asks for a dozen pictures at once, and each
// worker holds at most one decoded picture (64 MB at the bound, 128 MB for
// 16 bits a channel) and its scaled copy at a time.
QThreadPool& Workers()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(2);
        // What is being decoded is finished while the application still
        // stands: a decoder or a scaling still running as the program's
        // statics go reaches parts of Qt that went before (a crash at exit).
        // A request whose loader went meanwhile decodes nothing.
        qAddPostRoutine([] { pool.waitForDone(); });
        return true;
    }();
    (void)sized;
    return pool;
}

bool IsResource(const QString& path)
{
    return path.startsWith(QLatin1String(":/"));
}

QImage Scaled(const QImage& image, const CPictureLoader::Request& request)
{
    if (image.isNull() || !request.size.isValid())
        return image;
    if (request.shrinkOnly && image.width() <= request.size.width() && image.height() <= request.size.height())
        return image;
    return image.scaled(request.size, request.aspect, request.mode);
}
} // namespace

bool CPictureLoader::Request::operator==(const Request& other) const
{
    return path == other.path && size == other.size && aspect == other.aspect && shrinkOnly == other.shrinkOnly
           && mode == other.mode
           && modified == other.modified && bytes == other.bytes;
}

CPictureLoader::CPictureLoader(QObject* parent)
    : QObject(parent)
    , m_link(std::make_shared<Link>())
{
    m_link->loader = this;
}

CPictureLoader::~CPictureLoader()
{
    // What it asked for and no worker has begun is decoded for nobody: the
    // tiles of a page left would hold up the next page's covers.
    ++m_link->generation;
    std::lock_guard<std::mutex> guard(m_link->lock);
    m_link->loader = nullptr;
}

CPictureLoader::Request CPictureLoader::ForFile(const QString& path, const QSize& size, Qt::AspectRatioMode aspect,
                                                Qt::TransformationMode mode)
{
    Request request;
    request.path = path;
    request.size = size;
    request.aspect = aspect;
    request.mode = mode;
    if (!path.isEmpty() && !IsResource(path)) {
        const QFileInfo info(path);
        request.modified = info.lastModified();
        request.bytes = info.exists() ? info.size() : -1;
    }
    return request;
}

bool CPictureLoader::Load(const Request& request)
{
    if (request == m_current)
        return !m_loading;
    if (request.path != m_current.path)
        m_image = QImage();
    m_current = request;
    const quint64 generation = ++m_link->generation;
    if (request.path.isEmpty()) {
        m_loading = false;
        return true;
    }
    if (IsResource(request.path)) {
        m_image = Scaled(ReadPictureFile(request.path).image, request);
        m_loading = false;
        return true;
    }
    m_loading = true;
    std::shared_ptr<Link> link = m_link;
    Workers().start(QRunnable::create([link, request, generation] {
        if (link->generation.load() != generation)
            return;   // replaced before it began
        const QImage image = Scaled(ReadPictureFile(request.path).image, request);
        std::lock_guard<std::mutex> guard(link->lock);
        CPictureLoader* loader = link->loader;
        if (loader)
            QMetaObject::invokeMethod(
                loader, [loader, request, image] { loader->Deliver(request, image); }, Qt::QueuedConnection);
    }));
    return false;
}

void CPictureLoader::Clear()
{
    ++m_link->generation;
    m_current = Request();
    m_image = QImage();
    m_loading = false;
}

void CPictureLoader::Deliver(const Request& request, const QImage& image)
{
    // The result of a request replaced since is no picture of this one.
    if (!m_loading || request != m_current)
        return;
    m_image = image;
    m_loading = false;
    emit Loaded();
}

bool CPictureLoader::WaitForIdle(int timeoutMs)
{
    const bool idle = Workers().waitForDone(timeoutMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return idle;
}
