#include "menubar/InboxListView.h"

#include "menubar/AvatarCache.h"
#include "menubar/InboxListModel.h"
#include "menubar/Symbol.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace zorvane {

namespace {

constexpr int listPadding = 16;
constexpr double dimmedOpacity = 0.58, placeholderOpacity = 0.75;
// The longest stretch of idle measuring: well within a frame.
constexpr qint64 measureSliceNs = 4'000'000;

QFont headerFont(bool dimmed) {
  return ZorvaneTheme::font(dimmed ? 12 : 14, QFont::Bold);
}
QFont badgeFont() {
  return ZorvaneTheme::font(10, QFont::Bold);
}
QFont placeholderFont() {
  return ZorvaneTheme::font(11, QFont::Medium);
}
QFont showMoreFont() {
  return ZorvaneTheme::font(12, QFont::DemiBold);
}

} // namespace

// Paints every kind of row; card layouts are kept per row until its contents or the width change.
class InboxListDelegate : public QStyledItemDelegate {
public:
  InboxListDelegate(InboxListView *view, AvatarCache *avatars)
      : QStyledItemDelegate(view), m_view(view), m_avatars(avatars) {}

  // The width of cards does not follow the scroll bar's coming and going, so a layout made before
  // it appeared stays right.
  int contentWidth() const {
    // Asked for every row of a layout: the style's answer is kept until the style changes.
    if (m_scrollBarExtent < 0)
      m_scrollBarExtent = m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    return std::max(120, m_view->width() - 2 * m_view->frameWidth() - m_scrollBarExtent - 2 * listPadding);
  }
  void styleChanged() { m_scrollBarExtent = -1; }

  // The card's measurements for the current width: its height for as long as what decides the
  // height stays (new contents that only move its update time on keep it), its layout for its
  // current contents, and only of cards that are shown.
  struct Measured {
    quint64 revision = 0;
    SharedPullRequest record; // the inputs are its: the same record, the same inputs
    InboxPRCard::HeightInputs inputs;
    int height = -1;
    std::shared_ptr<const InboxPRCard::Layout> layout; // apart: thousands of cards, a few laid out
  };

  Measured &measured(int row) const {
    const int width = contentWidth();
    if (width != m_width) {
      m_cards.clear();
      m_width = width;
    }
    const InboxListModel::Row &r = m_view->inboxModel()->row(row);
    Measured &m = m_cards[r.key];
    if (m.revision != r.revision()) {
      m.revision = r.revision();
      m.layout.reset();
      if (!r.pr.sharesRecordWith(m.record)) {
        m.record = r.pr;
        InboxPRCard::HeightInputs inputs = InboxPRCard::heightInputs(r.pr);
        if (inputs != m.inputs) {
          m.inputs = std::move(inputs);
          m.height = -1;
        }
      }
    }
    return m;
  }

  const InboxPRCard::Layout &cardLayout(int row) const {
    Measured &m = measured(row);
    if (!m.layout)
      m.layout =
          std::make_shared<const InboxPRCard::Layout>(InboxPRCard::layout(m_view->inboxModel()->card(row), m_width));
    return *m.layout;
  }

  int cardHeight(int row) const {
    Measured &m = measured(row);
    if (m.height < 0) {
      m.height = InboxPRCard::height(m.inputs, m_width);
      ++m_measurements;
    }
    return m.height;
  }

  int measurements() const { return m_measurements; }

  // Whether the row's height may differ from the one the list was laid out with.
  bool heightChanged(int row) const {
    const InboxListModel::Row &r = m_view->inboxModel()->row(row);
    if (r.kind != InboxListModel::Kind::card)
      return true;
    const auto found = m_cards.constFind(r.key);
    if (found == m_cards.constEnd() || found->height < 0)
      return true;
    if (found->revision == r.revision())
      return false;
    const int before = found->height;
    return cardHeight(row) != before;
  }
  void forgetAll() { m_cards.clear(); }
  void forget(int first, int last) {
    for (int row = first; row <= last; ++row)
      m_cards.remove(m_view->inboxModel()->row(row).key);
  }
  // After a reset: keeps the measurements of the rows still there, which measured() checks against
  // their new contents.
  void forgetOthers() {
    QHash<QString, Measured> kept;
    const InboxListModel &model = *m_view->inboxModel();
    // Room for every row now rather than growing, and moving every entry, while the rows are measured.
    kept.reserve(model.rowCount());
    for (int row = 0; row < model.rowCount(); ++row) {
      const auto found = m_cards.find(model.row(row).key);
      if (found != m_cards.end())
        kept.insert(found.key(), std::move(*found));
    }
    m_cards = std::move(kept);
  }

