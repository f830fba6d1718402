/*
 * A text edit that shows a grey default text while the field is empty. The first focus clears that
 * text, unless it is the user's stored mail, and turns the text black. Leaving the field empty
 * puts the default back. SetDefaultText replaces the default and shows it at once, grey unless it
 * equals the stored mail.
 */
#include "CDefTextEdit.h"

#include "CAppSettings.h"
#include "InterfaceScale.h"

CDefTextEdit::CDefTextEdit(const QString& defaultText, QWidget* parent)
    : QTextEdit(parent)
    , m_defaultText(defaultText)
{
    setTabChangesFocus(true);
    // What is pasted or dropped comes from other programs and the report
    // goes out as plain text: markup is not laid out, nor a picture it names
    // read from the disk.
    setAcceptRichText(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setPlainText(m_defaultText);
    ApplyStyle(true);
}

CDefTextEdit::~CDefTextEdit() = default;

bool CDefTextEdit::IsStoredMail(const QString& text) const
{
    const QString mail = CAppSettings::GetInstance()->GetUserMail();
    // An empty stored mail never matches, so no text, not even an empty one, counts as the stored
    // mail when none is saved.
    return !mail.isEmpty() && text == mail;
}

void CDefTextEdit::ApplyStyle(bool grey)
{
    m_grey = grey;
    const double scale = GetInterfaceScale();
    const QString style = grey
        ? QStringLiteral("QTextEdit{color: darkgray;border-radius: %1px;font-size: %2px;}")
        : QStringLiteral("QTextEdit{color: black;border-radius: %1px;font-size: %2px;}");
    setStyleSheet(style.arg(QString::number(3 * scale, 'g'), QString::number(12 * scale, 'g')));
}

void CDefTextEdit::SetDefaultText(const QString& text)
{
    m_defaultText = text;
    setPlainText(text);
    ApplyStyle(!IsStoredMail(text));
}

void CDefTextEdit::focusInEvent(QFocusEvent* event)
{
    // Once m_edited is set, later focus keeps whatever is in the field, even text equal to the
    // default, and the style is not touched here again.
    if (!m_edited) {
        const QString text = toPlainText();
        if (text == m_defaultText && !IsStoredMail(text))
            clear();
        ApplyStyle(false);
        m_edited = true;
    }
    QTextEdit::focusInEvent(event);
}

void CDefTextEdit::focusOutEvent(QFocusEvent* event)
{
    if (toPlainText().isEmpty()) {
        setPlainText(m_defaultText);
        ApplyStyle(!IsStoredMail(m_defaultText));
    }
    QTextEdit::focusOutEvent(event);
}
