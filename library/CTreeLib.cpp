/*
 * Builds the library sidebar: a scroll area whose frame stacks a "Library" header, a tree of the
 * lists with ids 1 and 2, a collapsible "PlayList" header and a tree of every other list loaded
 * from the music database. CTreeLib keeps the entries of both trees in m_items in the order they
 * were added. Selection, renaming, the context menu, creation and deletion all go through m_items,
 * and the chosen list id goes out on SelectChanged. CAcDopTreeWidget lets songs dragged from the
 * music info tree land on user play lists and marks the target row, while CMItemDelegate and
 * CItemLineEdit edit names in place and CLibItem draws the two headers. Heights are fixed by hand
 * at 25 scaled pixels a row, so every add and delete also adjusts m_playTreeHeight.
 */
#include "CTreeLib.h"

#include "CListTreeItem.h"
#include "CMusicInfoTreeWidget.h"
#include "CShowListWidget.h"
#include "InterfaceScale.h"
#include "LibraryServices.h"
#include "LibrarySeams.h"
#include "MusicDatabase.h"
#include "SkinButtonStyle.h"
#include "WidgetFlags.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// From this id up, lists are user play lists, and only these take songs, renames and deletion.
// Lower ids are fixed lists, and RetranslateUi gives ids 1 to 3 translated names.
constexpr int kFirstPlayList = 4;
// Upper bound passed to CreatePrimaryKey for new list ids; the limit message in AddNewList states
// the same number.
constexpr int kMaxLists = 999;
} // namespace

// ---------------------------------------------------------------- CItemLineEdit

CItemLineEdit::CItemLineEdit(QWidget* parent)
    : CFocusNotiFlyEdit(parent)
{
}

// Clears the global ListNameEditing flag that Rename sets, once the editor is queued for deletion
// after editing ends, so the flag stays true for the editor's whole life.
bool CItemLineEdit::event(QEvent* e)
{
    if (e->type() == QEvent::DeferredDelete)
        ListNameEditing = false;
    return CFocusNotiFlyEdit::event(e);
}

// ---------------------------------------------------------------- CMItemDelegate

QWidget* CMItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    // Only the name column gets the custom line edit; other columns keep the default editor.
    if (index.column() != CListTreeItem::ColName)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* edit = new CItemLineEdit(parent);
    // Margins and height are scaled like the rows, so the editor fits inside a 25-pixel row at any
    // interface scale.
    edit->setStyleSheet(QStringLiteral("QLineEdit{margin: %1 %2;color:#FFFFFF;background-color:#C1ACB9;}")
                            .arg(ScaledPixels(3))
                            .arg(ScaledPixels(2)));
    // option.widget is the view being edited; without one the editor keeps its default font.
    if (const QWidget* view = qobject_cast<const QWidget*>(option.widget))
        edit->setFont(view->font());
    edit->setFixedHeight(ScaledPixels(25));
    return edit;
}

void CMItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
}

void CMItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const
{
    if (index.column() != CListTreeItem::ColName) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // An editor that is not a line edit changes nothing in the name column.
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    // Names are stored trimmed, so "  Mix  " becomes "Mix". An empty or all-space result leaves
    // the model untouched, and the entry keeps its previous name.
    const QString name = edit->text().trimmed();
    if (!name.isEmpty())
        model->setData(index, name, Qt::EditRole);
}

// ---------------------------------------------------------------- CAcDopTreeWidget

CAcDopTreeWidget::CAcDopTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    // Accepting drops lets songs dragged from the music info tree land on play lists; the MIME
    // check is in dragEnterEvent.
    setAcceptDrops(true);
    m_delegate = new CMItemDelegate(this);
    setItemDelegateForColumn(CListTreeItem::ColName, m_delegate);
    // Editing starts only through CTreeLib::Rename, which calls editItem directly.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setObjectName(QStringLiteral("libTreewidget"));
    setFocusPolicy(Qt::NoFocus);
    const QString size = ScaledStyleNumber(12);
    // The disabled state doubles as the drop-target mark: dragMoveEvent disables the hovered row
    // and ClearMark enables it again.
    setStyleSheet(QStringLiteral(
        "QTreeWidget#libTreewidget{background: transparent;margin: 0;border: 0;font-size: %1px;} "
        "QTreeWidget#libTreewidget::item{color: #FFFFFF;} "
        "QTreeWidget#libTreewidget::item:selected{border-image: url(:/prefix/res/tasklist_selected.png);} "
        "QTreeWidget#libTreewidget::item:disabled{border-image: url(:/prefix/res/dorpselecet.png);}")
                      .arg(size));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHeaderHidden(true);
    // Right clicks emit customContextMenuRequested, which CTreeLib turns into its list menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setColumnCount(5);
    // The header is hidden but still holds every column to its minimum
    // section size (about 36 pixels with the interface font), which would
    // push the count badge out of the panel.
    header()->setMinimumSectionSize(1);
    // Design widths in unscaled pixels; SetCountWidth later widens the count column and gives the
    // name column what is left.
    const int widths[5] = {1, 20, 30, 122, 30};
    for (int c = 0; c < 5; ++c)
        setColumnWidth(c, ScaledPixels(widths[c]));
    // The entries' icons are scaled with the interface; the view would still
    // draw them at the style's 16 pixels.
    setIconSize(QSize(ScaledPixels(16), ScaledPixels(16)));
}

