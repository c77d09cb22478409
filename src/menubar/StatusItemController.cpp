#include "menubar/StatusItemController.h"

#include "menubar/AvatarCache.h"
#include "menubar/InboxPopoverView.h"
#include "menubar/ZorvaneTheme.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/OutsideClickMonitor.h"
#include "platform/TrayHostWatcher.h"
#include "platform/UrlOpener.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace zorvane {

ZORVANE_LOGGING_CATEGORY(lcStatusItem, "status-item")

namespace {

constexpr int screenInset = 12;
// How long the tray may keep the application waiting at login before that is worth a warning.
constexpr auto noTrayWarningAfter = std::chrono::minutes(2);
using std::chrono::milliseconds;
// Where no press elsewhere is seen, a click on the tray icon while the popover is open closes it by
// taking activation away; the activation that follows soon after must not open it again.
constexpr milliseconds reopenGuard{350};
// Likewise the second click of a double click on the icon must not close what the first opened.
constexpr milliseconds closeGuard{400};
// A host answers a click on the icon on its press or its release, a busy or stopped one late. A
// press in its window beside the icon (an empty part of a panel, or a desktop the host draws) gets
// no answer: the next activation without a press in between (the keyboard, a script) is taken for
// that answer until this long after the press. A host later than that is hung.
constexpr milliseconds hostAnswerLimit{std::chrono::seconds(30)};
// Where a press's process is not known it may have been on the icon or anywhere else: an activation
// while its button is down, or this soon after the release, is taken for the host's answer (a host
// answers on the press or on the release, a busy one a little later); a later one is a click of its
// own, or the keyboard, or a script.
constexpr milliseconds answerAfterRelease{500};

// The window around the popover's content: closes on Escape (only while it is shown, so other
// windows keep their Escape) and when it loses activation. A tool window, not a popup: a popup
// grabs the pointer, and a click on a notification bubble lying over it would press the
// popover's button underneath. A frameless window has no edge of its own, so it draws a thin
// one: a light popover over a light window would otherwise blend in.
class PopoverWindow : public QWidget {
public:
  static constexpr int edge = 1;

  explicit PopoverWindow(const Clock &clock)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_clock(clock) {
    setObjectName(QStringLiteral("inboxPopoverWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
  }

  bool justOpened() const { return isVisible() && within(m_openedAt, closeGuard); }
  bool justClosed() const { return !isVisible() && within(m_closedAt, reopenGuard); }

  // A fixed size is what tiling window managers float at that size. The window lets go of its
  // old size first: resized where it was, it could have its middle, and so its screen as Qt
  // reckons it, on another screen for a moment.
  void setFixedGeometry(const QRect &geometry) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(geometry);
    setFixedSize(geometry.size());
  }

  // Where the compositor places windows (Wayland), a window that changes its size keeps its
  // corner, and so may reach past its output; a new window lands where the compositor puts new
  // ones, whole on its output. So the window is shown anew at the new size: still open, as far as
  // the guards against a click's second activation go, and with the keyboard if it had it. Its
  // focus widget stays its own across the hide and takes the keyboard again: the card the keys
  // were on, whose menu, if open, the hide closed. Showing a window forgets that keys moved its
  // focus, which the card's focus ring shows: that is kept too.
  void showAgainAt(const QRect &geometry) {
    const std::optional<milliseconds> openedAt = m_openedAt, closedAt = m_closedAt;
    const bool hadKeyboard = isActiveWindow(), keysMovedFocus = testAttribute(Qt::WA_KeyboardFocusChange);
    hide();
    setFixedGeometry(geometry);
    show();
    m_openedAt = openedAt;
    m_closedAt = closedAt;
    setAttribute(Qt::WA_KeyboardFocusChange, keysMovedFocus);
    if (hadKeyboard)
      activateWindow();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), ZorvaneTheme::borderColor());
  }
  void showEvent(QShowEvent *event) override {
    m_openedAt = m_clock.uptime();
    QWidget::showEvent(event);
  }
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Escape) {
      hide();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  void changeEvent(QEvent *event) override {
    // Where a window manager gives activation, a click in another window takes it away.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
      hide();
    QWidget::changeEvent(event);
  }
  void hideEvent(QHideEvent *event) override {
    m_closedAt = m_clock.uptime();
    QWidget::hideEvent(event);
  }

private:
  bool within(const std::optional<milliseconds> &since, milliseconds guard) const {
    return since && m_clock.uptime() - *since < guard;
  }

  const Clock &m_clock;
  std::optional<milliseconds> m_openedAt, m_closedAt;
};

