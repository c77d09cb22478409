#pragma once

#include "config/Config.h"

#include <QMimeData>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace zorvane {

// The type of a section drag and of what a section row accepts: plain UTF-8 text.
const QString &inboxSectionDragType();

// What a section drag carries: the section's raw value ("my-prs", ...) as plain text.
std::unique_ptr<QMimeData> inboxSectionDragPayload(Config::InboxSection section);

// The drop rules of one section row. It reads and writes the tab's two drag states through the
// references it is given, and hands an accepted move to `move` once the drop has been answered.
class InboxSectionDropDelegate {
public:
  using Move = std::function<void(Config::InboxSection dragged, Config::InboxSection target)>;

  // The move runs on `context`'s thread after the drop returns, and not at all once `context` is gone.
  InboxSectionDropDelegate(Config::InboxSection section, std::optional<Config::InboxSection> &draggedSection,
                           std::optional<Config::InboxSection> &targetedSection, Move move, QObject *context);

  Config::InboxSection section() const { return m_section; }

  // Whether the row takes this drag at all: a section drag is running and the data is plain text.
  bool validateDrop(const QMimeData *data) const;
  // Tints this row when another section's drag comes over it.
  void dropEntered(const QMimeData *data);
  void dropExited();
  // The action to show while the drag is over the row: a move, or none.
  Qt::DropAction dropUpdated(const QMimeData *data) const;
  // Takes the drop when its text is the raw value of the section being dragged, and then moves that
  // section onto this row's place. A plain-text drop during a section drag ends both drag states,
  // taken or not.
  bool performDrop(const QMimeData *data);

private:
  bool conforms(const QMimeData *data) const;

  Config::InboxSection m_section;
  std::optional<Config::InboxSection> &m_draggedSection;
  std::optional<Config::InboxSection> &m_targetedSection;
  Move m_move;
  QPointer<QObject> m_context;
};

} // namespace zorvane
