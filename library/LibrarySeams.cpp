/*
 * Holds the hooks the library uses for the tag editor, for showing files and for questions, each
 * kept in a function-local static std::function that its Set function replaces. Callers go through
 * RunTagEditor, RevealFileInFileManager and AskLibraryQuestion, which use the installed hook or a
 * fallback. Without a hook, the editor and question calls do nothing, and file showing falls back
 * to the D-Bus file manager call and then to opening the file's folder.
 */
#include "LibrarySeams.h"

#include "DesktopLinks.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QFileInfo>
#include <QUrl>

namespace {
// Function-local statics are built on first use, so a setter may run before or after any caller.
TagEditorRunner& Editor()
{
    static TagEditorRunner runner;
    return runner;
}

FileRevealer& Revealer()
{
    static FileRevealer revealer;
    return revealer;
}

QuestionAsker& Asker()
{
    static QuestionAsker asker;
    return asker;
}
} // namespace

void SetTagEditorRunner(TagEditorRunner runner)
{
    Editor() = std::move(runner);
}

bool RunTagEditor(MusicInfoRow* record, QWidget* parent, TagEditorChoices* choices)
{
    if (!record)
        return false;
    if (!Editor()) {
        qWarning() << "RunTagEditor: no tag editor installed";
        return false;
    }
    // A null choices gets this scratch object, so every runner may write through the pointer.
    TagEditorChoices unused;
    return Editor()(record, parent, choices ? choices : &unused);
}

void SetFileRevealer(FileRevealer revealer)
{
    Revealer() = std::move(revealer);
}

bool RevealFileInFileManager(const QString& path)
{
    // An installed revealer replaces the default entirely.
    return Revealer() ? Revealer()(path) : DefaultRevealFile(path);
}

bool FileManagerShowItem(const QDBusConnection& bus, const QString& path, std::function<void(bool accepted)> done)
{
    if (path.isEmpty() || !bus.isConnected())
        return false;
    // Asked whether or not a file manager runs yet: the bus starts one that
    // provides the service on demand, and answers at once when none does.
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // ShowItems takes a list of URIs and a startup id, here left empty.
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    // A proper URI: spaces and other characters percent-encoded.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // Sent asynchronously with a 5000 ms timeout; the watcher has no parent and deletes itself
    // once finished.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         const bool accepted = !finished->isError();
                         if (!accepted)
                             qWarning() << "FileManagerShowItem: ShowItems failed:" << finished->error().message();
                         finished->deleteLater();
                         if (done)
                             done(accepted);
                     });
    return true;
}

bool RevealFile(const QDBusConnection& bus, const QString& path)
{
    if (path.isEmpty())
        return false;
    // No file manager service: the folder that holds the file is opened;
    // when nothing opens that either, the user is told where it is.
    const auto openFolder = [path] {
        OpenWithDesktop(QApplication::activeWindow(), QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    };
    // openFolder holds its own copy of path because the callback runs after RevealFile has
    // returned; a rejected call falls back to the folder.
    if (FileManagerShowItem(bus, path, [openFolder](bool accepted) {
            if (!accepted)
                openFolder();
        }))
        return true;
    // Nothing could be sent, so the folder is opened at once; any non-empty path returns true
    // either way.
    openFolder();
    return true;
}

bool DefaultRevealFile(const QString& path)
{
    return RevealFile(QDBusConnection::sessionBus(), path);
}

void SetQuestionAsker(QuestionAsker asker)
{
    Asker() = std::move(asker);
}

int AskLibraryQuestion(QWidget* parent, const QString& text, const QList<DialogButtonInfo>& buttons, bool checkBox,
                       bool* checked)
{
    // Reset first, so a caller reads false whenever no dialog answers.
    if (checked)
        *checked = false;
    if (!Asker()) {
        qWarning() << "AskLibraryQuestion: no question dialog installed:" << text;
        // 0 is the same result as closing the dialog.
        return 0;
    }
    return Asker()(parent, text, buttons, checkBox, checked);
}
