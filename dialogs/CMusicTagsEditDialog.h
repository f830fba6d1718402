#pragma once

#include "CMyDialogFrame.h"
#include "CTagWriter.h"
#include "LibrarySeams.h"

#include <QString>
#include <QStringList>

#include <memory>

class CDefLineEdit;
class CEditCoverWidget;
class QComboBox;
class QDialogButtonBox;
class QGridLayout;
class QIntValidator;
class QLabel;
class QPushButton;
struct MusicInfoRow;

// The tag and cover editor of one library song: title, artist, album, year,
// genre and up to five cover pictures with the chosen one. It edits the
// caller's record in place, and only when the user saves: new pictures are
// copied into the program's pictures folder, the CoverInfo table follows the
// candidates, the song file is renamed after the title and the texts go into
// the record. Storing the record and writing the file's tags is the caller's
// part. A Save whose copy, rename or table change fails undoes what it did,
// tells the user, and leaves the record, the database and the files as they
// were; the dialog then stays open. A picture taken is decoded on a worker
// after its header passed: one that cannot be decoded is taken back and the
// user told, and an OK pressed meanwhile saves once the pictures are decoded
// (not at all when one was taken back); while it waits only Cancel can be
// used, and gives the save up. GUI thread only.
class CMusicTagsEditDialog : public CMyDialogFrame
{
    Q_OBJECT
public:
    // row must outlive the dialog.
    CMusicTagsEditDialog(MusicInfoRow* row, QWidget* parent);
    ~CMusicTagsEditDialog() override;

    // The program's pictures folder, created on the way; empty when the
    // system names none. created tells whether it exists now.
    static QString PicturesFolder(bool* created);

    CEditCoverWidget* CoverWidget() const { return m_covers; }
    QPushButton* AddButton() const { return m_addButton; }
    QPushButton* DeleteButton() const { return m_deleteButton; }
    CDefLineEdit* TitleEdit() const { return m_titleEdit; }
    CDefLineEdit* ArtistEdit() const { return m_artistEdit; }
    CDefLineEdit* AlbumEdit() const { return m_albumEdit; }
    CDefLineEdit* YearEdit() const { return m_yearEdit; }
    QComboBox* GenreBox() const { return m_genreBox; }
    QDialogButtonBox* ButtonBox() const { return m_buttonBox; }
    // The genres the box was filled with, each once, in order of last
    // appearance in the stored text.
    QStringList GenreList() const { return m_genreList; }
    // Whether the user typed a title or typed or picked a genre, and the
    // genre shown for a song without one: the editor fills both in for a song
    // without one, and only a text the user chose goes into the song's file.
    TagEditorChoices Choices() const { return {m_titleChosen, m_genreChosen, tr("Other")}; }
    // OK was pressed and the save waits for pictures taken to be decoded.
    bool WaitsToSave() const { return m_saveWhenChecked; }

    // How long Save waits for the file's own texts before it goes on with
    // the library's.
    static constexpr int kFileTextsWaitMs = 500;
    // Whether the file's own texts have come (tests).
    bool HasFileTexts() const;

public slots:
    void Save();
    void AddCover();
    void DeleteCover();
    void CoverAdd();
    // Tells the user that a picture was too large to be a cover.
    void TellPictureTooLarge();
    // Tells the user that a picture taken could not be decoded.
    void TellPictureUnusable();

protected:
    // A save waiting for pictures to be decoded goes with the dialog.
    void done(int result) override;
    // While the save waits, Return and Enter press nothing: the focus has
    // gone to Cancel, the one part left, and a user who sees nothing happen
    // after OK presses Return again.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Every step of Save into a new record; *m_row changes only when all of
    // them worked. False (with a message for the user) after undoing them.
    bool SaveAll(QString* error);
    // The stored genre text: the chosen genre first, then the other genres
    // of the list, at most five, each followed by ";".
    QString GenreText() const;
    void EnableCoverButtons();
    // Into or out of the wait of an OK for pictures being decoded.
    void WaitToSave(bool waiting);
    // The song file's own texts are read in the tag worker, on a thread of
    // the pool, from the dialog's start; the library keeps at most 127 bytes
    // of a text, the file the whole of it.
    struct FileTexts;
    void StartReadingFileTexts(const QString& path);
    // GUI thread: takes the file's texts once they have come (waiting up to
    // waitMs for them): a text the library keeps empty or cut shows the
    // file's whole one, unless the user typed in its field.
    void TakeFileTexts(int waitMs);

    CEditCoverWidget* m_covers = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_artistLabel = nullptr;
    QLabel* m_albumLabel = nullptr;
    QLabel* m_yearLabel = nullptr;
    QLabel* m_genreLabel = nullptr;
    bool m_titleChosen = false;
    bool m_genreChosen = false;
    bool m_yearTyped = false;   // the user typed in the year field
    CDefLineEdit* m_titleEdit = nullptr;
    CDefLineEdit* m_artistEdit = nullptr;
    CDefLineEdit* m_albumEdit = nullptr;
    CDefLineEdit* m_yearEdit = nullptr;
    QComboBox* m_genreBox = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    QGridLayout* m_grid = nullptr;
    MusicInfoRow* m_row = nullptr;
    QIntValidator* m_yearValidator = nullptr;
    QStringList m_genreList;
    // Pictures were refused as too large and the notice is on its way.
    bool m_tooLargeToTell = false;
    // Pictures taken could not be decoded and the notice is on its way.
    bool m_unusableToTell = false;
    // OK was pressed while pictures taken were being decoded.
    bool m_saveWhenChecked = false;
    // Shared with the thread that reads them; the file's whole title once
    // taken and shown where the library's is cut or empty (empty otherwise).
    std::shared_ptr<FileTexts> m_fileTexts;
    QString m_fileTitle;
    // The song file as the dialog opened on it: a file changed or replaced
    // since is not renamed or written for an edit made of the one before.
    CTagWriter::FileIdentity m_openedFile;
};
