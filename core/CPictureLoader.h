#pragma once

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

// The picture a widget shows, decoded from its file (PictureReader) and
// scaled to the size it is shown at on a worker: neither holds the window's
// thread (a picture of 4,096 pixels a side takes a core about a tenth of a
// second). The program's own pictures (":/" resources) are read at once, as
// every skin picture is: they are small and known.
//
// Each result names the request it was made for, and only the result of the
// latest request is taken: a tile given another picture meanwhile never
// shows the one before.
//
// Thread contract: a loader lives on the GUI thread and is used there only.
// Workers get their request by value and hand the result back through a call
// queued to the loader, made under m_link's lock while the loader is alive;
// the destructor marks it gone under that lock, and the calls already queued
// go with the object. The application object's end waits for the workers.
class CPictureLoader : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QString path;
        QSize size;   // scaled to this; invalid: as decoded
        Qt::AspectRatioMode aspect = Qt::IgnoreAspectRatio;
        // Only a picture larger than `size` is scaled (down); a smaller one
        // stays as decoded.
        bool shrinkOnly = false;
        Qt::TransformationMode mode = Qt::SmoothTransformation;
        // The file as it was when asked: a file changed since is read anew.
        QDateTime modified;
        qint64 bytes = -1;

        bool operator==(const Request& other) const;
        bool operator!=(const Request& other) const { return !(*this == other); }
    };

    explicit CPictureLoader(QObject* parent = nullptr);
    ~CPictureLoader() override;

    // Makes `request` this loader's picture; the request it already has does
    // nothing. The picture held stays until the new one is in when only the
    // size or the file's state differs (no flicker); for another path it
    // goes at once. True when the picture is in now (a resource, or the
    // request already held); otherwise Loaded follows.
    bool Load(const Request& request);
    // The stamp of the file at path as Load takes it (modified, bytes).
    static Request ForFile(const QString& path, const QSize& size,
                           Qt::AspectRatioMode aspect = Qt::IgnoreAspectRatio,
                           Qt::TransformationMode mode = Qt::SmoothTransformation);
    // No picture, and none on its way.
    void Clear();

    const Request& Current() const { return m_current; }
    // The current request's picture: null while it is decoded, or when the
    // file is missing, no picture or too large (PictureReader).
    const QImage& Image() const { return m_image; }
    bool IsLoading() const { return m_loading; }

    // Tests: waits until no picture is being decoded, then delivers the
    // results. False when the workers were still busy after timeoutMs.
    static bool WaitForIdle(int timeoutMs = 10000);

signals:
    // A picture decoded on a worker is in: Image() (null when refused).
    void Loaded();

private:
    struct Link;
    void Deliver(const Request& request, const QImage& image);

    std::shared_ptr<Link> m_link;
    Request m_current;
    QImage m_image;
    bool m_loading = false;
};
