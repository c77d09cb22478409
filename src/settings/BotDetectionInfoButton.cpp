/*
 * Shows the built-in bot accounts in a popover that a click on the button opens or closes.
 * toggle() builds the popover on first use, then sizes, places and shows it; later openings reuse
 * the same window. Closing ends in the popover's hide event, whose callback clears
 * m_showingDetails, so the next click knows whether to open or close. The callback captures the
 * button, which deletes the popover in its destructor.
 */
#include "settings/BotDetectionInfoButton.h"

#include "inbox/BotDetector.h"
#include "menubar/ZorvaneTheme.h"
#include "settings/SettingsIcons.h"
#include "settings/SettingsStyle.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zorvane {

namespace {

constexpr int popoverWidth = 360;
constexpr int popoverPadding = 14;
constexpr int cellMinimumWidth = 132;
constexpr int cellSpacing = 6;

// The popover's window: a glass-coloured panel that reports when it closes.
class Popover final : public QFrame {
public:
  // Runs on any hide, whether from a hide() call or from Qt dismissing the popup after a click
  // outside it. Tested before the call because invoking an empty std::function throws.
  std::function<void()> onHide;

  explicit Popover(QWidget *parent) : QFrame(parent, Qt::Popup) {
    // Leaves the corners outside the rounded panel transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(popoverWidth);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ZorvaneTheme::borderColor(), 1));
    // Composited over the backdrop, so it reads the same on a desktop without compositing.
    p.setBrush(ZorvaneTheme::composited(ZorvaneTheme::glassBackgroundColor(), ZorvaneTheme::backgroundColor()));
    // The half-pixel inset centres the 1-pixel pen on pixel centres; without it, half of the
    // border would fall outside the widget and be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
  void hideEvent(QHideEvent *event) override {
    QFrame::hideEvent(event);
    if (onHide)
      onHide();
  }
  bool event(QEvent *event) override {
    if (SettingsStyle::isSchemeChange(event->type()))
      SettingsStyle::applyTheme(this);
    return QFrame::event(event);
  }
};

// One built-in account, in a capsule.
class AccountCell final : public QLabel {
public:
  AccountCell(const QString &login, QWidget *parent) : QLabel(parent) {
    // Keeps QLabel from detecting markup in a login and rendering it as rich text.
    setTextFormat(Qt::PlainText);
    setText(login);
    setFont(ZorvaneTheme::codeFont(SettingsStyle::sizedFont(10, QFont::Medium)));
    setContentsMargins(7, 4, 7, 4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SettingsStyle::setThemeColor(this, ZorvaneTheme::Color::foreground);
  }

protected:
  void paintEvent(QPaintEvent *event) override {
    {
      // The inner scope ends this painter before QLabel::paintEvent starts its own, as a widget
      // can have only one active painter at a time. The capsule goes first so that the text lands
      // on top of it.
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(ZorvaneTheme::raisedSurfaceColor());
      p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    QLabel::paintEvent(event);
  }
};

} // namespace

BotDetectionInfoButton::BotDetectionInfoButton(QWidget *parent) : QToolButton(parent) {
  setAutoRaise(true);
  setIcon(SettingsIcons::icon(QStringLiteral("info.circle"), ZorvaneTheme::Color::secondaryForeground));
  setIconSize(QSize(12, 12));
  setToolTip(QStringLiteral("Show built-in bot accounts"));
  setAccessibleName(QStringLiteral("Show built-in bot accounts"));
  setCursor(Qt::PointingHandCursor);
  connect(this, &QToolButton::clicked, this, &BotDetectionInfoButton::toggle);
}

BotDetectionInfoButton::~BotDetectionInfoButton() {
  // The popover is created without a parent, so Qt's object tree would not delete it.
  delete m_popover;
}

QStringList BotDetectionInfoButton::sortedAccounts() {
  // The two iterators come from separate calls, so knownAccounts() has to return the same
  // container both times.
  QStringList accounts(BotDetector::knownAccounts().begin(), BotDetector::knownAccounts().end());
  // Plain code-point order.
  std::sort(accounts.begin(), accounts.end());
  return accounts;
}

void BotDetectionInfoButton::toggle() {
  // The flag is set only after the popover has been built, so the pointer is valid here. Hiding
  // clears the flag through onHide.
  if (m_showingDetails) {
    m_popover->hide();
    return;
  }
  if (!m_popover)
    buildPopover();
  SettingsStyle::applyTheme(m_popover);
  // Sizing comes before placing, because the position below is worked out from the popover's width
  // and height.
  m_popover->adjustSize();
  // Above the button, its bottom edge pointing at it.
  const QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
  QPoint topLeft(anchor.x() - m_popover->width() / 2, anchor.y() - m_popover->height() - 4);
  if (const QScreen *s = screen()) {
    const QRect area = s->availableGeometry();
    // Keeps the popover within the screen's sides. The inner max stops the upper bound from
    // dropping below the lower one, which std::clamp does not allow: on an area from 0 to 299, 299
    // - 360 gives -61, so both bounds become 0 and the popover starts at the left edge.
    topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - m_popover->width())));
    // With too little room above, the popover goes 4 pixels below the button's bottom edge
    // instead.
    if (topLeft.y() < area.top())
      topLeft.setY(mapToGlobal(QPoint(0, height())).y() + 4);
  }
  m_popover->move(topLeft);
  m_showingDetails = true;
  m_popover->show();
}

