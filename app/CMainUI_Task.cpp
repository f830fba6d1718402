// The scheduled recording: arming the start timer, the task's recording and
// the power-off countdown after it.
#include "CMainUI.h"

#include "CAppSettings.h"
#include "CDeleteDialog.h"
#include "CMToolButton.h"
#include "CSetTaskDialog.h"
#include "CStatusBar.h"
#include "CToolBar.h"
#include "LibraryServices.h"
#include "SystemHelpers.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QTimer>

namespace {
// Reads a QTime as a length, not a time of day: 01:30:00 gives 5400 seconds.
int DurationSeconds(const QTime& duration)
{
    return duration.hour() * 3600 + duration.minute() * 60 + duration.second();
}
} // namespace

void CMainUI::SetTask()
{
    CMToolButton* scheduler = m_statusBar->SchedulerButton();
    if (CSetTaskDialog::IsTaskDisabled()) {
        scheduler->setToolTip(tr("Recording task scheduler"));
        m_taskStartTimer->stop();
        m_taskStopTimer->stop();
        return;
    }
    QTime start;
    QTime duration;
    m_settings->GetTaskStart(&start);
    m_settings->GetTaskDuration(&duration);
    // A start already passed today gives a negative delay, so one day is added to arm it for
    // tomorrow: at 22:00 a 21:00 start gives -3600000 + 86400000 = 82800000 ms.
    int delay = Now().msecsTo(start);
    QString text;
    if (delay < 0) {
        text = tr("   A recording task is running\nTomorrow ");
        delay += 86400000;
    } else {
        text = tr("A recording task is running\n     ");
    }
    // addSecs wraps past midnight, so 23:30:00 with a 01:00:00 length shows 23:30:00-00:30:00.
    text += start.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("-")
            + start.addSecs(DurationSeconds(duration)).toString(QStringLiteral("hh:mm:ss"));
    scheduler->setToolTip(text);
    // Stopping first lets a repeated SetTask replace the pending start instead of adding to it.
    m_taskStartTimer->stop();
    m_taskStartTimer->setTimerType(Qt::PreciseTimer);
    m_taskStartTimer->start(delay);
}

void CMainUI::StartRecordTask()
{
    qDebug() << "CMainUI::StartRecordTask";
    m_taskStartTimer->stop();
    // A recording already running is kept, and the task still ends it when the stop timer fires.
    if (m_toolBar->GetRecordState() == IRecordStateSource::NotRecording)
        RecorderModuleStart();
    QTime duration;
    m_settings->GetTaskDuration(&duration);
    // The stop timer counts the task's length from this moment, e.g. 00:30:00 gives 1800000 ms.
    const int ms = DurationSeconds(duration) * 1000;
    m_taskStopTimer->setTimerType(Qt::PreciseTimer);
    m_taskStopTimer->start(ms);
    qDebug() << "CMainUI::StartRecordTask END: " << ms;
}

void CMainUI::StopRecordTask()
{
    qDebug() << "CMainUI::StopRecordTask";
    RecorderModuleStop();
    qDebug() << "CMainUI::StopRecordTask 1";
    // Whatever RecorderModuleStop did, the task's stop fires once.
    m_taskStopTimer->stop();
    // Only an after-record setting of 0 leads to the shutdown countdown.
    if (m_settings->GetAfterRecord() != 0)
        return;
    qDebug() << "CMainUI::StopRecordTask 2";
    QList<DialogButtonInfo> buttons;
    buttons.append({QDialogButtonBox::Cancel, tr("Cancel"), true});
    buttons.append({QDialogButtonBox::Ok, tr("Shutdown"), false});
    CDeleteDialog countdown(tr("Your computer will be shutdown in 60 seconds"), buttons, this, false, true);
    countdown.setModal(true);
    countdown.setFocus();
    qDebug() << "CMainUI::StopRecordTask 3";
    // Notices wait behind the countdown (the recording's end brings one at
    // once): it stays in front with the focus until it is answered.
    m_countdown = &countdown;
    const int result = ExecDialog(&countdown);
    m_countdown = nullptr;
    // The dialog's own report stands unless the answer is not Cancel; then ShutdownComputer's
    // result replaces it.
    bool poweredOff = countdown.PoweredOff();
    if (result != QDialogButtonBox::Cancel) {
        qDebug() << "shutdown computer!";
        poweredOff = ShutdownComputer();
        if (!poweredOff)
            qDebug() << "shutdown computer failed!";
    }
    // Nobody is there to read them once the computer goes off.
    ReleaseHeldNotices(!poweredOff);
    qDebug() << "CMainUI::StopRecordTask end";
}
