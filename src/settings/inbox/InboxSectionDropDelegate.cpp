/*
 * Builds the payload of a section drag and decides, for one row, whether a drag over it counts and
 * what a drop does. The rows share two optionals through references: the section being dragged and
 * the section being hovered. An accepted drop clears both and queues the move on the context
 * object, so the caller gets its answer before the order changes.
 */
#include "settings/inbox/InboxSectionDropDelegate.h"

#include <QMetaObject>
#include <QMimeData>

namespace zorvane {

const QString &inboxSectionDragType() {
  static const QString type = QStringLiteral("text/plain");
  return type;
}

std::unique_ptr<QMimeData> inboxSectionDragPayload(Config::InboxSection section) {
  auto data = std::make_unique<QMimeData>();
  data->setData(inboxSectionDragType(), rawValue(section).toUtf8());
  return data;
}

InboxSectionDropDelegate::InboxSectionDropDelegate(Config::InboxSection section,
                                                   std::optional<Config::InboxSection> &draggedSection,
                                                   std::optional<Config::InboxSection> &targetedSection, Move move,
                                                   QObject *context)
    : m_section(section), m_draggedSection(draggedSection), m_targetedSection(targetedSection), m_move(std::move(move)),
      m_context(context) {}

bool InboxSectionDropDelegate::conforms(const QMimeData *data) const {
  return data && data->hasFormat(inboxSectionDragType());
}

bool InboxSectionDropDelegate::validateDrop(const QMimeData *data) const {
  // Plain text alone is not enough, since text dragged from elsewhere has the same format; the
  // dragged section must be set too.
  return m_draggedSection.has_value() && conforms(data);
}

void InboxSectionDropDelegate::dropEntered(const QMimeData *data) {
  if (m_draggedSection && conforms(data) && *m_draggedSection != m_section)
    m_targetedSection = m_section;
}

void InboxSectionDropDelegate::dropExited() {
  // Clears the mark only if it is this row's own, so a leave that comes after another row's enter
  // keeps the new target.
  if (m_targetedSection == m_section)
    m_targetedSection.reset();
}

Qt::DropAction InboxSectionDropDelegate::dropUpdated(const QMimeData *data) const {
  return validateDrop(data) ? Qt::MoveAction : Qt::IgnoreAction;
}

bool InboxSectionDropDelegate::performDrop(const QMimeData *data) {
  if (!m_draggedSection || !conforms(data))
    return false;
  // Copied first, because the reset below empties the optional that every later step would read.
  const Config::InboxSection dragged = *m_draggedSection;
  m_draggedSection.reset();
  m_targetedSection.reset();
  // Invalid UTF-8 reads as replacement characters and so matches no section.
  if (QString::fromUtf8(data->data(inboxSectionDragType())) != rawValue(dragged))
    return false;
  if (!m_context || !m_move)
    return true;
  // After the drop is answered: the move reorders the rows that are still handling the drag.
  QMetaObject::invokeMethod(
      m_context, [move = m_move, dragged, target = m_section] { move(dragged, target); }, Qt::QueuedConnection);
  return true;
}

} // namespace zorvane
