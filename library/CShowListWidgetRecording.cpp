// The recording half of the library page: the row made when a song starts,
// recognised song data and covers merged into it, the row shown when the song
// ends, and the tags written into the song's file.
#include "CShowListWidget.h"

#include "CFilterEdit.h"
#include "CGraphicsView.h"
#include "CMusicInfoTreeWidget.h"
#include "CTagWriter.h"
#include "CTreeWidgetItem.h"
#include "DialogButtonInfo.h"
#include "FileTimeHelpers.h"
#include "MusicDatabase.h"
#include "SongRecordFields.h"
#include "SystemHelpers.h"
#include "capdev.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>
#include <memory>

namespace {
// Overwrites target only when source is non-empty, so a blank recognised field keeps what the row
// already had. The length is measured only within N-1 bytes, so a source with no terminator is not
// read past its buffer.
template <size_t N>
void ReplaceIfGiven(char (&target)[N], const char (&source)[N])
{
    if (source[0] == 0)
        return;
    // Clears the whole field first, so a shorter new value leaves no tail of a longer old one.
    std::memset(target, 0, N);
    const size_t len = qstrnlen(source, static_cast<uint>(N - 1));
    CopyUtf8Field(target, N, source, len);
}

} // namespace

// Gives false for an empty path, for a path that still has an image id in the library, or when the
// pictures folder cannot be found. Otherwise it passes the path and the pictures folder's
// canonical path to RemoveProgramPicture and returns its answer.
bool CShowListWidget::DeleteCoverFileIfUnused(const QString& path)
{
    if (path.isEmpty() || DB_GetImageId(path) != 0)
        return false;
    QString pictures;
    if (GetSpecialFolderPath(pictures, kFolderPictures) != 0)
        return false;
    return RemoveProgramPicture(path, QFileInfo(pictures).canonicalFilePath());
}

// Builds a blank record with zeroed song data and the current time, takes a MusicId between 1 and
// kMaxMusicInfoRows, and stores it. The new row is returned only through m_recordingRow. Returns
// kLibraryFull when no key is left, kLibraryNotWritable when the key or the insert fails, and
// kRecordCreated otherwise.
int CShowListWidget::CreateNewRecord(const char* path)
{
    std::unique_ptr<MusicInfoRow> record(new MusicInfoRow());
    std::memset(&record->Info, 0, sizeof record->Info);
    record->ImageId = 0;
    record->MusicPath = path ? QString::fromUtf8(path) : QString();
    // Month/day/year and hours:minutes; with no AP marker, hh is 24-hour.
    record->DateAdded = QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yyyy hh:mm"));

    // No row this time: later song data must not land in an older song.
    m_recordingRow = nullptr;
    // m_recordingRow is already null here, so both failure returns below leave no row, and
    // ApplyRecognition then discards the song's covers.
    bool full = false;
    const int musicId =
        CreatePrimaryKey(QStringLiteral("MusicInfo"), QStringLiteral("MusicId"), 1, kMaxMusicInfoRows, &full);
    if (musicId == -1) {
        qWarning() << "CShowListWidget::CreateNewRecord no MusicId:" << (full ? "library full" : DB_LastErrorText());
        return full ? kLibraryFull : kLibraryNotWritable;
    }
    record->MusicId = musicId;
    const int rc = DB_SetMusicInfo(record.get());
    if (rc != 0) {
        qWarning() << "CShowListWidget::CreateNewRecord DB_SetMusicInfo failed, rc:" << rc << DB_LastErrorText();
        return kLibraryNotWritable;
    }
    // Built outside the track list: the row stays invisible until the song ends.
    m_recordingRow = new CTreeWidgetItem(musicId, record.get(), nullptr);
    qDebug() << "CShowListWidget::CreateNewRecord item: " << static_cast<void*>(m_recordingRow)
             << " musicId: " << musicId << " file: " << record->MusicPath;
    return kRecordCreated;
}

