/*
 * Shows an ordered list of repositories and turns arrow clicks, remove clicks and row drags into
 * calls to the caller's actions. Nothing here reorders m_repositories: a move becomes visible only
 * when the caller passes the new order to setRepositories, which rebuilds the rows. A drag goes
 * from Row's mouse handlers through startRowDrag into a payload naming the list and the row, which
 * RowsArea tracks and dropRow turns into a move. Both the start of a drag and the move after a
 * drop are queued, because the rows may be replaced while either is handled.
 */
#include "settings/inbox/OrderedRepositoryList.h"

#include "menubar/ZorvaneTheme.h"
#include "settings/ElidedLineLabel.h"
#include "settings/ListEditorParts.h"
#include "settings/SettingsIcons.h"
#include "settings/inbox/PriorityRepository.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace zorvane {

namespace {

// Half of this, 4, is taken as the top of the first row by both the indicator and dropDestination,
// so the two must change together.
constexpr int listPadding = 8;
const QString rowDragType = QStringLiteral("application/x-zorvane-repository-row");

} // namespace

// One repository: handle, name, the two arrows and the remove button. Pressing anywhere but on a
// button and moving drags it.
class OrderedRepositoryList::Row final : public QWidget {
public:
  Row(const QString &repository, bool divider, QWidget *parent) : QWidget(parent), m_divider(divider) {
    setFixedHeight(rowHeight);
    setCursor(Qt::OpenHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 2, 0);
    layout->setSpacing(8);
    auto *handle = new SymbolLabel(
        SettingsIcons::icon(QStringLiteral("line.3.horizontal"), ZorvaneTheme::Color::secondaryForeground), 14, this);
    layout->addWidget(handle, 0, Qt::AlignVCenter);
    layout->addWidget(new ElidedLineLabel(repository, Qt::ElideMiddle, this), 1, Qt::AlignVCenter);
    layout->addSpacing(8);
    up = ListEditorParts::symbolButton(QStringLiteral("chevron.up"), ZorvaneTheme::Color::foreground, 12,
                                       QStringLiteral("Move %1 up").arg(repository), this);
    down = ListEditorParts::symbolButton(QStringLiteral("chevron.down"), ZorvaneTheme::Color::foreground, 12,
                                         QStringLiteral("Move %1 down").arg(repository), this);
    remove =
        ListEditorParts::symbolButton(QStringLiteral("minus.circle.fill"), ZorvaneTheme::Color::secondaryForeground, 14,
                                      QStringLiteral("Remove %1").arg(repository), this);
    for (QToolButton *button : {up, down, remove})
      layout->addWidget(button, 0, Qt::AlignVCenter);
  }

  // Called at most once per press, when the pointer has moved far enough from where it went down.
  std::function<void()> onDrag;
  QToolButton *up = nullptr;
  QToolButton *down = nullptr;
  QToolButton *remove = nullptr;

protected:
  void paintEvent(QPaintEvent *) override {
    if (m_divider)
      ListEditorParts::paintRowDivider(this);
  }
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton)
      m_pressedAt = event->position().toPoint();
    // Accepted so that the press stays with this row, which then receives the moves and the
    // release that follow.
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
      return;
    if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
      return;
    // Cleared before the call so that further moves of the same press cannot start a second drag.
    m_pressedAt.reset();
    if (onDrag)
      onDrag();
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    m_pressedAt.reset();
    event->accept();
  }

private:
  bool m_divider;
  // Where the left button went down, in row coordinates; empty when no press is waiting to become
  // a drag.
  std::optional<QPoint> m_pressedAt;
};