// Re-enables the row recorded in m_highlighted, if that row still exists, and forgets it; -1 means
// no row is marked.
void CAcDopTreeWidget::ClearMark()
{
    if (m_highlighted >= 0) {
        if (QTreeWidgetItem* item = topLevelItem(m_highlighted))
            item->setDisabled(false);
    }
    m_highlighted = -1;
}

void CAcDopTreeWidget::SetLibraryPage(const CShowListWidget* page)
{
    m_libraryPage = page;
}

bool CAcDopTreeWidget::TakesDrops(const CListTreeItem* entry) const
{
    // Without a library page the shown id is 0, which matches no list, so every user play list
    // takes drops.
    const int shown = m_libraryPage ? m_libraryPage->GetShownListId() : 0;
    // A null entry, a fixed list or the list already on show refuses songs. For example, with list
    // 7 shown, list 7 refuses and list 5 accepts.
    return entry && entry->GetListType() >= kFirstPlayList && entry->GetListType() != shown;
}

// Public way to drop the mark, the same clearing the drag handlers do themselves.
void CAcDopTreeWidget::dragRelease()
{
    ClearMark();
}

void CAcDopTreeWidget::ItemLineEidtFocusOut(QFocusEvent* event)
{
    QTreeWidget::focusOutEvent(event);
    clearFocus();
}

void CAcDopTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(CMusicInfoTreeWidget::MimeType))) {
        event->acceptProposedAction();
        return;   // the item model knows nothing of songs; its handling would refuse them
    }
    QTreeWidget::dragEnterEvent(event);
}

void CAcDopTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(CMusicInfoTreeWidget::MimeType))) {
        // itemAt gives null over empty space, and the cast gives null for rows that are not
        // CListTreeItem; TakesDrops refuses both.
        auto* entry = dynamic_cast<CListTreeItem*>(itemAt(event->pos()));
        if (TakesDrops(entry)) {
            event->acceptProposedAction();
            const int row = indexOfTopLevelItem(entry);
            // Items are touched only when the hovered row changes, so moving within one row does
            // not clear and set the same mark again.
            if (row != m_highlighted) {
                ClearMark();
                entry->setDisabled(true);   // drawn as the drop mark by the style sheet
                m_highlighted = row;
            }
            return;
        }
    }
    // Reached for other payloads and for rows that refuse songs: the mark goes and the drop is
    // refused.
    ClearMark();
    event->ignore();
}

void CAcDopTreeWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    ClearMark();
    QTreeWidget::dragLeaveEvent(event);
}

void CAcDopTreeWidget::dropEvent(QDropEvent* event)
{
    const QString type = QString::fromLatin1(CMusicInfoTreeWidget::MimeType);
    auto* entry = dynamic_cast<CListTreeItem*>(itemAt(event->pos()));
    if (event->mimeData()->hasFormat(type) && entry) {
        // The payload is passed on as UTF-8 text; the song tree's format is not parsed here.
        const QString payload = QString::fromUtf8(event->mimeData()->data(type));
        event->acceptProposedAction();
        ClearMark();
        // Re-enables the dropped-on row too, even when it is not the row ClearMark just reset.
        entry->setDisabled(false);
        // Only play lists other than the shown one take songs; the move
        // handler refuses the rest, but a drop can still arrive without a
        // move before it.
        if (TakesDrops(entry))
            emit DragItemToList(payload, entry->GetListType());
        return;
    }
    ClearMark();
    event->ignore();
}

// Returns the largest preferred width among the badges in the count column, or 0 for an empty tree
// or one without badges.
int CAcDopTreeWidget::WidestBadge() const
{
    int widest = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (const QWidget* badge = itemWidget(topLevelItem(i), CListTreeItem::ColCount))
            widest = qMax(widest, badge->sizeHint().width());
    }
    return widest;
}

