#include "CTagWriter.h"

#include "BoundedTagWrite.h"
#include "CTreeWidgetItem.h"
#include "LibraryServices.h"
#include "PictureReader.h"
#include "SongRecordFields.h"
#include "SongTagCheck.h"
#include "TagWorker.h"
#include "capdev.h"
#include "trackhold.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A zero-filled array of CAPDEV_PATH_UNITS UTF-16 units; false when the path
// does not fit.
bool ToPathUnits(const QString& path, std::vector<char16_t>& out)
{
    out.assign(CAPDEV_PATH_UNITS, 0);
    if (path.isEmpty() || path.size() >= CAPDEV_PATH_UNITS)
        return false;
    std::memcpy(out.data(), path.utf16(), static_cast<size_t>(path.size()) * sizeof(char16_t));
    return true;
}

void RemoveCopy(const QString& copy)
{
    if (!copy.isEmpty() && ::unlink(QFile::encodeName(copy).constData()) != 0)
        qWarning() << "CTagWriter: could not remove" << copy;
}

// A fresh hidden name beside `beside`, created exclusively (so that no file
// of any other name can be overwritten) and empty; it ends in `suffix`.
bool MakeCopyName(const QString& beside, QString* copy, const QString& suffix = QString())
{
    const QByteArray end = QFile::encodeName(suffix);
    const QByteArray pattern =
        QFile::encodeName(QFileInfo(beside).absolutePath() + QStringLiteral("/.sonacap-tagged-XXXXXX")) + end;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemps(name.data(), end.size(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    *copy = QFile::decodeName(name.data());
    return true;
}

// Whether the program's player plays the copy as it plays the song: it
// opens it and finds the same samples in it, every frame walked (as the
// start-up scan measures songs). A tag that grew can push the first sound
// beyond where the player looks for it, the sound then lost in all or part,
// though the sound's bytes are the song's. *why says what the player found
// when it does not.
bool PlaysAsTheSong(const QString& song, const QString& copy, QString* why)
{
    int64_t was = -1, is = -1;
    const bool songPlays = WM_CountSamples(QFile::encodeName(song).constData(), &was) == 0;
    const int rc = WM_CountSamples(QFile::encodeName(copy).constData(), &is);
    switch (rc) {
    case 0: break;
    case -2: *why = QStringLiteral("it finds no sound it can decode at the file's start (%1)").arg(rc); return false;
    case -3: *why = QStringLiteral("the sound it finds has no channels or no sample rate (%1)").arg(rc); return false;
    default: *why = QStringLiteral("it cannot open the file (%1)").arg(rc); return false;
    }
    if (is == 0 && was != 0) {
        *why = QStringLiteral("it finds no sound it can decode in the file, where it found %1 samples").arg(was);
        return false;
    }
    if (songPlays && is != was) {
        *why = QStringLiteral("it finds %1 samples in the file, where it found %2").arg(is).arg(was);
        return false;
    }
    return true;
}

// The identities writes of this program left at songs' files (GUI thread
// and the writers' workers, under g_ownWritesLock), by the file's path.
QMutex g_ownWritesLock;
QHash<QString, CTagWriter::FileIdentity> g_ownWrites;

// Whether a write that failed could land without the cover it carried: the
// failures a picture can cause (a tag grown past where the player looks, a
// worker past its bounds, a tag that cannot be written out), not those of the
// song itself.
bool CoverMayBeWhy(int rc)
{
    return rc == CTagWriter::kNotPlayable || rc == TAGWORKER_ERR_BOUNDS || rc == CAPDEV_ERR_WRITE
        || rc == CAPDEV_ERR_NOSPACE;
}
} // namespace

bool CTagWriter::FileIdentity::operator==(const FileIdentity& o) const
{
    return valid && o.valid && device == o.device && inode == o.inode && size == o.size
        && modifiedNs == o.modifiedNs;
}

CTagWriter::CTagWriter(QObject* parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    // Listeners on other threads and signal spies carry the outcome as a value.
    qRegisterMetaType<CTagWriter::Outcome>("CTagWriter::Outcome");
    // The player tells no one when it lets go of a song: a look twice a
    // second, only while a write is held, costs nothing and is soon enough.
    m_freeCheck = new QTimer(this);
    m_freeCheck->setInterval(kInUseCheckMs);
    connect(m_freeCheck, &QTimer::timeout, this, &CTagWriter::WriteFreed);
}

CTagWriter::~CTagWriter()
{
    m_waiting.clear();
    m_pool.waitForDone();
    // Whoever listens may be going away too: the last copy still takes its
    // song's name, but nobody is told.
    blockSignals(true);
    ApplyDone();
}

bool CTagWriter::TakesTags(const QString& path)
{
    return path.endsWith(QLatin1String("mp3"));
}

CTagWriter::Job CTagWriter::MakeJob(const MusicInfoRow& record)
{
    const RecordMusicInfo& info = record.Info;
    Job job;
    job.musicId = record.MusicId;
    job.path = record.MusicPath;
    job.title = RecordFieldBytes(info.MusicName);
    job.artist = RecordFieldBytes(info.Artist);
    job.album = RecordFieldBytes(info.Album);
    job.year = RecordFieldBytes(info.Year);
    job.genre = RecordFieldBytes(info.Genre);
    job.texts = AllTexts;
    const int chosen = ChosenCoverIndex(record);
    job.cover = chosen >= 0 ? Cover::Chosen : Cover::Removed;
    if (chosen >= 0)
        job.coverPath = RecordFieldBytes(info.CoverPaths[chosen]);
    return job;
}

CTagWriter::Job CTagWriter::MakeEditJob(const MusicInfoRow& before, const MusicInfoRow& after,
                                        const TagEditorChoices& choices)
{
    Job job = MakeJob(after);
    const RecordMusicInfo& was = before.Info;
    const RecordMusicInfo& is = after.Info;
    const struct {
        Text text;
        QByteArray before, after;
        bool chosen;
    } fields[] = {
        {Title, RecordFieldBytes(was.MusicName), RecordFieldBytes(is.MusicName), choices.titleChosen},
        {Artist, RecordFieldBytes(was.Artist), RecordFieldBytes(is.Artist), true},
        {Album, RecordFieldBytes(was.Album), RecordFieldBytes(is.Album), true},
        {Year, RecordFieldBytes(was.Year), RecordFieldBytes(is.Year), true},
        {Genre, RecordFieldBytes(was.Genre), RecordFieldBytes(is.Genre), choices.genreChosen},
    };
    job.texts = 0;
    for (const auto& field : fields)
        if (field.chosen && field.before != field.after)
            job.texts |= field.text;
    // The editor keeps the genres the box listed after the chosen one. For a
    // song without a genre that is the box's stand-in, and once stored the
    // library lists it as if the song had it: the file takes it only as the
    // genre the user chose.
    const QByteArray standIn = choices.genreStandIn.toUtf8();
    const QList<QByteArray> edited = fields[4].after.split(';');
    QByteArray genres;
    for (int i = 0; i < edited.size(); ++i)
        if (!edited.at(i).isEmpty() && (i == 0 || edited.at(i) != standIn))
            genres += edited.at(i) + ';';
    job.genre = genres;
    if (ChosenCoverPath(before) == ChosenCoverPath(after)) {
        job.cover = Cover::Stays;
        job.coverPath.clear();
    }
    return job;
}

CTagWriter::Job CTagWriter::Merge(const Job& older, const Job& newer)
{
    Job job = newer;
    const struct {
        Text text;
        QByteArray Job::*field;
    } texts[] = {{Title, &Job::title}, {Artist, &Job::artist}, {Album, &Job::album}, {Year, &Job::year},
                 {Genre, &Job::genre}};
    for (const auto& text : texts) {
        if ((older.texts & text.text) && !(newer.texts & text.text)) {
            job.*text.field = older.*text.field;
            job.texts |= text.text;
        }
    }
    if (newer.cover == Cover::Stays) {
        job.cover = older.cover;
        job.coverPath = older.coverPath;
    }
    return job;
}

QString CTagWriter::SongFileOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

void CTagWriter::NoteOwnWrite(const QString& path)
{
    const FileIdentity now = IdentityOf(path);
    QMutexLocker guard(&g_ownWritesLock);
    g_ownWrites.insert(QFileInfo(path).absoluteFilePath(), now);
}

bool CTagWriter::IsOwnWrite(const QString& path, const FileIdentity& now)
{
    const QString file = SongFileOf(QFileInfo(path).absoluteFilePath());
    QMutexLocker guard(&g_ownWritesLock);
    const auto found = g_ownWrites.constFind(file);
    return found != g_ownWrites.constEnd() && *found == now;
}

int CTagWriter::WriteTags(const Job& job, const QString& songPath, const QString& destinationPath,
                          bool* coverLeftOut)
{
    if (coverLeftOut)
        *coverLeftOut = false;
    // A song reached through a symbolic link is written where it leads: a
    // copy renamed over the link would put a plain file in its place, and
    // the file it named would keep its old tags.
    const bool inPlace = destinationPath == songPath;
    const QString source = SongFileOf(songPath);
    const QString destination = inPlace ? source : destinationPath;
    // A file of several names: the copy would take this name from the
    // others, which keep the old file; the song is left whole instead.
    struct stat st {};
    if (::stat(QFile::encodeName(source).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
        qWarning().noquote() << "CTagWriter: the tags of" << source << "are not rewritten: the file has"
                             << st.st_nlink << "names (hard links), which would no longer share it";
        return kHardLinked;
    }
    // The tag layer parses the song's own tags before it writes new ones;
    // tags beyond any real song's are not handed to it, and nothing of the
    // song is copied or touched.
    const SongTagCheck own = CheckSongTags(source);
    if (!own.withinBounds) {
        qWarning().noquote() << "CTagWriter: the tags of" << source << "are not rewritten:" << own.why;
        return kTagsTooLarge;
    }
    // The tag layer reads the whole cover file: only a picture the program
    // takes goes in. A row may name any file (a library made elsewhere, a
    // picture replaced since it was chosen); a pipe would never end, and a
    // huge picture would cost whoever reads the tag what it costs here. The
    // file's own pictures then stay as they are.
    const char* cover = job.cover == Cover::Removed ? nullptr : "";
    bool coverRefused = false;
    if (job.cover == Cover::Chosen) {
        if (CheckPictureFile(QFile::decodeName(job.coverPath)).outcome == PictureRead::Acceptable) {
            cover = job.coverPath.constData();
        } else {
            qWarning().noquote() << "CTagWriter: the cover" << QFile::decodeName(job.coverPath)
                                 << "is not a picture the program takes; the pictures of" << source << "stay";
            coverRefused = true;
        }
    }
    auto text = [&job](Text which, const QByteArray& value) {
        return (job.texts & which) ? value.constData() : nullptr;
    };
    MusicTagsInfo tags{text(Title, job.title), text(Artist, job.artist), text(Album, job.album),
                       text(Year, job.year),   text(Genre, job.genre),   cover};
    int rc = WriteCopy(tags, source, destination);
    // The texts the user edited do not go down with a cover the file cannot
    // take: they are written again with the file's pictures as they are.
    if (rc != CAPDEV_OK && CoverMayBeWhy(rc) && cover && *cover && job.texts != 0) {
        tags.cover = "";
        const int withoutCover = WriteCopy(tags, source, destination);
        if (withoutCover == CAPDEV_OK) {
            qWarning().noquote() << "CTagWriter: the cover" << QFile::decodeName(job.coverPath) << "cannot go into"
                                 << source << "(" << rc << "); its texts are written without it";
            coverRefused = true;
        }
        rc = withoutCover;
    }
    if (coverLeftOut)
        *coverLeftOut = rc == CAPDEV_OK && coverRefused;
    if (rc == CAPDEV_OK && inPlace)
        NoteOwnWrite(destination);
    return rc;
}

int CTagWriter::WriteCopy(const MusicTagsInfo& tags, const QString& source, const QString& destination)
{
    // The tagged copy lands under a fresh hidden name beside the destination
    // and takes its name only once the player has opened it. The name ends
    // as the song's: the player tells a file whose start it does not know by
    // its ending.
    QString copy;
    if (!MakeCopyName(destination, &copy, QLatin1Char('.') + QFileInfo(source).suffix()))
        return CAPDEV_ERR_TEMPFILE;
    std::vector<char16_t> from;
    std::vector<char16_t> to;
    int rc = CAPDEV_ERR_ARGUMENT;
    if (ToPathUnits(source, from) && ToPathUnits(copy, to))
        rc = SetMusicTagsInfoInWorker(&tags, from.data(), to.data());
    QString why;
    if (rc == CAPDEV_OK && !PlaysAsTheSong(source, copy, &why)) {
        qWarning().noquote() << "CTagWriter: the program's player does not play" << source
                             << "with its new tags as it plays the song:" << why;
        rc = kNotPlayable;
    }
    if (rc == CAPDEV_OK
        && std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(destination).constData()) != 0)
        rc = CAPDEV_ERR_RENAME;
    if (rc != CAPDEV_OK)
        RemoveCopy(copy);
    return rc;
}

int CTagWriter::WriteInPlace(const Job& job)
{
    const int rc = WriteTags(job, job.path, job.path);
    if (rc != CAPDEV_OK)
        qWarning() << "SetMusicTagsInfo failed, musicId: " << job.musicId << " Err: " << rc;
    return rc;
}

bool CTagWriter::Write(const MusicInfoRow& record)
{
    return Write(MakeJob(record));
}

bool CTagWriter::Write(const Job& edit)
{
    if (!TakesTags(edit.path) || edit.ChangesNothing())
        return false;
    // Whatever the file still owes goes with this write; the write carries
    // it from here on, and leaves it owed again should it not land.
    m_held.remove(edit.musicId);
    const Job job = m_owed.contains(edit.musicId) ? Merge(m_owed.take(edit.musicId), edit) : edit;
    const bool wasBusy = IsBusy(job.musicId);
    if (m_running.contains(job.musicId))
        m_waiting.insert(job.musicId, m_waiting.contains(job.musicId) ? Merge(m_waiting.value(job.musicId), job) : job);
    else
        Start(job);
    if (!wasBusy)
        emit BusyChanged(job.musicId, true);
    return true;
}

bool CTagWriter::WriteWhenFree(const Job& job)
{
    if (!TakesTags(job.path) || job.ChangesNothing())
        return false;
    if (!InUse(job.musicId))
        return Write(job);
    m_owed.insert(job.musicId, m_owed.contains(job.musicId) ? Merge(m_owed.value(job.musicId), job) : job);
    m_held.insert(job.musicId);
    m_freeCheck->start();
    return true;
}

CTagWriter::Job CTagWriter::TakeOwed(int musicId)
{
    m_held.remove(musicId);
    return m_owed.take(musicId);
}

void CTagWriter::Owe(const Job& job)
{
    if (job.ChangesNothing())
        return;
    m_owed.insert(job.musicId, m_owed.contains(job.musicId) ? Merge(job, m_owed.value(job.musicId)) : job);
}

bool CTagWriter::InUse(int musicId)
{
    const CTreeWidgetItem* playing = GetPlayingItem();
    return playing && playing->GetMusicId() == musicId;
}

void CTagWriter::WriteFreed()
{
    const QList<int> held = m_held.values();
    for (int musicId : held) {
        if (InUse(musicId))
            continue;
        m_held.remove(musicId);
        if (m_owed.contains(musicId))
            Write(m_owed.take(musicId));
    }
    if (m_held.isEmpty())
        m_freeCheck->stop();
}

bool CTagWriter::IsBusy(int musicId) const
{
    return m_running.contains(musicId) || m_waiting.contains(musicId);
}

void CTagWriter::WaitUntilIdle()
{
    while (!m_running.isEmpty()) {
        m_pool.waitForDone();
        QCoreApplication::processEvents();
        ApplyDone();
    }
}

CTagWriter::FileIdentity CTagWriter::IdentityOf(const QString& path)
{
    FileIdentity id;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return id;
    id.valid = true;
    id.device = static_cast<quint64>(st.st_dev);
    id.inode = static_cast<quint64>(st.st_ino);
    id.size = static_cast<qint64>(st.st_size);
    id.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

void CTagWriter::Start(const Job& job)
{
    m_running.insert(job.musicId);
    // The file as it is now, on this thread, where every other change to a
    // song's file happens: whatever changes it later wins over this write.
    const FileIdentity song = IdentityOf(job.path);
    m_pool.start(QRunnable::create([this, job, song] {
        Done done = Run(job, song);
        {
            QMutexLocker guard(&m_lock);
            m_done.append(done);
        }
        QMetaObject::invokeMethod(this, &CTagWriter::ApplyDone, Qt::QueuedConnection);
    }));
}

CTagWriter::Done CTagWriter::Run(const Job& job, const FileIdentity& song)
{
    Done done;
    done.job = job;
    done.song = song;
    done.target = SongFileOf(job.path);
    if (!(IdentityOf(job.path) == song)) {
        done.code = CAPDEV_ERR_SOURCE;
        return done;
    }
    // The tagged copy lands beside the song (where a link to it leads) and
    // can later replace it in one rename.
    if (!MakeCopyName(done.target, &done.copy)) {
        done.code = CAPDEV_ERR_TEMPFILE;
        return done;
    }
    done.code = WriteTags(job, done.target, done.copy, &done.coverLeftOut);
    // A song that changed while it was copied would lose that change.
    if (done.code == CAPDEV_OK && !(IdentityOf(job.path) == song))
        done.code = CAPDEV_ERR_SOURCE;
    if (done.code != CAPDEV_OK) {
        RemoveCopy(done.copy);
        done.copy.clear();
    }
    return done;
}

void CTagWriter::ApplyDone()
{
    QList<Done> finished;
    {
        QMutexLocker guard(&m_lock);
        finished.swap(m_done);
    }
    for (Done& done : finished) {
        const int musicId = done.job.musicId;
        const QString& path = done.job.path;
        m_running.remove(musicId);
        // The song's file is where its link led when the write began: a link
        // turned elsewhere meanwhile is a change as any other.
        const bool sameFile = IdentityOf(path) == done.song && SongFileOf(path) == done.target;
        Outcome outcome = Failed;
        if (done.code == CAPDEV_OK && sameFile) {
            if (std::rename(QFile::encodeName(done.copy).constData(), QFile::encodeName(done.target).constData())
                == 0) {
                outcome = Written;
                NoteOwnWrite(done.target);
            } else {
                done.code = CAPDEV_ERR_RENAME;
                RemoveCopy(done.copy);
            }
        } else {
            RemoveCopy(done.copy);
            if (!sameFile)
                outcome = Dropped;
        }
        if (outcome != Written)
            qWarning() << "SetMusicTagsInfo failed, musicId: " << musicId << " Err: " << done.code
                       << (outcome == Dropped ? "(the file changed meanwhile)" : "") << path;
        if (outcome == Written && done.coverLeftOut)
            emit CoverLeftOut(musicId, path);
        // A newer write of the song waits: it goes on, and carries what this
        // one did not bring into the file.
        if (m_waiting.contains(musicId)) {
            const Job newer = m_waiting.take(musicId);
            Start(outcome == Written ? newer : Merge(done.job, newer));
            continue;
        }
        // What did not land stays owed to the file until a write of the song
        // does (anything held meanwhile is newer).
        if (outcome != Written)
            m_owed.insert(musicId, m_owed.contains(musicId) ? Merge(done.job, m_owed.value(musicId)) : done.job);
        emit BusyChanged(musicId, false);
        emit Finished(musicId, path, outcome, done.code);
    }
}
