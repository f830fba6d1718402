// The play queue's commands: what plays, in which order, and what follows.
#include "CMainUI.h"

#include "CDeleteDialog.h"
#include "CMToolButton.h"
#include "CPopupPlayList.h"
#include "CRecordingWidget.h"
#include "CShowListWidget.h"
#include "CToolBar.h"
#include "CTreeLib.h"
#include "CTreeWidgetItem.h"
#include "LibraryServices.h"
#include "MusicDatabase.h"
#include "PlayQueue.h"
#include "Sonacap.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QStackedWidget>

bool CMainUI::IsRecordingBusy() const
{
    return ::IsRecordingBusy(m_toolBar);
}

// Only ever enables the play button, never disables it: it needs a shown list (id not 0) that
// holds rows, or a non-empty play queue.
void CMainUI::EnablePlayButtonIfPlayable()
{
    const int shown = m_showList->GetShownListId();
    if ((shown != 0 && m_showList->GetListItemCount(shown) > 0) || !PlayQueue::Instance().IsEmpty())
        m_toolBar->PlayPauseStack()->setEnabled(true);
}

// Returns 0 once the current entry is opened, -1 when the queue has no usable current entry or its
// file cannot be read, any other nonzero result of CreatePlay as it comes, and 1 after every entry
// has been skipped. The round is counted once at the start, so an empty queue goes straight to the
// "not found" question.
int CMainUI::PlayCurrentItem()
{
    PlayQueue& queue = PlayQueue::Instance();
    // Skipping goes on entry by entry, but never more than one full round:
    // with every entry missing or busy the queue would otherwise spin forever.
    const int count = queue.Count();
    for (int tried = 0; tried < count; ++tried) {
        CTreeWidgetItem* entry = CTreeWidgetItem::FromQueue(queue.Current());
        // No question is shown here; the callers only see that nothing started.
        if (!entry)
            return -1;
        bool skip = false;
        // An entry still being converted is skipped without a notice icon: its file is not
        // missing.
        if (entry->IsConverting()) {
            skip = true;
        } else if (!QFile::exists(entry->GetMusicPath())) {
            entry->SetNoticeIcon(true);
            skip = true;
        }
        if (!skip) {
            const int opened = m_toolBar->CreatePlay();
            if (opened == -1) {
                // There, but nothing the player can read: say so, not "not found".
                entry->SetNoticeIcon(true);
                Ask(tr("This song cannot be played: its file exists but holds no sound the player can "
                       "read.\n%1")
                        .arg(QDir::toNativeSeparators(entry->GetMusicPath())),
                    {{QDialogButtonBox::Ok, tr("Ok")}}, 0);
            }
            // Covers -1 as well, so the unreadable file is reported once and the queue does not
            // move on.
            if (opened != 0)
                return opened;
            // A played entry is also added to list 3. Its row is unhidden only while list 3 is on
            // show, and the tree's count for list 3 is refreshed.
            if (CTreeWidgetItem* row = m_showList->AddItemToList(entry, 3)) {
                if (m_showList->GetShownListId() == 3 && row->treeWidget())
                    row->setHidden(false);
                m_treeLib->SetListItemNum(3, m_showList->GetListItemCount(3));
            }
            return 0;
        }
        // Move on as PlayNext does (the player is stopped already).
        queue.currentIndex = queue.currentIndex + 1 >= queue.Count() ? 0 : queue.currentIndex + 1;
    }
    // Reached only after every one of the counted entries was skipped.
    Ask(tr("Song playing unavailable, \noriginal file could not be found."),
        {{QDialogButtonBox::Cancel, tr("Cancel")}}, 0);
    return 1;
}

