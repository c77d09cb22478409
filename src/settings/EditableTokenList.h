#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zorvane {

// An editable list of short texts (logins, team slugs, labels, repositories): one row per entry
// with a remove button, and an entry field with "Add". It holds no list of its own: it shows the
// entries it is given and reports what the user adds or removes; the caller trims, validates and
// stores.
class EditableTokenList final : public QWidget {
  Q_OBJECT

public:
  using Action = std::function<void(const QString &)>;

  EditableTokenList(const QString &placeholder, Action add, Action remove, QWidget *parent = nullptr);

  // Shows these entries, in this order.
  void setItems(const std::vector<QString> &items);
  const std::vector<QString> &items() const { return m_items; }

  QLineEdit *field() const { return m_field; }
  QPushButton *addButton() const { return m_addButton; }
  // The scrolling list of entries; hidden while there are none.
  QScrollArea *listArea() const { return m_area; }
  // The remove button of the entry at `index`.
  QToolButton *removeButton(int index) const;
  // The number of lines drawn between rows.
  int dividerCount() const;

private:
  void rebuildRows();

  Action m_remove;
  std::vector<QString> m_items;
  QScrollArea *m_area = nullptr;
  QVBoxLayout *m_rows = nullptr;
  QLineEdit *m_field = nullptr;
  QPushButton *m_addButton = nullptr;
};

} // namespace zorvane