QSize popoverWindowSize() {
  return {InboxPopoverView::popoverWidth + 2 * PopoverWindow::edge,
          InboxPopoverView::popoverHeight + 2 * PopoverWindow::edge};
}

// On Wayland the compositor, not the application, decides where a window goes and on which output.
bool compositorPlacesWindows() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QRect availableArea(const QScreen *screen) {
  return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

} // namespace

bool BrowserLinkOpener::isWebLink(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool BrowserLinkOpener::open(const QUrl &url, UrlOpener &opener) {
  if (!isWebLink(url)) {
    qCWarning(lcStatusItem) << "not opening a link that is no web address:" << url.scheme();
    return false;
  }
  return opener.open(url);
}

StatusItemController::StatusItemController(UrlOpener &opener, Clipboard &clipboard, const Clock &clock,
                                           AvatarCache *avatars, OutsideClickMonitor *outsideClicks,
                                           TrayHostWatcher *trayHosts, QObject *parent)
    : QObject(parent), m_opener(opener), m_clock(clock), m_outsideClicks(outsideClicks), m_trayHosts(trayHosts) {
  if (!avatars)
    avatars = new AvatarCache(AvatarCache::defaultCacheFolder(), this);

  QPointer<StatusItemController> self(this);
  auto guarded = [self](void (StatusItemController::*member)()) {
    return [self, member] {
      if (self)
        (self->*member)();
    };
  };
  auto callback = [self](std::function<void()> StatusItemController::*field) {
    return [self, field] {
      if (self && self->*field)
        (self->*field)();
    };
  };
  InboxPopoverActions actions;
  actions.onRefresh = callback(&StatusItemController::onRefresh);
  actions.onSettings = [self] {
    if (!self)
      return;
    self->m_popover->hide();
    if (self->onSettings)
      self->onSettings();
  };
  actions.onQuit = guarded(&StatusItemController::quit);
  actions.onHidePullRequest = [self](const PullRequest &pr) {
    if (self && self->onHidePullRequest)
      self->onHidePullRequest(pr);
  };
  actions.onRestoreHiddenPullRequest = [self](const QString &id) {
    if (self && self->onRestoreHiddenPullRequest)
      self->onRestoreHiddenPullRequest(id);
  };
  actions.onClearHiddenPullRequests = callback(&StatusItemController::onClearHiddenPullRequests);
  actions.onOpenPullRequest = [self](const QUrl &url) {
    if (self)
      self->openPullRequest(url);
  };
  const auto openFeedback = [self] {
    if (self && self->feedbackLink)
      self->openLink(self->feedbackLink());
  };
  actions.onFeedback = openFeedback;

  auto *window = new PopoverWindow(clock);
  m_popover = window;
  auto *layout = new QVBoxLayout(window);
  layout->setContentsMargins(PopoverWindow::edge, PopoverWindow::edge, PopoverWindow::edge, PopoverWindow::edge);
  m_view = new InboxPopoverView(std::move(actions), avatars, clipboard, clock);
  layout->addWidget(m_view);
  window->resize(popoverWindowSize());

  // Some panels only open menus: the same actions, one click away.
  m_menu = new QMenu;
  m_menu->addAction(tr("Open inbox"), this, guarded(&StatusItemController::showPopover));
  m_menu->addSeparator();
  m_menu->addAction(tr("Refresh"), this, callback(&StatusItemController::onRefresh));
  m_menu->addAction(tr("Settings"), this, [self] {
    if (self && self->onSettings)
      self->onSettings();
  });
  m_menu->addAction(tr("Send feedback"), this, openFeedback);
  m_menu->addSeparator();
  m_menu->addAction(tr("Quit Zorvane"), this, guarded(&StatusItemController::quit));
  // A host that shows the menu for a click on the icon answers the click that way.
  connect(m_menu, &QMenu::aboutToShow, this, [this] { trayRequest(TrayRequest::other); });

  m_spinnerTimer.setInterval(110);
  connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
    m_spinnerFrame = (m_spinnerFrame.value_or(0) + 1) % StatusIcon::frameCount;
    StatusIcon::Appearance a = m_appearance;
    a.loadingFrame = m_spinnerFrame;
    setAppearance(a, m_toolTip);
  });
  m_noTrayYet.setSingleShot(true);
  m_noTrayYet.setInterval(noTrayWarningAfter);
  connect(&m_noTrayYet, &QTimer::timeout, this, [] {
    qCWarning(lcStatusItem) << "no system tray after two minutes; the icon shows once one appears";
  });
}

