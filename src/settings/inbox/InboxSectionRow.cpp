/*
 * Draws and lays out the section rows and turns mouse and drag events into signals and delegate
 * calls. A press on the handle that travels far enough emits dragRequested; the drag itself is
 * started by whoever listens. Drag events over a row go to its drop delegate, which changes the
 * shared drag state, and dropStateChanged then tells the owner to work out the tints again. The
 * panel keeps the rows in a layout and, when their order changes on screen, animates them from
 * their old positions to the new ones.
 */
#include "settings/inbox/InboxSectionRow.h"

#include "menubar/ZorvaneTheme.h"
#include "settings/ListEditorParts.h"
#include "settings/SettingsIcons.h"
#include "settings/SettingsStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace zorvane {

namespace {

// A checkbox drawn in the theme's colours, so an unticked box stays visible on a dark desktop.
class ThemedCheckBox final : public QCheckBox {
public:
  using QCheckBox::QCheckBox;

  QSize sizeHint() const override { return {18, 18}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  // The whole widget takes the click, to match the box painted below rather than the style's own
  // indicator area.
  bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
      p.setOpacity(0.45);
    // At the hinted 18 by 18 this gives a 15 by 15 box inset by 1.5, which leaves room for the
    // focus ring drawn 0.75 from the edge.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(ZorvaneTheme::primaryColor());
      p.drawRoundedRect(box, 4, 4);
      p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // The tick is placed by fractions of the width in both directions, which fits a square box.
      // At a width of 15 its corner lies 6.45 across and 10.8 down from the box's top left.
      const qreal x = box.left(), y = box.top(), w = box.width();
      p.drawPolyline(QPolygonF{QPointF(x + w * 0.24, y + w * 0.52), QPointF(x + w * 0.43, y + w * 0.72),
                               QPointF(x + w * 0.77, y + w * 0.3)});
    } else {
      p.setPen(QPen(ZorvaneTheme::secondaryForegroundColor(), 1));
      p.setBrush(ZorvaneTheme::raisedSurfaceColor());
      p.drawRoundedRect(box, 4, 4);
    }
    if (hasFocus()) {
      // Undoes the dimming set for a disabled box, so the ring is drawn at full strength.
      p.setOpacity(1);
      p.setPen(QPen(ZorvaneTheme::primaryColor(), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
  }
};

} // namespace

InboxSectionSettingsRow::InboxSectionSettingsRow(QWidget *parent) : QWidget(parent) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 13, 0, 13);
  column->setSpacing(3);
  m_title = SettingsStyle::plainLabel(QString(), this);
  QFont titleFont = QApplication::font();
  titleFont.setWeight(QFont::DemiBold);
  m_title->setFont(titleFont);
  column->addWidget(m_title);
  m_detail = SettingsStyle::plainLabel(QString(), this);
  m_detail->setFont(SettingsStyle::calloutFont());
  m_detail->setWordWrap(true);
  SettingsStyle::setThemeColor(m_detail, ZorvaneTheme::Color::secondaryForeground);
  column->addWidget(m_detail);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Both labels are created empty, so a row shows no text until this has been called.
void InboxSectionSettingsRow::setTexts(const QString &title, const QString &detail) {
  m_title->setText(title);
  m_detail->setText(detail);
}

SectionConfigurationPanel::SectionConfigurationPanel(QWidget *parent) : QWidget(parent) {
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(4, 0, 4, 0);
  m_layout->setSpacing(0);
}

void SectionConfigurationPanel::arrange(const std::vector<QWidget *> &rows) {
  // The owner may pass the same order again on any refresh. Returning here leaves a running slide
  // alone instead of restarting it.
  if (rows == m_rows)
    return;
  // The first fill has no old positions to slide from, and a hidden panel has nobody to show a
  // slide to; in both cases the layout just places the rows.
  const bool slide = isVisible() && !m_rows.empty();
  // Read before the layout is touched. If a slide is still running these are the positions halfway
  // through, so the next slide carries on from where the rows are seen.
  std::map<QWidget *, QPoint> before;
  for (QWidget *row : m_rows)
    before[row] = row->pos();
  for (QWidget *row : m_rows)
    m_layout->removeWidget(row);
  for (QWidget *row : rows)
    m_layout->addWidget(row);
  m_rows = rows;
  if (!slide)
    return;
  // Applies the new order at once. Otherwise the layout would wait for the event loop, and pos()
  // below would still return the old places.
  m_layout->activate();
  if (m_animation)
    m_animation->stop();
  auto *group = new QParallelAnimationGroup(this);
  for (QWidget *row : rows) {
    const auto old = before.find(row);
    // Rows that are new or already in place need no animation. When A, B, C becomes B, A, C and
    // the heights of A and B are equal, just A and B slide.
    if (old == before.end() || old->second == row->pos())
      continue;
    auto *animation = new QPropertyAnimation(row, "pos", group);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(old->second);
    animation->setEndValue(row->pos());
    // Puts the row back at its old place until the animation takes over, so it does not flash at
    // its destination first. The end value above must be read before this.
    row->move(old->second);
  }
  m_animation = group;
  // The group deletes itself when it stops. m_animation is a QPointer, so it turns null then and
  // isAnimating() reads that as false.
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

bool SectionConfigurationPanel::isAnimating() const {
  return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

SectionDragHandle::SectionDragHandle(QWidget *parent) : QWidget(parent) {
  // The symbol with 16 points of room above and below, all of it grabbable.
  setFixedSize(16, 48);
  setCursor(Qt::OpenHandCursor);
}

void SectionDragHandle::paintEvent(QPaintEvent *) {
  QPainter p(this);
  SettingsIcons::icon(QStringLiteral("line.3.horizontal"), ZorvaneTheme::Color::secondaryForeground)
      .paint(&p, QRect(0, 16, 16, 16));
}

void SectionDragHandle::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_pressedAt = event->position().toPoint();
  event->accept();
}

void SectionDragHandle::mouseMoveEvent(QMouseEvent *event) {
  if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
    return;
  // The distance is the sum of both axes: with a threshold of 10, moving 6 across and 5 down makes
  // 11 and starts the drag.
  if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
    return;
  // Forgotten before the signal, so one press asks for one drag however far the pointer goes on
  // moving.
  m_pressedAt.reset();
  Q_EMIT dragRequested();
}

void SectionDragHandle::mouseReleaseEvent(QMouseEvent *event) {
  m_pressedAt.reset();
  QWidget::mouseReleaseEvent(event);
}

InboxSectionRow::InboxSectionRow(InboxSectionDropDelegate delegate, QWidget *parent)
    : QWidget(parent), m_delegate(std::move(delegate)) {
  // Without this Qt delivers no drag events to the row.
  setAcceptDrops(true);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);

  m_handle = new SectionDragHandle(this);
  layout->addWidget(m_handle, 0, Qt::AlignVCenter);

  m_show = new ThemedCheckBox(this);
  m_show->setCursor(Qt::PointingHandCursor);
  layout->addWidget(m_show, 0, Qt::AlignVCenter);

  m_texts = new InboxSectionSettingsRow(this);
  // setSectionEnabled() and isSectionFaded() cast this effect back without a check, so it has to
  // stay on m_texts as long as the row lives. It covers the texts alone; the handle, checkbox and
  // button keep their full strength.
  m_texts->setGraphicsEffect(new QGraphicsOpacityEffect(m_texts));
  layout->addWidget(m_texts, 1, Qt::AlignVCenter);

  m_customize = new QToolButton(this);
  m_customize->setAutoRaise(true);
  m_customize->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_customize->setIcon(SettingsIcons::icon(QStringLiteral("slider.horizontal.3"), ZorvaneTheme::Color::foreground));
  m_customize->setIconSize(QSize(12, 12));
  m_customize->setFont(SettingsStyle::captionFont());
  m_customize->setCursor(Qt::PointingHandCursor);
  layout->addWidget(m_customize, 0, Qt::AlignVCenter);
}

void InboxSectionRow::setSectionEnabled(bool enabled) {
  static_cast<QGraphicsOpacityEffect *>(m_texts->graphicsEffect())->setOpacity(enabled ? 1.0 : 0.5);
}

bool InboxSectionRow::isSectionFaded() const {
  return static_cast<QGraphicsOpacityEffect *>(m_texts->graphicsEffect())->opacity() < 1.0;
}

void InboxSectionRow::setTargeted(bool targeted) {
  if (targeted == m_targeted)
    return;
  m_targeted = targeted;
  update();
}

void InboxSectionRow::setDivider(bool divider) {
  if (divider == m_divider)
    return;
  m_divider = divider;
  update();
}

void InboxSectionRow::paintEvent(QPaintEvent *) {
  if (m_targeted) {
    QColor tint = ZorvaneTheme::primaryColor();
    tint.setAlphaF(0.12f);
    // The painter is a temporary that ends with this statement, so it is no longer active on the
    // row when the divider is painted.
    QPainter(this).fillRect(rect(), tint);
  }
  if (m_divider)
    ListEditorParts::paintRowDivider(this);
}

void InboxSectionRow::dragEnterEvent(QDragEnterEvent *event) {
  // Tested before dropEntered(), so a foreign drag is refused without a signal.
  if (!m_delegate.validateDrop(event->mimeData())) {
    event->ignore();
    return;
  }
  // The row also accepts a drag of its own section, but the delegate does not mark it as target
  // then, so it gets no tint.
  m_delegate.dropEntered(event->mimeData());
  event->setDropAction(Qt::MoveAction);
  event->accept();
  Q_EMIT dropStateChanged();
}

void InboxSectionRow::dragMoveEvent(QDragMoveEvent *event) {
  const Qt::DropAction action = m_delegate.dropUpdated(event->mimeData());
  if (action == Qt::IgnoreAction) {
    event->ignore();
    return;
  }
  event->setDropAction(action);
  event->accept();
}

void InboxSectionRow::dragLeaveEvent(QDragLeaveEvent *event) {
  m_delegate.dropExited();
  event->accept();
  Q_EMIT dropStateChanged();
}

void InboxSectionRow::dropEvent(QDropEvent *event) {
  if (m_delegate.performDrop(event->mimeData())) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
  // Sent for a refused drop as well, because performDrop() may have cleared the drag states before
  // it returned false.
  Q_EMIT dropStateChanged();
}

} // namespace zorvane