  // The height of a row without its gaps.
  int bodyHeight(int row) const {
    const InboxListModel::Row &r = m_view->inboxModel()->row(row);
    switch (r.kind) {
    case InboxListModel::Kind::header:
      return std::max(QFontMetrics(headerFont(r.dimmed)).height(), QFontMetrics(badgeFont()).height() + 6);
    case InboxListModel::Kind::placeholder:
      return QFontMetrics(placeholderFont()).height();
    case InboxListModel::Kind::showMore:
      return QFontMetrics(showMoreFont()).height() + 12;
    case InboxListModel::Kind::card:
      break;
    }
    return cardHeight(row);
  }

  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
    const InboxListModel::Row &r = m_view->inboxModel()->row(index.row());
    return {m_view->viewport()->width(), r.gapBefore + bodyHeight(index.row()) + r.gapAfter};
  }

  QRect bodyRect(const QRect &rowRect, int row) const {
    const InboxListModel::Row &r = m_view->inboxModel()->row(row);
    return QRect(rowRect.left() + listPadding, rowRect.top() + r.gapBefore, contentWidth(), bodyHeight(row));
  }

  // The state row of the card in `rowRect`, in the viewport.
  QRect stateRow(const QRect &rowRect, int row) const {
    return cardLayout(row).stateRow.translated(bodyRect(rowRect, row).topLeft());
  }

  // The part of the card in `body` that the paint under way repaints, in card coordinates; null
  // for all of it.
  QRect repaintedPart(const QRect &body) const {
    const QRect part = m_view->m_painting.intersected(body).boundingRect();
    return part.isEmpty() || part == body ? QRect() : part.translated(-body.topLeft());
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const int row = index.row();
    const InboxListModel::Row &r = m_view->inboxModel()->row(row);
    const QRect body = bodyRect(option.rect, row);
    // The focus ring only after keyboard navigation, not on every opening.
    bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange) &&
                   m_view->hasFocus();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (r.dimmed)
      p->setOpacity(dimmedOpacity);
    switch (r.kind) {
    case InboxListModel::Kind::header:
      paintHeader(*p, body, r);
      break;
    case InboxListModel::Kind::placeholder:
      p->setOpacity(p->opacity() * placeholderOpacity);
      p->setFont(placeholderFont());
      p->setPen(ZorvaneTheme::secondaryForegroundColor());
      p->drawText(body.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, r.text);
      break;
    case InboxListModel::Kind::showMore:
      p->setFont(showMoreFont());
      p->setPen(ZorvaneTheme::color(r.color));
      p->drawText(body, Qt::AlignLeft | Qt::AlignVCenter, r.text);
      break;
    case InboxListModel::Kind::card: {
      QPixmap avatar;
      if (r.pr->authorAvatarURL && m_avatars)
        avatar = m_avatars->avatar(*r.pr->authorAvatarURL);
      InboxPRCard::paint(*p, body.topLeft(), m_view->inboxModel()->card(row), cardLayout(row),
                         avatar.isNull() ? nullptr : &avatar, option.state & QStyle::State_MouseOver, focused,
                         repaintedPart(body));
      focused = false;
      break;
    }
    }
    if (focused && r.kind != InboxListModel::Kind::card) {
      p->setPen(QPen(ZorvaneTheme::primaryColor(), 1.5));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(QRectF(body).adjusted(-4, -2, 4, 2), 6, 6);
    }
    p->restore();
  }

  void paintHeader(QPainter &p, const QRect &body, const InboxListModel::Row &r) const {
    const QColor text = ZorvaneTheme::foregroundColor();
    const QRectF chevron(body.left() + 2, body.center().y() - 4.5, 10, 10);
    Symbol::paint(p, r.collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"), chevron, text);
    const QFont title = headerFont(r.dimmed);
    p.setFont(title);
    p.setPen(text);
    const int titleLeft = body.left() + 14 + 8;
    const int titleWidth = QFontMetrics(title).horizontalAdvance(r.sectionTitle);
    p.drawText(QRect(titleLeft, body.top(), titleWidth + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
               r.sectionTitle);
    // The count of every row of the section, in a capsule of the section colour.
    const QFont badge = badgeFont();
    const QString count = QString::number(r.count);
    const QFontMetrics badgeMetrics(badge);
    const QRectF capsule(titleLeft + titleWidth + 8, body.center().y() - (badgeMetrics.height() + 6) / 2.0,
                         badgeMetrics.horizontalAdvance(count) + 14, badgeMetrics.height() + 6);
    QColor fill = ZorvaneTheme::color(r.color);
    fill.setAlphaF(0.16f);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.fillPath(path, fill);
    p.setFont(badge);
    p.setPen(ZorvaneTheme::color(r.color));
    p.drawText(capsule, Qt::AlignCenter, count);
  }

  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    const InboxListModel::Row &r = m_view->inboxModel()->row(index.row());
    QString tip;
    if (r.kind == InboxListModel::Kind::card) {
      const QRect body = bodyRect(option.rect, index.row());
      tip = InboxPRCard::toolTipAt(m_view->inboxModel()->card(index.row()), cardLayout(index.row()),
                                   event->pos() - body.topLeft());
    }
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    QToolTip::showText(event->globalPos(), plainToolTip(tip), view);
    return true;
  }

private:
  InboxListView *m_view;
  AvatarCache *m_avatars;
  // By row key: a row that stays or moves keeps its measurements, whatever its index.
  mutable QHash<QString, Measured> m_cards;
  mutable int m_width = -1;
  mutable int m_scrollBarExtent = -1;
  mutable int m_measurements = 0;
};