// The rows' container: takes the drops of its own rows and marks where a dragged row would land.
// A drag held near the top or bottom of the visible rows scrolls the list, so every place can be
// reached.
class OrderedRepositoryList::RowsArea final : public QWidget {
public:
  explicit RowsArea(OrderedRepositoryList &list) : m_list(list) {
    setAcceptDrops(true);
    m_scrollTimer.setInterval(40);
    QObject::connect(&m_scrollTimer, &QTimer::timeout, this, [this] { scrollStep(); });
  }

protected:
  void dragEnterEvent(QDragEnterEvent *event) override { track(event); }
  void dragMoveEvent(QDragMoveEvent *event) override { track(event); }
  void dragLeaveEvent(QDragLeaveEvent *) override { endDrag(); }
  void dropEvent(QDropEvent *event) override {
    // A drop is not followed by a leave event, so the scrolling and the indicator have to be
    // stopped here.
    endDrag();
    if (m_list.dropRow(event->mimeData(), event->position().toPoint().y())) {
      event->setDropAction(Qt::MoveAction);
      event->accept();
    } else {
      event->ignore();
    }
  }
  void paintEvent(QPaintEvent *) override {
    if (!m_indicator)
      return;
    QPainter p(this);
    p.setPen(QPen(ZorvaneTheme::primaryColor(), 2));
    // The line lies in the gap above row *m_indicator: for 2 it is at 4 + 2 * 32 = 68, between the
    // second and third rows.
    const int y = listPadding / 2 + *m_indicator * rowHeight;
    p.drawLine(QPoint(0, y), QPoint(width(), y));
  }

private:
  // Handles enter and move alike, since QDragEnterEvent derives from QDragMoveEvent. A payload
  // that draggedRow refuses is ignored and clears whatever an earlier event had shown.
  void track(QDragMoveEvent *event) {
    if (!m_list.draggedRow(event->mimeData())) {
      event->ignore();
      endDrag();
      return;
    }
    const QPoint position = event->position().toPoint();
    showIndicator(m_list.dropDestination(position.y()));
    // Kept relative to the viewport, because the same point has a different y in this widget after
    // each scroll.
    m_pointerInView = mapTo(m_list.m_area->viewport(), position);
    const int edge = rowHeight / 2;
    const int viewHeight = m_list.m_area->viewport()->height();
    // The scrolling edges are half a row, 16 pixels: in a viewport 160 high, y below 16 scrolls up
    // and y from 144 scrolls down.
    m_scrollDirection = m_pointerInView.y() < edge ? -1 : m_pointerInView.y() >= viewHeight - edge ? 1 : 0;
    // A running timer is left alone: starting it again on each move would restart its interval and
    // hold the scrolling back while the pointer moves.
    if (m_scrollDirection == 0)
      m_scrollTimer.stop();
    else if (!m_scrollTimer.isActive())
      m_scrollTimer.start();
    event->setDropAction(Qt::MoveAction);
    event->accept();
  }
  void scrollStep() {
    QScrollBar *bar = m_list.m_area->verticalScrollBar();
    // A quarter of a row, 8 pixels, per 40 ms tick, so about 200 pixels a second. The scroll bar
    // keeps the value within its range at either end.
    bar->setValue(bar->value() + m_scrollDirection * rowHeight / 4);
    // The pointer stays put while the rows pass under it.
    showIndicator(m_list.dropDestination(mapFrom(m_list.m_area->viewport(), m_pointerInView).y()));
  }
  void endDrag() {
    m_scrollTimer.stop();
    showIndicator(std::nullopt);
  }
  void showIndicator(std::optional<int> destination) {
    if (destination == m_indicator)
      return;
    m_indicator = destination;
    update();
  }

  OrderedRepositoryList &m_list;
  // The gap a drop would land in, from 0 to the row count; empty when no row is dragged over the
  // list.
  std::optional<int> m_indicator;
  QTimer m_scrollTimer;
  QPoint m_pointerInView;
  int m_scrollDirection = 0;
};

OrderedRepositoryList::OrderedRepositoryList(Action add, Action remove, Move move, QWidget *parent)
    : QWidget(parent), m_remove(std::move(remove)), m_move(std::move(move)) {
  // Gives each list in the process its own number, which its drag payloads carry so that
  // draggedRow can refuse a row from another list.
  static std::atomic<quint64> lists{0};
  m_identity = ++lists;

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  m_area = new QScrollArea(this);
  m_rowsArea = new RowsArea(*this);
  m_rows = ListEditorParts::makeRowArea(m_area, m_rowsArea, listPadding);
  layout->addWidget(m_area);

  // "Add" only for what the list would take; Return hands over anything and lets the caller decide.
  const ListEditorParts::Entry entry = ListEditorParts::addEntryRow(
      layout, QStringLiteral("owner/repository"), this,
      [](const QString &text) { return PriorityRepository::canonical(text).has_value(); }, std::move(add));
  m_field = entry.field;
  m_addButton = entry.add;
}

QWidget *OrderedRepositoryList::rowsWidget() const {
  return m_rowsArea;
}

// An equal list keeps the existing row widgets; a different one replaces them all.
void OrderedRepositoryList::setRepositories(const std::vector<QString> &repositories) {
  if (repositories == m_repositories)
    return;
  m_repositories = repositories;
  rebuildRows();
}

