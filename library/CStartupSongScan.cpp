#include "CStartupSongScan.h"

#include "CAppSettings.h"
#include "FileTimeHelpers.h"
#include "MusicDatabase.h"
#include "SongTagCheck.h"
#include "TagWorker.h"
#include "trackhold.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {
// Results go to the GUI thread in batches: the list shows progress while a
// long scan goes on, and no single hand-over holds the window up.
constexpr int kBatch = 200;
// Songs whose tags the tag worker reads while the next ones are measured.
constexpr size_t kReadAhead = 8;
// How long a song's tags may take, from when they were asked for: a real
// song's take milliseconds. A slower one is handed over by its file name, so
// that the songs behind it do not wait for it.
constexpr int kReadMs = 1000;

// The kinds of file the program records, by name.
bool IsSongFile(const QString& name)
{
    return name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
}

QString Text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())).trimmed();
}

QByteArray Fingerprint(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QByteArray() : QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// The picture a song file carries as its front cover (the program puts its
// chosen cover there), told by its size and SHA-1; empty when none.
struct CoverPrint {
    qint64 size = 0;
    QByteArray sha1;
};

// Which former song each file is, told by the one thing a lost row leaves
// behind that its file shares: the covers waiting under the song's former
// MusicId are pictures, and the program put the chosen one into the song's
// file. A picture that more than one waiting song has, or that more than one
// file carries, tells nothing. The MusicId for each file of `prints` (0:
// none). A waiting picture is read only when a file's picture has its size,
// so the covers that wait for good (songs without a file) cost each start a
// look at their sizes at most.
std::vector<int> FormerSongs(const std::vector<CoverPrint>& prints,
                             const std::vector<std::pair<int, QString>>& waiting,
                             const std::shared_ptr<std::atomic<bool>>& stop)
{
    std::vector<int> former(prints.size(), 0);
    QSet<qint64> sizes;
    for (const CoverPrint& print : prints)
        sizes.insert(print.size);
    if (sizes.isEmpty())
        return former;
    QHash<QByteArray, int> songOf;   // picture -> former MusicId, -1 when shared
    for (const auto& cover : waiting) {
        if (stop->load())
            return former;
        QFile picture(cover.second);
        if (!sizes.contains(picture.size()))
            continue;
        const QByteArray print = picture.open(QIODevice::ReadOnly) ? Fingerprint(picture.readAll()) : QByteArray();
        if (print.isEmpty())
            continue;
        const auto known = songOf.constFind(print);
        songOf.insert(print, known == songOf.constEnd() || *known == cover.first ? cover.first : -1);
    }
    QHash<int, int> filesOf;   // former MusicId -> files carrying its picture
    for (size_t i = 0; i < prints.size(); ++i) {
        const int song = songOf.value(prints[i].sha1, 0);
        if (song > 0) {
            former[i] = song;
            ++filesOf[song];
        }
    }
    for (int& song : former) {
        if (song > 0 && filesOf.value(song) != 1)
            song = 0;
    }
    return former;
}

// A file's path with its folder as the file system knows it (links
// followed), each folder resolved once: a library names its 100,000 songs
// in a handful of folders.
class FolderSpelling
{
public:
    QString Canonical(const QString& path)
    {
        const QString clean = QDir::cleanPath(path);
        const int slash = clean.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return clean;
        const QString folder = clean.left(slash);
        auto known = m_folders.constFind(folder);
        if (known == m_folders.constEnd()) {
            const QString real = QFileInfo(folder).canonicalFilePath();
            // A folder that is gone keeps its spelling.
            known = m_folders.insert(folder, real.isEmpty() ? folder : real);
        }
        return *known + clean.mid(slash);
    }

private:
    QHash<QString, QString> m_folders;
};

// The texts of the song's tags and its front cover's print, as the tag
// worker read them.
void TakeTags(const TagWorker::SongTags& tags, CStartupSongScan::FoundSong& song, CoverPrint* print)
{
    song.title = Text(tags.title);
    song.artist = Text(tags.artist);
    song.album = Text(tags.album);
    song.genre = Text(tags.genre);
    song.year = tags.year ? QString::number(tags.year) : QString();
    if (tags.hasCover) {
        print->size = static_cast<qint64>(tags.coverBytes);
        print->sha1 = QByteArray(tags.coverSha1.data(), static_cast<int>(tags.coverSha1.size()));
    }
}

void TagsNotRead(const QString& path, const QString& why)
{
    qWarning().noquote() << "CStartupSongScan: the tags of" << path << "are not read:" << why
                         << "- the song comes in with what its file name tells";
}
} // namespace

