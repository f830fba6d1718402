#pragma once

#include <QDateTime>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include "MusicDatabase.h"

#include <atomic>
#include <memory>

class QThread;

// What the library learns from the songs' files once at start, on a worker,
// in one pass: the length of every song stored without one (the song a
// program ended in the middle of), and the song files the library should hold
// and does not: every song of the output folder no row names, whatever kept
// it out (a library that could not be written, a full disk, damaged pages, a
// file another program held), and the songs noted elsewhere. While another
// program holds the library file, the worker first waits for it to let go.
// A song whose tags the tag worker does not bring within a second of
// beginning on them comes in by its file name, and its row is owed them
// (unless its file's own tags are beyond bounds): they arrive when the read
// ends, or from a read at the end of the scan, or at a later start.
//
// Thread contract: constructed, started, connected and destroyed on the GUI
// thread; the worker reads files and the database (which locks itself) and
// hands its results to the GUI thread, where the signals are emitted.
class CStartupSongScan : public QObject
{
    Q_OBJECT
public:
    struct FoundSong {
        QString path;
        qint64 ms = 0;        // its length
        QDateTime modified;   // when the file was last written
        // What its tags carry (the program writes them for songs recognised
        // or edited); empty when the file has none.
        QString title;
        QString artist;
        QString album;
        QString year;
        QString genre;
        // The MusicId its list entries and covers wait under, when its
        // picture tells them apart (a song whose row a rebuilt library lost);
        // 0 none.
        int formerMusicId = 0;
        // Why it comes in by its file name while its file's tags may well
        // read (a TagsOwedReason; TagsNotOwed for a song with its tags, or
        // one whose file's own tags are beyond bounds): its row is owed them.
        int tagsOwed = 0;
    };
    explicit CStartupSongScan(QObject* parent = nullptr);
    // Stops the worker (within a file) and waits for it; what it did not
    // reach is noted again for the next start.
    ~CStartupSongScan() override;

    void Start();
    // True once the worker ended (tests).
    bool IsDone() const { return m_done; }
    // True once every song found was handed over (SongsIn came).
    bool SongsAreIn() const { return m_songsIn; }

signals:
    // Lengths stored in the library: (MusicId, TimeRecorded text).
    void LengthsStored(const QVector<QPair<int, QString>>& lengths);
    // Song files to add to the library, a batch at a time.
    void SongsFound(const QVector<CStartupSongScan::FoundSong>& songs);
    // Tags owed to songs of the library, read later (at the end of the scan
    // that took the song in, or at a later start), a batch at a time; each
    // after the batch of SongsFound that brought its song (whose MusicId is
    // not known here: 0, the song named by its path).
    void TagsArrived(const std::vector<OwedTags>& tags);
    // Every song found is handed over (the library holds them once the
    // SongsFound before it are taken); tags owed may still be read.
    void SongsIn();
    void Finished();

private:
    void Run();

    // The output folder's songs recorded before this moment are taken in;
    // one written later may still be being recorded. Set before the worker
    // starts, read by it.
    QString m_outputFolder;
    QDateTime m_startedAt;
    QThread* m_worker = nullptr;
    // Set by the GUI thread to end the worker early, read by the worker.
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    bool m_done = false;
    bool m_songsIn = false;
};
