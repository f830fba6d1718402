#pragma once

#include "LibrarySeams.h"
#include "MusicRecords.h"
#include "capdev.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

class QTimer;

// Writes the tags of library songs into their files on a worker thread, so
// that a long file never stalls the window.
//
// A write changes in the file only what its job names: the texts that changed
// and the front cover, never the song's other frames and pictures. The worker
// copies the song into a hidden file beside it and tags the copy; the copy
// counts only once its bytes prove it to be the song with the edit (capdev's
// judge: the same sound, every other frame saying what it said) and the
// program's player plays it as it plays the song, to the last sample (a tag
// that grows can push a song's first sound beyond where the player looks for
// it). The GUI thread then gives the copy the song's name in one rename, but
// only when the song file is still the very file it was when the write
// started (same device, inode, size and modification time). A song that was
// deleted, renamed or rewritten meanwhile keeps what it has and the copy goes.
// A song reached through a symbolic link is written where the link leads (the
// link stays a link); a song that has other names (hard links) is not
// written, for those names would keep the old file. On any failure the song
// stays byte for byte as it was. One song has at most one write running;
// a newer write of the same song waits for it and takes in any other waiting
// one, the newer's changes first.
//
// What the user chose is owed to the song's file until a write of it lands:
// a write that fails (or is dropped) leaves its changes owed, a write held
// while the song plays owes them until it stops, and the song's next write
// takes in everything owed, its own values over the owed ones. A cover that
// cannot go into the file (the tag with it would not be opened, or passes a
// bound) does not take the texts with it: they are written without it, and
// CoverLeftOut tells so.
//
// Thread contract: Write, WriteWhenFree, IsBusy, IsOwed and the signals belong
// to the GUI thread, as do m_running, m_waiting and m_owed. The worker only
// reads its job (a copy) and appends to m_done under m_lock; the GUI thread
// takes m_done under the same lock.
class CTagWriter : public QObject
{
    Q_OBJECT
public:
    // What became of the last write of a song.
    enum Outcome {
        Written,   // the file holds the new tags
        Failed,    // the tags could not be written; the file is unchanged
        Dropped,   // the file was deleted, renamed or rewritten meanwhile
    };
    Q_ENUM(Outcome)

    // The texts a write may change.
    enum Text { Title = 1, Artist = 2, Album = 4, Year = 8, Genre = 16, AllTexts = 31 };
    // What becomes of the file's front cover: it stays, it becomes the
    // chosen picture, or it goes (the library's chosen cover was removed).
    enum class Cover { Stays, Chosen, Removed };

    // One write: the texts named in `texts` (an empty one removes the
    // file's), the cover, and the song file. Texts not named stay as the
    // file has them.
    struct Job {
        int musicId = 0;
        QString path;
        QByteArray title, artist, album, year, genre;
        int texts = 0;
        Cover cover = Cover::Stays;
        QByteArray coverPath;   // the chosen picture
        bool ChangesNothing() const { return texts == 0 && cover == Cover::Stays; }
    };

    explicit CTagWriter(QObject* parent = nullptr);
    // Waits for the running write and finishes it; waiting writes are dropped.
    ~CTagWriter() override;

    // WriteTags' answer for a song whose own tags are beyond the bounds of
    // SongTagCheck: the tag layer would parse them before writing, so the
    // file is left as it is.
    static constexpr int kTagsTooLarge = -100;

    // WriteTags' answer when the program's player does not play the tagged
    // copy as it plays the song (it does not open it, or finds another
    // number of samples in it): the song is left as it was.
    static constexpr int kNotPlayable = -101;

    // WriteTags' answer for a song file that has other names (hard links):
    // the tagged copy would take the song's name from them, and they would
    // keep the old file. The song is left as it was.
    static constexpr int kHardLinked = -102;

    // A song file as a path names it now: a change to it (a rewrite, a
    // rename of another file over it) changes its identity.
    struct FileIdentity {
        bool valid = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modifiedNs = 0;
        bool operator==(const FileIdentity& o) const;
    };
    static FileIdentity IdentityOf(const QString& path);
    // Whether `now` is the file a write of this program left at path (so a
    // change to the file since someone looked at it was the program's own).
    // Any thread.
    static bool IsOwnWrite(const QString& path, const FileIdentity& now);

    // How often a write held for a song in use looks whether it is free.
    static constexpr int kInUseCheckMs = 500;

