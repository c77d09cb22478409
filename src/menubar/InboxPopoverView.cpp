/*
 * Builds the inbox popover and keeps it in step with the content it is given. The constructor
 * stacks a header, a page area and an error line, and lays the manager of hidden pull requests
 * over them. setContent() takes in new content, chooses the page and passes either new sections or
 * just the new time to the list model. Activated rows come back from the list to activate(), which
 * folds sections here or calls one of the owner's actions. The collapsed and expanded ids are held
 * by the view, outside the content, so they outlast a refresh.
 */
#include "menubar/InboxPopoverView.h"

#include "menubar/AvatarCache.h"
#include "menubar/HiddenPullRequestManager.h"
#include "menubar/InboxListModel.h"
#include "menubar/InboxListView.h"
#include "menubar/PopoverControls.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zorvane {

namespace {

using ZorvaneTheme::Color;

// The header band: the glass surface over the backdrop.
class HeaderBand : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), ZorvaneTheme::glassSurfaceColor());
  }
};

// Calling an empty std::function throws, so an unset action is skipped here.
void call(const std::function<void()> &action) {
  if (action)
    action();
}

} // namespace

InboxPopoverView::InboxPopoverView(InboxPopoverActions actions, AvatarCache *avatars, Clipboard &clipboard,
                                   const Clock &clock, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_avatars(avatars), m_clipboard(clipboard), m_clock(clock) {
  setObjectName(QStringLiteral("inboxPopover"));
  resize(popoverWidth, popoverHeight);
  // Most widgets below are made without a parent: the layout or page stack that takes them gives
  // them one, and with it an owner.
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header.
  auto *header = new HeaderBand;
  auto *headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(18, 14, 18, 14);
  headerRow->setSpacing(12);
  auto *titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto *title = new ElidedLabel(ZorvaneTheme::font(16, QFont::Bold), Color::foreground, 1);
  title->setText(tr("Pull request inbox"));
  m_subtitle = new ElidedLabel(ZorvaneTheme::font(11, QFont::Medium), Color::secondaryForeground, 1);
  titles->addWidget(title);
  titles->addWidget(m_subtitle);
  // The stretch gives the titles the spare width, which keeps the spinner and the buttons at the
  // right edge.
  headerRow->addLayout(titles, 1);
  m_headerSpinner = new ProgressSpinner(16);
  headerRow->addWidget(m_headerSpinner);
  m_hiddenButton = new ToolbarButton(QStringLiteral("eye.slash"), tr("Manage hidden pull requests"));
  connect(m_hiddenButton, &QAbstractButton::clicked, this, [this] { setShowingHiddenManager(true); });
  auto *feedback = new ToolbarButton(QStringLiteral("bubble.left"), tr("Send feedback"), tr("Feedback"));
  connect(feedback, &QAbstractButton::clicked, this, [this] { call(m_actions.onFeedback); });
  auto *refresh = new ToolbarButton(QStringLiteral("arrow.clockwise"), tr("Refresh"));
  connect(refresh, &QAbstractButton::clicked, this, [this] { call(m_actions.onRefresh); });
  auto *settings = new ToolbarButton(QStringLiteral("gearshape"), tr("Settings"));
  connect(settings, &QAbstractButton::clicked, this, [this] { call(m_actions.onSettings); });
  auto *quit = new ToolbarButton(QStringLiteral("power"), tr("Quit Zorvane"));
  connect(quit, &QAbstractButton::clicked, this, [this] { call(m_actions.onQuit); });
  for (QWidget *button :
       {static_cast<QWidget *>(m_hiddenButton), static_cast<QWidget *>(feedback), static_cast<QWidget *>(refresh),
        static_cast<QWidget *>(settings), static_cast<QWidget *>(quit)})
    headerRow->addWidget(button);
  column->addWidget(header);
  column->addWidget(new Divider);

  // Content pages.
  m_pages = new QStackedWidget;
  auto *loading = new QWidget;
  auto *loadingColumn = new QVBoxLayout(loading);
  loadingColumn->setSpacing(12);
  loadingColumn->addStretch();
  loadingColumn->addWidget(new ProgressSpinner(24), 0, Qt::AlignHCenter);
  auto *loadingText = new ElidedLabel(ZorvaneTheme::font(13, QFont::Medium), Color::secondaryForeground, 1);
  loadingText->setText(tr("Loading your GitHub inbox\u2026"));
  loadingText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  loadingColumn->addWidget(loadingText);
  loadingColumn->addStretch();
  // The order of the addWidget() calls on the stack gives the pages their indices: 0 loading, 1
  // list, 2 empty. setContent() selects by these numbers and page() casts them to Page, so all
  // three places must agree.
  m_pages->addWidget(loading);

  m_model = new InboxListModel(this);
  m_list = new InboxListView(m_model, avatars);
  connect(m_list, &InboxListView::rowActivated, this, &InboxPopoverView::activate);
  // Rows that are not cards have no menu. popup() returns at once, so the menu has to outlive this
  // call; cardMenu() arranges for its deletion.
  connect(m_list, &InboxListView::cardContextMenuRequested, this, [this](int row, const QPoint &global) {
    if (QMenu *menu = cardMenu(row))
      menu->popup(global);
  });
  m_pages->addWidget(m_list);

  auto *empty = new QWidget;
  auto *emptyColumn = new QVBoxLayout(empty);
  emptyColumn->setSpacing(10);
  emptyColumn->setContentsMargins(24, 0, 24, 0);
  emptyColumn->addStretch();
  m_emptySymbol = new SymbolView(QStringLiteral("line.3.horizontal.decrease.circle"), 32, Color::primary);
  emptyColumn->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
  m_emptyTitle = new ElidedLabel(ZorvaneTheme::font(15, QFont::DemiBold), Color::foreground, 1);
  m_emptyTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyColumn->addWidget(m_emptyTitle);
  m_emptyDetail = new ElidedLabel(ZorvaneTheme::font(12), Color::secondaryForeground, 3);
  m_emptyDetail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyColumn->addWidget(m_emptyDetail);
  auto *openSettings = new QPushButton(tr("Open settings"));
  openSettings->setObjectName(QStringLiteral("openSettings"));
  connect(openSettings, &QPushButton::clicked, this, [this] { call(m_actions.onSettings); });
  emptyColumn->addWidget(openSettings, 0, Qt::AlignHCenter);
  m_emptyHiddenButton = new QPushButton(tr("Manage hidden pull requests"));
  m_emptyHiddenButton->setObjectName(QStringLiteral("manageHidden"));
  connect(m_emptyHiddenButton, &QPushButton::clicked, this, [this] { setShowingHiddenManager(true); });
  emptyColumn->addSpacing(4);
  emptyColumn->addWidget(m_emptyHiddenButton, 0, Qt::AlignHCenter);
  emptyColumn->addStretch();
  m_pages->addWidget(empty);
  column->addWidget(m_pages, 1);

  m_error = new ElidedLabel(ZorvaneTheme::font(11), Color::warning, 2);
  m_error->setContentsMargins(0, 0, 0, 0);
  auto *errorBox = new QWidget;
  auto *errorRow = new QHBoxLayout(errorBox);
  errorRow->setContentsMargins(16, 0, 16, 10);
  errorRow->addWidget(m_error);
  m_error->setObjectName(QStringLiteral("errorLine"));
  column->addWidget(errorBox);

  // A child of the popover but not part of the column, so that it can cover everything else; its
  // geometry is therefore set by hand.
  m_hiddenManager = new HiddenPullRequestManager(this);
  m_hiddenManager->onDone = [this] { setShowingHiddenManager(false); };
  m_hiddenManager->onRestore = [this](const QString &id) {
    if (m_actions.onRestoreHiddenPullRequest)
      m_actions.onRestoreHiddenPullRequest(id);
  };
  m_hiddenManager->onClear = [this] { call(m_actions.onClearHiddenPullRequests); };
  // Hidden explicitly, since a child would otherwise appear together with the popover.
  m_hiddenManager->hide();

  // These two calls come last: applyTheme() needs the button of the empty page, and setContent()
  // uses the labels, the pages, the model and the manager.
  applyTheme();
  setContent(InboxPopoverContent::loading());
}

InboxPopoverView::~InboxPopoverView() = default;

// Compares the new content with the old before replacing it, then updates the header, the page and
// the rows. It does the least work it can: the section lists are worked out again only for other
// records, and the rows are rebuilt only when records or section settings differ.
void InboxPopoverView::setContent(InboxPopoverContent content) {
  // Most refreshes bring the records the popover shows already: then only the time has moved on.
  const bool sameInbox = content.inbox.sharesRecordsWith(m_content.inbox);
  // A model without rows is always filled through refreshRows(), even if nothing seems to have
  // changed; this covers the first call from the constructor.
  const bool sameSections = sameInbox && content.hasTheSameSectionSettings(m_content) && m_model->rowCount() > 0;
  m_content = std::move(content);
  if (!sameInbox)
    m_sectionLists = m_content.inbox.sectionLists();
  // Kept as a member so that folding a section later sorts and labels the rows by the same time as
  // this content.
  m_builtAt = m_clock.now();
  if (m_avatars)
    m_avatars->forgetFailures();
  const qsizetype total = m_sectionLists.totalCount();
  const bool hasHidden = !m_content.hiddenPullRequests.empty();
  m_subtitle->setText(tr("GitHub \u00B7 ") + QString::number(total) + tr(" open items"));
  m_headerSpinner->setVisible(m_content.isLoading);
  m_hiddenButton->setVisible(hasHidden);
  m_emptyHiddenButton->setVisible(hasHidden);

  const bool failed = m_content.failed();
  m_emptySymbol->setSymbol(failed ? QStringLiteral("exclamationmark.triangle")
                                  : QStringLiteral("line.3.horizontal.decrease.circle"));
  m_emptyTitle->setText(failed ? tr("Couldn't load your inbox") : tr("No matching pull requests"));
  m_emptyDetail->setText(failed ? tr("Try refreshing or check your GitHub connection in Settings.")
                                : tr("Your repositories, section settings, and hidden PRs control what appears here."));
  // failed() is true only when the error has a value, so the dereference is covered; otherwise the
  // empty text clears an earlier message.
  m_error->setTextWithCodeSpans(failed ? *m_content.error : QString());
  // The box around the label is hidden, not just the label, or its bottom margin of 10 pixels
  // would remain.
  m_error->parentWidget()->setVisible(failed);

  // Rows win over loading and failure: a refresh with 12 items on show stays on the list, with the
  // header spinner turning, and a failed one adds the error line below it. With no items, loading
  // shows page 0, and anything else page 2, whose texts depend on the failure.
  if (m_content.isLoading && total == 0)
    m_pages->setCurrentIndex(0);
  else if (total > 0)
    m_pages->setCurrentIndex(1);
  else
    m_pages->setCurrentIndex(2);
  if (sameSections)
    m_model->setTime(m_builtAt);
  else
    refreshRows();
  m_hiddenManager->setItems(m_content.hiddenPullRequests);
  // A hidden popover measures its cards when the application is idle, so that a click shows it
  // without measuring hundreds of them first; the list will be as wide as the popover. When only
  // the time moved no card needs it anew.
  if (!isVisible() && !sameSections)
    m_list->measureCardsWhenIdle(width());
}

InboxPopoverView::Page InboxPopoverView::page() const {
  return Page(m_pages->currentIndex());
}

// Rebuilds the sections from the stored lists, without asking the inbox again. Expansion goes into
// the sections, while collapsing is passed to the model separately. The scroll position is put
// back because replacing the rows can move it; the scroll bar clamps a value beyond its range.
void InboxPopoverView::refreshRows() {
  const int scroll = m_list->verticalScrollBar()->value();
  m_model->setSections(inboxPopoverSections(m_content, m_sectionLists, m_expanded, m_builtAt), m_collapsed,
                       m_content.showMoreRow, m_builtAt);
  m_list->verticalScrollBar()->setValue(scroll);
}

// remove() reports whether the id was there, so one call both tests and unfolds. The id may refer
// to a string in a model row, which refreshRows() replaces, so it must not be read after that
// call.
void InboxPopoverView::toggle(const QString &sectionId) {
  if (!m_collapsed.remove(sectionId))
    m_collapsed.insert(sectionId);
  refreshRows();
}

void InboxPopoverView::toggleExpanded(const QString &sectionId) {
  if (!m_expanded.remove(sectionId))
    m_expanded.insert(sectionId);
  refreshRows();
}

// Opens or closes the manager over the popover. The other children are enabled again before the
// focus moves, as a disabled widget can't take it. Child windows, such as an open card menu, are
// passed over.
void InboxPopoverView::setShowingHiddenManager(bool showing) {
  m_showingHiddenManager = showing;
  // What the manager covers takes no keys meanwhile: no tabbing to it, no opening an unseen card.
  for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (child != m_hiddenManager && !child->isWindow())
      child->setEnabled(!showing);
  m_hiddenManager->setGeometry(rect());
  m_hiddenManager->setVisible(showing);
  if (showing) {
    m_hiddenManager->raise();
    m_hiddenManager->setFocus();
  } else if (page() == Page::sections) {
    // Focus returns to the list when it is the page on show, so the keys work on the rows again;
    // the other pages leave it with the popover itself.
    m_list->setFocus();
  } else {
    setFocus();
  }
}

// Expects a row the model has. Headers and show-more rows change the view's own sets and rebuild
// the rows, cards go out through an action, and placeholders do nothing.
void InboxPopoverView::activate(int row) {
  const InboxListModel::Row &r = m_model->row(row);
  switch (r.kind) {
  case InboxListModel::Kind::header:
    toggle(r.sectionId);
    break;
  case InboxListModel::Kind::showMore:
    toggleExpanded(r.sectionId);
    break;
  case InboxListModel::Kind::card:
    if (m_actions.onOpenPullRequest)
      m_actions.onOpenPullRequest(r.pr->url);
    break;
  case InboxListModel::Kind::placeholder:
    break;
  }
}

// Returns null for a row out of range or without a card, so callers must check. The range is
// tested first, because the kind can't be read otherwise.
QMenu *InboxPopoverView::cardMenu(int row) {
  if (row < 0 || row >= m_model->rowCount() || m_model->row(row).kind != InboxListModel::Kind::card)
    return nullptr;
  QMenu *menu = InboxPRCard::contextMenu(m_model->row(row).pr, m_clipboard, m_actions.onHidePullRequest, this);
  // A new menu is made for each request, with the popover as its parent; without this the closed
  // ones would pile up until the popover goes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  return menu;
}

void InboxPopoverView::paintEvent(QPaintEvent *) {
  // No blur behind windows here: the glass is drawn over an opaque backdrop.
  QPainter p(this);
  p.fillRect(rect(), ZorvaneTheme::backgroundColor());
  p.fillRect(rect(), ZorvaneTheme::glassBackgroundColor());
}

void InboxPopoverView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // No layout resizes the manager, so it follows the popover here. Qt holds back the resize event
  // of a widget not yet shown, so the constructor's resize() doesn't come here before the manager
  // exists.
  m_hiddenManager->setGeometry(rect());
}

bool InboxPopoverView::event(QEvent *event) {
  // applyTheme() sets palettes, which sends PaletteChange and not this event, so it doesn't call
  // itself again.
  if (event->type() == QEvent::ApplicationPaletteChange)
    applyTheme();
  return QWidget::event(event);
}

void InboxPopoverView::applyTheme() {
  const ZorvaneTheme::Scheme scheme = ZorvaneTheme::currentScheme();
  // Set before the button's palette is read below, so that the copy starts from the colours of the
  // new scheme and differs in its text colour alone.
  setPalette(ZorvaneTheme::palette(scheme));
  // The empty state's way to the hidden pull requests reads in the accent colour.
  QPalette accent = m_emptyHiddenButton->palette();
  accent.setColor(QPalette::ButtonText, ZorvaneTheme::primaryColor(scheme));
  m_emptyHiddenButton->setPalette(accent);
  update();
}

} // namespace zorvane