// Stops any playback, takes `items` as the queue and starts at `index`. A negative index means the
// first selected row that is still in a tree, or 0 when there is none.
void CMainUI::StartPlay(const QList<IPlayQueueTrack*>& items, int index)
{
    PlayQueue& queue = PlayQueue::Instance();
    const int state = m_toolBar->GetPlayState();
    if (state == CToolBar::Playing || state == CToolBar::Paused)
        m_toolBar->StopPlay();
    // PlayMusic passes queue.items itself; the address check avoids assigning the list onto
    // itself.
    if (&items != &queue.items)
        queue.items = items;
    // Stops here if the player did not reach Stopped, or if there is nothing to play.
    if (m_toolBar->GetPlayState() != CToolBar::Stopped || queue.IsEmpty())
        return;

    int start = 0;
    if (index >= 0) {
        // An index past the end starts from the top: index 5 in a 3-entry queue gives 0.
        start = index < queue.Count() ? index : 0;
    } else {
        for (int i = 0; i < queue.Count(); ++i) {
            CTreeWidgetItem* row = CTreeWidgetItem::FromQueue(queue.items.at(i));
            if (row && row->treeWidget() && row->isSelected()) {
                start = i;
                break;
            }
        }
    }
    queue.currentIndex = start;
    const int shown = m_showList->GetShownListId();
    // With no list on show (id 0 or below) the queue counts as list 2.
    queue.queueListId = shown > 0 ? shown : 2;
    if (PlayCurrentItem() == 0)
        m_toolBar->Play();
}

void CMainUI::StartNewPlay(int index)
{
    // ConfirmStopRecording returns true when the user keeps recording, and then nothing plays.
    if (IsRecordingBusy() && ConfirmStopRecording())
        return;
    const QList<CTreeWidgetItem*> rows = GetPlayableItems();
    if (!rows.isEmpty())
        StartPlay(CTreeWidgetItem::ToQueue(rows), index);
}

// Resumes a paused queue. A stopped but filled queue plays its last entry as list 2. An empty
// queue is built from the playable rows.
void CMainUI::StartLastPlay()
{
    PlayQueue& queue = PlayQueue::Instance();
    if (!queue.IsEmpty()) {
        if (m_toolBar->GetPlayState() == CToolBar::Paused) {
            m_toolBar->Play();
            return;
        }
        queue.queueListId = 2;
        queue.currentIndex = queue.Count() - 1;
        if (PlayCurrentItem() == 0)
            m_toolBar->Play();
        return;
    }
    const QList<CTreeWidgetItem*> rows = GetPlayableItems();
    if (!rows.isEmpty())
        StartPlay(CTreeWidgetItem::ToQueue(rows), -1);
}

void CMainUI::PlayNext()
{
    qDebug() << "CMainUI::PlayNext";
    m_toolBar->StopPlay();
    PlayQueue& queue = PlayQueue::Instance();
    if (queue.IsEmpty())
        return;
    // Same wrap as in PlayCurrentItem: past the last entry goes back to 0.
    queue.currentIndex = queue.currentIndex + 1 >= queue.Count() ? 0 : queue.currentIndex + 1;
    PlayMovedEntry();
}

// The picture view is refreshed only when the list on show is the one the queue came from.
void CMainUI::PlayMovedEntry()
{
    if (PlayCurrentItem() != 0)
        return;
    const int shown = m_showList->GetShownListId();
    if (shown != 0 && shown == PlayQueue::Instance().queueListId)
        m_showList->UpdataPicView(true, true);
    m_toolBar->Play();
}

void CMainUI::PlayLast()
{
    m_toolBar->StopPlay();
    PlayQueue& queue = PlayQueue::Instance();
    // Without a current entry there is nothing to step back from.
    if (queue.IsEmpty() || queue.currentIndex < 0)
        return;
    // Stepping back from 0 goes to the last entry: with 4 entries, 0 becomes 3.
    queue.currentIndex = queue.currentIndex == 0 ? queue.Count() - 1 : queue.currentIndex - 1;
    PlayMovedEntry();
}