InboxListView::InboxListView(InboxListModel *model, AvatarCache *avatars, QWidget *parent)
    : QListView(parent), m_model(model), m_delegate(new InboxListDelegate(this, avatars)) {
  setModel(model);
  setItemDelegate(m_delegate);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(false);
  setMouseTracking(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  clearBackground();
  verticalScrollBar()->setSingleStep(24);
  // A reset keeps the keyboard on the row it was on.
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
          [this] { m_currentKey = currentIndex().isValid() ? m_model->row(currentIndex().row()).key : QString(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    m_delegate->forgetOthers();
    if (m_currentKey.isEmpty())
      return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
      if (m_model->row(row).key == m_currentKey) {
        setCurrentIndex(m_model->index(row));
        break;
      }
    }
    m_currentKey.clear();
  });
  m_measuring.setInterval(0);
  connect(&m_measuring, &QTimer::timeout, this, &InboxListView::measureSlice);
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex &, int first, int last) { m_delegate->forget(first, last); });
  // The list lays itself out again after each of these.
  const auto layoutComes = [this] { m_layoutPending = true; };
  connect(model, &QAbstractItemModel::rowsInserted, this, layoutComes);
  connect(model, &QAbstractItemModel::rowsRemoved, this, layoutComes);
  connect(model, &QAbstractItemModel::rowsMoved, this, layoutComes);
  connect(model, &QAbstractItemModel::modelReset, this, layoutComes);
  connect(model, &QAbstractItemModel::layoutChanged, this, layoutComes);
  if (avatars) {
    connect(avatars, &AvatarCache::avatarLoaded, this, [this](const QUrl &url) {
      for (int row : m_model->rowsWithAvatar(url))
        viewport()->update(visualRect(m_model->index(row)));
    });
  }
}

InboxListView::~InboxListView() = default;

void InboxListView::clearBackground() {
  // The popover's backdrop shows through; the palette comes from the popover's theme.
  if (palette().color(QPalette::Base) == Qt::transparent)
    return;
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::transparent);
  setPalette(p);
}

