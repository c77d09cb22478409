/*
 * Shows the hidden pull requests as rows with a Restore button each, or an empty page when there
 * are none. The constructor builds both pages once, and setItems() rebuilds the rows and picks the
 * page. The buttons do not touch the list themselves: they call onDone, onRestore or onClear, and
 * the rows change when the owner hands a new list to setItems(). Colours are looked up while
 * painting or on a palette change, so they follow the current theme.
 */
#include "menubar/HiddenPullRequestManager.h"

#include "menubar/PopoverControls.h"
#include "menubar/ZorvaneTheme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zorvane {

namespace {

using ZorvaneTheme::Color;

// One hidden entry on a card-like surface.
class HiddenRow : public QWidget {
public:
  explicit HiddenRow(QWidget *parent) : QWidget(parent) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1-wide pen inside the widget: at the left edge the outline
    // runs at x = 0.5 and covers 0 to 1. On the bare rectangle half of the line would be clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    p.fillPath(shape, ZorvaneTheme::surfaceColor());
    p.setPen(QPen(ZorvaneTheme::borderColor(), 1));
    p.drawPath(shape);
  }
};

} // namespace

HiddenPullRequestManager::HiddenPullRequestManager(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("hiddenPullRequestManager"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(0);

  auto *header = new QHBoxLayout;
  header->setSpacing(10);
  header->setContentsMargins(0, 0, 0, 14);
  auto *titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto *title = new ElidedLabel(ZorvaneTheme::font(16, QFont::Bold), Color::foreground, 1);
  title->setText(tr("Hidden pull requests"));
  auto *subtitle = new ElidedLabel(ZorvaneTheme::font(11, QFont::Medium), Color::secondaryForeground, 1);
  subtitle->setText(tr("Restore individual items or clear the list."));
  titles->addWidget(title);
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  auto *done = new QPushButton(tr("Done"));
  done->setObjectName(QStringLiteral("done"));
  // The callback is looked up at the click, so it may be set after construction; while it is unset
  // the button does nothing. The clear and restore buttons work the same way.
  connect(done, &QPushButton::clicked, this, [this] {
    if (onDone)
      onDone();
  });
  header->addWidget(done);
  // Focus given to the whole panel lands on the Done button.
  setFocusProxy(done);
  column->addLayout(header);
  column->addWidget(new Divider);

  m_body = new QStackedWidget;
  // Empty state.
  auto *empty = new QWidget;
  auto *emptyColumn = new QVBoxLayout(empty);
  emptyColumn->setSpacing(10);
  emptyColumn->addStretch();
  auto *eye = new SymbolView(QStringLiteral("eye"), 25, Color::primary);
  emptyColumn->addWidget(eye, 0, Qt::AlignHCenter);
  auto *nothing = new ElidedLabel(ZorvaneTheme::font(14, QFont::DemiBold), Color::foreground, 1);
  nothing->setText(tr("Nothing is hidden"));
  nothing->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyColumn->addWidget(nothing);
  auto *appear = new ElidedLabel(ZorvaneTheme::font(11), Color::secondaryForeground, 2);
  appear->setText(tr("Hidden pull requests will appear here."));
  appear->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyColumn->addWidget(appear);
  emptyColumn->addStretch();
  // Added first, so this is index 0, the page setItems() selects for an empty list; the list page
  // below becomes index 1.
  m_body->addWidget(empty);

  // List and footer.
  auto *listPage = new QWidget;
  auto *listColumn = new QVBoxLayout(listPage);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  m_scroll = new QScrollArea;
  // The list follows the width of the viewport, so rows need no horizontal scrolling and only the
  // height can exceed the view.
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The backdrop shows through the scroll area.
  m_scroll->viewport()->setAutoFillBackground(false);
  m_list = new QWidget;
  m_list->setAutoFillBackground(false);
  m_rows = new QVBoxLayout(m_list);
  m_rows->setContentsMargins(0, 14, 0, 14);
  m_rows->setSpacing(8);
  // Keeps a short list at the top. It must stay the last item of the layout: setItems() counts on
  // it when it removes and inserts rows.
  m_rows->addStretch();
  m_scroll->setWidget(m_list);
  listColumn->addWidget(m_scroll, 1);
  auto *footer = new QHBoxLayout;
  footer->setContentsMargins(0, 4, 0, 0);
  footer->addStretch();
  m_clear = new QPushButton(tr("Clear all hidden pull requests"));
  m_clear->setObjectName(QStringLiteral("clearAll"));
  connect(m_clear, &QPushButton::clicked, this, [this] {
    if (onClear)
      onClear();
  });
  footer->addWidget(m_clear);
  listColumn->addLayout(footer);
  m_body->addWidget(listPage);
  column->addWidget(m_body, 1);

  setItems({});
}

void HiddenPullRequestManager::setItems(const std::vector<Config::HiddenPullRequest> &items) {
  // Every refresh hands the list again: an unchanged one keeps its rows, focus and scrolling.
  if (items == m_items)
    return;
  m_items = items;
  // Read before the rows go, because a shrinking list lowers the scroll bar's maximum and with it
  // the value.
  const int scrolled = m_scroll->verticalScrollBar()->value();
  // Stops at one item, the trailing stretch. takeAt() only detaches the layout item, so the row
  // and the item are deleted separately; the row takes its labels, button and layout with it.
  while (m_rows->count() > 1) {
    QLayoutItem *item = m_rows->takeAt(0);
    delete item->widget();
    delete item;
  }
  int position = 0;
  for (const Config::HiddenPullRequest &entry : m_items) {
    auto *row = new HiddenRow(m_list);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = new ElidedLabel(ZorvaneTheme::font(12, QFont::DemiBold), Color::foreground, 1);
    title->setText(entry.title);
    auto *meta = new ElidedLabel(ZorvaneTheme::font(10, QFont::Medium), Color::secondaryForeground, 1);
    // For repo "a/b", number 7 and author "kim" this reads "a/b#7 · kim".
    meta->setText(entry.repo + QLatin1Char('#') + QString::number(entry.number) + QStringLiteral(" \u00B7 ") +
                  entry.authorLogin);
    texts->addWidget(title);
    texts->addWidget(meta);
    line->addLayout(texts, 1);
    line->addSpacing(6);
    auto *restore = new QPushButton(tr("Restore"));
    // The buttons all read "Restore"; the title lets assistive technology tell them apart.
    restore->setAccessibleDescription(entry.title);
    // The id is captured by value: `entry` refers into m_items, whose contents the next differing
    // list replaces.
    connect(restore, &QPushButton::clicked, this, [this, id = entry.id] {
      if (onRestore)
        onRestore(id);
    });
    line->addWidget(restore);
    // Counting up from 0 keeps the order of the items and places each row before the stretch.
    m_rows->insertWidget(position++, row);
    row->show(); // now, not later, so that the list has its new height at once
  }
  m_body->setCurrentIndex(m_items.empty() ? 0 : 1);
  // A restored row leaves the others where they were.
  m_list->adjustSize();
  // Must follow adjustSize(), which gives the scroll bar its new range. The value is clamped to
  // that range: with 300 saved and a new maximum of 250, the view ends at 250.
  m_scroll->verticalScrollBar()->setValue(scrolled);
}

void HiddenPullRequestManager::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // The plain background goes first and the glass colour over it, so that whatever transparency
  // the glass colour has shows the background and not what lies behind the widget.
  p.fillRect(rect(), ZorvaneTheme::backgroundColor());
  p.fillRect(rect(), ZorvaneTheme::glassBackgroundColor());
}

} // namespace zorvane

namespace zorvane {

void HiddenPullRequestManager::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // Clearing cannot be undone: its button reads in the destructive colour of the current scheme.
  if (event->type() == QEvent::PaletteChange) {
    const QColor destructive = ZorvaneTheme::destructiveColor(ZorvaneTheme::scheme(palette()));
    // The button's palette is set only when the colour differs, which spares it needless palette
    // changes and repaints. The copy changes the text colour alone and keeps the other roles.
    if (m_clear->palette().color(QPalette::ButtonText) != destructive) {
      QPalette p = m_clear->palette();
      p.setColor(QPalette::ButtonText, destructive);
      m_clear->setPalette(p);
    }
  }
}

} // namespace zorvane
