#pragma once

// Answers a dialog with a real key press, for tests of what Return, keypad
// Enter and Escape do on the program's questions.
//
// This folder has no CMakeLists.txt of its own; a test includes this header by path.

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

// What ExecPressingKey returns when the key left the dialog open, and when
// the dialog never became the active window.
constexpr int kLeftOpen = -1000;
constexpr int kNeverActive = -1001;

// Once `window` (shown, modal or not) is active, presses `key` (Qt::Key_Enter
// is the keypad's) on it, as the window system delivers a key: through the
// shortcuts to whichever widget has the focus. `focus`, when given, takes
// the focus first, as a Tab or a click would. False when the window never
// became active or went meanwhile: no key was pressed.
inline bool PressKeyOnWindow(QWidget* window, Qt::Key key, QWidget* focus = nullptr)
{
    QPointer<QWidget> shown(window);
    QPointer<QWidget> target(focus);
    if (!QTest::qWaitForWindowActive(window) || !shown)
        return false;
    if (target)
        target->setFocus(Qt::TabFocusReason);
    // The press may end the window (Escape on a note that deletes itself):
    // its release then goes nowhere, as the window system's would.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QPointer<QWindow> handle(shown->windowHandle());
    QTest::keyPress(handle.data(), key, modifiers);
    if (handle && shown && shown->isVisible())
        QTest::keyRelease(handle.data(), key, modifiers);
    return true;
}

// Runs `dialog` modally and, once it is shown and active, presses `key` on
// it (PressKeyOnWindow). Returns what exec() returned, or kLeftOpen when the
// key answered nothing within a second (the dialog is then ended with that
// value).
inline int ExecPressingKey(QDialog* dialog, Qt::Key key, QWidget* focus = nullptr)
{
    QPointer<QDialog> shown(dialog);
    QPointer<QWidget> target(focus);
    QTimer::singleShot(0, dialog, [shown, target, key] {
        if (!shown)
            return;
        if (!PressKeyOnWindow(shown.data(), key, target.data())) {
            if (shown)
                shown->done(kNeverActive);
            return;
        }
        // Keypad Enter presses the button through its shortcut, which
        // clicks it a moment later.
        QTimer::singleShot(1000, shown.data(), [shown] {
            if (shown && shown->isVisible())
                shown->done(kLeftOpen);
        });
    });
    return dialog->exec();
}

// The name of one of the three keys above, for a test's messages.
inline const char* KeyName(Qt::Key key)
{
    return key == Qt::Key_Return ? "Return" : key == Qt::Key_Enter ? "keypad Enter" : "Escape";
}