void CMainUI::PlayMusic(CTreeWidgetItem* item)
{
    if (!item)
        return;
    if (IsRecordingBusy() && ConfirmStopRecording())
        return;
    // A missing file is ignored silently here: no question and no notice icon.
    if (!QFile::exists(item->GetMusicPath()))
        return;
    PlayQueue& queue = PlayQueue::Instance();
    // An item already queued keeps the queue's order and plays from its place; any other item
    // becomes a queue of its own.
    const int at = queue.items.indexOf(item);
    if (at >= 0) {
        qDebug() << "CMainUI::PlayMusic index: " << at << " count: " << queue.Count();
        StartPlay(queue.items, at);
    } else {
        StartPlay(QList<IPlayQueueTrack*>{item}, -1);
    }
}

void CMainUI::PlayRecordingList(CTreeWidgetItem* item)
{
    if (!item)
        return;
    if (IsRecordingBusy() && ConfirmStopRecording())
        return;
    const QList<CTreeWidgetItem*> items = m_recordingWidget->GetAllItems();
    // indexOf gives -1 for an item not in the list, and StartPlay then starts from the selected
    // row.
    StartPlay(CTreeWidgetItem::ToQueue(items), items.indexOf(item));
}

void CMainUI::StartPlayAllList()
{
    if (IsRecordingBusy() && ConfirmStopRecording())
        return;
    QList<CTreeWidgetItem*> items = m_showList->GetVisibleItems();
    // Plays only if a visible row still has its file; otherwise nothing happens and no question is
    // shown.
    if (RemoveMissingItems(items) > 0)
        StartPlay(CTreeWidgetItem::ToQueue(items), -1);
}

// Like the queued branch of StartLastPlay, but a paused player is not resumed.
void CMainUI::StartPalyRecord()
{
    PlayQueue& queue = PlayQueue::Instance();
    if (queue.IsEmpty())
        return;
    queue.queueListId = 2;
    queue.currentIndex = queue.Count() - 1;
    if (PlayCurrentItem() == 0)
        m_toolBar->Play();
}

void CMainUI::SetVolume(int volume)
{
    if (m_engine)
        m_engine->SetPreviewVolume(volume);
}

// Returns false only after the user chose Yes and recording was stopped; true tells the caller to
// do nothing.
bool CMainUI::ConfirmStopRecording()
{
    // Return keeps the recording going: stopping it is what must be chosen.
    const int answer = Ask(tr("The programme is recording now.\nDo you want to stop it and start to play music?"),
                           {{QDialogButtonBox::Yes, tr("Yes")}, {QDialogButtonBox::No, tr("No")}}, 1);
    if (answer == QDialogButtonBox::Yes) {
        RecorderModuleStop();
        return false;
    }
    return true;
}

QList<CTreeWidgetItem*> CMainUI::GetPlayableItems()
{
    QList<CTreeWidgetItem*> items = m_showList->GetSelectedOrAllItems(true);
    // Counted before missing files are dropped: "single" means exactly one row was picked.
    const bool single = items.size() == 1;
    if (RemoveMissingItems(items) == 0) {
        Ask(tr("Song playing unavailable, \noriginal file could not be found."),
            {{QDialogButtonBox::Cancel, tr("Cancel")}}, 0);
        return {};
    }
    // A single picked row widens to every visible row, so that playback can go on past it.
    if (single) {
        items = m_showList->GetVisibleItems();
        RemoveMissingItems(items);
    }
    return items;
}

// Drops null rows and rows whose file is gone, marking the missing ones with the notice icon, and
// returns how many remain. A found row has its icon cleared unless it is the queue's current
// entry, or the queue index lies past the end.
int CMainUI::RemoveMissingItems(QList<CTreeWidgetItem*>& items)
{
    const PlayQueue& queue = PlayQueue::Instance();
    IPlayQueueTrack* current = queue.HasCurrent() ? queue.Current() : nullptr;
    const bool indexPastEnd = queue.currentIndex >= queue.Count();
    for (int i = 0; i < items.size();) {
        CTreeWidgetItem* row = items.at(i);
        if (!row) {
            items.removeAt(i);
            continue;
        }
        if (QFile::exists(row->GetMusicPath())) {
            if (row != current && !indexPastEnd)
                row->SetNoticeIcon(false);
            ++i;
        } else {
            row->SetNoticeIcon(true);
            items.removeAt(i);
        }
    }
    return items.size();
}

