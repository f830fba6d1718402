// The tag and cover editor against a real temporary library: a music
// database, a tagged MP3 and the program's pictures folder, opened through the
// library page's "Edit Music Tags" as the program does.
#include "CCoverWidget.h"
#include "CDefLineEdit.h"
#include "CEditCoverWidget.h"
#include "CListTreeItem.h"
#include "CMusicTagsEditDialog.h"
#include "CShowListWidget.h"
#include "CTagWriter.h"
#include "CTreeWidgetItem.h"
#include "DialogSeams.h"
#include "LibrarySeams.h"
#include "MusicDatabase.h"
#include "TagWorker.h"
#include "ViewsTestSupport.h"

#include "../../common/DialogKeys.h"
#include "../../common/EventWait.h"
#include "../../common/SongTags.h"
#include "../../common/TestPictures.h"
#include "../../common/TypeText.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <cstring>
#include <unistd.h>
#include <functional>
#include <memory>

namespace {
// Answers the page's own notices and counts them.
class TestPage : public CShowListWidget {
public:
    using CShowListWidget::CShowListWidget;
    QStringList notices;
protected:
    int AskQuestion(const QString& text, const QList<DialogButtonInfo>&, bool, bool*) override
    {
        notices << text;
        return QDialogButtonBox::Ok;
    }
};

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}


void Press(QDialogButtonBox* box, QDialogButtonBox::StandardButton which)
{
    box->button(which)->click();
}

void DropFiles(QWidget* target, const QStringList& files)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    // Qt hands a drop to the widget that took the drag when it entered.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Presses and lets go of `key` (Qt::Key_Enter: the keypad's) on the shown,
// active `window` as the window system delivers it, to whichever part has
// the focus, leaving what else waits in the event queue (a picture's decode
// just done) for later.
void PressKeyNow(QWidget* window, Qt::Key key)
{
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    const QString text = key == Qt::Key_Escape ? QStringLiteral("\x1b") : QStringLiteral("\r");
    QPointer<QWindow> handle(window->windowHandle());
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, modifiers, text);
    if (handle)
        qt_handleKeyEvent(handle, QEvent::KeyRelease, key, modifiers, text);
}

QString Tag(TagLib::ID3v2::Tag* tag, const char* frame)
{
    const TagLib::ID3v2::FrameList list = tag->frameListMap()[frame];
    return list.isEmpty() ? QString() : QString::fromUtf8(list.front()->toString().toCString(true));
}
} // namespace

class TagEditorTest : public LibraryDbTest {
protected:
    void SetUp() override
    {
        LibraryDbTest::SetUp();
        song = Path("Old Name.mp3");
        WriteFile(song, Mp3Bytes());
        programCover = PicturesFolder() + "/cover1.png";
        sharedCover = PicturesFolder() + "/shared.png";
        userCover = Path("mine.png");
        WriteImage(programCover, Qt::red);
        WriteImage(sharedCover, Qt::yellow);
        WriteImage(userCover, Qt::blue);

        MusicInfoRow row = MakeRow(1, "Old Title", "Old Artist", "Old Album", "Rock;Pop;", DateText(0), song);
        SET_FIELD(row.Info.Year, "1999");
        ASSERT_EQ(DB_SetMusicInfo(&row), 0);
        DB_SetImageInfo(11, 1, programCover.toUtf8().constData());
        DB_SetImageInfo(12, 1, userCover.toUtf8().constData());
        DB_SetImageInfo(13, 1, sharedCover.toUtf8().constData());
        AddSong(2, "Other", "Someone", "Else", "Jazz;", DateText(0), Path("other.mp3"));
        WriteFile(Path("other.mp3"), "other song");
        DB_SetImageInfo(21, 2, sharedCover.toUtf8().constData());
        // The song's file carries the old data, as recorded.
        CShowListWidget::WriteMusicTags(Stored(1).get());

        Build();

        SetQuestionAsker([this](QWidget*, const QString& text, const QList<DialogButtonInfo>&, bool, bool*) {
            messages << text;
            return int(QDialogButtonBox::Ok);
        });
        SetPictureFileChooser([this](QWidget*, const QString&, const QString& folder, const QString& filter) {
            chooserFolder = folder;
            chooserFilter = filter;
            return picked;
        });
        SetTagEditorRunner([this](MusicInfoRow* record, QWidget* parent, TagEditorChoices* choices) {
            CMusicTagsEditDialog dialog(record, parent);
            // Run as the program runs it: the user's steps inside the
            // dialog's own event loop, and a save that waits for pictures
            // being decoded comes through that loop or not at all. A dialog
            // the steps leave open is left by the user once nothing is on
            // its way, never while a save waits.
            auto leave = [&dialog] {
                if (dialog.isVisible() && !dialog.WaitsToSave() && !dialog.CoverWidget()->IsChecking())
                    dialog.reject();
            };
            QObject::connect(dialog.CoverWidget(), &CEditCoverWidget::ChecksDone, &dialog, leave,
                             Qt::QueuedConnection);
            QTimer::singleShot(0, &dialog, [&] {
                if (script)
                    script(dialog);
                leave();
            });
            QTimer bound;
            bound.setSingleShot(true);
            QObject::connect(&bound, &QTimer::timeout, &dialog, [&dialog] {
                ADD_FAILURE() << "the dialog was still waiting after a minute";
                dialog.reject();
            });
            bound.start(60000);
            dialog.exec();
            *choices = dialog.Choices();
            return dialog.result() == QDialog::Accepted;
        });
    }
    void TearDown() override
    {
        SetTagEditorRunner(nullptr);
        SetPictureFileChooser(nullptr);
        SetQuestionAsker(nullptr);
        delete page;
        page = nullptr;
        qDeleteAll(entries);
        entries.clear();
        LibraryDbTest::TearDown();
    }
    void Build()
    {
        entries = StoredListEntries();
        page = new TestPage(entries, nullptr, nullptr);
        page->resize(800, 500);
        page->ShowList(1);
    }
    // The page read again from the database.
    void Rebuild()
    {
        delete page;   // closes the database, as the program's quit does
        qDeleteAll(entries);
        entries.clear();
        ASSERT_EQ(DB_OpenDatabaseFile(dir.path() + "/music.db"), 0);
        Build();
    }
    // A fresh library for the next case of a table.
    void Reset()
    {
        TearDown();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        messages.clear();
        picked.clear();
        script = nullptr;
        SetUp();
    }
    CTreeWidgetItem* Row(int id) const { return page->GetItemsByMusicId({id}).value(0); }
    // Everything a Save may touch: both songs' records with their covers,
    // and every file and folder of the test (the database file aside).
    QString Snapshot()
    {
        QStringList lines;
        for (int id : {1, 2}) {
            const auto r = Stored(id);
            if (!r) {
                lines << QString("song %1 missing").arg(id);
                continue;
            }
            QString line = QString("song %1|%2|%3|%4|%5|%6|%7|%8|%9")
                               .arg(id)
                               .arg(QString::fromUtf8(r->Info.MusicName), QString::fromUtf8(r->Info.Artist),
                                    QString::fromUtf8(r->Info.Album), QString::fromUtf8(r->Info.Year),
                                    QString::fromUtf8(r->Info.Genre), r->MusicPath)
                               .arg(r->ImageId)
                               .arg(r->Info.CoverCount);
            for (int i = 0; i < r->Info.CoverCount; ++i)
                line += QString("|%1=%2").arg(r->Info.CoverIds[i]).arg(QString::fromUtf8(r->Info.CoverPaths[i]));
            lines << line;
        }
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName().startsWith("music.db") || path.contains("/.config/")
                || path.contains("/.local/"))
                continue;
            const QByteArray hash = QFileInfo(path).isDir()
                ? QByteArray("folder")
                : QCryptographicHash::hash(Bytes(path), QCryptographicHash::Md5).toHex();
            lines << path.mid(dir.path().size()) + " " + QString::fromLatin1(hash);
        }
        lines.sort();
        return lines.join('\n');
    }
    QString Jpeg(const QString& name, Qt::GlobalColor color)
    {
        const QString path = Path(name);
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }

    QList<CListTreeItem*> entries;
    TestPage* page = nullptr;
    QString song, programCover, sharedCover, userCover;
    QStringList messages;
    QStringList picked;
    QString chooserFolder, chooserFilter;
    std::function<void(CMusicTagsEditDialog&)> script;
};

