/*
 * Exercises the confirmation dialog built from a list of standard-button records. It checks where
 * the dialog's one or two button boxes sit in the grid, which button is the default and answers
 * Return or Enter, and what exec() returns for a click, a key or a close. It also covers the
 * optional do-not-show-again box and the shutdown countdown. Dialogs are driven either directly or
 * inside exec() through RunDialog, which queues the action so it runs once the modal loop has
 * started. The countdown tests swap the global shutdown hook for a counting one in SetUp and
 * restore the previous hook in TearDown, so no real power-off happens and later tests see the old
 * hook.
 */
#include "../../common/DialogKeys.h"
#include "CDeleteDialog.h"
#include "SystemHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Standard button values are kept as plain ints, the type that DialogButtonInfo's StandardButton
// and exec()'s result are compared with.
constexpr int kOk = QDialogButtonBox::Ok;
constexpr int kCancel = QDialogButtonBox::Cancel;
constexpr int kYes = QDialogButtonBox::Yes;
constexpr int kNo = QDialogButtonBox::No;

// Lets the case tables write a braced list of records where a QList is wanted.
QList<DialogButtonInfo> Buttons(std::initializer_list<DialogButtonInfo> list)
{
    return QList<DialogButtonInfo>(list);
}

// Runs exec() and performs `act` once the dialog is up; returns the result.
int RunDialog(CDeleteDialog& dialog, const std::function<void()>& act)
{
    // A zero-delay timer fires only once exec() is running its own event loop, so act runs against
    // the shown modal dialog; exec() blocks until act closes it.
    QTimer::singleShot(0, act);
    return dialog.exec();
}

// Returns null for a null box, so a lookup can fall back from ButtonBox to FirstButtonBox, which
// stays null with fewer than three records.
QPushButton* ButtonOf(QDialogButtonBox* box, int standard)
{
    return box ? box->button(static_cast<QDialogButtonBox::StandardButton>(standard)) : nullptr;
}

struct GridPos {
    int row, column;
};
// Only row and column are returned; the span outputs are read into locals and dropped.
GridPos PosOf(QGridLayout* grid, QWidget* w)
{
    int r, c, rs, cs;
    grid->getItemPosition(grid->indexOf(w), &r, &c, &rs, &cs);
    return {r, c};
}
} // namespace

TEST(DeleteDialog, LayoutAndResultForOneTwoAndThreeButtons)
{
    // boxColumn is where the main button box must sit: with three records the lone first button
    // takes column 1 and the box moves to column 2.
    struct Case {
        QList<DialogButtonInfo> buttons;
        int press;            // standard button to click
        bool separateFirst;   // three records: the first stands alone
        int boxColumn;
    };
    const std::vector<Case> cases = {
        {Buttons({{kOk, "OK", true}}), kOk, false, 1},
        {Buttons({{kCancel, "Cancel", true}, {kOk, "Delete", false}}), kOk, false, 1},
        {Buttons({{kCancel, "Cancel", false}, {kNo, "No", false}, {kYes, "Yes", true}}), kNo, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons.size());
        CDeleteDialog dialog("Question?", c.buttons);
        QGridLayout* grid = dialog.Grid();
        EXPECT_EQ(PosOf(grid, dialog.ButtonBox()).column, c.boxColumn);
        EXPECT_EQ(PosOf(grid, dialog.ButtonBox()).row, 1);
        // A separate first box exists only in the three-record case, and Cancel must live there
        // and not in the main box.
        EXPECT_EQ(dialog.FirstButtonBox() != nullptr, c.separateFirst);
        if (c.separateFirst) {
            EXPECT_EQ(PosOf(grid, dialog.FirstButtonBox()).column, 1);
            EXPECT_NE(ButtonOf(dialog.FirstButtonBox(), kCancel), nullptr);
            EXPECT_EQ(ButtonOf(dialog.ButtonBox(), kCancel), nullptr);
        }
        // Each record's button is looked for in the main box first, then in the first box; its
        // default flag must match both isDefault and an Enter shortcut.
        for (const DialogButtonInfo& info : c.buttons) {
            QPushButton* b = ButtonOf(dialog.ButtonBox(), info.StandardButton);
            if (!b)
                b = ButtonOf(dialog.FirstButtonBox(), info.StandardButton);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), info.text);
            EXPECT_EQ(b->isDefault(), info.isDefault);
            EXPECT_EQ(b->shortcut() == QKeySequence(Qt::Key_Enter), info.isDefault);
        }
        // Only a Cancel press in a three-record dialog needs the first box; the shown cases press
        // Ok or No, so the main box is clicked.
        QDialogButtonBox* box = (c.separateFirst && c.press == kCancel) ? dialog.FirstButtonBox() : dialog.ButtonBox();
        // exec() must return the pressed standard button's own value, e.g. kNo for the
        // three-record case.
        EXPECT_EQ(RunDialog(dialog, [&] { ButtonOf(box, c.press)->click(); }), c.press);
        EXPECT_FALSE(dialog.IsChecked());
    }
}