void CMainUI::AfterDeletePlayingMusic(int isPlaying)
{
    qDebug() << "CMainUI::AfterDeletePlayingMusic isPlaying: " << isPlaying;
    PlayQueue& queue = PlayQueue::Instance();
    // Only when playback was involved and nothing is recording: the player is stopped and the
    // queue is replayed in its remembered state.
    if (isPlaying > 0 && m_toolBar->GetRecordState() == IRecordStateSource::NotRecording) {
        const int remembered = m_toolBar->GetPlayState();
        m_toolBar->StopPlay();
        if (queue.IsEmpty() || queue.currentIndex < 0) {
            // An empty queue gets index -1, so the checks below also disable Next (-1 == 0 - 1).
            if (queue.IsEmpty())
                queue.currentIndex = -1;
            m_toolBar->PreviousButton()->setEnabled(false);
            m_toolBar->NextButton()->setEnabled(false);
            m_toolBar->PlayPauseStack()->setCurrentIndex(0);
        } else {
            // An index past the end, for example after the last entry was deleted, wraps to 0.
            if (queue.currentIndex >= queue.Count())
                queue.currentIndex = 0;
            if (PlayCurrentItem() == 0) {
                // Playing resumes; any other remembered state, such as Paused, is set back without
                // playing.
                if (remembered == CToolBar::Playing)
                    m_toolBar->Play();
                else
                    m_toolBar->SetPlayState(remembered);
            }
        }
    }
    if (queue.currentIndex < 1)
        m_toolBar->PreviousButton()->setEnabled(false);
    if (queue.currentIndex == queue.Count() - 1)
        m_toolBar->NextButton()->setEnabled(false);
}

void CMainUI::AddFinishedRecording(CTreeWidgetItem* row, int)
{
    PlayQueue& queue = PlayQueue::Instance();
    // A stopped player makes the new recording the queue's current entry: the index is set to the
    // old count, which becomes the appended row's place.
    if (m_toolBar->GetPlayState() == CToolBar::Stopped && row) {
        queue.queueListId = 2;
        queue.currentIndex = queue.Count();
        queue.items.append(row);
    }
    if (!m_showList->FinishRecord(row))
        TellLibraryNotWritable(DB_LastErrorText());
    // FinishRecord can change the counts of lists 1 and 2, so both are refreshed.
    m_treeLib->SetListItemNum(1, m_showList->GetListItemCount(1));
    m_treeLib->SetListItemNum(2, m_showList->GetListItemCount(2));
}

void CMainUI::ShowPopPlayList()
{
    // At most one popup exists at a time.
    if (m_popPlayList)
        return;
    m_popPlayList = new CPopupPlayList(this);
    connect(m_popPlayList, qOverload<IPlayQueueTrack*>(&CPopupPlayList::itemDoubleClicked), this,
            [this](IPlayQueueTrack* entry) { PopItemDoubleClick(CTreeWidgetItem::FromQueue(entry)); });
    connect(m_popPlayList, &CPopupPlayList::aboutHide, this, &CMainUI::PopWidgetHide);
    m_popPlayList->show();
    m_popPlayList->setFocus(Qt::OtherFocusReason);
    m_popPlayList->ShowPopPlayList();
}

void CMainUI::PopItemDoubleClick(CTreeWidgetItem* item)
{
    if (!m_popPlayList)
        return;
    // PlayMusic can ask questions; the pointer is checked again afterwards because PopWidgetHide
    // clears it if the popup hid meanwhile.
    m_popPlayList->SetAutoHide(false);
    PlayMusic(item);
    if (m_popPlayList)
        m_popPlayList->HidePopPlayList();
}

void CMainUI::PopWidgetHide()
{
    // The list still runs its own code after the signal: delete it later.
    if (m_popPlayList)
        m_popPlayList->deleteLater();
    // Cleared in every case, so the next ShowPopPlayList builds a new popup.
    m_popPlayList = nullptr;
}