TEST_F(TagEditorTest, SaveBringsRowDatabaseFileNameAndTagsIntoStep)
{
    const QString outside = Jpeg("outside pic.jpg", Qt::cyan);
    const QString dropped = Path("Dropped #1 \xc3\x84.png");
    WriteImage(dropped, Qt::magenta);
    int changed = 0;
    QObject::connect(page, &CShowListWidget::MusicItemInfoChanged, [&] { ++changed; });

    script = [&](CMusicTagsEditDialog& d) {
        EXPECT_EQ(d.TitleEdit()->GetText(), QStringLiteral("Old Title"));
        TypeText(d.TitleEdit(), "New Title");
        TypeText(d.ArtistEdit(), "New Artist");
        TypeText(d.AlbumEdit(), "New Album");
        TypeText(d.YearEdit(), "0042");
        d.GenreBox()->setCurrentIndex(1);   // Pop
        d.DeleteButton()->click();          // the chosen program picture
        picked = QStringList{outside};
        d.AddButton()->click();
        DropFiles(d.CoverWidget(), {dropped});
        ASSERT_EQ(d.CoverWidget()->Tiles().size(), 4);
        QTest::mouseClick(d.CoverWidget()->Tiles().at(3), Qt::LeftButton);
        Press(d.ButtonBox(), QDialogButtonBox::Ok);
    };
    page->EditTagsMusic(Row(1));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(chooserFolder, PicturesFolder());
    EXPECT_TRUE(chooserFilter.contains("*.jpg"));

    // The database.
    const auto r = Stored(1);
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->Info.MusicName, "New Title");
    EXPECT_STREQ(r->Info.Artist, "New Artist");
    EXPECT_STREQ(r->Info.Album, "New Album");
    EXPECT_STREQ(r->Info.Year, "42");
    EXPECT_STREQ(r->Info.Genre, "Pop;Rock;");
    ASSERT_EQ(r->Info.CoverCount, 4);
    EXPECT_EQ(r->ImageId, 3);
    EXPECT_EQ(r->Info.CoverIds[0], 12);
    EXPECT_EQ(QString::fromUtf8(r->Info.CoverPaths[0]), userCover);
    EXPECT_EQ(r->Info.CoverIds[1], 13);
    EXPECT_EQ(QString::fromUtf8(r->Info.CoverPaths[1]), sharedCover);
    // New pictures are copies in the pictures folder, named by time and slot.
    const QRegularExpression stamp("^\\d\\d_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d_(\\d)\\.(jpg|png)$");
    const QString copies[] = {QString::fromUtf8(r->Info.CoverPaths[2]), QString::fromUtf8(r->Info.CoverPaths[3])};
    const QString originals[] = {outside, dropped};
    for (int i = 0; i < 2; ++i) {
        const QFileInfo copy(copies[i]);
        EXPECT_EQ(copy.absolutePath(), PicturesFolder());
        const auto m = stamp.match(copy.fileName());
        ASSERT_TRUE(m.hasMatch()) << copy.fileName().toStdString();
        EXPECT_EQ(m.captured(1).toInt(), i + 2);
        EXPECT_EQ(Bytes(copies[i]), Bytes(originals[i]));
        EXPECT_GT(r->Info.CoverIds[2 + i], 0);
        EXPECT_TRUE(QFile::exists(originals[i]));
    }
    EXPECT_NE(r->Info.CoverIds[2], r->Info.CoverIds[3]);
    // The dropped program picture: its row and its file went.
    EXPECT_EQ(DB_GetImageId(programCover), 0);
    EXPECT_FALSE(QFile::exists(programCover));
    EXPECT_TRUE(QFile::exists(userCover));
    EXPECT_TRUE(QFile::exists(sharedCover));

    // The file name and the row.
    const QString renamed = Path("New Title.mp3");
    EXPECT_EQ(r->MusicPath, renamed);
    EXPECT_TRUE(QFile::exists(renamed));
    EXPECT_FALSE(QFile::exists(song));
    CTreeWidgetItem* row = Row(1);
    EXPECT_EQ(row->GetMusicPath(), renamed);
    EXPECT_EQ(row->text(CTreeWidgetItem::ColName), QStringLiteral("New Title"));
    EXPECT_EQ(row->text(CTreeWidgetItem::ColArtist), QStringLiteral("New Artist"));
    EXPECT_EQ(row->GetCoverPath(), copies[1]);

    // The file's own tags follow on the worker.
    EXPECT_TRUE(row->IsBusy());
    page->TagWriter()->WaitUntilIdle();
    EXPECT_FALSE(row->IsBusy());
    TagLib::MPEG::File mp3(renamed.toUtf8().constData());
    ASSERT_TRUE(mp3.hasID3v2Tag());
    TagLib::ID3v2::Tag* tag = mp3.ID3v2Tag();
    EXPECT_EQ(Tag(tag, "TIT2"), QStringLiteral("New Title"));
    EXPECT_EQ(Tag(tag, "TPE1"), QStringLiteral("New Artist"));
    EXPECT_EQ(Tag(tag, "TALB"), QStringLiteral("New Album"));
    EXPECT_EQ(Tag(tag, "TDRC"), QStringLiteral("42"));
    const TagLib::ID3v2::FrameList genres = tag->frameListMap()["TCON"];
    ASSERT_EQ(genres.size(), 1u);
    const auto* genre = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(genres.front());
    ASSERT_TRUE(genre);
    EXPECT_EQ(genre->fieldList().toString(";").to8Bit(true), "Pop;Rock");
    const TagLib::ID3v2::FrameList pictures = tag->frameListMap()["APIC"];
    ASSERT_EQ(pictures.size(), 1u);
    const auto* picture = static_cast<TagLib::ID3v2::AttachedPictureFrame*>(pictures.front());
    EXPECT_EQ(QByteArray(picture->picture().data(), int(picture->picture().size())), Bytes(dropped));
    EXPECT_TRUE(QDir(dir.path()).entryList({".sonacap-tagged-*", ".capdev-tags-*"}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(TagEditorTest, CancelChangesNothing)
{
    const QString outside = Jpeg("outside.jpg", Qt::cyan);
    const struct {
        const char* name;
        std::function<void(CMusicTagsEditDialog&)> end;
    } cases[] = {
        {"Cancel", [](CMusicTagsEditDialog& d) { Press(d.ButtonBox(), QDialogButtonBox::Cancel); }},
        {"Escape", [](CMusicTagsEditDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        // OK pressed while the picture is still being decoded, then given up:
        // nothing is saved, and the picture is decoded for nobody.
        {"Cancel while OK waits",
         [](CMusicTagsEditDialog& d) {
             Press(d.ButtonBox(), QDialogButtonBox::Ok);
             ASSERT_TRUE(d.WaitsToSave());
             Press(d.ButtonBox(), QDialogButtonBox::Cancel);
             EXPECT_FALSE(d.CoverWidget()->IsChecking());
         }},
        {"Escape while OK waits",
         [](CMusicTagsEditDialog& d) {
             Press(d.ButtonBox(), QDialogButtonBox::Ok);
             ASSERT_TRUE(d.WaitsToSave());
             QTest::keyClick(&d, Qt::Key_Escape);
             EXPECT_FALSE(d.CoverWidget()->IsChecking());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = Snapshot();
        int changed = 0;
        auto conn = QObject::connect(page, &CShowListWidget::MusicItemInfoChanged, [&] { ++changed; });
        script = [&](CMusicTagsEditDialog& d) {
            TypeText(d.TitleEdit(), "Never Stored");
            TypeText(d.ArtistEdit(), "Nobody");
            TypeText(d.YearEdit(), "2001");
            d.GenreBox()->setEditText("Jazz");
            d.DeleteButton()->click();
            picked = QStringList{outside};
            d.AddButton()->click();
            c.end(d);
            EXPECT_EQ(d.result(), QDialog::Rejected);
        };
        page->EditTagsMusic(Row(1));
        QObject::disconnect(conn);
        EXPECT_EQ(changed, 0);
        EXPECT_FALSE(Row(1)->IsBusy());
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(Row(1)->text(CTreeWidgetItem::ColName), QStringLiteral("Old Title"));
    }
}

// An OK pressed while a picture taken is being decoded waits for it: the
// dialog then takes nothing more from the user (what was typed meanwhile
// would not be saved) but Cancel, and shows that it is busy.
TEST_F(TagEditorTest, WhileOkWaitsForAPictureOnlyCancelCanBeUsed)
{
    const QString outside = Jpeg("outside.jpg", Qt::cyan);
    script = [&](CMusicTagsEditDialog& d) {
        TypeText(d.TitleEdit(), "New Title");
        picked = QStringList{outside};
        d.AddButton()->click();
        Press(d.ButtonBox(), QDialogButtonBox::Ok);
        ASSERT_TRUE(d.WaitsToSave());
        const QWidget* parts[] = {d.CoverWidget(), d.AddButton(),  d.DeleteButton(),
                                  d.TitleEdit(),   d.ArtistEdit(), d.AlbumEdit(),
                                  d.YearEdit(),    d.GenreBox(),   d.ButtonBox()->button(QDialogButtonBox::Ok)};
        for (const QWidget* part : parts)
            EXPECT_FALSE(part->isEnabled()) << part->metaObject()->className();
        EXPECT_TRUE(d.ButtonBox()->button(QDialogButtonBox::Cancel)->isEnabled());
        EXPECT_EQ(d.cursor().shape(), Qt::BusyCursor);
        QTest::keyClicks(d.TitleEdit(), " Typed While Waiting");
        QTest::keyClick(d.ArtistEdit(), Qt::Key_X);
        EXPECT_EQ(d.result(), 0);
    };
    page->EditTagsMusic(Row(1));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    const auto r = Stored(1);
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->Info.MusicName, "New Title");
    EXPECT_STREQ(r->Info.Artist, "Old Artist");
    ASSERT_EQ(r->Info.CoverCount, 4);
    EXPECT_EQ(Bytes(QString::fromUtf8(r->Info.CoverPaths[3])), Bytes(outside));
    page->TagWriter()->WaitUntilIdle();
}

// A user who sees nothing happen after OK presses Return again: the disabled
// parts left the focus on Cancel, where Return pressed it and the save was
// given up without a word. Once OK is pressed, Return and keypad Enter, on
// the dialog as shown, leave the save to come; Escape still gives it up.
TEST_F(TagEditorTest, ReturnOrEnterWhileOkWaitsForAPictureLeavesTheSaveToCome)
{
    const struct {
        const char* name;
        std::function<void(CMusicTagsEditDialog&)> ok;   // how the user presses OK
    } oks[] = {
        {"OK clicked",
         [](CMusicTagsEditDialog& d) {
             QTest::mouseClick(d.ButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
         }},
        {"Return in the title",
         [](CMusicTagsEditDialog& d) {
             d.TitleEdit()->setFocus(Qt::TabFocusReason);
             PressKeyNow(&d, Qt::Key_Return);
         }},
    };
    for (const auto& ok : oks) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            // Where the dialog left the focus, and on Cancel (as a Tab puts it).
            for (bool onCancel : {false, true}) {
                SCOPED_TRACE(testing::Message() << ok.name << ", then " << KeyName(key)
                                                << (onCancel ? " with the focus on Cancel" : ""));
                Reset();
                const QString outside = Jpeg("outside.jpg", Qt::cyan);
                script = [&](CMusicTagsEditDialog& d) {
                    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
                    TypeText(d.TitleEdit(), "New Title");
                    picked = QStringList{outside};
                    d.AddButton()->click();
                    // The picture's decode ends no sooner than the events
                    // are let through, after the keys.
                    ok.ok(d);
                    ASSERT_TRUE(d.WaitsToSave());
                    if (onCancel)
                        d.ButtonBox()->button(QDialogButtonBox::Cancel)->setFocus(Qt::TabFocusReason);
                    PressKeyNow(&d, key);
                    EXPECT_EQ(d.WaitsToSave(), key != Qt::Key_Escape);
                };
                page->EditTagsMusic(Row(1));
                EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
                const auto r = Stored(1);
                ASSERT_TRUE(r);
                if (key == Qt::Key_Escape) {
                    EXPECT_STREQ(r->Info.MusicName, "Old Title");
                    EXPECT_EQ(r->Info.CoverCount, 3);
                } else {
                    EXPECT_STREQ(r->Info.MusicName, "New Title");
                    EXPECT_EQ(r->Info.CoverCount, 4);
                    EXPECT_EQ(Bytes(QString::fromUtf8(r->Info.CoverPaths[3])), Bytes(outside));
                }
                page->TagWriter()->WaitUntilIdle();
            }
        }
    }
}

TEST_F(TagEditorTest, AFailedSaveLeavesRowDatabaseAndFilesAsTheyWere)
{
    struct Case {
        const char* name;
        std::function<void()> fault;   // after the edits, before OK
        std::function<void()> mend;    // after OK
    };
    const Case cases[] = {
        {"the picked picture is gone before the copy", [this] { QFile::remove(Path("outside.jpg")); }, [] {}},
        {"a folder holds the title's file name", [this] { QDir().mkdir(Path("New Title.mp3")); }, [] {}},
        {"the library cannot store the covers", [] { DB_CloseDatabase(); },
         [this] { ASSERT_EQ(DB_OpenDatabaseFile(dir.path() + "/music.db"), 0); }},
        // The edit was made of the song the editor showed: another file now
        // at its place takes neither the new name nor the tags.
        {"another file took the song's place",
         [this] {
             WriteFile(Path("replacement.mp3"), song_tags::Tag(song_tags::Text("TIT2", "Another Song")) + Mp3Bytes());
             ASSERT_TRUE(::rename(QFile::encodeName(Path("replacement.mp3")).constData(),
                                  QFile::encodeName(song).constData()) == 0);
         },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        const QString outside = Jpeg("outside.jpg", Qt::cyan);
        QString before;
        bool stillOpen = false;
        script = [&](CMusicTagsEditDialog& d) {
            TypeText(d.TitleEdit(), "New Title");
            TypeText(d.ArtistEdit(), "New Artist");
            d.DeleteButton()->click();   // the program picture nothing else names
            picked = QStringList{outside};
            d.AddButton()->click();
            // The picture decodes, and is then gone or cannot be stored.
            ASSERT_TRUE(WaitForEvents([&] { return !d.CoverWidget()->IsChecking(); }, 30000));
            c.fault();
            if (DB_IsOpen())
                before = Snapshot();
            Press(d.ButtonBox(), QDialogButtonBox::Ok);
            c.mend();
            if (before.isEmpty())
                before = Snapshot();
            stillOpen = d.result() != QDialog::Accepted;
        };
        // The database case takes its picture after reopening: compare
        // against the state before the fault instead.
        const QString untouched = Snapshot();
        page->EditTagsMusic(Row(1));
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().contains("Nothing was changed")) << messages.first().toStdString();
        const QString after = Snapshot();
        EXPECT_EQ(after, before);
        if (!DB_IsOpen())
            continue;
        EXPECT_TRUE(QFile::exists(song));
        EXPECT_TRUE(QFile::exists(programCover));
        EXPECT_EQ(Row(1)->GetMusicPath(), song);
        EXPECT_EQ(Row(1)->text(CTreeWidgetItem::ColName), QStringLiteral("Old Title"));
        EXPECT_FALSE(Row(1)->IsBusy());
        if (QByteArray(c.name).startsWith("the library")) {
            EXPECT_EQ(after, untouched);
        }
    }
}

TEST_F(TagEditorTest, PicturesAndNamesOthersStillUseStay)
{
    // A file of the new title's name exists already; a folder of the same
    // name as the pictures folder but in other letter case is not it.
    WriteFile(Path("New Title.mp3"), "someone else's song");
    const QString otherCase = dir.path() + "/home/pictures/tavrel/sonacap";
    QDir().mkpath(otherCase);
    const QString lower = otherCase + "/lower.png";
    WriteImage(lower, Qt::darkGreen);

    script = [&](CMusicTagsEditDialog& d) {
        TypeText(d.TitleEdit(), "New Title");
        // Every candidate goes: the program picture, the user's own one and
        // the one another song shares.
        for (int i = 0; i < 3; ++i)
            d.DeleteButton()->click();
        EXPECT_FALSE(d.DeleteButton()->isEnabled());
        // The program picture comes back, picked from the pictures folder.
        picked = QStringList{programCover, lower};
        d.AddButton()->click();
        Press(d.ButtonBox(), QDialogButtonBox::Ok);
    };
    page->EditTagsMusic(Row(1));
    EXPECT_TRUE(messages.isEmpty());

    const auto r = Stored(1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->MusicPath, Path("New Title 1.mp3"));
    EXPECT_EQ(Bytes(Path("New Title.mp3")), QByteArray("someone else's song"));
    ASSERT_EQ(r->Info.CoverCount, 2);
    EXPECT_EQ(QString::fromUtf8(r->Info.CoverPaths[0]), programCover);   // not copied again
    const QString copy = QString::fromUtf8(r->Info.CoverPaths[1]);
    EXPECT_EQ(QFileInfo(copy).absolutePath(), PicturesFolder());
    EXPECT_EQ(Bytes(copy), Bytes(lower));
    for (const QString& kept : {programCover, userCover, sharedCover, lower})
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
    // The shared picture keeps the other song's row; this song's rows went.
    EXPECT_EQ(DB_GetImageId(sharedCover), 1);
    EXPECT_EQ(DB_GetImageId(userCover), 0);
    const auto other = Stored(2);
    ASSERT_EQ(other->Info.CoverCount, 1);
    EXPECT_EQ(other->Info.CoverIds[0], 21);
    page->TagWriter()->WaitUntilIdle();
}

TEST_F(TagEditorTest, FieldsShowAndStoreTheRecordsTexts)
{
    struct Case {
        const char* name;
        const char* genre;                  // stored before
        QStringList items;                  // the box shows
        std::function<void(QComboBox*)> pick;
        const char* stored;                 // genre text after OK
    };
    const Case cases[] = {
        {"choose the second", "Rock;Pop;", {"Rock", "Pop"}, [](QComboBox* b) { b->setCurrentIndex(1); }, "Pop;Rock;"},
        {"no final separator", "Rock;Pop", {"Rock"}, nullptr, "Rock;"},
        {"empty part ends the text", "Rock;;Pop;", {"Rock"}, nullptr, "Rock;"},
        {"leading empty part", ";Rock;", {"", "Rock"}, [](QComboBox* b) { b->setCurrentIndex(1); }, ";Rock;"},
        {"one genre without separator", "Jazz", {"Jazz"}, nullptr, "Jazz;"},
        {"a genre twice", "Rock;Pop;Rock;", {"Rock", "Pop"}, nullptr, "Rock;Pop;"},
        {"typed over the first", "Rock;", {"Rock"}, [](QComboBox* b) { b->setEditText("Jazz"); }, "Jazz;Rock;"},
        {"no genre", "", {"Other"}, nullptr, "Other;"},
        {"six genres keep five", "A;B;C;D;E;F;", {"A", "B", "C", "D", "E", "F"},
         [](QComboBox* b) { b->setCurrentIndex(5); }, "F;A;B;C;D;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Stored(1);
        SET_FIELD(r->Info.Genre, QString::fromUtf8(c.genre));
        DB_UpdateMusicInfo(r.get());
        // A genre the song's file holds would show where the library has none.
        if (*c.genre == '\0') {
            page->TagWriter()->WaitUntilIdle();
            WriteFile(r->MusicPath, Mp3Bytes());
        }
        script = [&](CMusicTagsEditDialog& d) {
            QStringList items;
            for (int i = 0; i < d.GenreBox()->count(); ++i)
                items << d.GenreBox()->itemText(i);
            EXPECT_EQ(items, c.items);
            if (c.pick)
                c.pick(d.GenreBox());
            Press(d.ButtonBox(), QDialogButtonBox::Ok);
        };
        page->EditTagsMusic(Row(1));
        EXPECT_STREQ(Stored(1)->Info.Genre, c.stored);
    }

    // Years lose their leading zeros; the field takes four digits at most.
    // A date the user did not type in stays whole, focused or not.
    const struct {
        const char* before;
        const char* typed;   // null: focused and left, nothing typed
        const char* stored;
    } years[] = {{"1999", "0042", "42"},     {"1999", "0000", ""},       {"1999", "2024", "2024"},
                 {"1999", "12345", "1234"},  {"1999", "19a9", "199"},    {"2004-03-15", "2005", "2005"},
                 {"2004-03-15", nullptr, "2004-03-15"}};
    for (const auto& y : years) {
        SCOPED_TRACE(y.typed ? y.typed : y.before);
        auto r = Stored(1);
        SET_FIELD(r->Info.Year, QString::fromUtf8(y.before));
        DB_UpdateMusicInfo(r.get());
        script = [&](CMusicTagsEditDialog& d) {
            if (y.typed) {
                TypeText(d.YearEdit(), y.typed);
            } else {
                QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
                QApplication::sendEvent(d.YearEdit(), &in);
                QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
                QApplication::sendEvent(d.YearEdit(), &out);
                emit d.YearEdit()->editingFinished();
            }
            Press(d.ButtonBox(), QDialogButtonBox::Ok);
        };
        page->EditTagsMusic(Row(1));
        EXPECT_STREQ(Stored(1)->Info.Year, y.stored);
    }
    page->TagWriter()->WaitUntilIdle();
}

TEST_F(TagEditorTest, AnUntitledSongShowsItsFileNameAndTheCoverButtonsFollowTheCount)
{
    // A song without a title, in the library or its file, shows its file's
    // name without the extension (not cut at its first dot), stores it as
    // the title and keeps its file name (the name already holds it).
    auto r = Stored(1);
    SET_FIELD(r->Info.MusicName, "");
    const QString dotted = Path("My.Song.mp3");
    ASSERT_TRUE(QFile::remove(song));
    WriteFile(dotted, Mp3Bytes());
    r->MusicPath = dotted;
    DB_UpdateMusicInfo(r.get());
    Rebuild();
    const QString a = Jpeg("a.jpg", Qt::red), b = Jpeg("b.jpg", Qt::green);
    script = [&](CMusicTagsEditDialog& d) {
        EXPECT_EQ(d.TitleEdit()->GetText(), QStringLiteral("My.Song"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Music Tags Edit"));
        EXPECT_EQ(d.TitleEdit()->maxLength(), 127);
        EXPECT_EQ(d.YearEdit()->maxLength(), 4);
        EXPECT_TRUE(d.AddButton()->isEnabled());
        EXPECT_TRUE(d.DeleteButton()->isEnabled());
        // Five candidates: Add is off; a sixth picked one is not taken.
        picked = QStringList{a, b, Jpeg("c.jpg", Qt::blue)};
        d.AddButton()->click();
        EXPECT_EQ(d.CoverWidget()->CoverCount(), 5);
        EXPECT_FALSE(d.AddButton()->isEnabled());
        d.DeleteButton()->click();
        EXPECT_TRUE(d.AddButton()->isEnabled());
        // A file that is no picture stops the ones after it.
        WriteFile(Path("bad.jpg"), "text");
        picked = QStringList{Path("bad.jpg"), a};
        d.AddButton()->click();
        EXPECT_EQ(d.CoverWidget()->CoverCount(), 4);
        Press(d.ButtonBox(), QDialogButtonBox::Ok);
    };
    page->EditTagsMusic(Row(1));
    EXPECT_STREQ(Stored(1)->Info.MusicName, "My.Song");
    EXPECT_EQ(Stored(1)->MusicPath, dotted);
    EXPECT_EQ(Stored(1)->Info.CoverCount, 4);
    page->TagWriter()->WaitUntilIdle();
}

TEST_F(TagEditorTest, APictureTooLargeForACoverIsRefusedAndTheUserIsTold)
{
    const QString huge = Path("camera.png"), other = Path("camera2.png");
    WriteFile(huge, test_pictures::BlackPng(8000, 6000));
    QFile::copy(huge, other);
    const QString a = Jpeg("a.jpg", Qt::red);
    script = [&](CMusicTagsEditDialog& d) {
        // Picked with Add: refused, and so are the ones after it.
        picked = QStringList{huge, a};
        d.AddButton()->click();
        EXPECT_EQ(d.CoverWidget()->CoverCount(), 3);
        QCoreApplication::processEvents();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.at(0).contains("too large")) << messages.at(0).toStdString();
        EXPECT_TRUE(messages.at(0).contains("4096 x 4096")) << messages.at(0).toStdString();
        // Two dropped together: one notice for both.
        DropFiles(d.CoverWidget(), {huge, other});
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.size(), 2);
        EXPECT_EQ(d.CoverWidget()->CoverCount(), 3);
        Press(d.ButtonBox(), QDialogButtonBox::Ok);
    };
    page->EditTagsMusic(Row(1));
    EXPECT_EQ(Stored(1)->Info.CoverCount, 3);
    page->TagWriter()->WaitUntilIdle();
}

TEST_F(TagEditorTest, APictureThatCannotBeDecodedIsTakenBackAndTheUserIsTold)
{
    // Its header is whole; its pixels end at 40 % of its rows.
    const QString damaged = Path("damaged.bmp");
    WriteFile(damaged, test_pictures::BmpCutShort(test_pictures::Encoded(test_pictures::Cover(64), "BMP"), 0.4));
    const QString a = Jpeg("a.jpg", Qt::red);
    // Until the pictures are decoded and the notice is up.
    const auto settle = [](CMusicTagsEditDialog& d) {
        EXPECT_TRUE(WaitForEvents([&] { return !d.CoverWidget()->IsChecking(); }, 30000));
        QCoreApplication::processEvents();
    };
    script = [&](CMusicTagsEditDialog& d) {
        // Picked with Add and taken by their headers; OK pressed while they
        // are decoded saves nothing once the damaged one is taken back.
        picked = QStringList{damaged, a};
        d.AddButton()->click();
        EXPECT_EQ(d.CoverWidget()->CoverCount(), 5);
        Press(d.ButtonBox(), QDialogButtonBox::Ok);
        settle(d);
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.CoverWidget()->CoverCount(), 4);
        EXPECT_TRUE(d.AddButton()->isEnabled());
        // The save no longer waits: the dialog is the user's again.
        EXPECT_FALSE(d.WaitsToSave());
        EXPECT_TRUE(d.TitleEdit()->isEnabled());
        EXPECT_TRUE(d.ButtonBox()->button(QDialogButtonBox::Ok)->isEnabled());
        EXPECT_NE(d.cursor().shape(), Qt::BusyCursor);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.at(0).contains("cannot be used as a cover")) << messages.at(0).toStdString();
        // Dropped, the same.
        DropFiles(d.CoverWidget(), {damaged});
        EXPECT_EQ(d.CoverWidget()->CoverCount(), 5);
        settle(d);
        EXPECT_EQ(d.CoverWidget()->CoverCount(), 4);
        EXPECT_EQ(messages.size(), 2);
        Press(d.ButtonBox(), QDialogButtonBox::Ok);
    };
    page->EditTagsMusic(Row(1));
    const auto r = Stored(1);
    ASSERT_EQ(r->Info.CoverCount, 4);
    EXPECT_EQ(Bytes(QString::fromUtf8(r->Info.CoverPaths[3])), Bytes(a));
    page->TagWriter()->WaitUntilIdle();
}

TEST_F(TagEditorTest, AFileWhoseTagsCannotBeWrittenStaysAsItWasAndTheUserHearsOfIt)
{
    using namespace song_tags;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* told;
        bool otherName = false;
    } cases[] = {
        {"named like an MP3, but none", QByteArray(5000, 'z'), "could not be written"},
        // Its own tag holds a million tiny frames: the tag layer would parse
        // them before writing.
        {"an MP3 whose tag is beyond the bounds", Tag(TinyFrames(1000000)) + Mp3Bytes(), "could not be written"},
        // TagLib mismeasures a 2.3 extended header and sees none of the
        // frames after it: its copy would lose them all.
        {"an MP3 whose tag the tag library misreads",
         Tag(BigEndian32(6) + QByteArray(6, '\0') + Text("TIT2", "Old Title", 3) + Text("TALB", "Old Album", 3), 3, 0x40)
             + Mp3Bytes(),
         "without changing other data"},
        {"a song file of two names", Mp3Bytes(), "hard links", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        WriteFile(song, c.bytes);
        if (c.otherName) {
            ASSERT_EQ(::link(QFile::encodeName(song).constData(), QFile::encodeName(Path("second name.mp3")).constData()), 0);
        }
        script = [&](CMusicTagsEditDialog& d) {
            TypeText(d.ArtistEdit(), "Someone New");
            Press(d.ButtonBox(), QDialogButtonBox::Ok);
        };
        page->EditTagsMusic(Row(1));
        EXPECT_TRUE(page->notices.isEmpty());
        page->TagWriter()->WaitUntilIdle();
        // The library has the new data; the file is untouched, and the user is told.
        EXPECT_STREQ(Stored(1)->Info.Artist, "Someone New");
        const QString file = Stored(1)->MusicPath;
        EXPECT_EQ(Bytes(file), c.bytes);
        ASSERT_EQ(page->notices.size(), 1);
        EXPECT_TRUE(page->notices.first().contains(file)) << page->notices.first().toStdString();
        EXPECT_TRUE(page->notices.first().contains(c.told)) << page->notices.first().toStdString();
        EXPECT_FALSE(Row(1)->IsBusy());
    }
}

// A song file changed while its new tags are being written keeps what it
// holds, and the user hears of it; a song deleted meanwhile has nothing to
// be told of.
TEST_F(TagEditorTest, ASongChangedWhileItsTagsAreWrittenIsToldOf)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "changed");
        Reset();
        script = [&](CMusicTagsEditDialog& d) {
            TypeText(d.ArtistEdit(), "Someone New");
            Press(d.ButtonBox(), QDialogButtonBox::Ok);
        };
        page->EditTagsMusic(Row(1));
        // The write is on its way; the file changes before it lands.
        const QString file = Stored(1)->MusicPath;
        const QByteArray other = song_tags::Tag(song_tags::Text("TIT2", "Changed Meanwhile")) + Mp3Bytes();
        if (deleted)
            ASSERT_TRUE(QFile::remove(file));
        else
            WriteFile(file, other);
        page->TagWriter()->WaitUntilIdle();
        if (deleted) {
            EXPECT_TRUE(page->notices.isEmpty()) << page->notices.join('\n').toStdString();
            EXPECT_FALSE(QFile::exists(file));
            continue;
        }
        EXPECT_EQ(Bytes(file), other);
        ASSERT_EQ(page->notices.size(), 1);
        EXPECT_TRUE(page->notices.first().contains("changed while it was being written"))
            << page->notices.first().toStdString();
        EXPECT_TRUE(page->notices.first().contains(file));
    }
}