// Writes the recording row's current data back to the library; does nothing when no song is being
// recorded. The record returned by GetMusicInfo is held by the unique_ptr and freed on return.
void CShowListWidget::SaveNewRecord()
{
    if (!m_recordingRow)
        return;
    std::unique_ptr<MusicInfoRow> record(m_recordingRow->GetMusicInfo());
    if (record)
        DB_UpdateMusicInfo(record.get());
}

// Hands the recording row to the caller and clears the member, so later recognition data no longer
// reaches this row through SetNewRecordMusicInfo.
CTreeWidgetItem* CShowListWidget::TakeRecordingRow()
{
    CTreeWidgetItem* row = m_recordingRow;
    m_recordingRow = nullptr;
    return row;
}

// The UI gets the data first, then it is merged into whichever row is recording at this moment,
// possibly none.
void CShowListWidget::SetNewRecordMusicInfo(RecordMusicInfo* info)
{
    emit MusicInfoToUiSignal(info);
    ApplyRecognition(m_recordingRow, info);
}

void CShowListWidget::ApplyRecognition(CTreeWidgetItem* row, const RecordMusicInfo* info)
{
    if (!row) {
        // Nothing is being recorded (e.g. the song limit refused the row):
        // the data belongs to no song, and its downloaded covers go.
        qWarning() << "CShowListWidget::ApplyRecognition no row for the song";
        if (info)
            DeleteCandidateCovers(*info);
        return;
    }
    // Marked failed before the null check, so a row whose recognition gave nothing stays failed,
    // and FinishRecord then renames its file.
    row->SetDownloadStatus(TWM_DOWNLOAD_FAILED);
    if (!info)
        return;
    row->SetDownloadStatus(TWM_DOWNLOAD_SUCCEEDED);

    std::unique_ptr<MusicInfoRow> record(new MusicInfoRow());
    // A result below 1 means the row was not read; with no record to hold them, the downloaded
    // covers are deleted.
    if (DB_GetMusicInfo(row->GetMusicId(), record.get()) < 1) {
        DeleteCandidateCovers(*info);
        return;
    }
    // Loads the stored covers, so MergeCovers compares against what the library already has.
    DB_GetImageInfo(record.get());
    MergeCovers(record.get(), info);

    RecordMusicInfo& data = record->Info;
    ReplaceIfGiven(data.MusicName, info->MusicName);
    ReplaceIfGiven(data.Artist, info->Artist);
    ReplaceIfGiven(data.AlbumTUI, info->AlbumTUI);
    ReplaceIfGiven(data.Album, info->Album);
    ReplaceIfGiven(data.Year, info->Year);
    ReplaceIfGiven(data.Genre, info->Genre);
    ReplaceIfGiven(data.AlbumMusicList, info->AlbumMusicList);
    DB_UpdateMusicInfo(record.get());
}

