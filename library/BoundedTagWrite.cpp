#include "BoundedTagWrite.h"

#include "CTagWriter.h"
#include "TagWorker.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

namespace {
QMutex g_lock;   // one write at a time through g_worker
// Made at the first write and never destroyed: whatever the program's log
// leans on may be gone when static objects are, and a worker whose socket
// closes with the program ends by itself. Made anew when the defaults name
// another worker program. Both guarded by g_lock.
TagWorker* g_worker = nullptr;
std::string g_program;   // the defaults' worker program g_worker was made with
} // namespace

int SetMusicTagsInfoInWorker(const MusicTagsInfo* tags, const char16_t* source, const char16_t* destination)
{
    QMutexLocker guard(&g_lock);
    const TagWorker::Options options = TagWorker::Defaults();
    if (g_worker && g_program != options.program) {
        delete g_worker;
        g_worker = nullptr;
    }
    if (!g_worker) {
        g_worker = new TagWorker(options);
        g_program = options.program;
        g_worker->SetNoteFunction(
            [](const std::string& line) { qWarning().noquote() << "Tag worker:" << QString::fromStdString(line); });
    }
    const int rc = g_worker->SetMusicTagsInfo(tags, source, destination);
    if (rc == TAGWORKER_ERR_BOUNDS || rc == TAGWORKER_ERR_NO_WORKER)
        qWarning().noquote() << "The tags of" << (source ? QString::fromUtf16(source) : QString())
                             << "are not rewritten:" << QString::fromStdString(g_worker->Why());
    return rc;
}

QString TagWriteFailure(int code)
{
    switch (code) {
    case CTagWriter::kTagsTooLarge:
        return QStringLiteral("its own tags are beyond what the program reads");
    case CTagWriter::kNotPlayable:
        return QStringLiteral("the player would not play it with the new tags as it plays the song");
    case CTagWriter::kHardLinked:
        return QStringLiteral("the file has other names (hard links), which would keep the old file");
    case CAPDEV_ERR_NOSPACE:
        return QStringLiteral("the disk has no room for the tagged copy");
    case CAPDEV_ERR_UNPROVEN:
        return QStringLiteral("the tagged copy would not have been the song with the edit alone");
    case CAPDEV_ERR_UNREADABLE:
        return QStringLiteral("its own tags cannot be read as frames");
    case TAGWORKER_ERR_BOUNDS:
        return QStringLiteral("its tags took the tag worker beyond its bounds");
    case TAGWORKER_ERR_NO_WORKER:
        return QStringLiteral("the tag worker is missing or does not start");
    case CAPDEV_ERR_SOURCE:
        return QStringLiteral("the song could not be read");
    case CAPDEV_ERR_FORMAT:
        return QStringLiteral("it is neither an MP3 nor a WAV file");
    case CAPDEV_ERR_BROKEN:
        return QStringLiteral("the tag library rejects it");
    case CAPDEV_ERR_TEMPFILE:
    case CAPDEV_ERR_WRITE:
    case CAPDEV_ERR_RENAME:
        return QStringLiteral("the tagged copy could not be written or take its name");
    default:
        return QStringLiteral("the write failed");
    }
}