void CAcDopTreeWidget::SetCountWidth(int width)
{
    // The count column is at least 30 scaled pixels, and a wider badge widens it. Trees 200 scaled
    // pixels wide or less keep their name column as it is. At scale 1, a 205-pixel tree with a
    // 40-pixel badge gives the name 205 - 55 - 40 = 110 pixels.
    m_countWidth = qMax(ScaledPixels(30), width);
    setColumnWidth(CListTreeItem::ColCount, m_countWidth);
    // The columns before the name take 55 of the 85 design pixels left
    // beside it; the count column takes the rest.
    if (this->width() > ScaledPixels(200))
        setColumnWidth(CListTreeItem::ColName, this->width() - ScaledPixels(55) - m_countWidth);
}

void CAcDopTreeWidget::resizeEvent(QResizeEvent* event)
{
    // Reapplies the stored count width so the name column follows the new width; narrow sizes are
    // left to the base class.
    if (event->size() != event->oldSize() && event->size().width() > ScaledPixels(200))
        SetCountWidth(m_countWidth);
    QTreeWidget::resizeEvent(event);
}

// ---------------------------------------------------------------- CLibItem

CLibItem::CLibItem(const QString& iconPath, const QString& text, QWidget* parent, bool selectable,
                   bool collapsible)
    : QFrame(parent)
    , m_selectable(selectable)
    , m_collapsible(collapsible)
{
    setFocusPolicy(Qt::ClickFocus);
    setFixedHeight(ScaledPixels(25));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(ScaledPixels(10), 0, ScaledPixels(10), 0);
    m_icon = new QLabel(this);
    const int side = ScaledPixels(16);
    // A missing icon leaves the label empty rather than showing a broken image.
    QPixmap pix(iconPath);
    if (!pix.isNull())
        m_icon->setPixmap(pix.scaled(side, side));
    m_text = new QLabel(text, this);
    m_text->setStyleSheet(QStringLiteral("color:#FFFFFF;font-weight:bold;font-size:%1px;")
                              .arg(ScaledPixels(12)));
    layout->addWidget(m_icon);
    layout->addWidget(m_text);
    layout->addStretch();
    // The open and close buttons share one slot in a stacked widget, which stays hidden until the
    // pointer enters the header (see enterEvent and leaveEvent).
    if (m_collapsible) {
        const int b = ScaledPixels(10);
        m_stack = new QStackedWidget(this);
        m_stack->setFixedSize(b, b);
        m_stack->hide();
        m_closeButton = new QToolButton(m_stack);
        m_openButton = new QToolButton(m_stack);
        m_openButton->setStyleSheet(MakeSkinButtonStyle(QStringLiteral("branch_close"), 10, 10));
        m_closeButton->setStyleSheet(MakeSkinButtonStyle(QStringLiteral("branch_open"), 10, 10));
        m_stack->addWidget(m_closeButton);   // page 0: open, offers closing
        m_stack->addWidget(m_openButton);    // page 1: closed, offers opening
        connect(m_openButton, &QToolButton::clicked, this, &CLibItem::ClickOpen);
        connect(m_closeButton, &QToolButton::clicked, this, &CLibItem::ClickClose);
        layout->addWidget(m_stack);
    }
}

void CLibItem::SetText(const QString& text)
{
    m_text->setText(text);
}

bool CLibItem::IsOpen() const
{
    // A header without buttons always counts as open; with buttons, page 0 (the close button)
    // means open.
    return !m_stack || m_stack->currentIndex() == 0;
}

// Also called directly by CTreeLib::AddNewList to reopen the play list header. ChangeStatus(true)
// fires even when the header is already open.
void CLibItem::ClickOpen()
{
    if (m_stack)
        m_stack->setCurrentIndex(0);
    emit ChangeStatus(true);
}

void CLibItem::ClickClose()
{
    if (m_stack)
        m_stack->setCurrentIndex(1);
    emit ChangeStatus(false);
}

void CLibItem::mousePressEvent(QMouseEvent* event)
{
    // Only selectable headers report clicks; CTreeLib creates both of its headers unselectable.
    if (m_selectable)
        emit Selected();
    QFrame::mousePressEvent(event);
}

void CLibItem::enterEvent(QEvent* event)
{
    // m_stack exists only for collapsible headers, and this guard relies on that.
    if (m_collapsible)
        m_stack->show();
    QFrame::enterEvent(event);
}