StatusItemController::~StatusItemController() {
  delete m_popover;
  delete m_menu;
}

void StatusItemController::install() {
  if (m_installed)
    return;
  m_installed = true;
  if (m_outsideClicks) {
    connect(m_outsideClicks, &OutsideClickMonitor::mouseDownElsewhere, this,
            &StatusItemController::mouseDownElsewhere);
    connect(m_outsideClicks, &OutsideClickMonitor::judged, this, &StatusItemController::pressesJudged);
    connect(m_outsideClicks, &OutsideClickMonitor::released, this, &StatusItemController::pressReleased);
  }
  setAppearance({}, tr("Pull request inbox"));
  m_view->setContent(InboxPopoverContent::loading());
  if (!m_trayHosts)
    return;
  connect(m_trayHosts, &TrayHostWatcher::hostsChanged, this, &StatusItemController::trayHostsChanged);
  trayHostsChanged();
  if (!m_tray) {
    // At login the panel's tray host often comes after the application.
    qCInfo(lcStatusItem) << "waiting for a system tray";
    m_noTrayYet.start();
  }
}

void StatusItemController::trayHostsChanged() {
  const TrayHostWatcher::Hosts hosts = m_trayHosts->hosts();
  if (!m_tray) {
    if (hosts.any())
      makeTrayIcon(hosts.statusNotifierItem);
    return;
  }
  // Qt docks an XEmbed icon again in a tray that restarts. A StatusNotifierItem it registers again
  // only with a watcher that is ready the moment its name appears, so the icon leaves with the
  // watcher and registers anew once the next one answers: before the next host, as a rule, which
  // then finds it in the watcher's list. A host that restarts under the same watcher finds it there
  // too; registering again then would only race the host's first look at that list (one host draws
  // the item twice).
  if (!m_trayIsStatusNotifierItem)
    return;
  if (!hosts.statusNotifierWatcher)
    m_tray->hide();
  else if (!m_tray->isVisible())
    m_tray->show();
}

void StatusItemController::makeTrayIcon(bool statusNotifierItem) {
  m_noTrayYet.stop();
  // Qt chooses the kind of tray now, from what the session bus says as the watcher heard it.
  m_trayIsStatusNotifierItem = statusNotifierItem;
  m_tray = new QSystemTrayIcon(StatusIcon::icon(m_appearance), this);
  m_tray->setToolTip(currentToolTip());
  m_tray->setContextMenu(m_menu);
  connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
      m_clickedAt = QCursor::pos();
      togglePopover();
    } else {
      trayRequest(TrayRequest::other);
    }
  });
  m_tray->show();
}

void StatusItemController::setAppearance(const StatusIcon::Appearance &appearance, const QString &toolTip) {
  const bool changed = !(appearance == m_appearance);
  m_appearance = appearance;
  m_toolTip = toolTip;
  if (!m_tray)
    return;
  if (changed || m_tray->icon().isNull())
    m_tray->setIcon(StatusIcon::icon(appearance));
  const QString tip = currentToolTip();
  if (m_tray->toolTip() != tip)
    m_tray->setToolTip(tip);
}

QString StatusItemController::currentToolTip() const { return plainToolTip(m_toolTip); }

void StatusItemController::showLoading() {
  if (m_spinnerFrame)
    return;
  m_spinnerFrame = 0;
  m_title = {QString(), true};
  StatusIcon::Appearance a;
  a.loadingFrame = 0;
  setAppearance(a, tr("Loading your GitHub inbox\u2026"));
  m_spinnerTimer.start();
  m_view->setContent(InboxPopoverContent::loading());
}

StatusItemController::Title StatusItemController::title(qsizetype count, const std::optional<QString> &error,
                                                        Config::MenuBarStyle style) {
  const bool failed = error.has_value();
  const QString text = failed ? QStringLiteral("\u26A0") : QString::number(count);
  QString shown = text;
  bool showsIcon = true;
  switch (style) {
  case Config::MenuBarStyle::iconCount:
    break;
  case Config::MenuBarStyle::iconOnly:
    shown = failed ? text : QString();
    break;
  case Config::MenuBarStyle::countOnly:
    showsIcon = false;
    break;
  }
  if (showsIcon && !shown.isEmpty())
    shown = QStringLiteral("\u2009") + shown;
  return {shown, showsIcon};
}