// Called once, on the first opening, so the account list is the one read at that moment.
void BotDetectionInfoButton::buildPopover() {
  auto *popover = new Popover(nullptr);
  popover->onHide = [this] { m_showingDetails = false; };
  m_popover = popover;

  auto *column = new QVBoxLayout(m_popover);
  column->setContentsMargins(popoverPadding, popoverPadding, popoverPadding, popoverPadding);
  column->setSpacing(10);

  auto *title = new QHBoxLayout;
  title->setSpacing(6);
  title->addWidget(
      new SymbolLabel(SettingsIcons::icon(QStringLiteral("cpu"), ZorvaneTheme::Color::foreground), 16, m_popover));
  QLabel *heading = SettingsStyle::plainLabel(QStringLiteral("Built-in bot detection"), m_popover);
  heading->setFont(SettingsStyle::sizedFont(14, QFont::Bold));
  SettingsStyle::setThemeColor(heading, ZorvaneTheme::Color::foreground);
  title->addWidget(heading);
  title->addStretch(1);
  column->addLayout(title);

  QLabel *explanation = SettingsStyle::plainLabel(
      QStringLiteral("Zorvane also detects logins containing [bot], a standalone bot token, and the -bot, _bot, or "
                     ".bot suffixes."),
      m_popover);
  explanation->setFont(SettingsStyle::sizedFont(11, QFont::Medium));
  explanation->setWordWrap(true);
  SettingsStyle::setThemeColor(explanation, ZorvaneTheme::Color::secondaryForeground);
  column->addWidget(explanation);

  auto *divider = new QFrame(m_popover);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  SettingsStyle::setThemeColor(divider, ZorvaneTheme::Color::border, QPalette::WindowText);
  column->addWidget(divider);

  QLabel *listHeading = SettingsStyle::plainLabel(QStringLiteral("Exact built-in accounts"), m_popover);
  listHeading->setFont(SettingsStyle::sizedFont(11, QFont::DemiBold));
  SettingsStyle::setThemeColor(listHeading, ZorvaneTheme::Color::foreground);
  column->addWidget(listHeading);

  auto *area = new QScrollArea(m_popover);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A fixed height makes a long list scroll instead of stretching the popover.
  area->setFixedHeight(176);
  // The viewport and the grid both stay unfilled so that the panel painted by the popover shows
  // through.
  area->viewport()->setAutoFillBackground(false);
  auto *grid = new QWidget;
  grid->setObjectName(QStringLiteral("accountGrid"));
  auto *cells = new QGridLayout(grid);
  cells->setContentsMargins(0, 1, 0, 1);
  cells->setHorizontalSpacing(cellSpacing);
  cells->setVerticalSpacing(cellSpacing);
  // As many columns of at least the minimum width as the popover's inner width holds.
  const int inner = popoverWidth - 2 * popoverPadding;
  // Adding one spacing to the width accounts for the last column having no gap after it. Here
  // inner is 360 - 28 = 332, and 338 / 138 gives 2 columns.
  const int columns = std::max(1, (inner + cellSpacing) / (cellMinimumWidth + cellSpacing));
  const QStringList accounts = sortedAccounts();
  for (int i = 0; i < accounts.size(); ++i)
    cells->addWidget(new AccountCell(accounts[i], grid), i / columns, i % columns);
  for (int c = 0; c < columns; ++c)
    cells->setColumnStretch(c, 1);
  // This is the first row after the cells, and it takes the spare height so that a short list
  // stays at the top. Five accounts in 2 columns fill rows 0 to 2, and (5 + 1) / 2 = 3 is the
  // stretched row.
  cells->setRowStretch(static_cast<int>((accounts.size() + columns - 1) / columns), 1);
  area->setWidget(grid);
  grid->setAutoFillBackground(false); // setWidget turned it on
  column->addWidget(area);
}

} // namespace zorvane