// Return and keypad Enter press the button the caller named default and
// Escape answers 0, pressed on the shown dialog's window whichever button has
// the focus: the window system focuses the one its layout puts first, which
// took Return for itself ("Quit" for a "No" default).
TEST(DeleteDialog, KeysAnswerTheNamedDefaultWhicheverButtonHasTheFocus)
{
    struct Case {
        const char* name;
        QList<DialogButtonInfo> buttons;
        bool checkBox;
        int onReturn;   // what Return and Enter answer
    };
    const std::vector<Case> cases = {
        {"quit question", Buttons({{kCancel, "No", true}, {kOk, "Quit", false}}), false, kCancel},
        {"delete question", Buttons({{kCancel, "Cancel", true}, {kOk, "Delete", false}}), true, kCancel},
        {"the accepting button named", Buttons({{kCancel, "Cancel", false}, {kOk, "Ok", true}}), false, kOk},
        {"yes or no", Buttons({{kYes, "Yes", false}, {kNo, "No", true}}), false, kNo},
        {"three buttons", Buttons({{kCancel, "Cancel", false}, {kNo, "No", true}, {kYes, "Yes", false}}), false, kNo},
        {"a notice", Buttons({{kCancel, "OK", true}}), false, kCancel},
        {"none named", Buttons({{kCancel, "Cancel", false}, {kOk, "Ok", false}}), false, kLeftOpen},
    };
    for (const Case& c : cases) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            // First as shown, then with each button focused in turn.
            for (int focused = -1; focused < c.buttons.size(); ++focused) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << KeyName(key) << ", focus on button " << focused);
                CDeleteDialog dialog("Question?", c.buttons, nullptr, c.checkBox);
                QPushButton* focus = nullptr;
                if (focused >= 0) {
                    const int standard = c.buttons.at(focused).StandardButton;
                    focus = ButtonOf(dialog.ButtonBox(), standard);
                    if (!focus)
                        focus = ButtonOf(dialog.FirstButtonBox(), standard);
                }
                const int answer = ExecPressingKey(&dialog, key, focus);
                // Escape always answers 0, not kCancel, while Return and Enter give the case's
                // onReturn whatever button was focused.
                EXPECT_EQ(answer, key == Qt::Key_Escape ? 0 : c.onReturn);
                EXPECT_FALSE(dialog.IsChecked());
            }
        }
    }
}

// The dialog opens on the button Return presses, and no other looks like a
// default.
TEST(DeleteDialog, OpensOnTheNamedDefault)
{
    const auto buttons = Buttons({{kCancel, "No", true}, {kOk, "Quit", false}});
    CDeleteDialog dialog("Quit?", buttons);
    QPushButton* no = ButtonOf(dialog.ButtonBox(), kCancel);
    QPushButton* quit = ButtonOf(dialog.ButtonBox(), kOk);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Showing must put the focus on the default No button, and Quit, the accepting button, must
    // not be marked default.
    EXPECT_EQ(QApplication::focusWidget(), no);
    EXPECT_TRUE(no->isDefault());
    EXPECT_FALSE(quit->isDefault());

    // None named: a box shown without a default makes its Ok one, which
    // Return would not press.
    CDeleteDialog plain("Anything?", Buttons({{kCancel, "Cancel", false}, {kOk, "Ok", false}}));
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&plain));
    EXPECT_FALSE(ButtonOf(plain.ButtonBox(), kOk)->isDefault());
    EXPECT_FALSE(ButtonOf(plain.ButtonBox(), kCancel)->isDefault());
}

