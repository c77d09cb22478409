#pragma once

#include "config/Config.h"
#include "inbox/GitHubInbox.h"
#include "menubar/StatusIcon.h"
#include "platform/OutsideClickMonitor.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>

class QMenu;
class QScreen;
class QSystemTrayIcon;
class QWidget;

namespace zorvane {

class AvatarCache;
class Clipboard;
class Clock;
class InboxPopoverView;
class TrayHostWatcher;
class UrlOpener;

// Opens links in the default browser. Only web links: a pull request's address comes from
// outside, and a file or custom-scheme address would start some other program.
namespace BrowserLinkOpener {
bool isWebLink(const QUrl &url);
// False when the link is no web link or the desktop could not open it.
bool open(const QUrl &url, UrlOpener &opener);
} // namespace BrowserLinkOpener

// The tray item and its popover. The application core creates one, calls install(), sets the
// callbacks, then calls showLoading() during the first load and update() at every other change.
// The tray icon is made once `trayHosts` sees a tray to show it in (without it, never: tests), with
// what the item shows by then.
// The popover takes no grab: it closes on a mouse-down in another application (seen through
// `outsideClicks`, where the desktop has such a monitor) and when it loses activation, and the
// window clicked gets its click. A click on a StatusNotifierItem icon reaches the application twice,
// as a press in the host's window and as the host's answer (an activation, or its menu): when that
// press closed the popover, the answer to the same click leaves it closed, however late the host or
// the application get to it. Any other activation (a click since, the keyboard, a script, one after
// a click on another application's window) toggles it. The host's window is known by its process,
// which `trayHosts` knows. Where the X server does not tell a press's process, the press may have
// been on the icon: an answer while its button is down or soon after the release is taken for the
// host's, and a later one toggles.
class StatusItemController : public QObject {
  Q_OBJECT
public:
  StatusItemController(UrlOpener &opener, Clipboard &clipboard, const Clock &clock, AvatarCache *avatars = nullptr,
                       OutsideClickMonitor *outsideClicks = nullptr, TrayHostWatcher *trayHosts = nullptr,
                       QObject *parent = nullptr);
  ~StatusItemController() override;

  void install();
  void showLoading();
  void update(const GitHubInbox &inbox, const std::optional<QString> &error, bool isLoading, const Config &config,
              const std::map<QString, qint64> &sectionLimits);
  // Closes the popover, then opens the pull request in the browser.
  void openPullRequest(const QUrl &url);
  // The tray icon's activation (a click on it, the keyboard, a script).
  void togglePopover();

  std::function<void()> onRefresh;
  std::function<void()> onSettings;
  std::function<void(const PullRequest &)> onHidePullRequest;
  std::function<void(const QString &)> onRestoreHiddenPullRequest;
  std::function<void()> onClearHiddenPullRequests;
  // Unset: the application quits.
  std::function<void()> onQuit;
  // The feedback mail link, asked for at each use; unset: the feedback actions do nothing.
  std::function<QUrl()> feedbackLink;

  // The status item's title as a menu bar would show it (thin space and count, or the warning
  // sign), and whether the icon shows beside it.
  struct Title {
    QString text;
    bool showsIcon = true;
    bool operator==(const Title &) const = default;
  };
  static Title title(qsizetype count, const std::optional<QString> &error, Config::MenuBarStyle style);
  // What the tray icon draws for a title.
  static StatusIcon::Appearance appearance(qsizetype count, const std::optional<QString> &error,
                                           Config::MenuBarStyle style);

  // Where the popover goes: below (or above, on a bottom panel) the tray icon when its place is
  // known, else in the top-right corner; always inside the available area inset by 12.
  static QRect popoverGeometry(const QSize &size, const std::optional<QRect> &anchor, const QRect &available);

  // State for tests and for the shell. No tray icon until a tray host is there.
  QSystemTrayIcon *trayIcon() const { return m_tray; }
  QMenu *trayMenu() const { return m_menu; }
  QWidget *popover() const { return m_popover; }
  InboxPopoverView *popoverView() const { return m_view; }
  const StatusIcon::Appearance &currentAppearance() const { return m_appearance; }
  const Title &currentTitle() const { return m_title; }
  // The tooltip as the tray shows it.
  QString currentToolTip() const;
  bool isShowingSpinner() const { return m_spinnerFrame.has_value(); }

private:
  void setAppearance(const StatusIcon::Appearance &appearance, const QString &toolTip);
  void showPopover();
  // Where the compositor places the popover: keeps it fitted to the screen it is on while it is open.
  void followPopoverScreen();
  void fitPopoverToItsScreen();
  void mouseDownElsewhere(quint64 press, OutsideClickMonitor::Landing landing);
  void pressReleased(quint64 press);
  // Whether a press may have been on the tray icon: it landed in the window where the tray host
  // draws the icon (on it, or beside it), or where the process is not known.
  enum class OnTheIcon { no, perhaps, inTheHostsWindow };
  OnTheIcon landedOnTheIcon(const OutsideClickMonitor::Landing &landing) const;
  // What the tray icon asks: its activation, or another answer of its host to a click (its menu, a
  // middle click). What a press made before it did (close the popover, or not) tells what it
  // means: it waits for their verdicts, then is handled with the last of those presses.
  enum class TrayRequest { toggle, other };
  void trayRequest(TrayRequest request);
  void pressesJudged(quint64 upTo);
  void handle(TrayRequest request, quint64 lastPress);
  // Whether a request is the host's answer to the click whose press closed the popover.
  bool answersTheClosingClick(quint64 lastPress);
  void openLink(const QUrl &url);
  void quit();
  void trayHostsChanged();
  void makeTrayIcon(bool statusNotifierItem);

  UrlOpener &m_opener;
  const Clock &m_clock;
  QPointer<OutsideClickMonitor> m_outsideClicks;
  QPointer<TrayHostWatcher> m_trayHosts;
  QSystemTrayIcon *m_tray = nullptr;
  bool m_trayIsStatusNotifierItem = false; // else an XEmbed tray icon
  QMenu *m_menu = nullptr;
  QWidget *m_popover = nullptr;
  // Where the compositor places the popover: the screen it is on, whose changes refit it, and
  // whether a refit runs (a screen change the refit itself brings about starts no other).
  bool m_followsPopoverScreen = false;
  QPointer<QScreen> m_popoverScreen;
  QMetaObject::Connection m_popoverScreenChanges;
  bool m_fittingPopover = false;
  InboxPopoverView *m_view = nullptr;
  StatusIcon::Appearance m_appearance;
  QString m_toolTip; // as given, before it is made plain for the tray
  Title m_title;
  std::optional<int> m_spinnerFrame;
  std::optional<QPoint> m_clickedAt; // where the tray icon was clicked, for placing the popover
  // The press (the outside-click monitor's number) on the tray icon, or perhaps on it, that closed
  // the popover, when, and when its button came up as the event loop heard it, until a request or
  // another press comes.
  struct ClosingPress {
    quint64 number = 0;
    std::chrono::milliseconds at{};
    OnTheIcon onTheIcon = OnTheIcon::inTheHostsWindow;
    std::optional<std::chrono::milliseconds> releasedAt;
  };
  std::optional<ClosingPress> m_closingPress;
  std::deque<std::pair<TrayRequest, quint64>> m_waitingRequests;
  QTimer m_spinnerTimer;
  QTimer m_noTrayYet;
  bool m_installed = false;
};

} // namespace zorvane