// Adds the recognised cover paths to the record's candidate list and gives each unsaved candidate
// a CoverId row. The whole set is skipped when its first path is already stored. The new paths are
// walked from last to first, so with room, A,B,C is appended as C,B,A. New slots get CoverId 0,
// which marks them for the key loop at the end.
void CShowListWidget::MergeCovers(MusicInfoRow* record, const RecordMusicInfo* info)
{
    const int m = CoverCandidateCount(*info);
    if (m <= 0)
        return;
    RecordMusicInfo& data = record->Info;
    data.CoverCount = CoverCandidateCount(data);
    const QString first = CoverPathAt(*info, 0);
    for (int i = 0; i < data.CoverCount; ++i) {
        if (CoverPathAt(data, i) == first)
            return;
    }
    // Index of the last candidate before any append; the eviction branch writes each new path
    // there.
    const int lastBefore = data.CoverCount - 1;
    for (int k = m - 1; k >= 0; --k) {
        if (data.CoverCount < kMaxCoverCandidates) {
            const int slot = data.CoverCount++;
            data.CoverIds[slot] = 0;
            std::memcpy(data.CoverPaths[slot], info->CoverPaths[k], sizeof data.CoverPaths[slot]);
            // Forces a terminator in case the copied path filled the whole buffer.
            data.CoverPaths[slot][sizeof data.CoverPaths[slot] - 1] = 0;
            continue;
        }
        // Full: evict the oldest candidate that is not the chosen one.
        const int drop = record->ImageId == 0 ? 1 : 0;
        if (record->ImageId != 0)
            --record->ImageId;
        const QString dropped = CoverPathAt(data, drop);
        // The database entry goes before the file check, because that check keeps any file whose
        // path still has an image id.
        if (data.CoverIds[drop] != 0)
            DB_DeleteImage(data.CoverIds[drop]);
        DeleteCoverFileIfUnused(dropped);
        for (int i = drop; i < lastBefore; ++i) {
            data.CoverIds[i] = data.CoverIds[i + 1];
            std::memcpy(data.CoverPaths[i], data.CoverPaths[i + 1], sizeof data.CoverPaths[i]);
        }
        data.CoverIds[lastBefore] = 0;
        std::memcpy(data.CoverPaths[lastBefore], info->CoverPaths[k], sizeof data.CoverPaths[lastBefore]);
        data.CoverPaths[lastBefore][sizeof data.CoverPaths[lastBefore] - 1] = 0;
    }
    // i is not advanced after a removal, so index i is checked again.
    for (int i = 0; i < data.CoverCount;) {
        if (data.CoverIds[i] != 0) {
            ++i;
            continue;
        }
        const int coverId = CreatePrimaryKey(QStringLiteral("CoverInfo"), QStringLiteral("CoverId"), 1, kMaxCoverInfoRows);
        if (coverId == -1) {
            // No key left: the candidate is dropped rather than stored under -1.
            const QString path = CoverPathAt(data, i);
            qWarning() << "CShowListWidget::MergeCovers no free CoverId, cover dropped:" << path;
            RemoveCoverCandidate(data, i);
            // Keeps ImageId pointing at the same cover. For example, ImageId 3 with slot 1 removed
            // becomes 2. It never drops below 0.
            if (record->ImageId > i || record->ImageId >= data.CoverCount)
                record->ImageId = qMax(0, record->ImageId - 1);
            DeleteCoverFileIfUnused(path);
            continue;
        }
        data.CoverIds[i] = coverId;
        DB_SetImageInfo(coverId, record->MusicId, data.CoverPaths[i]);
        ++i;
    }
}

// Puts a finished recording into the library view. A null row is not an error and gives true. A
// row whose data cannot be read gives false. Otherwise the return says whether the renamed path
// was stored.
bool CShowListWidget::FinishRecord(CTreeWidgetItem* row)
{
    if (!row)
        return true;
    std::unique_ptr<MusicInfoRow> record(row->GetMusicInfo());
    if (!record)
        return false;
    bool stored = true;
    // Without recognised data, the file is given a generic "Track" name by SaveLoadMuiscName,
    // which may change path.
    if (row->GetDownloadStatus() != TWM_DOWNLOAD_SUCCEEDED) {
        const QString before = record->MusicPath;
        QString path = before;
        SaveLoadMuiscName(tr("Track"), path);
        record->MusicPath = path;
        if (DB_UpdateMusicInfo(record.get()) != 0) {
            // The row still names the old file: so does the disk.
            if (path != before && QFile::rename(path, before))
                record->MusicPath = before;
            qWarning() << "CShowListWidget::FinishRecord row not stored, file keeps its name:" << before;
            stored = false;
        }
    }
    const int musicId = row->GetMusicId();
    // Lists 1 and 2 always receive a finished recording; their tables are created on first use and
    // keyed by MusicId.
    for (int listId : {1, 2}) {
        if (!m_tables.contains(listId))
            m_tables.insert(listId, new ListTable);
        m_tables.value(listId)->insert(musicId, row);
    }
    row->SetItemData(1, record.get());
    // A row made by CreateNewRecord belongs to no tree yet and goes to the top; a row already in a
    // tree keeps its place.
    if (!row->treeWidget())
        m_trackList->insertTopLevelItem(0, row);
    const int shown = GetShownListId();
    // Only when list 1 or 2 is shown is the new row selected and the filter reapplied; under any
    // other list it is hidden.
    if (shown == 1 || shown == 2) {
        m_trackList->setCurrentItem(row);
        m_filter->emtiFilterChanged();
    } else {
        row->setHidden(true);
    }
    return stored;
}