    // Whether the file at path takes tags (an MP3 named with a lower-case
    // ".mp3"; anything else keeps its bytes).
    static bool TakesTags(const QString& path);
    // Every text of the record and its chosen cover (none: the front cover
    // goes): the song a recording made.
    static Job MakeJob(const MusicInfoRow& record);
    // An edit of the record: the texts that differ between before and after,
    // and the cover when the chosen one changed. A title or genre the user did
    // not choose (the editor's stand-in for an empty one) is not written, nor
    // is the editor's stand-in genre after the chosen one.
    static Job MakeEditJob(const MusicInfoRow& before, const MusicInfoRow& after,
                           const TagEditorChoices& choices = TagEditorChoices());
    // One job doing what `older` and then `newer` would: the newer's texts
    // and cover over the older's, on the newer's path.
    static Job Merge(const Job& older, const Job& newer);
    // Writes job's tags into a tagged copy of source named destination (which
    // may be source itself, then written where a symbolic link leads), on the
    // calling thread; destination changes only when the copy is proven and
    // the player plays it as it plays the song. 0, a capdev error code,
    // kTagsTooLarge, kNotPlayable or kHardLinked. A chosen cover that cannot go in leaves the file's
    // pictures as they are while the texts are still written; *coverLeftOut
    // (when given) then says so.
    static int WriteTags(const Job& job, const QString& source, const QString& destination,
                         bool* coverLeftOut = nullptr);
    // WriteTags on the job's own file, a failure logged; its result.
    static int WriteInPlace(const Job& job);

    // Queues the job (or the record's whole tag set) for its file; false when
    // the file takes none or the job changes nothing.
    bool Write(const Job& job);
    bool Write(const MusicInfoRow& record);
    // The job is owed to its file, which is in use now (the song plays): it
    // is written, with whatever else is owed, once the song is no longer the
    // one playing. False when the file takes no tags or nothing changes.
    bool WriteWhenFree(const Job& job);
    bool IsBusy(int musicId) const;
    // Whether changes of the song are owed to its file (a write failed or
    // waits for the file to be free) with no write of them running.
    bool IsOwed(int musicId) const { return m_owed.contains(musicId); }
    // Hands what is owed to a song's file to another writer, the one that
    // keeps it (the library page's): TakeOwed gives it up here (a job that
    // changes nothing when none is owed), Owe takes it in under whatever that
    // writer owes already, which is newer.
    Job TakeOwed(int musicId);
    void Owe(const Job& job);
    // Processes events until no write runs or waits (tests, quitting).
    void WaitUntilIdle();

signals:
    // A song has a write running or waiting (true), or none any more (false).
    void BusyChanged(int musicId, bool busy);
    // The last write of a song is done.
    void Finished(int musicId, const QString& path, CTagWriter::Outcome outcome, int code);
    // A write landed without its chosen cover, which the file could not take.
    void CoverLeftOut(int musicId, const QString& path);

private:
    struct Done {
        Job job;
        QString target;        // the song's file: the job's path, or where its link leads
        QString copy;          // the tagged copy; empty when none was made
        FileIdentity song;     // the song file when the write started
        int code = 0;
        bool coverLeftOut = false;
    };
    // Worker thread: tags a copy of the song when it still is `song`.
    static Done Run(const Job& job, const FileIdentity& song);
    // Any thread: tags a copy of source and gives it the name destination
    // once the player plays it as it plays the source.
    static int WriteCopy(const MusicTagsInfo& tags, const QString& source, const QString& destination);
    void Start(const Job& job);
    // GUI thread: gives finished copies their songs' names, starts waiting writes.
    void ApplyDone();
    // GUI thread: writes what is held for songs that are no longer in use.
    void WriteFreed();
    static bool InUse(int musicId);
    // The file a song's path names: where a symbolic link leads, or the path.
    static QString SongFileOf(const QString& path);
    // Any thread: the identity a write of this program left at path.
    static void NoteOwnWrite(const QString& path);

    QThreadPool m_pool;                 // one worker: writes run in order
    QSet<int> m_running;                // MusicIds with a write running (GUI thread)
    QHash<int, Job> m_waiting;          // MusicId -> the newest write waiting (GUI thread)
    // MusicId -> the changes owed to the song's file that no running or
    // waiting write carries (GUI thread).
    QHash<int, Job> m_owed;
    QSet<int> m_held;                   // owed songs waiting for their file to be free (GUI thread)
    QTimer* m_freeCheck = nullptr;      // runs while m_held is not empty (GUI thread)
    mutable QMutex m_lock;              // guards m_done
    QList<Done> m_done;                 // written by the worker, taken by the GUI thread
};
