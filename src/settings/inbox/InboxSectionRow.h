#pragma once

#include "config/Config.h"
#include "settings/inbox/InboxSectionDropDelegate.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QAbstractAnimation;

namespace zorvane {

// A section's title over its detail line.
class InboxSectionSettingsRow final : public QWidget {
  Q_OBJECT

public:
  explicit InboxSectionSettingsRow(QWidget *parent = nullptr);

  void setTexts(const QString &title, const QString &detail);
  QLabel *titleLabel() const { return m_title; }
  QLabel *detailLabel() const { return m_detail; }

private:
  QLabel *m_title;
  QLabel *m_detail;
};

// The column that holds the section rows, inset on both sides. It lays the rows out in the order it
// is given and slides them to their new places when that order changes on screen.
class SectionConfigurationPanel final : public QWidget {
  Q_OBJECT

public:
  explicit SectionConfigurationPanel(QWidget *parent = nullptr);

  void arrange(const std::vector<QWidget *> &rows);
  // Whether rows are still sliding after a change of order.
  bool isAnimating() const;

private:
  QVBoxLayout *m_layout;
  std::vector<QWidget *> m_rows;
  QPointer<QAbstractAnimation> m_animation;
};

// The handle a section row is dragged by.
class SectionDragHandle final : public QWidget {
  Q_OBJECT

public:
  explicit SectionDragHandle(QWidget *parent = nullptr);

Q_SIGNALS:
  // The pointer, pressed on the handle, moved far enough to start a drag.
  void dragRequested();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  std::optional<QPoint> m_pressedAt;
};

// One row of the Inbox tab's section list: drag handle, show switch, title and detail, and the
// customize button. The whole row is the drop target of its section.
class InboxSectionRow final : public QWidget {
  Q_OBJECT

public:
  InboxSectionRow(InboxSectionDropDelegate delegate, QWidget *parent = nullptr);

  Config::InboxSection section() const { return m_delegate.section(); }
  InboxSectionDropDelegate &dropDelegate() { return m_delegate; }

  SectionDragHandle *dragHandle() const { return m_handle; }
  QCheckBox *showToggle() const { return m_show; }
  InboxSectionSettingsRow *texts() const { return m_texts; }
  QToolButton *customizeButton() const { return m_customize; }

  // Shown at full strength while the section is enabled, faded while it is not.
  void setSectionEnabled(bool enabled);
  bool isSectionFaded() const;
  void setTargeted(bool targeted);
  bool isTargeted() const { return m_targeted; }
  void setDivider(bool divider);
  bool hasDivider() const { return m_divider; }

Q_SIGNALS:
  // A drag event may have changed the tab's drag states.
  void dropStateChanged();

protected:
  void paintEvent(QPaintEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  InboxSectionDropDelegate m_delegate;
  SectionDragHandle *m_handle;
  QCheckBox *m_show;
  InboxSectionSettingsRow *m_texts;
  QToolButton *m_customize;
  bool m_targeted = false;
  bool m_divider = false;
};

} // namespace zorvane