// The handlers below capture row indexes and the count. These stay right only because every change
// of m_repositories rebuilds all rows.
void OrderedRepositoryList::rebuildRows() {
  ListEditorParts::clearRows(m_rows);
  const int count = static_cast<int>(m_repositories.size());
  for (int i = 0; i < count; ++i) {
    const QString &repository = m_repositories[static_cast<size_t>(i)];
    auto *row = new Row(repository, i + 1 < count, m_rowsArea);
    row->up->setEnabled(i > 0);
    row->down->setEnabled(i + 1 < count);
    connect(row->up, &QToolButton::clicked, this, [this, i] {
      if (m_move)
        m_move({i}, std::max(i - 1, 0));
    });
    // The destination counts places before the row is taken out, so one step down is i + 2: row 1
    // of 4 moves before row 3, and row 2 of 4 moves to 4, the end.
    connect(row->down, &QToolButton::clicked, this, [this, i, count] {
      if (m_move)
        m_move({i}, std::min(count, i + 2));
    });
    // The lambda holds its own copy of the name, since the reference points into m_repositories,
    // which a later setRepositories overwrites.
    connect(row->remove, &QToolButton::clicked, this, [this, repository] {
      if (m_remove)
        m_remove(repository);
    });
    // Started from the event loop, not from inside the row, which the move may replace.
    row->onDrag = [this, i] {
      QMetaObject::invokeMethod(
          this, [this, i] { startRowDrag(i); }, Qt::QueuedConnection);
    };
    m_rows->insertWidget(i, row);
  }
  ListEditorParts::fitRowArea(m_area, count, rowHeight, listPadding, maximumListHeight);
}

OrderedRepositoryList::Row *OrderedRepositoryList::row(int index) const {
  // The layout's last item is not a row, so valid indexes stop one short of the item count. The
  // cast below relies on every item before it being a Row.
  if (index < 0 || index >= m_rows->count() - 1)
    return nullptr;
  return static_cast<Row *>(m_rows->itemAt(index)->widget());
}

QToolButton *OrderedRepositoryList::moveUpButton(int index) const {
  Row *r = row(index);
  return r ? r->up : nullptr;
}

QToolButton *OrderedRepositoryList::moveDownButton(int index) const {
  Row *r = row(index);
  return r ? r->down : nullptr;
}

QToolButton *OrderedRepositoryList::removeButton(int index) const {
  Row *r = row(index);
  return r ? r->remove : nullptr;
}

std::unique_ptr<QMimeData> OrderedRepositoryList::rowDragPayload(int index) const {
  auto data = std::make_unique<QMimeData>();
  // The list's number and the row index, such as "3:1" for the second row of list 3.
  data->setData(rowDragType, QByteArray::number(m_identity) + ':' + QByteArray::number(index));
  return data;
}

std::optional<int> OrderedRepositoryList::draggedRow(const QMimeData *data) const {
  if (!data || !data->hasFormat(rowDragType))
    return std::nullopt;
  const QList<QByteArray> parts = data->data(rowDragType).split(':');
  if (parts.size() != 2 || parts[0] != QByteArray::number(m_identity))
    return std::nullopt;
  bool ok = false;
  // The index is checked against the current list, which may have become shorter since the drag
  // began.
  const int index = parts[1].toInt(&ok);
  if (!ok || index < 0 || index >= static_cast<int>(m_repositories.size()))
    return std::nullopt;
  return index;
}

// Adding half a row before dividing rounds to the nearest gap. Row 1 spans y 36 to 67: y 51 gives
// (51 - 4 + 16) / 32 = 1, before it, and y 52 gives 2, after it. Anything below the last row is
// clamped to the row count, the end.
int OrderedRepositoryList::dropDestination(int y) const {
  const int count = static_cast<int>(m_repositories.size());
  // The gap between rows nearest to the pointer.
  const int gap = (y - listPadding / 2 + rowHeight / 2) / rowHeight;
  return std::clamp(y < listPadding / 2 ? 0 : gap, 0, count);
}

// Returns false only for a payload draggedRow refuses; a drop that moves nothing still counts as
// taken.
bool OrderedRepositoryList::dropRow(const QMimeData *data, int y) {
  const std::optional<int> index = draggedRow(data);
  if (!index)
    return false;
  const int destination = dropDestination(y);
  // Dropped where it stands: nothing to move.
  if (destination == *index || destination == *index + 1 || !m_move)
    return true;
  // Queued so that the drop handler returns before the caller reacts, which may rebuild the rows.
  // With this list as the context, the call is dropped if the list is destroyed first.
  QMetaObject::invokeMethod(
      this, [this, from = *index, destination] { m_move({from}, destination); }, Qt::QueuedConnection);
  return true;
}

// Runs from the event loop after the mouse move, so the row is looked up again; an index that no
// longer exists starts nothing.
void OrderedRepositoryList::startRowDrag(int index) {
  Row *source = row(index);
  if (!source)
    return;
  // The rows area is the drag's source rather than the row, because exec runs an event loop in
  // which the row may be replaced.
  auto *drag = new QDrag(m_rowsArea);
  // QDrag takes ownership of the payload, hence the release.
  drag->setMimeData(rowDragPayload(index).release());
  drag->setPixmap(source->grab());
  drag->setHotSpot(QPoint(16, rowHeight / 2));
  drag->exec(Qt::MoveAction);
}

} // namespace zorvane