TEST(DeleteDialog, DoNotShowAgainBox)
{
    const auto buttons = Buttons({{kCancel, "Cancel", true}, {kOk, "Delete", false}});
    CDeleteDialog dialog("Delete?", buttons, nullptr, true);
    ASSERT_NE(dialog.CheckBox(), nullptr);
    EXPECT_EQ(dialog.CheckBox()->text(), "Do not show this again");
    // The check box takes row 1, so the button box moves down to row 2, compared with row 1 in
    // dialogs without it.
    EXPECT_EQ(PosOf(dialog.Grid(), dialog.CheckBox()).row, 1);
    EXPECT_EQ(PosOf(dialog.Grid(), dialog.ButtonBox()).row, 2);
    // Both the tick and the click happen inside exec(), and IsChecked is read after exec()
    // returns, so the state must outlast the closed dialog.
    EXPECT_EQ(RunDialog(dialog, [&] {
                  dialog.CheckBox()->setChecked(true);
                  ButtonOf(dialog.ButtonBox(), kOk)->click();
              }),
              kOk);
    EXPECT_TRUE(dialog.IsChecked());
}

class CountdownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps the hook installed before, to restore in TearDown; the replacement counts calls
        // and reports hookResult as the power-off outcome.
        previous = SetShutdownHook([this] {
            ++powerOffs;
            return hookResult;
        });
    }
    void TearDown() override { SetShutdownHook(previous); }
    int powerOffs = 0;
    bool hookResult = true;
    ShutdownHook previous;
    QList<DialogButtonInfo> buttons = Buttons({{kCancel, "Cancel", true}, {kOk, "Shutdown", false}});
};

TEST_F(CountdownTest, PowersOffOnceAtZero)
{
    hookResult = false;   // a failed power-off leaves the dialog for the user
    // The last two arguments ask for no check box and a running countdown; the message's number is
    // the starting count.
    CDeleteDialog dialog("Your computer will be shutdown in 60 seconds", buttons, nullptr, false, true);
    ASSERT_NE(dialog.CountdownTimer(), nullptr);
    EXPECT_TRUE(dialog.CountdownTimer()->isActive());
    EXPECT_EQ(dialog.CountdownTimer()->interval(), 1000);
    // Each call stands for one timer tick and lowers the count by one, from 60 to 59 here.
    dialog.UpdataTime();
    EXPECT_EQ(dialog.MessageLabel()->text(), "Your computer will be shutdown in 59 seconds");
    // 58 more ticks bring the count from 59 to 1 without a power-off.
    for (int i = 0; i < 58; ++i)
        dialog.UpdataTime();
    EXPECT_EQ(powerOffs, 0);
    // The tick that reaches 0 calls the hook exactly once and stops the timer.
    dialog.UpdataTime();
    EXPECT_EQ(powerOffs, 1);
    EXPECT_FALSE(dialog.CountdownTimer()->isActive());
    // Further ticks past zero must neither call the hook again nor change the text from 0.
    dialog.UpdataTime();
    dialog.UpdataTime();
    EXPECT_EQ(powerOffs, 1);
    EXPECT_EQ(dialog.MessageLabel()->text(), "Your computer will be shutdown in 0 seconds");
}

TEST_F(CountdownTest, EscapeOrCloseIsCancelAndStopsTheCountdown)
{
    // how 0 presses Escape inside exec() and how 1 closes the window; both must answer kCancel.
    for (int how = 0; how < 2; ++how) {
        CDeleteDialog dialog("Your computer will be shutdown in 60 seconds", buttons, nullptr, false, true);
        const int result = RunDialog(dialog, [&] {
            if (how == 0)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        });
        EXPECT_EQ(result, kCancel) << how;
        EXPECT_FALSE(dialog.CountdownTimer()->isActive());
    }
    // Neither dialog reached zero, so the counting hook was never called across both runs.
    EXPECT_EQ(powerOffs, 0);
}
