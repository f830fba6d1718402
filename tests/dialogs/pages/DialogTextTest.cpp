// Notices, questions and the export name files, folders, devices and the
// system's own error texts: every such text shows as its characters.
#include "CAddToiTunesDialog.h"
#include "CDeleteDialog.h"
#include "CMyTitleBar.h"
#include "CToiTunesThread.h"
#include "../../common/ShownText.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {
// Side in pixels of the square picture written to disk, also handed to the label check.
constexpr int kPictureSide = 300;

// Clears Info byte by byte so every field of the song record starts at zero, then sets only the
// path.
MusicInfoRow SongAt(const QString& path)
{
    MusicInfoRow row;
    std::memset(&row.Info, 0, sizeof row.Info);
    row.MusicPath = path;
    return row;
}
} // namespace

TEST(DialogText, OutsideTextsInDialogsShowAsTheirCharacters)
{
    // The picture is saved into a temporary folder so the img tags in the names below point at a
    // real image file.
    QTemporaryDir dir;
    const QString picture = dir.path() + "/picture.png";
    QImage image(kPictureSide, kPictureSide, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(picture, "PNG"));
    // The names mix markup, an entity and an img tag; the label check expects them shown as plain
    // characters.
    const QString folder = QString("/music/<b>Songs</b> &amp; more<img src=\"%1\">").arg(picture);
    const QString file = QString("<i>Harbour</i> Lights<img src=\"%1\">.mp3").arg(picture);
    const QString notice = QString("Recording has stopped: the output folder cannot be written:\n%1").arg(folder);

    struct Case {
        const char* what;
        // Makes the dialog and gives the label and the text it must show.
        std::function<std::pair<QLabel*, QString>(std::unique_ptr<QDialog>&)> show;
    };
    // Each case builds its dialog, hands ownership to keep so the label outlives the lambda, and
    // returns the label with the exact text it must show.
    const Case cases[] = {
        {"notice",
         [&](std::unique_ptr<QDialog>& keep) {
             auto* dialog = new CDeleteDialog(notice, {{QDialogButtonBox::Ok, "Ok", true}}, nullptr);
             keep.reset(dialog);
             return std::make_pair(dialog->MessageLabel(), notice);
         }},
        {"question with a check box",
         [&](std::unique_ptr<QDialog>& keep) {
             const QString question = QString("Delete the play list \"%1\"?").arg(file);
             auto* dialog = new CDeleteDialog(
                 question, {{QDialogButtonBox::Cancel, "Cancel", true}, {QDialogButtonBox::Ok, "Delete", false}},
                 nullptr, true, false);
             keep.reset(dialog);
             return std::make_pair(dialog->MessageLabel(), question);
         }},
        {"dialog title",
         [&](std::unique_ptr<QDialog>& keep) {
             auto* dialog = new CDeleteDialog(QString("Ok?"), {{QDialogButtonBox::Ok, "Ok", true}}, nullptr);
             dialog->SetWindowTitle(file);
             keep.reset(dialog);
             return std::make_pair(dialog->TitleBar()->TitleLabel(), file);
         }},
        {"export progress",
         [&](std::unique_ptr<QDialog>& keep) {
             // A file name holds no "/", so no picture path either.
             const QString name = "Harbour <b>&amp; Lights.mp3";
             auto* dialog = new CAddToiTunesDialog({SongAt(folder + "/" + name), SongAt("/music/next.mp3")}, nullptr);
             keep.reset(dialog);
             // Worker can be null; when it is present, waiting for the thread and then processing
             // events lets its queued signals land before the progress step is set.
             if (CToiTunesThread* worker = dialog->Worker())
                 worker->wait();
             QCoreApplication::processEvents();
             // Step 1 points at the first song, whose file name must end the label text.
             dialog->ProgressBarValueChange(1);
             EXPECT_TRUE(dialog->TextLabel()->text().endsWith(name)) << dialog->TextLabel()->text().toStdString();
             return std::make_pair(dialog->TextLabel(), dialog->TextLabel()->text());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so each case's dialog is deleted before the next case builds
        // its own.
        std::unique_ptr<QDialog> dialog;
        const auto shown = c.show(dialog);
        shown_text::ExpectLabelShowsText(shown.first, shown.second, kPictureSide);
    }
}