void InboxListView::changeEvent(QEvent *event) {
  QListView::changeEvent(event);
  if (event->type() == QEvent::PaletteChange)
    clearBackground();
  if (event->type() == QEvent::StyleChange)
    m_delegate->styleChanged();
  // Cards are measured in the application's font: another font, other heights.
  if (event->type() == QEvent::FontChange) {
    m_delegate->forgetAll();
    scheduleLayout();
  }
}

void InboxListView::measureCardsWhenIdle(int width) {
  if (isVisible())
    return;
  // From the top again: the rows may have changed; those measured before are found at once.
  m_measureWidth = width;
  m_measureFrom = 0;
  m_measuring.start();
}

void InboxListView::measureSlice() {
  if (isVisible()) {
    m_measuring.stop();
    return;
  }
  if (width() != m_measureWidth)
    resize(m_measureWidth, height());
  QElapsedTimer slice;
  slice.start();
  for (; m_measureFrom < m_model->rowCount(); ++m_measureFrom) {
    if (m_model->row(m_measureFrom).kind != InboxListModel::Kind::card)
      continue;
    m_delegate->cardHeight(m_measureFrom);
    if (slice.nsecsElapsed() >= measureSliceNs) {
      ++m_measureFrom;
      return;
    }
  }
  m_measuring.stop();
}

int InboxListView::cardMeasurements() const {
  return m_delegate->measurements();
}

QRect InboxListView::contentRect(int row) const {
  return m_delegate->bodyRect(visualRect(m_model->index(row)), row);
}

void InboxListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
  // The layout to come measures the rows and repaints those that changed; asking for a row's place
  // now would lay the list out twice.
  if (m_layoutPending) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    return;
  }
  // A time moving on changes no height.
  const bool onlyTheTime = roles == InboxListModel::timeRoles();
  // A row whose height stays needs only its own repaint; a new height lays the list out again.
  bool heightChanged = false;
  for (int row = topLeft.row(); row <= bottomRight.row() && !onlyTheTime; ++row)
    heightChanged = m_delegate->heightChanged(row) || heightChanged;
  if (heightChanged) {
    scheduleLayout();
    QListView::dataChanged(topLeft, bottomRight, roles);
    return;
  }
  // A hidden list paints every row when it shows; a shown one repaints the changed rows in view.
  if (!isVisible())
    return;
  const QRect view = viewport()->rect();
  const QModelIndex top = indexAt(QPoint(view.center().x(), view.top()));
  const QModelIndex bottom = indexAt(QPoint(view.center().x(), view.bottom()));
  const int first = std::max(topLeft.row(), top.isValid() ? top.row() : 0);
  const int last = std::min(bottomRight.row(), bottom.isValid() ? bottom.row() : m_model->rowCount() - 1);
  for (int row = first; row <= last; ++row) {
    const QRect rect = visualRect(m_model->index(row));
    if (!view.intersects(rect))
      continue;
    // A new time shows in the card's state row alone.
    if (onlyTheTime && m_model->row(row).kind == InboxListModel::Kind::card)
      viewport()->update(m_delegate->stateRow(rect, row));
    else
      viewport()->update(rect);
  }
}

void InboxListView::paintEvent(QPaintEvent *event) {
  m_painting = event->region();
  QListView::paintEvent(event);
  m_painting = {};
  // Every row in view now shows its current contents in its current place.
  m_shown.clear();
  if (m_layoutPending)
    return;
  const QRect view = viewport()->rect();
  const QModelIndex top = indexAt(QPoint(view.center().x(), view.top()));
  if (!top.isValid())
    return;
  const QModelIndex bottom = indexAt(QPoint(view.center().x(), view.bottom()));
  const int last = bottom.isValid() ? bottom.row() : m_model->rowCount() - 1;
  for (int row = top.row(); row <= last; ++row) {
    const InboxListModel::Row &r = m_model->row(row);
    m_shown.push_back({r.key, r.revision(), visualRect(m_model->index(row))});
  }
}

void InboxListView::scheduleLayout() {
  scheduleDelayedItemsLayout();
  m_layoutPending = true;
}

