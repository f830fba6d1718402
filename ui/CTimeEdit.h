#pragma once
#include <QTimeEdit>

class QKeyEvent;

// A time field that takes a digit typed wherever its cursor stands. Qt's
// field inserts a typed digit at the cursor, and only a part that is
// selected is typed over: Tab selects the first part, but a click only puts
// the cursor in the text, so a digit typed into a part already full ("00")
// makes the text invalid and is dropped. The fields took nothing but their
// arrows and spin buttons. A digit refused where the cursor stands replaces
// the part the cursor stands in instead, and typing goes on into the next
// part as it does from a selected one. The field's range holds as before.
// GUI thread only.
class CTimeEdit : public QTimeEdit {
  Q_OBJECT
public:
  explicit CTimeEdit(QWidget* parent = nullptr);
  CTimeEdit(const QTime& time, QWidget* parent = nullptr);
  ~CTimeEdit() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
};