void CShowListWidget::WriteMusicTags(MusicInfoRow* row)
{
    // Null rows and files that CTagWriter::TakesTags refuses get no tags.
    if (!row || !CTagWriter::TakesTags(row->MusicPath))
        return;
    // The tag layer writes a uniquely named copy beside the song and renames
    // it over the song in one step, so no other file is ever overwritten and
    // a failure leaves the song as it was.
    CTagWriter::WriteInPlace(CTagWriter::MakeJob(*row));
}

// Each pair is a MusicId and its time text. Rows are found through list 1's table; ids not in it
// are skipped, and nothing happens when that table does not exist yet.
void CShowListWidget::ShowStoredLengths(const QVector<QPair<int, QString>>& lengths)
{
    const ListTable* all = TableOf(1);
    if (!all)
        return;
    for (const auto& length : lengths) {
        if (CTreeWidgetItem* row = all->value(length.first, nullptr))
            row->setText(CTreeWidgetItem::ColTime, length.second);
    }
}

void CShowListWidget::TakeArrivedTags(const std::vector<OwedTags>& tags)
{
    // A copy, since DB_SettleOwedTags records an outcome on each entry, and those outcomes are
    // read below.
    std::vector<OwedTags> owed = tags;
    if (DB_SettleOwedTags(owed) != 0) {
        // Still owed: read again at the next start.
        qWarning() << "CShowListWidget::TakeArrivedTags the library could not take the tags:" << DB_LastErrorText();
        return;
    }
    bool shown = false;
    for (const OwedTags& song : owed) {
        if (song.outcome == OwedTags::KeptEdited)
            qWarning().noquote() << "CShowListWidget: the row of" << song.path
                                 << "was edited since it came in, and keeps its texts rather than its file's";
        // Only songs whose file texts were taken into the library get their rows refreshed.
        if (song.outcome != OwedTags::Taken)
            continue;
        for (CTreeWidgetItem* row : GetItemsByMusicId({song.musicId})) {
            std::unique_ptr<MusicInfoRow> record(row->GetMusicInfo());
            if (!record)
                continue;
            // Refilled for the list now shown, unlike FinishRecord, which always fills for list 1.
            row->SetItemData(GetShownListId(), record.get());
            // As after an edit: the player (for the song playing) and a
            // recording card showing the song take the new texts.
            emit MusicItemInfoChanged(row);
            shown = true;
        }
    }
    // The cover flow and the filter are redone only when at least one row changed.
    if (!shown)
        return;
    if (!m_coverFlow->isHidden())
        m_coverFlow->ResetView();
    m_filter->emtiFilterChanged();
}

