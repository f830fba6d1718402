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
// How long the scan waits for a song's tags from when the worker began on
// them, and how much processor time the worker may spend on them: a real
// song's take milliseconds. A song whose tags come later is handed over by
// its file name and takes them when they come, so that the songs behind it
// do not wait for it. Reading its tags may take longer by the clock (a slow
// disk): the worker's own bound catches one that never answers.
constexpr int kReadMs = 1000;
// How long the scan waits for a song's tags from when it asked, whatever the
// worker did meanwhile (it may not have begun on them).
constexpr int kBackstopMs = 5000;
// How long tags that arrived wait for the next ones to go with them.
constexpr int kArrivedMs = 50;
// How many reads may wait in the worker, those of songs handed over
// included: past that the worker is behind, and the songs measured meanwhile
// are read at the end of the scan.
constexpr size_t kMostQueued = 32;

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

// A song's tags that arrived after it came in by its file name (one line of
// the log for each).
OwedTags Arrived(const QString& path, int musicId, const TagWorker::SongTags& tags)
{
    qWarning().noquote() << "CStartupSongScan: the tags of" << path << "arrived";
    OwedTags came;
    came.musicId = musicId;
    came.path = path;
    came.title = Text(tags.title);
    came.artist = Text(tags.artist);
    came.album = Text(tags.album);
    came.genre = Text(tags.genre);
    came.year = tags.year ? QString::number(tags.year) : QString();
    return came;
}

// Tags that proved beyond bounds: the song keeps its file name.
OwedTags BeyondBounds(const QString& path, int musicId, const QString& why)
{
    qWarning().noquote() << "CStartupSongScan: the tags of" << path << "are beyond bounds:" << why
                         << "- the song keeps what its file name tells";
    OwedTags beyond;
    beyond.musicId = musicId;
    beyond.path = path;
    beyond.read = false;
    return beyond;
}