void InboxListView::doItemsLayout() {
  m_layoutPending = false;
  QWidget *const port = viewport();
  // A list laid out again repaints all it shows; rows that moved out of sight, or arrived or left
  // there, leave most of what is in view as it was. So the layout's own repaint is held back and
  // the rows that differ from the last paint are repainted instead.
  if (!isVisible() || m_shown.empty() || port->testAttribute(Qt::WA_UpdatesDisabled)) {
    QListView::doItemsLayout();
    return;
  }
  const int scrolled = verticalScrollBar()->value();
  // Not setUpdatesEnabled(): enabling updates again repaints the whole viewport.
  port->setAttribute(Qt::WA_UpdatesDisabled, true);
  QListView::doItemsLayout();
  port->setAttribute(Qt::WA_UpdatesDisabled, false);
  // A scroll while updates were off moved no pixels.
  if (verticalScrollBar()->value() != scrolled) {
    port->update();
    return;
  }
  repaintChangedRows();
}

void InboxListView::repaintChangedRows() {
  const QRect view = viewport()->rect();
  const QModelIndex top = indexAt(QPoint(view.center().x(), view.top()));
  const QModelIndex bottom = indexAt(QPoint(view.center().x(), view.bottom()));
  const int first = top.isValid() ? top.row() : 0;
  const int last = top.isValid() ? (bottom.isValid() ? bottom.row() : m_model->rowCount() - 1) : -1;
  std::vector<char> matched(m_shown.size(), 0);
  for (int row = first; row <= last; ++row) {
    const InboxListModel::Row &r = m_model->row(row);
    const QRect rect = visualRect(m_model->index(row));
    const auto was = std::find_if(m_shown.begin(), m_shown.end(), [&](const Shown &s) { return s.key == r.key; });
    if (was != m_shown.end()) {
      matched[size_t(was - m_shown.begin())] = 1;
      if (was->revision == r.revision() && was->rect == rect)
        continue;
      viewport()->update(was->rect);
    }
    viewport()->update(rect);
  }
  // Where rows that left the view were, something else or nothing shows now.
  for (size_t i = 0; i < m_shown.size(); ++i)
    if (!matched[i])
      viewport()->update(m_shown[i].rect);
}

bool InboxListView::isClickable(int row) const {
  return row >= 0 && m_model->row(row).kind != InboxListModel::Kind::placeholder;
}

int InboxListView::clickableRowAt(const QPoint &position) const {
  const QModelIndex index = indexAt(position);
  return index.isValid() && isClickable(index.row()) && contentRect(index.row()).contains(position) ? index.row() : -1;
}

void InboxListView::mousePressEvent(QMouseEvent *event) {
  QListView::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) {
    const int row = clickableRowAt(event->position().toPoint());
    m_pressed = row >= 0 ? QPersistentModelIndex(model()->index(row, 0)) : QPersistentModelIndex();
  }
}

void InboxListView::mouseReleaseEvent(QMouseEvent *event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton)
    return;
  const QPersistentModelIndex pressed = std::exchange(m_pressed, QPersistentModelIndex());
  const int row = clickableRowAt(event->position().toPoint());
  // The pressed card itself, wherever a refresh moved it meanwhile: another card that a refresh
  // brought under the pointer is not what the user pressed.
  if (row >= 0 && pressed.isValid() && row == pressed.row())
    Q_EMIT rowActivated(row);
}

void InboxListView::mouseMoveEvent(QMouseEvent *event) {
  QListView::mouseMoveEvent(event);
  viewport()->setCursor(clickableRowAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void InboxListView::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid() &&
      isClickable(currentIndex().row())) {
    Q_EMIT rowActivated(currentIndex().row());
    return;
  }
  if (key == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QListView::keyPressEvent(event);
}

void InboxListView::contextMenuEvent(QContextMenuEvent *event) {
  QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
  if (!index.isValid() || m_model->row(index.row()).kind != InboxListModel::Kind::card)
    return;
  const QPoint global = event->reason() == QContextMenuEvent::Mouse
                            ? event->globalPos()
                            : viewport()->mapToGlobal(contentRect(index.row()).center());
  Q_EMIT cardContextMenuRequested(index.row(), global);
}

} // namespace zorvane