// A chosen cover that would make the song one the player no longer opens
// (junk before its tag, the first sound pushed out of reach) stays out of the
// file, but the texts edited with it go in, and the user hears of the cover.
TEST_F(TagEditorTest, ACoverTheFileCannotTakeLeavesItsTextsToLand)
{
    using namespace song_tags;
    const QByteArray file = QByteArray(2047, 'j') + Tag(Text("TIT2", "Old Title", 3), 3) + Mp3Bytes();
    WriteFile(song, file);
    WriteFile(userCover, test_pictures::NoisePng(200));
    script = [&](CMusicTagsEditDialog& d) {
        TypeText(d.ArtistEdit(), "Someone New");
        QTest::mouseClick(d.CoverWidget()->Tiles().at(1), Qt::LeftButton);
        Press(d.ButtonBox(), QDialogButtonBox::Ok);
    };
    page->EditTagsMusic(Row(1));
    page->TagWriter()->WaitUntilIdle();
    TagLib::MPEG::File mp3(QFile::encodeName(Stored(1)->MusicPath).constData());
    ASSERT_TRUE(mp3.hasID3v2Tag());
    EXPECT_EQ(Tag(mp3.ID3v2Tag(), "TPE1"), QStringLiteral("Someone New"));
    EXPECT_EQ(Tag(mp3.ID3v2Tag(), "TIT2"), QStringLiteral("Old Title"));
    EXPECT_TRUE(mp3.ID3v2Tag()->frameListMap()["APIC"].isEmpty());
    ASSERT_EQ(page->notices.size(), 1);
    EXPECT_TRUE(page->notices.first().contains("cover")) << page->notices.first().toStdString();
    EXPECT_TRUE(page->notices.first().contains(Stored(1)->MusicPath));
}