// One line for each song that comes in by its file name.
void TagsNotRead(const QString& path, const QString& why, bool readLater)
{
    qWarning().noquote() << "CStartupSongScan: the tags of" << path << "are not read:" << why
                         << (readLater ? "- the song comes in with what its file name tells, and its tags are read "
                                         "again later"
                                       : "- the song comes in with what its file name tells");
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
        // A scan that ended early (stopped, or the library not to be
        // changed) has handed over all it will.
        if (!m_songsIn) {
            m_songsIn = true;
            emit SongsIn();
        }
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
    // Songs of earlier starts whose rows are owed their tags: read again once
    // this scan's songs are in.
    std::vector<SongOwingTags> owing;
    DB_GetSongsOwingTags(owing);
    const bool coversWait = !waiting.empty();
    TagWorker::Options bounds = TagWorker::Defaults();
    bounds.readMs = std::min(bounds.readMs, kReadMs);
    TagWorker worker(bounds);
    worker.SetStopFlag(stop.get());
    worker.SetNoteFunction([](const std::string& line) {
        qWarning().noquote() << "CStartupSongScan: tag worker:" << QString::fromStdString(line);
    });
    QVector<FoundSong> found;
    // Songs handed over while their reads are still queued, oldest first, as
    // the worker answers them; where each lies in `found` until that is
    // handed over (-1 then).
    struct Late {
        QString path;
        int foundAt = -1;
    };
    std::deque<Late> late;
    auto handOver = [&] {
        if (!found.isEmpty())
            QMetaObject::invokeMethod(this, [this, found] { emit SongsFound(found); }, Qt::QueuedConnection);
        found.clear();
        for (Late& song : late)
            song.foundAt = -1;
    };
    // Where the song lies in `found`, -1 once handed over.
    auto take = [&](const FoundSong& song) {
        found.append(song);
        if (found.size() < kBatch)
            return found.size() - 1;
        handOver();
        return -1;
    };
    // Tags that arrived go to their rows in batches too, whenever the worker
    // keeps the scan waiting (on a slow disk a song's tags come every few
    // seconds), and at most a second after they came while it is behind.
    std::vector<OwedTags> arrived;
    TagWorker::Clock::time_point arrivedHandedOver = TagWorker::Clock::now();
    auto handOverArrived = [&] {
        if (!arrived.empty())
            QMetaObject::invokeMethod(this, [this, arrived] { emit TagsArrived(arrived); }, Qt::QueuedConnection);
        arrived.clear();
        arrivedHandedOver = TagWorker::Clock::now();
    };
    auto arrive = [&](const OwedTags& tags) {
        arrived.push_back(tags);
        if (arrived.size() >= static_cast<size_t>(kBatch))
            handOverArrived();
    };
    // The oldest read's answer within the worker's own bounds.
    auto takeTags = [&](TagWorker::SongTags* tags) {
        TagWorker::Patience shortly;
        shortly.until = TagWorker::Clock::now() + std::chrono::milliseconds(kArrivedMs);
        const TagWorker::Result result = worker.TakeTags(tags, shortly);
        if (result != TagWorker::Result::Waiting)
            return result;
        handOverArrived();
        return worker.TakeTags(tags);
    };
    // Songs of this scan owed their tags and not being read: read again at
    // its end (musicId 0: named by their paths), each with why it is owed.
    std::vector<SongOwingTags> again;
    auto readAgain = [&](const QString& path, int reason) {
        SongOwingTags song;
        song.path = path;
        song.reason = reason;
        again.push_back(song);
    };
    // Songs with a picture wait until every file's picture is known, which
    // tells whether theirs names one former song.
    QVector<FoundSong> withPicture;
    std::vector<CoverPrint> prints;
    // Measured songs in order, whether their tags were asked for and when.
    struct Measured {
        FoundSong song;
        bool asked = false;
        TagWorker::Clock::time_point askedAt;
    };
    std::deque<Measured> measured;
    // Without a worker (not installed beside the program, not starting, or
    // silent) no song's tags are read: said once, and not asked again for
    // every song.
    bool noWorker = false;
    auto tellNoWorker = [&] {
        if (!noWorker)
            qWarning().noquote() << "CStartupSongScan: no song's tags are read:"
                                 << QString::fromStdString(worker.Why())
                                 << "- the songs come in with what their file names tell, and their tags are read "
                                    "at a later start";
        noWorker = true;
    };
    auto byName = [&](FoundSong& song, const QString& why, int owed) {
        song.tagsOwed = owed;
        TagsNotRead(song.path, why, owed != TagsNotOwed);
        if (owed != TagsNotOwed && owed != TagsOwedForNoWorker)
            readAgain(song.path, owed);
    };
    auto why = [&] { return QString::fromStdString(worker.Why()); };
    // What became of the read of a song handed over by its name.
    auto settleLate = [&](const Late& song, TagWorker::Result result, const TagWorker::SongTags& tags) {
        FoundSong* waitingSong = song.foundAt >= 0 ? &found[song.foundAt] : nullptr;
        OwedTags came;
        switch (result) {
        case TagWorker::Result::Read:
            came = Arrived(song.path, 0, tags);
            break;
        case TagWorker::Result::BeyondBounds:
            came = BeyondBounds(song.path, 0, why());
            break;
        case TagWorker::Result::Failed:
            tellNoWorker();
            if (waitingSong)
                waitingSong->tagsOwed = TagsOwedForNoWorker;
            return;
        default:
            // Not the file's doing, as far as anything tells: read again.
            if (waitingSong && result == TagWorker::Result::NoAnswer)
                waitingSong->tagsOwed = TagsOwedForWorkerEnd;
            readAgain(song.path,
                      result == TagWorker::Result::NoAnswer ? TagsOwedForWorkerEnd : TagsOwedForTime);
            return;
        }
        if (!waitingSong) {
            arrive(came);
            return;
        }
        // Still here: the song goes with them (or, beyond bounds, owing
        // nothing).
        waitingSong->tagsOwed = TagsNotOwed;
        CoverPrint print;
        if (came.read)
            TakeTags(tags, *waitingSong, &print);
        if (print.sha1.isEmpty())
            return;
        // Its picture may name the former song whose list entries and
        // covers wait (asked only then): it waits with the others that
        // carry one, out of the batch it lay in.
        withPicture.append(*waitingSong);
        prints.push_back(print);
        found.removeAt(song.foundAt);
        for (Late& other : late) {
            if (other.foundAt > song.foundAt)
                --other.foundAt;
        }
    };
    auto finish = [&] {
        Measured next = std::move(measured.front());
        measured.pop_front();
        FoundSong& song = next.song;
        CoverPrint print;
        bool lateRead = false;
        if (!next.asked && !late.empty()) {
            // A song not asked for (the worker behind): the answers already
            // come are taken without waiting, so the queue drains as the
            // worker catches up and the songs after it are asked again.
            TagWorker::Patience now;
            now.until = TagWorker::Clock::now();
            TagWorker::SongTags tags;
            while (!late.empty()) {
                const TagWorker::Result result = worker.TakeTags(&tags, now);
                if (result == TagWorker::Result::Stopped)
                    return false;
                if (result == TagWorker::Result::Waiting)
                    break;
                settleLate(late.front(), result, tags);
                late.pop_front();
            }
            if (!arrived.empty() && TagWorker::Clock::now() - arrivedHandedOver >= std::chrono::seconds(1))
                handOverArrived();
        }
        if (next.asked) {
            // A second from when the worker began on the song's tags, and
            // in any case a few from when they were asked for: a worker held
            // up costs the song it is on, not those behind it, and one that
            // never answers cannot hold the scan.
            TagWorker::Patience patience;
            patience.until = next.askedAt + std::chrono::milliseconds(kBackstopMs);
            TagWorker::SongTags tags;
            TagWorker::Result result = TagWorker::Result::Waiting;
            // The answers to the songs handed over before come first.
            while (!late.empty()) {
                result = worker.TakeTags(&tags, patience);
                if (result == TagWorker::Result::Stopped)
                    return false;
                if (result == TagWorker::Result::Waiting)
                    break;
                settleLate(late.front(), result, tags);
                late.pop_front();
            }
            if (late.empty()) {
                patience.begunMs = kReadMs;
                result = worker.TakeTags(&tags, patience);
            }
            switch (result) {
            case TagWorker::Result::Stopped:
                return false;
            case TagWorker::Result::Read:
                TakeTags(tags, song, &print);
                break;
            case TagWorker::Result::BeyondBounds:
                byName(song, why(), TagsNotOwed);
                break;
            case TagWorker::Result::TookTooLong:
                byName(song, why(), TagsOwedForTime);
                break;
            case TagWorker::Result::NoAnswer:
                byName(song, why(), TagsOwedForWorkerEnd);
                break;
            case TagWorker::Result::Failed:
                tellNoWorker();
                byName(song, why(), TagsOwedForNoWorker);
                break;
            case TagWorker::Result::Waiting:
                // Its tags land in its row when the read ends.
                lateRead = true;
                song.tagsOwed = TagsOwedForTime;
                TagsNotRead(song.path, why(), true);
                break;
            }
        }
        int foundAt = -1;
        if (print.sha1.isEmpty()) {
            foundAt = take(song);
        } else {
            withPicture.append(song);
            prints.push_back(print);
        }
        if (lateRead)
            late.push_back({song.path, foundAt});
        return true;
    };
    for (const QString& path : candidates) {
        if (stop->load())
            return;
        const QFileInfo file(path);
        if (!file.isFile())
            continue;
        Measured song;
        song.song.path = path;
        song.song.modified = file.lastModified();
        if (!measure(path, &song.song.ms)) {
            qWarning() << "CStartupSongScan: not a song the player reads, left out:" << path;
            continue;
        }
        const SongTagCheck check = noWorker ? SongTagCheck() : CheckSongTags(path);
        if (noWorker) {
            byName(song.song, QStringLiteral("no tag worker"), TagsOwedForNoWorker);
        } else if (!check.withinBounds) {
            byName(song.song, check.why, TagsNotOwed);
        } else if (worker.Queued() >= kMostQueued) {
            // The worker is behind (held up, on a slow disk): the song's
            // tags are read at the end of the scan.
            byName(song.song, QStringLiteral("the tag worker is behind"), TagsOwedForTime);
        } else {
            worker.QueueRead(QFile::encodeName(path).toStdString(), coversWait);
            song.asked = true;
            song.askedAt = TagWorker::Clock::now();
        }
        measured.push_back(std::move(song));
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
    QMetaObject::invokeMethod(
        this,
        [this, entries] {
            DB_ForgetOutsideNotes(entries);
            m_songsIn = true;
            emit SongsIn();
        },
        Qt::QueuedConnection);

    // Every song is in. The reads of those handed over by their names end
    // within the worker's own bounds, their tags landing in the rows.
    while (!late.empty()) {
        TagWorker::SongTags tags;
        const TagWorker::Result result = takeTags(&tags);
        if (result == TagWorker::Result::Stopped)
            return;
        settleLate(late.front(), result, tags);
        late.pop_front();
    }
    handOverArrived();
    // Then the songs still owed their tags, this scan's and earlier starts',
    // each read once more, within the worker's own bounds alone.
    std::vector<SongOwingTags> toRead = std::move(again);
    toRead.insert(toRead.end(), owing.begin(), owing.end());
    std::deque<const SongOwingTags*> reading;
    auto settle = [&] {
        const SongOwingTags* song = reading.front();
        reading.pop_front();
        TagWorker::SongTags tags;
        const TagWorker::Result result = takeTags(&tags);
        switch (result) {
        case TagWorker::Result::Stopped:
            return false;
        case TagWorker::Result::Read:
            arrive(Arrived(song->path, song->musicId, tags));
            return true;
        case TagWorker::Result::BeyondBounds:
            arrive(BeyondBounds(song->path, song->musicId, why()));
            return true;
        case TagWorker::Result::NoAnswer:
            // The worker ended on the file a second time: the file's doing.
            // It keeps its name, and costs later starts nothing. A first
            // end may have been a worker killed from outside: read again at
            // the next start.
            if (song->reason == TagsOwedForWorkerEnd) {
                arrive(BeyondBounds(song->path, song->musicId, why()));
                return true;
            }
            qWarning().noquote() << "CStartupSongScan: the tags of" << song->path
                                 << "are not read again:" << why() << "- they are read at the next start";
            return true;
        case TagWorker::Result::Failed:
            tellNoWorker();
            return true;
        default:
            qWarning().noquote() << "CStartupSongScan: the tags of" << song->path
                                 << "are not read again:" << why() << "- they are read at the next start";
            return true;
        }
    };
    for (const SongOwingTags& song : toRead) {
        if (stop->load())
            return;
        if (noWorker)
            break;
        // A file not there now (a disk not mounted yet) is the next start's.
        if (!QFileInfo(song.path).isFile())
            continue;
        const SongTagCheck check = CheckSongTags(song.path);
        if (!check.withinBounds) {
            arrive(BeyondBounds(song.path, song.musicId, check.why));
            continue;
        }
        worker.QueueRead(QFile::encodeName(song.path).toStdString(), false);
        reading.push_back(&song);
        if (reading.size() >= kReadAhead && !settle())
            return;
    }
    while (!reading.empty()) {
        if (!settle())
            return;
    }
    handOverArrived();
}
