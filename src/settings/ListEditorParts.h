#pragma once

#include "menubar/ZorvaneTheme.h"
#include "settings/SettingsIcons.h"

#include <QString>

#include <functional>

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The pieces the settings' editable lists are built from: a scrolling column of rows, and an entry
// field with "Add".
namespace zorvane::ListEditorParts {

// A borderless scroll area over the form's backdrop that shows `column`, hidden until it has rows.
// Returns the column's layout: rows stack without gaps, `padding` split above and below, before a
// trailing stretch.
QVBoxLayout *makeRowArea(QScrollArea *area, QWidget *column, int padding);
// Takes every row out. They are deleted later: a row's own button may be what changed the list.
void clearRows(QVBoxLayout *rows);
// Shows the area for `count` rows, at most `maxHeight` high; hides it without rows.
void fitRowArea(QScrollArea *area, int count, int rowHeight, int padding, int maxHeight);

struct Entry {
  QLineEdit *field;
  QPushButton *add;
};
// Adds the entry row to `layout`: a field and "Add", enabled while `accepts` takes the typed text.
// Return is not gated like the button: Return and "Add" both empty the field and then hand the
// typed text to `submit`, which decides.
Entry addEntryRow(QBoxLayout *layout, const QString &placeholder, QWidget *owner,
                  std::function<bool(const QString &)> accepts, std::function<void(const QString &)> submit);

// A flat button showing a symbol of the shared set, its label as tooltip (shown as written) and
// accessible name.
QToolButton *symbolButton(const QString &symbol, ZorvaneTheme::Color color, int side, const QString &label,
                          QWidget *parent);
// The line under a list row.
void paintRowDivider(QWidget *row);

} // namespace zorvane::ListEditorParts
