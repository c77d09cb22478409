#pragma once

#include <QScrollArea>
#include <QWidget>

#include <initializer_list>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace zorvane {

// One group of a settings form: an optional header, a rounded box of rows with a line between
// neighbouring rows, and an optional footer caption. Rows may be hidden and shown; the lines follow.
class SettingsSection final : public QWidget {
  Q_OBJECT

public:
  SettingsSection(const QString &header, const QString &footer, QWidget *parent = nullptr);

  // Adds a row holding the widget; returns the row, which can be hidden and shown.
  QWidget *addRow(QWidget *content);
  // Adds a row laid out horizontally with the given widgets, vertically centred.
  QWidget *addRow(std::initializer_list<QWidget *> widgets, bool stretchAfterLast = true);

  // Adds a row of a label on the leading side and a control on the trailing side.
  QWidget *addLabeledRow(const QString &label, QWidget *control);

  QLabel *headerLabel() const { return m_header; }
  QLabel *footerLabel() const { return m_footer; }

private:
  QLabel *m_header = nullptr;
  QLabel *m_footer = nullptr;
  QWidget *m_box = nullptr;
  QVBoxLayout *m_rows = nullptr;
};

// The form look every settings tab shares: sections over the window's backdrop, scrolling
// vertically when the window is too short.
class SettingsForm final : public QScrollArea {
  Q_OBJECT

public:
  explicit SettingsForm(QWidget *parent = nullptr);

  // Adds a widget at the end of the form (a tab header, say).
  void addWidget(QWidget *widget);
  SettingsSection *addSection(const QString &header = {}, const QString &footer = {});

private:
  QVBoxLayout *m_layout = nullptr;
};

} // namespace zorvane