StatusIcon::Appearance StatusItemController::appearance(qsizetype count, const std::optional<QString> &error,
                                                        Config::MenuBarStyle style) {
  const Title t = title(count, error, style);
  StatusIcon::Appearance a;
  a.showsMark = t.showsIcon;
  a.warning = error.has_value();
  if (!a.warning && !t.text.isEmpty())
    a.count = count;
  return a;
}

void StatusItemController::update(const GitHubInbox &inbox, const std::optional<QString> &error, bool isLoading,
                                  const Config &config, const std::map<QString, qint64> &sectionLimits) {
  m_view->setContent(InboxPopoverContent::fromState(inbox, error, isLoading, config, sectionLimits));
  // The view has the inbox's sections already, or keeps them when the inbox did not change.
  const qsizetype count = m_view->totalCount();
  m_title = title(count, error, config.menuBarStyle);
  if (m_spinnerFrame) {
    m_spinnerTimer.stop();
    m_spinnerFrame.reset();
  }
  QString tip = tr("Pull request inbox: %1 open items").arg(count);
  if (error)
    tip = QStringLiteral("\u26A0 ") + (error->isEmpty() ? tr("The last refresh failed.") : *error);
  setAppearance(appearance(count, error, config.menuBarStyle), tip);
}

QRect StatusItemController::popoverGeometry(const QSize &size, const std::optional<QRect> &anchor,
                                            const QRect &available) {
  const QRect area = available.adjusted(screenInset, screenInset, -screenInset, -screenInset);
  const int width = std::min(size.width(), area.width()), height = std::min(size.height(), area.height());
  int x = area.right() + 1 - width, y = area.top();
  if (anchor && anchor->isValid()) {
    x = anchor->center().x() - width / 2;
    // A panel in the lower half of the screen is a bottom panel: the popover opens upwards.
    if (anchor->center().y() > available.center().y())
      y = anchor->top() - 4 - height;
    else
      y = anchor->bottom() + 1 + 4;
  }
  x = std::min(area.right() + 1 - width, std::max(x, area.left()));
  y = std::min(area.bottom() + 1 - height, std::max(y, area.top()));
  return {x, y, width, height};
}

void StatusItemController::togglePopover() {
  trayRequest(TrayRequest::toggle);
}

void StatusItemController::trayRequest(TrayRequest request) {
  if (!m_outsideClicks) {
    handle(request, 0);
    return;
  }
  const OutsideClickMonitor::Press last = m_outsideClicks->lastPress();
  if (last.judged && m_waitingRequests.empty())
    handle(request, last.number);
  else
    m_waitingRequests.emplace_back(request, last.number);
}

void StatusItemController::pressesJudged(quint64 upTo) {
  while (!m_waitingRequests.empty() && m_waitingRequests.front().second <= upTo) {
    const auto [request, lastPress] = m_waitingRequests.front();
    m_waitingRequests.pop_front();
    handle(request, lastPress);
  }
}

void StatusItemController::handle(TrayRequest request, quint64 lastPress) {
  if (answersTheClosingClick(lastPress) || request != TrayRequest::toggle)
    return;
  auto *window = static_cast<PopoverWindow *>(m_popover);
  if (window->isVisible()) {
    if (!window->justOpened())
      window->hide();
    return;
  }
  if (!m_outsideClicks && window->justClosed())
    return;
  showPopover();
}

bool StatusItemController::answersTheClosingClick(quint64 lastPress) {
  // The host answers once, whether it is late or its button was held; a press made since is
  // another click's.
  const std::optional<ClosingPress> closing = std::exchange(m_closingPress, std::nullopt);
  if (!closing || closing->number != lastPress)
    return false;
  const milliseconds now = m_clock.uptime();
  if (closing->onTheIcon == OnTheIcon::perhaps && closing->releasedAt)
    return now - *closing->releasedAt < answerAfterRelease;
  return now - closing->at < hostAnswerLimit;
}

StatusItemController::OnTheIcon
StatusItemController::landedOnTheIcon(const OutsideClickMonitor::Landing &landing) const {
  using Kind = OutsideClickMonitor::Landing::Kind;
  // An XEmbed icon is a window of ours: a press on it is no press elsewhere.
  if (landing.kind == Kind::root || !m_tray || !m_trayIsStatusNotifierItem || !m_trayHosts)
    return OnTheIcon::no;
  if (landing.kind == Kind::unknownProcess)
    return OnTheIcon::perhaps;
  const std::vector<qint64> &hosts = m_trayHosts->hosts().statusNotifierHostProcesses;
  return std::find(hosts.begin(), hosts.end(), landing.process) != hosts.end() ? OnTheIcon::inTheHostsWindow
                                                                                : OnTheIcon::no;
}

