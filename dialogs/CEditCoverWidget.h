#pragma once

#include "MusicRecords.h"
#include "PictureReader.h"

#include <QList>
#include <QStackedWidget>
#include <QString>

class CCoverWidget;
class CPictureLoader;
class QFrame;
class QGridLayout;
class QLabel;
class QMimeData;
class QScrollArea;

// The cover area of the tag editor. It edits a working copy of the song's
// record: up to five cover candidates and the chosen one. Page 0 shows one
// picture (the only candidate, or an invitation to drag artwork here); page 1
// a scrollable grid of tiles, of which the chosen one is selected. Pictures
// come from the editor's Add button (AppendCover) and from files dropped on
// the widget. The editor reads the working copy back when the user saves.
// GUI thread only.
class CEditCoverWidget : public QStackedWidget
{
    Q_OBJECT
public:
    // Copies row (which the widget never changes) and shows its covers.
    CEditCoverWidget(const MusicInfoRow* row, QWidget* parent);
    ~CEditCoverWidget() override;

    // Adds a candidate unless five are held, the file is no picture this
    // widget takes, or its path does not fit a cover field. Does not refresh.
    // A picture refused as too large is reported by PictureTooLarge. Only its
    // header is read here: the picture is then decoded on a worker, and one
    // that cannot be decoded after all goes again (PictureUnusable).
    bool AppendCover(const QString& path);
    // Whether pictures taken are still being decoded to see that they can be.
    bool IsChecking() const { return !m_checks.isEmpty(); }
    // Stops the decoding of pictures taken: no Checked, PictureUnusable or
    // ChecksDone follows for them, and their candidates stay.
    void CancelChecks();
    // Removes the chosen candidate; the choice moves to the candidate before
    // it when it was the last. 0 when there was none, else 1. Does not refresh.
    int RemoveSelectedCover();
    // Rebuilds the shown page from the working copy.
    void RefreshCovers();
    // A copy of the working copy.
    MusicInfoRow GetMusicInfo() const;
    int CoverCount() const;

    // A JPEG, PNG or BMP picture within PictureReader's bounds, named with
    // the extension in lower or upper case (".jpg", ".PNG"...; not mixed
    // case). Only its header is read, never its pixels: the widget's pages
    // decode it on a worker.
    static bool IsSupportedImage(const QString& path);
    // The same test, telling a picture too large from no picture.
    static PictureRead CheckImage(const QString& path);

    // What the pages show, for the editor and its tests.
    QString ShownPicture() const { return m_shownPicture; }
    const QList<CCoverWidget*>& Tiles() const { return m_tiles; }
    QGridLayout* TileGrid() const { return m_grid; }
    QFrame* TileFrame() const { return m_inner; }

    static QString DragHerePicture();

signals:
    // After a drop that added at least one candidate.
    void CoverAdded();
    // A picture was refused because it is too large to be a cover; `claimed`
    // is what its header says (invalid for a file too big to read).
    void PictureTooLarge(const QString& path, const QSize& claimed);
    // A picture taken could not be decoded (damaged, cut short): the
    // candidates it had become are gone again, and the widget is refreshed.
    void PictureUnusable(const QString& path);
    // No picture taken is being decoded any more.
    void ChecksDone();

public slots:
    // A tile was clicked: it becomes the chosen cover.
    void SelecetChange(CCoverWidget* tile);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The local files among the dragged URLs, in order (other URLs give none).
    static QStringList DroppedFiles(const QMimeData* data);
    void ShowSinglePicture(const QString& path);
    // Decodes a picture taken on a worker; Checked follows.
    void Check(const QString& path);
    void Checked(CPictureLoader* check);

    MusicInfoRow m_info;
    QLabel* m_single = nullptr;          // page 0
    CPictureLoader* m_singlePicture = nullptr;   // ... its picture
    QScrollArea* m_scroll = nullptr;     // page 1
    QFrame* m_inner = nullptr;           // the scroll area's contents
    QGridLayout* m_grid = nullptr;       // rebuilt on each refresh
    QList<CCoverWidget*> m_tiles;        // in candidate order
    QString m_shownPicture;
    // One for each picture taken that is being decoded.
    QList<CPictureLoader*> m_checks;
};
