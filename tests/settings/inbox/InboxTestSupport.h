#pragma once

#include "settings/EditableTokenList.h"
#include "settings/SettingsChoices.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zorvane::test {

inline QStringList pickerEntries(const QComboBox *picker) {
  QStringList entries;
  for (int i = 0; i < picker->count(); ++i)
    entries << picker->itemText(i);
  return entries;
}

// Picks an entry as the user does: the selection changes, then the picker reports the activation.
inline void pick(QComboBox *picker, const QString &text) {
  const int index = picker->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  picker->setCurrentIndex(index);
  Q_EMIT picker->activated(index);
}

// Types into a list's field and presses Return.
inline void submitTyped(QLineEdit *field, const QString &text) {
  field->setText(text);
  QTest::keyClick(field, Qt::Key_Return);
}

inline void addTyped(EditableTokenList *list, const QString &text) {
  submitTyped(list->field(), text);
}

// Delivers one drag event with this data to the widget's centre, as a drag over it would; returns
// whether it was accepted. As in a real drag, moves, drops and leaves go to the widget that took the
// last enter, and a drop or leave ends that.
inline bool sendDragEvent(QWidget *target, QEvent::Type type, const QMimeData *data,
                          std::optional<QPoint> at = std::nullopt) {
  const QPoint position = at.value_or(target->rect().center());
  switch (type) {
  case QEvent::DragEnter: {
    QDragEnterEvent event(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
  }
  case QEvent::DragMove: {
    QDragMoveEvent event(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
  }
  case QEvent::DragLeave: {
    QDragLeaveEvent event;
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
  }
  default: {
    QDropEvent event(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
  }
  }
}

inline std::vector<QString> strings(std::initializer_list<const char *> texts) {
  std::vector<QString> out;
  for (const char *text : texts)
    out.push_back(QString::fromUtf8(text));
  return out;
}

} // namespace zorvane::test
