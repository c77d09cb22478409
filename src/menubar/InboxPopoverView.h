#pragma once

#include "menubar/InboxPopoverContent.h"

#include <QSet>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace zorvane {

class AvatarCache;
class Clipboard;
class Clock;
class ElidedLabel;
class HiddenPullRequestManager;
class InboxListModel;
class InboxListView;
class ProgressSpinner;
class SymbolView;
class ToolbarButton;

// The popover's content: a header with the inbox size and the toolbar, then the loading view,
// the sections or the empty state, and the error line; the hidden-pull-request manager lies over
// everything when asked for. Its content is replaced at every state change; which sections are
// collapsed or expanded, and whether the manager shows, survive the replacement.
class InboxPopoverView : public QWidget {
  Q_OBJECT
public:
  InboxPopoverView(InboxPopoverActions actions, AvatarCache *avatars, Clipboard &clipboard, const Clock &clock,
                   QWidget *parent = nullptr);
  ~InboxPopoverView() override;

  static constexpr int popoverWidth = 560, popoverHeight = 620;

  void setContent(InboxPopoverContent content);
  const InboxPopoverContent &content() const { return m_content; }

  enum class Page { loading, sections, empty };
  Page page() const;
  // How many pull requests the sections of the shown inbox hold.
  qsizetype totalCount() const { return m_sectionLists.totalCount(); }

  const QSet<QString> &collapsedSections() const { return m_collapsed; }
  const QSet<QString> &expandedSections() const { return m_expanded; }
  bool showingHiddenManager() const { return m_showingHiddenManager; }
  void toggle(const QString &sectionId);
  void toggleExpanded(const QString &sectionId);
  void setShowingHiddenManager(bool showing);

  // The parts tests and the status item reach into.
  InboxListView *listView() const { return m_list; }
  InboxListModel *listModel() const { return m_model; }
  HiddenPullRequestManager *hiddenManager() const { return m_hiddenManager; }
  // The context menu of the card in `row` (owned by this view, deleted when closed).
  QMenu *cardMenu(int row);

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  bool event(QEvent *event) override;

private:
  void applyTheme();
  void refreshRows();
  void activate(int row);

  InboxPopoverActions m_actions;
  AvatarCache *m_avatars;
  Clipboard &m_clipboard;
  const Clock &m_clock;
  InboxPopoverContent m_content;
  GitHubInbox::SectionLists m_sectionLists; // of the content's inbox
  QDateTime m_builtAt;
  QSet<QString> m_collapsed;
  QSet<QString> m_expanded;
  bool m_showingHiddenManager = false;

  ElidedLabel *m_subtitle;
  ProgressSpinner *m_headerSpinner;
  ToolbarButton *m_hiddenButton;
  QStackedWidget *m_pages;
  InboxListModel *m_model;
  InboxListView *m_list;
  SymbolView *m_emptySymbol;
  ElidedLabel *m_emptyTitle;
  ElidedLabel *m_emptyDetail;
  QPushButton *m_emptyHiddenButton;
  ElidedLabel *m_error;
  HiddenPullRequestManager *m_hiddenManager;
};

} // namespace zorvane