TEST_F(TagEditorTest, ALongTitleNamesTheFileAsTheRecordKeepsIt)
{
    // 100 Japanese characters are 300 bytes of UTF-8; the record keeps 127.
    const QString title = QString(100, QChar(0x97f3));
    script = [&](CMusicTagsEditDialog& d) {
        TypeText(d.TitleEdit(), "x");
        d.TitleEdit()->setText(title);   // pasted: the test keyboard knows ASCII only
        Press(d.ButtonBox(), QDialogButtonBox::Ok);
    };
    page->EditTagsMusic(Row(1));
    const auto r = Stored(1);
    const QString kept = QString::fromUtf8(r->Info.MusicName);
    EXPECT_EQ(kept, title.left(42));
    EXPECT_EQ(r->MusicPath, Path(kept + ".mp3"));
    EXPECT_TRUE(QFile::exists(r->MusicPath));
    page->TagWriter()->WaitUntilIdle();
}

// The library keeps 127 bytes of a title; the editor reads the file's own
// texts in the tag worker as it opens, shows the whole title, and a file
// renamed after the title takes the whole one. A read that has not come
// within a moment of OK leaves the library's texts to go on with.
TEST_F(TagEditorTest, TheEditorShowsAndKeepsTheFilesWholeTitle)
{
    using namespace song_tags;
    const QString whole = QString("Allegro ma non troppo e molto vivace in the key of D ").repeated(4).trimmed();
    ASSERT_GT(whole.toUtf8().size(), 127);
    const QString kept = whole.left(127);
    struct Case {
        const char* name;
        bool workerAnswers;    // the read is waited for before anything is typed
        QString shown;         // the title once the read came (or OK was pressed)
        QString fileName;
    };
    const Case cases[] = {
        {"read before the user types", true, whole, whole},
        {"a worker that does not answer", false, kept, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        WriteFile(song, Tag(UnicodeText("TIT2", whole, 3) + Text("TPE1", "Old Artist", 3), 3) + Mp3Bytes());
        auto r = Stored(1);
        SET_FIELD(r->Info.MusicName, whole);
        ASSERT_EQ(QString::fromUtf8(r->Info.MusicName), kept);
        SET_FIELD(r->Info.Artist, "Old Artist");
        ASSERT_EQ(DB_UpdateMusicInfo(r.get()), 0);
        Rebuild();
        // A worker that takes the request and never answers.
        const QString silentWorker = Path("silent-worker.sh");
        WriteFile(silentWorker, "#!/bin/sh\nexec sleep 30\n");
        ASSERT_TRUE(QFile::setPermissions(silentWorker, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const TagWorker::Options saved = TagWorker::Defaults();
        TagWorker::Options silent = saved;
        silent.program = QFile::encodeName(silentWorker).toStdString();
        if (!c.workerAnswers)
            TagWorker::SetDefaults(silent);
        qint64 okMs = -1;
        script = [&](CMusicTagsEditDialog& d) {
            if (c.workerAnswers) {
                QElapsedTimer waited;
                waited.start();
                // The read's texts reach the dialog through its event queue.
                while ((!d.HasFileTexts() || d.TitleEdit()->GetText() != c.shown) && waited.elapsed() < 5000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                EXPECT_TRUE(d.HasFileTexts());
                EXPECT_EQ(d.TitleEdit()->GetText(), c.shown);
            }
            TypeText(d.ArtistEdit(), "New Artist");
            QElapsedTimer ok;
            ok.start();
            Press(d.ButtonBox(), QDialogButtonBox::Ok);
            okMs = ok.elapsed();
            EXPECT_EQ(d.TitleEdit()->GetText(), c.shown);
            TagWorker::SetDefaults(saved);
        };
        page->EditTagsMusic(Row(1));
        page->TagWriter()->WaitUntilIdle();
        // Save waits for the read a moment at most (not the worker's own
        // bound of 5 s), with room for a loaded machine.
        EXPECT_LT(okMs, CMusicTagsEditDialog::kFileTextsWaitMs + 2500);
        if (!c.workerAnswers) {
            EXPECT_GE(okMs, CMusicTagsEditDialog::kFileTextsWaitMs - 50);
        }
        const auto stored = Stored(1);
        EXPECT_EQ(QString::fromUtf8(stored->Info.MusicName), kept);
        EXPECT_EQ(stored->MusicPath, Path(c.fileName + ".mp3"));
        TagLib::MPEG::File mp3(QFile::encodeName(stored->MusicPath).constData());
        ASSERT_TRUE(mp3.hasID3v2Tag());
        EXPECT_EQ(Tag(mp3.ID3v2Tag(), "TIT2"), whole);
        EXPECT_EQ(Tag(mp3.ID3v2Tag(), "TPE1"), QStringLiteral("New Artist"));
    }
}

// A song that came in by its file name has no texts in the library: the
// editor shows the file's own wherever the library's are empty or cut, but
// not over what the user typed before they came, and OK stores what it
// shows (the file named after its title).
TEST_F(TagEditorTest, TheEditorShowsTheFilesTextsWhereTheLibrarysAreEmptyOrCut)
{
    using namespace song_tags;
    const QString album = QString("Complete Symphonies from the original tapes ").repeated(4).trimmed();
    ASSERT_GT(album.toUtf8().size(), 127);
    const struct {
        const char* name;
        bool typedFirst;   // the user typed an artist before the file's texts came
        QString artist;
    } cases[] = {
        {"read before the user types", false, "Orchestra"},
        {"an artist typed before the read came", true, "Mine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        WriteFile(song, Tag(Text("TIT2", "Symphony No. 9", 3) + Text("TPE1", "Orchestra", 3)
                                + UnicodeText("TALB", album, 3) + Text("TYER", "1824", 3)
                                + Text("TCON", "Classical", 3),
                            3)
                            + Mp3Bytes());
        auto r = Stored(1);
        for (char* field : {r->Info.MusicName, r->Info.Artist, r->Info.Year, r->Info.Genre})
            field[0] = '\0';
        SET_FIELD(r->Info.Album, album);
        ASSERT_EQ(DB_UpdateMusicInfo(r.get()), 0);
        Rebuild();
        script = [&](CMusicTagsEditDialog& d) {
            if (c.typedFirst)
                TypeText(d.ArtistEdit(), "Mine");
            QElapsedTimer waited;
            waited.start();
            // The read's texts reach the dialog through its event queue.
            while ((!d.HasFileTexts() || d.YearEdit()->GetText().isEmpty()) && waited.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_EQ(d.TitleEdit()->GetText(), QStringLiteral("Symphony No. 9"));
            EXPECT_EQ(d.ArtistEdit()->GetText(), c.artist);
            EXPECT_EQ(d.AlbumEdit()->GetText(), album);
            EXPECT_EQ(d.YearEdit()->GetText(), QStringLiteral("1824"));
            EXPECT_EQ(d.GenreBox()->currentText(), QStringLiteral("Classical"));
            Press(d.ButtonBox(), QDialogButtonBox::Ok);
        };
        page->EditTagsMusic(Row(1));
        page->TagWriter()->WaitUntilIdle();
        const auto stored = Stored(1);
        EXPECT_STREQ(stored->Info.MusicName, "Symphony No. 9");
        EXPECT_EQ(QString::fromUtf8(stored->Info.Artist), c.artist);
        EXPECT_EQ(QString::fromUtf8(stored->Info.Album), album.left(127));
        EXPECT_STREQ(stored->Info.Year, "1824");
        EXPECT_STREQ(stored->Info.Genre, "Classical;");
        EXPECT_EQ(stored->MusicPath, Path("Symphony No. 9.mp3"));
    }
}

// The song's file takes only what the user changed in the editor: the
// pictures the library never showed, a title the library keeps only in part
// and a genre the file never had stay as the file has them.
TEST_F(TagEditorTest, TheFileTakesOnlyWhatTheUserChanged)
{
    using namespace song_tags;
    const QString title = QString("Symphony No. 9 in D minor, Op. 125 \"Choral\": IV. Presto - Allegro assai - "
                                  "Presto (O Freunde, nicht diese Toene!) - "
                                  "Allegro assai (Freude, schoener Goetterfunken)");
    ASSERT_GT(title.size(), 127);
    const QByteArray front = Bytes(Jpeg("front.jpg", Qt::darkBlue));
    const QByteArray back = Bytes(Jpeg("back.jpg", Qt::darkRed));
    const QByteArray file = Tag(UnicodeText("TIT2", title, 3) + Text("TPE1", "Old Artist", 3)
                                    + Picture(front, 3, "", 3) + Picture(back, 4, "", 3), 3)
                            + Mp3Bytes();
    struct Case {
        const char* name;
        const char* storedGenre;
        std::function<void(CMusicTagsEditDialog&)> edit;
        const char* artist;
        const char* genre;                         // "": none
        QList<QPair<int, QByteArray>> pictures;    // type and bytes, in order
    };
    const QList<QPair<int, QByteArray>> both{{3, front}, {4, back}};
    const Case cases[] = {
        {"the artist retyped", "", [](CMusicTagsEditDialog& d) { TypeText(d.ArtistEdit(), "New Artist"); },
         "New Artist", "", both},
        {"the genre box left as it shows the song without one", "",
         [](CMusicTagsEditDialog& d) {
             EXPECT_EQ(d.GenreBox()->currentText(), QStringLiteral("Other"));
             TypeText(d.AlbumEdit(), "An Album");
         },
         "Old Artist", "", both},
        {"a genre typed", "", [](CMusicTagsEditDialog& d) { d.GenreBox()->setEditText("Jazz"); }, "Old Artist",
         "Jazz", both},
        // An earlier edit stored the box's stand-in, which the library then
        // lists after the new genre.
        {"a genre typed after an edit that stored the stand-in", "Other;",
         [](CMusicTagsEditDialog& d) { d.GenreBox()->setEditText("Folk"); }, "Old Artist", "Folk", both},
        {"another cover chosen", "",
         [](CMusicTagsEditDialog& d) { QTest::mouseClick(d.CoverWidget()->Tiles().at(1), Qt::LeftButton); },
         "Old Artist", "", {{3, Bytes(userCover)}, {4, back}}},
        {"every cover deleted", "",
         [](CMusicTagsEditDialog& d) {
             while (d.DeleteButton()->isEnabled())
                 d.DeleteButton()->click();
         },
         "Old Artist", "", {{4, back}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        WriteFile(song, file);
        // The song as the library took it in: the title cut to its field, no genre.
        auto r = Stored(1);
        SET_FIELD(r->Info.MusicName, title);
        SET_FIELD(r->Info.Artist, "Old Artist");
        SET_FIELD(r->Info.Album, "");
        SET_FIELD(r->Info.Year, "");
        SET_FIELD(r->Info.Genre, c.storedGenre);
        ASSERT_EQ(DB_UpdateMusicInfo(r.get()), 0);
        Rebuild();
        script = [&](CMusicTagsEditDialog& d) {
            c.edit(d);
            Press(d.ButtonBox(), QDialogButtonBox::Ok);
        };
        page->EditTagsMusic(Row(1));
        page->TagWriter()->WaitUntilIdle();
        EXPECT_TRUE(page->notices.isEmpty());

        TagLib::MPEG::File mp3(QFile::encodeName(Stored(1)->MusicPath).constData());
        ASSERT_TRUE(mp3.hasID3v2Tag());
        TagLib::ID3v2::Tag* tag = mp3.ID3v2Tag();
        EXPECT_EQ(tag->header()->majorVersion(), 3u);
        EXPECT_EQ(Tag(tag, "TIT2"), title);
        EXPECT_EQ(Tag(tag, "TPE1"), QString(c.artist));
        EXPECT_EQ(Tag(tag, "TCON"), QString(c.genre));
        QList<QPair<int, QByteArray>> pictures;
        for (const TagLib::ID3v2::Frame* frame : tag->frameListMap()["APIC"]) {
            const auto* picture = static_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
            const TagLib::ByteVector bytes = picture->picture();
            pictures.append({int(picture->type()), QByteArray(bytes.data(), int(bytes.size()))});
        }
        EXPECT_EQ(pictures, c.pictures);
    }
}

TEST(DefLineEditTest, ALongValueShowsCutUntilFocusedAndIsKeptWhole)
{
    const QString value = QString("A rather long title that cannot fit a narrow field ").repeated(2);
    CDefLineEdit edit(value, nullptr);
    // As the dialog's layout sizes it, before anything has the focus.
    edit.resize(80, 24);
    QResizeEvent narrow(QSize(80, 24), QSize(200, 24));
    QApplication::sendEvent(&edit, &narrow);
    EXPECT_LT(edit.text().size(), value.size());
    EXPECT_TRUE(value.startsWith(edit.text()));
    EXPECT_LE(edit.fontMetrics().horizontalAdvance(edit.text()), 80);
    EXPECT_EQ(edit.GetText(), value);

    // Focused, it shows and edits the whole text.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&edit, &in);
    EXPECT_EQ(edit.text(), value);
    QResizeEvent narrower(QSize(60, 24), QSize(80, 24));
    QApplication::sendEvent(&edit, &narrower);
    EXPECT_EQ(edit.text(), value);
    edit.setText("Short");
    EXPECT_EQ(edit.GetText(), QStringLiteral("Short"));
}
