/*
 * Runs update checks through CGUITavrelRegister and shows their outcome in a WhatsNew dialog.
 * CheckForUpdates deletes any earlier dialog and, when asked to, shows a busy one before calling
 * the register's OnUpdateResult(0). The register's tavrelUpdateCallBack signal reaches UpdateDone.
 * That slot turns the dialog into the result. When there is no dialog, it opens one only for a
 * newer version. CheckAutomatically does the same without a dialog, but only when the stored
 * settings make a check due. The object owns m_dialog and deletes it on the next check and in its
 * destructor.
 */
#include "ProductUpdateInfo.h"

#include "CAppSettings.h"
#include "CGUITavrelRegister.h"
#include "WhatsNew.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

ProductUpdateInfo::ProductUpdateInfo()
    : QObject(nullptr)
{
    connect(CGUITavrelRegister::GetInstance(), &CGUITavrelRegister::tavrelUpdateCallBack, this,
            &ProductUpdateInfo::UpdateDone);
}

ProductUpdateInfo::~ProductUpdateInfo()
{
    delete m_dialog;
}

void ProductUpdateInfo::CheckForUpdates(bool showDialog, QWidget* parent)
{
    delete m_dialog;
    m_dialog = nullptr;

    if (showDialog) {
        m_dialog = new WhatsNew(parent);
        m_dialog->Label()->setText(tr("Check for updates..."));
        m_dialog->SetWindowTitle(CAppSettings::GetInstance()->GetDisplayName());
        m_dialog->YesButton()->hide();
        m_dialog->NoButton()->setText(tr("Cancel"));
        m_dialog->show();
    }
    CGUITavrelRegister::GetInstance()->OnUpdateResult(0);
}

bool ProductUpdateInfo::IsAutomaticCheckDue(int mode, int days, const QDate& lastCheck, const QDate& today)
{
    if (mode == 0)
        return false;
    // An invalid or future last-check date counts as due. Otherwise, with days 7 and a last check
    // 7 days before today, daysTo gives 7 ≥ 7, so a check is due; 6 days would not be.
    if (!lastCheck.isValid() || lastCheck > today)
        return true;
    return lastCheck.daysTo(today) >= days;
}

bool ProductUpdateInfo::CheckAutomatically(QWidget* parent)
{
    CAppSettings* settings = CAppSettings::GetInstance();
    int year = 0;
    int month = 0;
    int day = 0;
    settings->GetUpdateDate(&year, &month, &day);
    if (!IsAutomaticCheckDue(settings->GetAutoUpdate(), settings->GetUpdateDays(), QDate(year, month, day),
                             QDate::currentDate()))
        return false;
    CheckForUpdates(false, parent);
    return true;
}

void ProductUpdateInfo::UpdateDone()
{
    CGUITavrelRegister* glue = CGUITavrelRegister::GetInstance();
    if (!m_dialog) {
        // Checks the user did not ask for speak up only about a newer version.
        if (glue->Status() != CGUITavrelRegister::kStatusNewer)
            return;
        m_dialog = new WhatsNew(nullptr);
        m_dialog->SetWindowTitle(CAppSettings::GetInstance()->GetDisplayName());
        m_dialog->show();
    }
    m_dialog->YesButton()->hide();
    m_dialog->NoButton()->setText(tr("OK"));
    m_dialog->BusyBar()->hide();
    m_dialog->Label()->setText(glue->Message());
    if (glue->Status() == CGUITavrelRegister::kStatusNewer) {
        // The service's release notes are shown as text, never as markup.
        m_dialog->ReleaseNotes()->setPlainText(glue->WhatsNewText());
        m_dialog->YesButton()->setText(tr("Yes"));
        m_dialog->YesButton()->show();
        m_dialog->NoButton()->setText(tr("No"));
    }
}