// Turns songs found in files at startup into library rows. The vectors run in parallel with songs.
// DB_AddSongs returns how many were added, counted from the front, and sets their MusicIds. Rows
// are then built, sorted into the track list, and shown or hidden for the current list.
void CShowListWidget::AddFoundSongs(const QVector<CStartupSongScan::FoundSong>& songs)
{
    std::vector<MusicInfoRow> records(static_cast<size_t>(songs.size()));
    std::vector<int> formerIds(static_cast<size_t>(songs.size()));
    std::vector<int> tagsOwed(static_cast<size_t>(songs.size()));
    for (int i = 0; i < songs.size(); ++i) {
        formerIds[static_cast<size_t>(i)] = songs.at(i).formerMusicId;
        tagsOwed[static_cast<size_t>(i)] = songs.at(i).tagsOwed;
        MusicInfoRow& record = records[static_cast<size_t>(i)];
        std::memset(&record.Info, 0, sizeof record.Info);
        record.MusicPath = songs.at(i).path;
        // Milliseconds are truncated to whole seconds, so 185999 ms becomes 185.
        record.TimeRecorded = SecondToTimeText(static_cast<unsigned>(songs.at(i).ms / 1000));
        // Added when it was recorded, which the file's time tells.
        record.DateAdded = songs.at(i).modified.toString(QStringLiteral("MM/dd/yyyy hh:mm"));
        const CStartupSongScan::FoundSong& song = songs.at(i);
        RecordMusicInfo& info = record.Info;
        CopyUtf8Field(info.MusicName, sizeof info.MusicName, song.title.toUtf8());
        CopyUtf8Field(info.Artist, sizeof info.Artist, song.artist.toUtf8());
        CopyUtf8Field(info.Album, sizeof info.Album, song.album.toUtf8());
        CopyUtf8Field(info.Year, sizeof info.Year, song.year.toUtf8());
        CopyUtf8Field(info.Genre, sizeof info.Genre, song.genre.toUtf8());
    }
    const int added = DB_AddSongs(records, formerIds, tagsOwed);
    // What the library could not take stays noted for a later start.
    for (int i = qMax(0, added); i < songs.size(); ++i)
        DB_NoteSongOutside(songs.at(i).path);
    if (added <= 0)
        return;
    qDebug() << "CShowListWidget::AddFoundSongs" << added << "songs added to the library from their files";
    const QDate today = QDate::currentDate();
    const int shown = GetShownListId();
    for (int listId : {1, 2}) {
        if (!m_tables.contains(listId))
            m_tables.insert(listId, new ListTable);
    }
    QList<CTreeWidgetItem*> rows;
    QSet<int> listsGrown;
    // Marks rows that a former list entry links into the list now shown.
    std::vector<bool> inShownList(static_cast<size_t>(added), false);
    for (int i = 0; i < added; ++i) {
        MusicInfoRow& record = records[static_cast<size_t>(i)];
        // A song that came back to the list entries and covers it had.
        QList<MusicItemLink> links;
        // A positive former id marks a returning song, whose covers and list entries are read
        // back.
        if (formerIds[static_cast<size_t>(i)] > 0) {
            DB_GetImageInfo(&record);
            DB_GetMusicItem(links, record.MusicId, QStringLiteral("MusicId"));
        }
        auto* row = new CTreeWidgetItem(record.MusicId, &record, nullptr);
        row->SetItemData(1, &record);
        row->setFlags(row->flags() | Qt::ItemNeverHasChildren);
        // Only songs whose file changed today also go into list 2.
        const bool recent = songs.at(i).modified.date() == today;
        m_tables.value(1)->insert(record.MusicId, row);
        if (recent)
            m_tables.value(2)->insert(record.MusicId, row);
        for (const MusicItemLink& link : links) {
            // Links to lists whose table is not loaded are skipped.
            if (ListTable* table = TableOf(link.ListId)) {
                table->insert(link.ItemId, row);
                listsGrown.insert(link.ListId);
                inShownList[static_cast<size_t>(i)] = inShownList[static_cast<size_t>(i)] || link.ListId == shown;
            }
        }
        rows.append(row);
    }
    m_trackList->AddRowsSorted(rows);
    for (int i = 0; i < rows.size(); ++i) {
        const bool recent = songs.at(i).modified.date() == today;
        // With list 1 shown every row is visible. With list 2 shown, only today's songs are. Any
        // other list shows only rows linked into it.
        rows.at(i)->setHidden(!(shown == 1 || (shown == 2 && recent) || inShownList[static_cast<size_t>(i)]));
    }
    emit ListCountChanged(1, GetListItemCount(1));
    emit ListCountChanged(2, GetListItemCount(2));
    // Lists 1 and 2 always report their counts, and so does each other list that gained a row.
    for (int listId : listsGrown)
        emit ListCountChanged(listId, GetListItemCount(listId));
}
