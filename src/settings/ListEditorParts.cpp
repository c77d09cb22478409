/*
 * Supplies the widgets and layout handling shared by the editable lists. makeRowArea sets up a
 * column whose layout ends in a stretch; clearRows relies on that and leaves exactly this item
 * behind. Callers insert their rows before it and then call fitRowArea to size and show the area.
 */
#include "settings/ListEditorParts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zorvane::ListEditorParts {

QVBoxLayout *makeRowArea(QScrollArea *area, QWidget *column, int padding) {
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  auto *rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, padding / 2, 0, padding / 2);
  rows->setSpacing(0);
  rows->addStretch(1);
  area->setWidget(column);
  column->setAutoFillBackground(false); // setWidget turned it on
  area->hide();
  return rows;
}

void clearRows(QVBoxLayout *rows) {
  while (rows->count() > 1) {
    QLayoutItem *item = rows->takeAt(0);
    // Hidden at once, since the widget itself lives until the event loop handles deleteLater.
    item->widget()->hide();
    item->widget()->deleteLater();
    // takeAt passes on ownership of the layout item, which does not own its widget.
    delete item;
  }
}

void fitRowArea(QScrollArea *area, int count, int rowHeight, int padding, int maxHeight) {
  area->setVisible(count > 0);
  // With rows of 26, padding 8 and a limit of 130, three rows give 86 and six give 130 instead of
  // 164.
  area->setFixedHeight(std::min(rowHeight * count + padding, maxHeight));
}

Entry addEntryRow(QBoxLayout *layout, const QString &placeholder, QWidget *owner,
                  std::function<bool(const QString &)> accepts, std::function<void(const QString &)> submit) {
  auto *row = new QHBoxLayout;
  auto *field = new QLineEdit(owner);
  field->setPlaceholderText(placeholder);
  field->setClearButtonEnabled(false);
  auto *add = new QPushButton(QStringLiteral("Add"), owner);
  add->setEnabled(false);
  row->addWidget(field, 1);
  row->addWidget(add);
  layout->addLayout(row);
  const auto send = [field, submit = std::move(submit)] {
    // Copied first, because clear() empties the field.
    const QString typed = field->text();
    // Emptied whether or not the caller takes the text.
    field->clear();
    if (submit)
      submit(typed);
  };
  QObject::connect(field, &QLineEdit::returnPressed, owner, send);
  QObject::connect(add, &QPushButton::clicked, owner, send);
  // Clearing a non-empty field also emits textChanged, so after sending the button is judged again
  // on the empty text.
  QObject::connect(field, &QLineEdit::textChanged, owner,
                   [add, accepts = std::move(accepts)](const QString &text) { add->setEnabled(accepts(text)); });
  return {field, add};
}

QToolButton *symbolButton(const QString &symbol, ZorvaneTheme::Color color, int side, const QString &label,
                          QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(SettingsIcons::icon(symbol, color));
  button->setIconSize(QSize(side, side));
  button->setToolTip(plainToolTip(label));
  button->setAccessibleName(label);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

void paintRowDivider(QWidget *row) {
  QPainter p(row);
  p.setPen(QPen(ZorvaneTheme::borderColor(), 1));
  // Half a pixel up centres the one-pixel pen on the bottom pixel row: at height 26 the line runs
  // at y = 25.5.
  p.drawLine(QPointF(0, row->height() - 0.5), QPointF(row->width(), row->height() - 0.5));
}

} // namespace zorvane::ListEditorParts