void CLibItem::leaveEvent(QEvent* event)
{
    if (m_collapsible)
        m_stack->hide();
    QFrame::leaveEvent(event);
}

// ---------------------------------------------------------------- CTreeLib

CTreeLib::CTreeLib(IRecordStateSource* recordState, QWidget* parent)
    : QScrollArea(parent)
    , m_recordState(recordState)
{
    setStyleSheet(QStringLiteral("background: transparent;outline:0px;"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContentsMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    m_scrollBar = verticalScrollBar();
    // Without tracking, the scroll bar reports its value only when the handle is released.
    m_scrollBar->setTracking(false);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("libFrame"));
    // The frame keeps a minimum width of 205 scaled pixels, the same floor resizeEvent applies.
    m_frame->setStyleSheet(QStringLiteral("QFrame#libFrame{margin: 0;min-width: %1;}").arg(ScaledPixels(205)));
    m_layout = new QVBoxLayout(m_frame);
    m_layout->setMargin(0);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_libHeader = new CLibItem(QStringLiteral(":/prefix/res/icon_library.png"), tr("Library"), m_frame, false, false);
    m_playHeader = new CLibItem(QStringLiteral(":/prefix/res/icon_playlist.png"), tr("PlayList"), m_frame, false, true);
    // Both trees start with the scroll area as parent and are moved into the frame's layout below.
    m_libTree = new CAcDopTreeWidget(this);
    m_playTree = new CAcDopTreeWidget(this);

    m_menu = new QMenu(m_frame);
    m_menu->setStyleSheet(QStringLiteral("background-color:#5B2949;"));
    m_playAction = m_menu->addAction(tr("Play"));
    m_renameAction = m_menu->addAction(tr("Rename"));
    m_iTunesAction = m_menu->addAction(tr("Add to iTunes Library"));
    m_deleteAction = m_menu->addAction(tr("Delete"));

    m_deleteKeyTimer = new QTimer(this);
    m_deleteKeyTimer->setSingleShot(true);
    m_deleteKeyTimer->setInterval(200);

    QList<MusicListRow> lists;
    // A failed read is reported but does not stop construction: the panel is still built from
    // whatever rows came back, possibly none.
    if (DB_GetMusicList(lists) != 0) {
        qWarning() << "CTreeLib::CTreeLib DB_GetMusicList failed";
        QMessageBox::critical(this, tr("Create Library Failed!"), tr("Get Library info failed!"),
                              QMessageBox::Cancel);
    }
    for (const MusicListRow& record : lists) {
        auto* item = new CListTreeItem(record, nullptr);
        // Ids 1 and 2 go to the library tree; every other id, including 3, goes to the play list
        // tree. m_items keeps the database's order.
        AddEntry(item, record.ListId <= 2 ? m_libTree : m_playTree);
    }
    // Runs after all rows are loaded, so the first holder of a name in database order keeps it.
    RenameSharedNames();

    connect(m_libHeader, &CLibItem::ChangeStatus, this, &CTreeLib::LibChangeStatus);
    connect(m_playHeader, &CLibItem::ChangeStatus, this, &CTreeLib::PlayListChangeStatus);
    connect(m_renameAction, &QAction::triggered, this, &CTreeLib::Rename);
    connect(m_libTree, &QTreeWidget::customContextMenuRequested, this, &CTreeLib::LibContextMenuRequested);
    connect(m_libTree, &QTreeWidget::currentItemChanged, this, &CTreeLib::itemClick);
    connect(m_playTree, &QTreeWidget::customContextMenuRequested, this, &CTreeLib::PlayListContextMenuRequested);
    connect(m_playTree, &QTreeWidget::currentItemChanged, this, &CTreeLib::itemClick);
    connect(m_playTree, &QTreeWidget::itemDoubleClicked, this, &CTreeLib::itemDoubleClick);
    connect(m_playTree, &QTreeWidget::itemChanged, this, &CTreeLib::itemChange);
    // A newly added list scrolls the panel to its bottom, where the new entry sits.
    connect(this, &CTreeLib::NewListAdded, this, &CTreeLib::MoveToBottom);

    m_layout->addWidget(m_libHeader);
    m_layout->addWidget(m_libTree);
    m_layout->addWidget(m_playHeader);
    m_layout->addWidget(m_playTree);
    m_layout->addStretch();
    setWidget(m_frame);

    // Counts all entries but two as 25-pixel play tree rows and adds 5 scaled pixels. At scale 1,
    // five lists give 3 * 25 + 5 = 80 pixels.
    m_playTreeHeight = (m_items.size() - 2) * ScaledPixels(25) + ScaledPixels(5);
    ApplyPlayTreeHeight();
}

CTreeLib::~CTreeLib() = default;

void CTreeLib::SetLibraryPage(const CShowListWidget* page)
{
    m_libraryPage = page;
    m_libTree->SetLibraryPage(page);
    m_playTree->SetLibraryPage(page);
}

// Every loaded entry goes through here, so m_items stays in step with the trees. The count badge
// and an empty gap widget are set as item widgets, which the tree then owns.
void CTreeLib::AddEntry(CListTreeItem* item, CAcDopTreeWidget* tree)
{
    tree->addTopLevelItem(item);
    tree->setItemWidget(item, CListTreeItem::ColCount, item->Badge());
    tree->setItemWidget(item, CListTreeItem::ColGap, new QWidget);
    m_items.append(item);
}

void CTreeLib::ApplyPlayTreeHeight()
{
    // Clamped at 0, so fewer than two entries cannot give a negative height.
    m_playTree->setFixedHeight(qMax(0, m_playTreeHeight));
}

// Returns the first entry with the given id across both trees, or null.
CListTreeItem* CTreeLib::FindList(int listId) const
{
    for (CListTreeItem* item : m_items) {
        if (item->GetListType() == listId)
            return item;
    }
    return nullptr;
}

// Returns wanted when no other entry uses it, otherwise the first free numbered form of its base;
// self is skipped so an entry never collides with its own name. For example, wanting "Mix 2" while
// "Mix 2" and "Mix 1" exist gives the base "Mix"; " 1" and " 2" are taken, so "Mix 3" is returned.
QString CTreeLib::FreeListName(const QString& wanted, const CListTreeItem* self) const
{
    QSet<QString> taken;
    for (const CListTreeItem* item : m_items) {
        if (item != self)
            taken.insert(item->GetListName());
    }
    if (!taken.contains(wanted))
        return wanted;
    // Strips a trailing number that follows whitespace; a name with nothing before the number,
    // such as "12", stays whole as the base.
    static const QRegularExpression numbered(QStringLiteral("^(.*\\S)\\s+\\d+$"));
    const QRegularExpressionMatch match = numbered.match(wanted);
    const QString base = match.hasMatch() ? match.captured(1) : wanted;
    // The loop ends because only finitely many names are taken.
    for (int n = 1;; ++n) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

// Walks m_items in order; a user play list repeating any earlier name is renamed in the tree and
// in the database. Fixed lists keep duplicate names.
void CTreeLib::RenameSharedNames()
{
    QSet<QString> seen;
    for (CListTreeItem* item : qAsConst(m_items)) {
        const bool shared = seen.contains(item->GetListName());
        seen.insert(item->GetListName());
        if (!shared || item->GetListType() < kFirstPlayList)
            continue;
        const QString name = FreeListName(item->GetListName(), item);
        qWarning() << "CTreeLib: list" << item->GetListType() << "shared its name, now" << name;
        // Blocks itemChanged so itemChange does not run for this programmatic rename.
        const QSignalBlocker block(m_playTree);
        item->setText(CListTreeItem::ColName, name);
        DB_UpdateMusicList(item->GetListType(), name);
        // The new name counts as seen, so a later list already holding that name is renamed too.
        seen.insert(name);
    }
}

void CTreeLib::PrepareContextMenu(CListTreeItem* entry)
{
    const int count = entry->GetQuantity();
    // Play needs an idle recorder and at least one song; the iTunes action needs only songs.
    m_playAction->setEnabled(!IsRecordingBusy(m_recordState) && count >= 1);
    m_iTunesAction->setEnabled(count >= 1);
    const bool playList = entry->GetListType() >= kFirstPlayList;
    m_renameAction->setEnabled(playList);
    m_deleteAction->setEnabled(playList);
}

void CTreeLib::PopupMenu(const QPoint& globalPos)
{
    m_menu->exec(globalPos);
}

// Shows the list menu only when a row is under pos. The tree's current entry is preferred over the
// row under the pointer, so a right click on another row acts on the selected list.
void CTreeLib::ContextMenuAt(CAcDopTreeWidget* tree, const QPoint& pos)
{
    QTreeWidgetItem* under = tree->itemAt(pos);
    if (!under)
        return;
    auto* entry = dynamic_cast<CListTreeItem*>(tree->currentItem());
    if (!entry)
        entry = dynamic_cast<CListTreeItem*>(under);
    if (!entry)
        return;
    PrepareContextMenu(entry);
    // The menu's actions may delete the entry (Delete, after its question):
    // it is found again by its list id, never touched through the pointer.
    const int listId = entry->GetListType();
    // exec blocks until the menu closes, and the chosen action's slot runs inside it.
    PopupMenu(tree->viewport()->mapToGlobal(pos));
    // Reselects the list after the menu, which clears the other tree and emits SelectChanged; a
    // deleted list is skipped.
    if (CListTreeItem* still = FindList(listId))
        itemClick(still);
}

void CTreeLib::LibContextMenuRequested(const QPoint pos)
{
    ContextMenuAt(m_libTree, pos);
}

void CTreeLib::PlayListContextMenuRequested(const QPoint pos)
{
    ContextMenuAt(m_playTree, pos);
}

// Renames only the play tree's current entry; library tree entries are never edited here.
void CTreeLib::Rename()
{
    QTreeWidgetItem* current = m_playTree->currentItem();
    if (!current)
        return;
    // Selecting first clears the library tree and emits SelectChanged for the list being renamed.
    itemClick(current);
    // Only an editor that really opens clears the flag again as it goes.
    if (current->flags() & Qt::ItemIsEditable) {
        m_playTree->editItem(current, CListTreeItem::ColName);
        ListNameEditing = true;
    }
}

void CTreeLib::SelectRecording()
{
}

// Keeps a single selection across the two trees: selecting in one clears the other, then the list
// id goes out on SelectChanged. The first two entries of m_items count as the library tree's, and
// null or non-list items are ignored.
void CTreeLib::itemClick(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    auto* entry = dynamic_cast<CListTreeItem*>(current);
    if (!entry)
        return;
    if (m_items.indexOf(entry) >= 2) {
        m_libTree->clearSelection();
        m_libTree->setCurrentItem(nullptr);
    } else {
        m_playTree->clearSelection();
        m_playTree->setCurrentItem(nullptr);
    }
    emit SelectChanged(entry->GetListType());
}

// Connected to the play tree only; a double click on the name starts renaming.
void CTreeLib::itemDoubleClick(QTreeWidgetItem* item, int column)
{
    if (column != CListTreeItem::ColName || !item)
        return;
    if (m_playTree->currentItem() != item)
        m_playTree->setCurrentItem(item);
    Rename();
}

void CTreeLib::LibChangeStatus(bool open)
{
    m_libTree->setVisible(open);
}

// When the play lists collapse while a list above id 2 is shown, the view falls back to list 1 and
// the first entry of m_items is selected, so no hidden list stays on show.
void CTreeLib::PlayListChangeStatus(bool open)
{
    m_playTree->setVisible(open);
    if (!open && m_libraryPage && m_libraryPage->GetShownListId() > 2) {
        m_playTree->clearSelection();
        emit SelectChanged(1);
        if (!m_items.isEmpty())
            m_items.first()->setSelected(true);
    }
}

void CTreeLib::MoveToBottom()
{
    m_scrollBar->setValue(m_scrollBar->maximum());
}

// Updates the song count of the list with this id, then refits both count columns to the widest
// badge.
void CTreeLib::SetListItemNum(int listId, int num)
{
    for (CListTreeItem* item : m_items) {
        if (item->GetListType() == listId)
            item->SetQuantity(num);
    }
    FitCountColumns();
}

void CTreeLib::FitCountColumns()
{
    // Both trees get the same width so their count and name columns line up.
    const int widest = qMax(m_libTree->WidestBadge(), m_playTree->WidestBadge());
    m_libTree->SetCountWidth(widest);
    m_playTree->SetCountWidth(widest);
}

// Handles a play tree entry's edited name. A blank name is replaced by the one stored in the
// database, and a user play list's name is numbered when another list already uses it.
void CTreeLib::itemChange(QTreeWidgetItem* item, int column)
{
    auto* entry = dynamic_cast<CListTreeItem*>(item);
    if (!entry || column != CListTreeItem::ColName)
        return;
    QString bare = entry->text(column);
    // Only spaces are removed for this test, so a name of tabs alone does not count as empty.
    bare.remove(QLatin1Char(' '));
    if (bare.isEmpty()) {
        ShowStoredListName(entry);
        return;
    }
    // Another list's name would give two identical entries in "Add to
    // playlist": the new name is numbered instead.
    const QString name = entry->GetListType() >= kFirstPlayList ? FreeListName(entry->GetListName(), entry)
                                                                 : entry->GetListName();
    if (name != entry->GetListName()) {
        // Blocked so this setText does not call itemChange again.
        const QSignalBlocker block(m_playTree);
        entry->setText(CListTreeItem::ColName, name);
    }
    // Emitted for every accepted name, numbered or not; a blank name returns earlier without it.
    emit listNameChanged(item);
}

// Puts back the database's name without raising itemChanged; stored starts empty and is shown as
// DB_GetMusicListName leaves it.
void CTreeLib::ShowStoredListName(CListTreeItem* entry)
{
    QString stored;
    DB_GetMusicListName(entry->GetListType(), stored);
    const QSignalBlocker block(m_playTree);
    entry->setText(CListTreeItem::ColName, stored);
}

CListTreeItem* CTreeLib::AddNewList()
{
    // Next free id in MusicList's ListId column, from 1 to kMaxLists; -1 when none is left.
    const int listId = CreatePrimaryKey(QStringLiteral("MusicList"), QStringLiteral("ListId"), 1, kMaxLists);
    if (listId == -1) {
        QList<DialogButtonInfo> buttons;
        buttons.append({QDialogButtonBox::Cancel, tr("Cancel"), false});
        buttons.append({QDialogButtonBox::Ok, tr("Ok"), true});
        // The user is only told: the answer is not used and nothing is created.
        AskLibraryQuestion(this, tr("The number of playlists has reached the maximum.\nNote: the maximum playlists are 999.\n"),
                           buttons);
        return nullptr;
    }
    QString name;
    DB_GetNewListName(name);
    // The fixed lists show translated names the library does not hold.
    name = FreeListName(name, nullptr);

    // Disconnected so filling in the new item does not reach itemChange before the list is in the
    // database.
    disconnect(m_playTree, &QTreeWidget::itemChanged, this, &CTreeLib::itemChange);
    auto* item = new CListTreeItem(MusicListRow{listId, 0, name}, m_playTree);
    connect(m_playTree, &QTreeWidget::itemChanged, this, &CTreeLib::itemChange);

    // A null string means success; any text is the library's error.
    const QString error = DB_SetMusicList(listId, name);
    if (!error.isNull()) {
        qWarning() << "CTreeLib::AddNewList" << error;
        // The library's own error text, shown as written.
        QMessageBox box(QMessageBox::Critical, tr("Create List Failed!"), error, QMessageBox::Cancel, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        // Deleting the item also removes it from the play tree; m_items and the heights have not
        // been touched yet.
        delete item;
        return nullptr;
    }

    const int row = ScaledPixels(25);
    // Adds one row of 25 scaled pixels, matching the formula in resizeEvent.
    m_playTreeHeight += row;
    ApplyPlayTreeHeight();
    m_items.append(item);
    // Disconnected while the new item becomes current, so itemClick runs only once, from Rename
    // below.
    disconnect(m_playTree, &QTreeWidget::currentItemChanged, this, &CTreeLib::itemClick);
    m_playTree->setItemWidget(item, CListTreeItem::ColCount, item->Badge());
    m_playTree->setItemWidget(item, CListTreeItem::ColGap, new QWidget);
    m_playTree->setCurrentItem(item);
    connect(m_playTree, &QTreeWidget::currentItemChanged, this, &CTreeLib::itemClick);

    // Reopens a collapsed play list header so the new entry is visible.
    m_playHeader->ClickOpen();
    m_frame->setFixedHeight(m_frame->height() + row);
    // The maximum is raised by hand only when the bar already scrolls, so the new row can be
    // reached right away.
    if (m_scrollBar->maximum() > 0)
        m_scrollBar->setMaximum(m_scrollBar->maximum() + row);

    // Opens the name editor and selects the list; the view is then scrolled to the bottom, where
    // the editor is.
    Rename();
    m_scrollBar->setValue(m_scrollBar->maximum());
    return item;
}

// Deletes the play tree's current list from the database and the panel and returns its id. Returns
// -1 when nothing is selected or the list is fixed.
int CTreeLib::DeleteItem()
{
    auto* entry = dynamic_cast<CListTreeItem*>(m_playTree->currentItem());
    if (!entry)
        return -1;
    qDebug() << "CTreeLib::DeleteItem item: " << static_cast<void*>(entry) << " ID: " << entry->GetListType();
    const int listId = entry->GetListType();
    if (listId < kFirstPlayList)
        return -1;
    DB_DeleteMusicList(listId);
    // Disconnected so taking the current row out does not reach itemClick; no SelectChanged is
    // emitted here.
    disconnect(m_playTree, &QTreeWidget::currentItemChanged, this, &CTreeLib::itemClick);
    m_playTree->takeTopLevelItem(m_playTree->indexOfTopLevelItem(entry));
    connect(m_playTree, &QTreeWidget::currentItemChanged, this, &CTreeLib::itemClick);
    m_playTreeHeight -= ScaledPixels(25);
    ApplyPlayTreeHeight();
    // Removed from m_items before the delete, so m_items never holds a freed entry.
    m_items.removeOne(entry);
    delete entry;
    return listId;
}

int CTreeLib::GetCurrentListId() const
{
    auto* entry = dynamic_cast<CListTreeItem*>(m_playTree->currentItem());
    // 0 when the play tree has no current list entry.
    return entry ? entry->GetListType() : 0;
}

// Picks the list to show once the current one goes: the entry after it in m_items, else the one
// before, else list 1. With ids [1, 2, 3, 5, 8], current 8 gives 5 and current 5 gives 8.
int CTreeLib::GetNextListId() const
{
    auto* entry = dynamic_cast<CListTreeItem*>(m_playTree->currentItem());
    const int at = m_items.indexOf(entry);
    if (at < 0)
        return 1;
    if (at + 1 < m_items.size())
        return m_items.at(at + 1)->GetListType();
    return at > 0 ? m_items.at(at - 1)->GetListType() : 1;
}

void CTreeLib::SelectList(int listId)
{
    CListTreeItem* entry = FindList(listId);
    if (!entry)
        return;
    // Ids 1 and 2 live in the library tree, all others in the play tree.
    if (listId < 3) {
        m_libTree->setCurrentItem(entry);
        m_playTree->clearSelection();
    } else {
        m_playTree->setCurrentItem(entry);
        m_libTree->clearSelection();
    }
    // setCurrentItem already reaches itemClick, which emits SelectChanged too; this emission comes
    // after it.
    emit SelectChanged(listId);
}

void CTreeLib::RetranslateUi()
{
    m_libHeader->SetText(tr("Library"));
    m_playHeader->SetText(tr("PlayList"));
    m_playAction->setText(tr("Play"));
    m_renameAction->setText(tr("Rename"));
    m_iTunesAction->setText(tr("Add to iTunes Library"));
    m_deleteAction->setText(tr("Delete"));
    // Only the fixed lists 1 to 3 get translated names; user play lists keep their own.
    for (CListTreeItem* item : m_items) {
        switch (item->GetListType()) {
        case 1: item->setText(CListTreeItem::ColName, tr("All Recordings")); break;
        case 2: item->setText(CListTreeItem::ColName, tr("New Recordings")); break;
        case 3: item->setText(CListTreeItem::ColName, tr("Recently Played")); break;
        default: break;
        }
    }
}

void CTreeLib::keyReleaseEvent(QKeyEvent* event)
{
    // Only a plain Backspace asks for deletion; with any modifier held nothing is emitted.
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier)
        emit deleteActionTrigger();
    QScrollArea::keyReleaseEvent(event);
}

void CTreeLib::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Never narrower than 205 scaled pixels, the frame's minimum width.
    const int w = qMax(event->size().width(), ScaledPixels(205));
    // The first ResizeChanged carries the viewport height; the one at the end carries the frame's
    // final height.
    emit ResizeChanged(QRect(0, 0, w, event->size().height()));
    const int row = ScaledPixels(25);
    m_libHeader->setFixedSize(w, row);
    m_playHeader->setFixedSize(w, row);
    // The library tree is fixed at 52 scaled pixels, room for its two 25-pixel rows.
    m_libTree->setFixedSize(w, ScaledPixels(52));
    // Recomputed from the entry count with the constructor's formula.
    m_playTreeHeight = (m_items.size() - 2) * row + ScaledPixels(5);
    m_playTree->setFixedSize(w, qMax(0, m_playTreeHeight));
    // The headers and library tree add 125 scaled pixels, or 75 when the library tree is hidden.
    // At scale 1 with five lists, the frame is 80 + 125 = 205 pixels tall.
    const int extra = m_libTree->isHidden() ? ScaledPixels(75) : ScaledPixels(125);
    // A fixed height, so the scroll area's own resizing keeps it.
    m_frame->setFixedHeight(m_playTreeHeight + extra);
    m_frame->resize(w, m_playTreeHeight + extra);
    // The library page sets the counts after the panel is built.
    FitCountColumns();
    emit ResizeChanged(QRect(0, 0, w, m_frame->height()));
}