void StatusItemController::showPopover() {
  // An embedded tray icon does not know where its host put it (Qt reports it at the origin), so
  // its geometry counts only where the click was; otherwise the click itself marks the icon.
  std::optional<QRect> anchor;
  const QRect icon = m_tray ? m_tray->geometry() : QRect();
  const std::optional<QPoint> click = std::exchange(m_clickedAt, std::nullopt);
  if (icon.isValid() && !icon.isEmpty() && (!click || icon.contains(*click)))
    anchor = icon;
  else if (click)
    anchor = QRect(*click - QPoint(12, 12), QSize(24, 24));
  QScreen *screen = nullptr;
  if (compositorPlacesWindows()) {
    // No place of the icon or the pointer is known, and the popover goes to the output the
    // compositor chooses: it is fitted to the one it was last on, then to the one it is shown on.
    anchor.reset();
    followPopoverScreen();
    screen = m_popover->screen();
  } else if (anchor) {
    screen = QGuiApplication::screenAt(anchor->center());
  }
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  static_cast<PopoverWindow *>(m_popover)->setFixedGeometry(
      popoverGeometry(popoverWindowSize(), anchor, availableArea(screen)));
  m_closingPress.reset();
  m_popover->show();
  if (m_outsideClicks)
    m_outsideClicks->forgetPressesSoFar();
  m_popover->activateWindow();
  m_view->setFocus();
}

void StatusItemController::followPopoverScreen() {
  if (!m_followsPopoverScreen) {
    m_followsPopoverScreen = true;
    m_popover->winId();
    connect(m_popover->windowHandle(), &QWindow::screenChanged, this, &StatusItemController::followPopoverScreen);
  }
  QScreen *screen = m_popover->screen();
  if (screen == m_popoverScreen)
    return;
  disconnect(m_popoverScreenChanges);
  m_popoverScreen = screen;
  if (screen)
    m_popoverScreenChanges =
        connect(screen, &QScreen::availableGeometryChanged, this, &StatusItemController::fitPopoverToItsScreen);
  fitPopoverToItsScreen();
}

void StatusItemController::fitPopoverToItsScreen() {
  auto *window = static_cast<PopoverWindow *>(m_popover);
  if (!window->isVisible() || !m_popoverScreen || m_fittingPopover)
    return;
  const QRect geometry = popoverGeometry(popoverWindowSize(), std::nullopt, availableArea(m_popoverScreen));
  if (geometry.size() == window->size())
    return;
  qCDebug(lcStatusItem) << "the popover is shown anew to fit" << m_popoverScreen->name() << "at" << geometry.size();
  m_fittingPopover = true;
  window->showAgainAt(geometry);
  m_fittingPopover = false;
}

void StatusItemController::mouseDownElsewhere(quint64 press, OutsideClickMonitor::Landing landing) {
  // Every press starts a new click: a request after it belongs to that click.
  m_closingPress.reset();
  auto *window = static_cast<PopoverWindow *>(m_popover);
  if (!window->isVisible())
    return;
  // The second press of a double click on the icon must not close what the first opened; a press
  // anywhere else closes it however soon.
  const OnTheIcon onTheIcon = landedOnTheIcon(landing);
  if (onTheIcon != OnTheIcon::no && window->justOpened())
    return;
  window->hide();
  if (onTheIcon != OnTheIcon::no)
    m_closingPress = ClosingPress{press, m_clock.uptime(), onTheIcon};
}

void StatusItemController::pressReleased(quint64 press) {
  // Told after the press's verdict, on the event loop: a loop that was busy through the click
  // hears the release late, and the host's answer to it comes as late.
  if (m_closingPress && m_closingPress->number == press && !m_closingPress->releasedAt)
    m_closingPress->releasedAt = m_clock.uptime();
}

void StatusItemController::quit() {
  if (onQuit)
    onQuit();
  else
    QCoreApplication::quit();
}

void StatusItemController::openPullRequest(const QUrl &url) {
  m_popover->hide();
  BrowserLinkOpener::open(url, m_opener);
}

void StatusItemController::openLink(const QUrl &url) {
  m_popover->hide();
  if (!m_opener.open(url))
    qCWarning(lcStatusItem) << "the desktop could not open a link";
}

} // namespace zorvane
