#pragma once

#include <QMimeData>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zorvane {

// An ordered list of owner/name repositories: rows that can be dragged or moved with arrows and
// removed, and an entry field with "Add". It keeps only the text being typed: the caller validates,
// stores and reorders through the three actions, and hands the result back with setRepositories.
class OrderedRepositoryList final : public QWidget {
  Q_OBJECT

public:
  using Action = std::function<void(const QString &)>;
  // The rows at `offsets` move to land before the row that stood at `destination` (the row count
  // means the end).
  using Move = std::function<void(const std::set<int> &offsets, int destination)>;

  static constexpr int rowHeight = 32;
  static constexpr int maximumListHeight = 160;

  OrderedRepositoryList(Action add, Action remove, Move move, QWidget *parent = nullptr);

  void setRepositories(const std::vector<QString> &repositories);
  const std::vector<QString> &repositories() const { return m_repositories; }

  QLineEdit *field() const { return m_field; }
  QPushButton *addButton() const { return m_addButton; }
  // The scrolling list of rows; hidden while there are none.
  QScrollArea *listArea() const { return m_area; }
  // The widget that takes row drops.
  QWidget *rowsWidget() const;
  QToolButton *moveUpButton(int row) const;
  QToolButton *moveDownButton(int row) const;
  QToolButton *removeButton(int row) const;

  // What dragging a row carries; only this list takes it.
  std::unique_ptr<QMimeData> rowDragPayload(int row) const;
  // The row a drag payload of this list names; none for anything else.
  std::optional<int> draggedRow(const QMimeData *data) const;
  // Where a row dropped at this height of the rows widget lands.
  int dropDestination(int y) const;
  // Moves a dragged row as a drop at that height does, once the drop has been answered.
  bool dropRow(const QMimeData *data, int y);

private:
  class RowsArea;
  class Row;

  void rebuildRows();
  void startRowDrag(int row);
  Row *row(int index) const;

  Action m_remove;
  Move m_move;
  quint64 m_identity;
  std::vector<QString> m_repositories;
  QScrollArea *m_area = nullptr;
  RowsArea *m_rowsArea = nullptr;
  QVBoxLayout *m_rows = nullptr;
  QLineEdit *m_field = nullptr;
  QPushButton *m_addButton = nullptr;
};

} // namespace zorvane