CStartupSongScan::CStartupSongScan(QObject* parent)
    : QObject(parent)
{
}

CStartupSongScan::~CStartupSongScan()
{
    if (m_worker) {
        m_stop->store(true);
        m_worker->wait();
        delete m_worker;
    }
}

void CStartupSongScan::Start()
{
    if (m_worker)
        return;
    m_outputFolder = CAppSettings::GetInstance()->GetOutputPath().value(0);
    m_startedAt = QDateTime::currentDateTime();
    m_worker = QThread::create([this] { Run(); });
    connect(m_worker, &QThread::finished, this, [this] {
        m_done = true;
        emit Finished();
    });
    m_worker->start(QThread::LowPriority);
}

// On the worker: reads `m_stop`, `m_outputFolder` and `m_startedAt` only;
// results are posted to this object, which outlives the worker (its
// destructor waits for it).
void CStartupSongScan::Run()
{
    const std::shared_ptr<std::atomic<bool>> stop = m_stop;
    // A library file another program holds takes nothing: wait for it to
    // let go (checked twice a second, ended at once by a stop). Turned out
    // damaged, or changed under the rows the page shows, it is the next
    // start's; notes stay.
    for (;;) {
        const int free = DB_TakeUpLibraryWhenFree();
        if (free < 0)
            return;
        if (free > 0)
            break;
        for (int i = 0; i < 10; ++i) {
            if (stop->load())
                return;
            QThread::msleep(50);
        }
    }
    auto measure = [](const QString& path, qint64* ms) {
        int64_t length = 0;
        if (WM_MeasureFile(QFile::encodeName(path).constData(), &length) != 0)
            return false;
        *ms = length;
        return true;
    };

    // Lengths first: those songs are in the list already, with an empty cell.
    std::vector<std::pair<int, QString>> unknown;
    DB_GetSongsWithoutLength(unknown);
    QVector<QPair<int, QString>> lengths;
    std::vector<std::pair<int, QString>> toStore;
    auto storeLengths = [&] {
        if (toStore.empty())
            return;
        if (DB_SetSongLengths(toStore) == 0)
            QMetaObject::invokeMethod(this, [this, lengths] { emit LengthsStored(lengths); }, Qt::QueuedConnection);
        toStore.clear();
        lengths.clear();
    };
    for (const auto& song : unknown) {
        if (stop->load())
            break;
        qint64 ms = 0;
        if (!QFileInfo(song.second).isFile() || !measure(song.second, &ms))
            continue;   // asked again at the next start
        const QString text = SecondToTimeText(static_cast<unsigned>(ms / 1000));
        toStore.emplace_back(song.first, text);
        lengths.append(qMakePair(song.first, text));
        if (static_cast<int>(toStore.size()) >= kBatch)
            storeLengths();
    }
    storeLengths();

    // Then the songs the library should hold: each song file of the output
    // folder that no row names (one listing of names, nothing opened for
    // the songs the library holds), and those noted elsewhere. The notes go
    // only once the GUI thread took every song found (the hand-overs arrive
    // in order): a program ended before that finds them again at its next
    // start.
    const OutsideSongNotes notes = DB_ReadOutsideNotes();
    // Paths compared by their folder's real place: a song is named after its
    // title in its folder's canonical spelling, while the output folder is
    // listed as the settings spell it, and a link on the way (a music folder
    // on another disk) would have every such song taken in twice.
    FolderSpelling spelling;
    QSet<QString> named;
    {
        std::vector<QString> paths;
        DB_GetMusicPaths(paths);
        std::vector<PendingFileRemoval> removals;
        DB_GetPendingRemovals(removals);
        named.reserve(static_cast<int>(paths.size() + removals.size()));
        for (const QString& path : paths)
            named.insert(spelling.Canonical(path));
        // A deleted song whose file is still to go is no song kept out.
        for (const PendingFileRemoval& removal : removals) {
            if (removal.kind == PendingFileRemoval::SongFile)
                named.insert(spelling.Canonical(removal.path));
        }
    }
    QStringList candidates;
    auto consider = [&](const QString& path) {
        const QString canonical = spelling.Canonical(path);
        if (named.contains(canonical))
            return false;
        named.insert(canonical);
        candidates.append(canonical);
        return true;
    };
    for (const QString& path : notes.songs) {
        if (QFileInfo(path).isFile())
            consider(path);
    }
    QStringList folders = notes.folders;
    if (!m_outputFolder.isEmpty())
        folders.append(m_outputFolder);
    for (const QString& folder : folders) {
        const QDir dir(folder);
        const QStringList files = dir.entryList(QDir::Files, QDir::Unsorted);
        for (const QString& name : files) {
            if (stop->load())
                return;
            if (!IsSongFile(name))
                continue;
            // A song written since the start may still be being recorded:
            // its row comes with it, or it is noted, or the next start sees it.
            const QString path = dir.absoluteFilePath(name);
            if (!named.contains(spelling.Canonical(path)) && QFileInfo(path).lastModified() < m_startedAt)
                consider(path);
        }
    }
    // Each song is measured first: a file the player does not read is left
    // out before anything parses its tags. Tags beyond any real song's, told
    // from their headers, are not handed to the tag library: such a song
    // comes in with what its file name tells. The tag library reads the rest
    // in the tag worker, where what a file's tags cost is bounded whatever
    // they hold, a few songs behind the measuring, which goes on meanwhile.
    std::vector<std::pair<int, QString>> waiting;
    if (!candidates.isEmpty())
        DB_GetUnlinkedCovers(waiting);
    const bool coversWait = !waiting.empty();
    TagWorker::Options bounds = TagWorker::Defaults();
    bounds.readMs = std::min(bounds.readMs, kReadMs);
    TagWorker worker(bounds);
    worker.SetStopFlag(stop.get());
    worker.SetNoteFunction([](const std::string& line) {
        qWarning().noquote() << "CStartupSongScan: tag worker:" << QString::fromStdString(line);
    });
    QVector<FoundSong> found;
    auto handOver = [&] {
        if (!found.isEmpty())
            QMetaObject::invokeMethod(this, [this, found] { emit SongsFound(found); }, Qt::QueuedConnection);
        found.clear();
    };
    auto take = [&](const FoundSong& song) {
        found.append(song);
        if (found.size() >= kBatch)
            handOver();
    };
    // Songs with a picture wait until every file's picture is known, which
    // tells whether theirs names one former song.
    QVector<FoundSong> withPicture;
    std::vector<CoverPrint> prints;
    // Measured songs in order, whether their tags were asked for.
    std::deque<std::pair<FoundSong, bool>> measured;
    // Without a worker (not installed beside the program, or not starting)
    // no song's tags are read: said once, and not asked again for every song.
    bool noWorker = false;
    auto finish = [&] {
        std::pair<FoundSong, bool> next = measured.front();
        measured.pop_front();
        CoverPrint print;
        if (next.second) {
            TagWorker::SongTags tags;
            const TagWorker::Result result = worker.TakeTags(&tags);
            if (result == TagWorker::Result::Stopped)
                return false;
            if (result == TagWorker::Result::Read) {
                TakeTags(tags, next.first, &print);
            } else if (result == TagWorker::Result::Failed) {
                if (!noWorker)
                    qWarning().noquote() << "CStartupSongScan: no song's tags are read:"
                                         << QString::fromStdString(worker.Why())
                                         << "- the songs come in with what their file names tell";
                noWorker = true;
            } else {
                TagsNotRead(next.first.path, QString::fromStdString(worker.Why()));
            }
        }
        if (print.sha1.isEmpty()) {
            take(next.first);
        } else {
            withPicture.append(next.first);
            prints.push_back(print);
        }
        return true;
    };
    for (const QString& path : candidates) {
        if (stop->load())
            return;
        const QFileInfo file(path);
        if (!file.isFile())
            continue;
        FoundSong song;
        song.path = path;
        song.modified = file.lastModified();
        if (!measure(path, &song.ms)) {
            qWarning() << "CStartupSongScan: not a song the player reads, left out:" << path;
            continue;
        }
        const SongTagCheck check = noWorker ? SongTagCheck() : CheckSongTags(path);
        const bool read = check.withinBounds && !noWorker;
        if (read)
            worker.QueueRead(QFile::encodeName(path).toStdString(), coversWait);
        else if (!check.withinBounds)
            TagsNotRead(path, check.why);
        measured.emplace_back(song, read);
        if (measured.size() >= kReadAhead && !finish())
            return;
    }
    while (!measured.empty()) {
        if (!finish())
            return;
    }
    const std::vector<int> former = FormerSongs(prints, waiting, stop);
    if (stop->load())
        return;
    for (int i = 0; i < withPicture.size(); ++i) {
        withPicture[i].formerMusicId = former[static_cast<size_t>(i)];
        take(withPicture.at(i));
    }
    handOver();
    const int entries = notes.entries;
    QMetaObject::invokeMethod(this, [entries] { DB_ForgetOutsideNotes(entries); }, Qt::QueuedConnection);
}
