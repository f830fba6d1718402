/*
 * Retries a refused digit after selecting the part under the cursor; other keys and digits Qt
 * accepted pass through once.
 */
#include "CTimeEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

CTimeEdit::CTimeEdit(QWidget* parent) : QTimeEdit(parent) {}

CTimeEdit::CTimeEdit(const QTime& time, QWidget* parent) : QTimeEdit(time, parent) {}

CTimeEdit::~CTimeEdit() = default;

void CTimeEdit::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool digit = typed.size() == 1 && typed.at(0).isDigit() &&
                     !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  const bool selected = lineEdit()->hasSelectedText();
  const QString before = lineEdit()->text();
  QTimeEdit::keyPressEvent(event);
  // Retried only when a plain digit left the text unchanged, with nothing selected and the field
  // editable.
  if (!digit || selected || isReadOnly() || lineEdit()->text() != before) return;
  const Section part = currentSection();
  if (part == NoSection) return;
  // With the part selected, the second pass types over it as it would over a part chosen by Tab.
  setSelectedSection(part);
  QTimeEdit::keyPressEvent(event);
}
