/*
 * Builds the settings page that shows the app version, the GitHub sign-in, connection checks and
 * the live status, and runs the asynchronous work behind its buttons. Results are stored in
 * members, and refresh() then brings the widgets in line with them. The coroutines hold a guarded
 * pointer to the tab and test it after waiting, together with a cancellation handle, a generation
 * number or both, because the tab may be gone, hidden or set to another method by then. Sign-in,
 * sign-out, checks and the credential query first call applySelectedMode(), so that the session
 * serves the method on screen.
 */
#include "settings/AboutTab.h"

#include "app/Feedback.h"
#include "auth/ConnectionDiagnostics.h"
#include "auth/GitHubAuthError.h"
#include "auth/GitHubCLIAuth.h"
#include "auth/GitHubCLIAuthError.h"
#include "auth/GitHubOAuthError.h"
#include "auth/TokenStoreError.h"
#include "github/GitHubAPIClient.h"
#include "menubar/ZorvaneTheme.h"
#include "platform/Cancellation.h"
#include "platform/DateText.h"
#include "platform/NetworkHttpTransport.h"
#include "settings/AppUpdateSection.h"
#include "settings/SettingsChoices.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsIcons.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsTabHeader.h"
#include "settings/SettingsViewModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace zorvane {

namespace {

using Mode = Config::AuthenticationMode;
using Rows = std::vector<ConnectionDiagnostic>;

const QString checkingText = QStringLiteral("Checking\u2026");
const QString availableText = QStringLiteral("Available, run Check connection to verify");
const QString notAvailableText = QStringLiteral("Not available, sign in first");

QString methodName(Mode mode) {
  return mode == Mode::githubApp ? QStringLiteral("GitHub App") : QStringLiteral("GitHub CLI");
}

// The text a failed sign-in shows: the error's own description.
QString describe(std::exception_ptr error) {
  // Rethrowing is the way to sort a stored exception by type. The clauses are tried in order, so
  // the specific errors stand before std::exception, which would otherwise take those derived from
  // it. `error` must not be null here.
  try {
    std::rethrow_exception(error);
  } catch (const GitHubAuthError &e) {
    return e.description();
  } catch (const GitHubCLIAuthError &e) {
    return e.description();
  } catch (const TokenStoreError &e) {
    return e.description();
  } catch (const std::exception &e) {
    return GitHubAPIClient::userFacingMessage(e);
  } catch (...) {
  }
  // Reached for exceptions that do not derive from std::exception; they get the message for an
  // empty exception pointer.
  return GitHubAPIClient::userFacingMessage(std::exception_ptr());
}

// A token for the method a check was started for; a session that serves another one by now
// answers with a cancellation, which the check reports as its failure row.
QCoro::Task<QString> tokenFor(GitHubSession session, Mode mode, const Clock *clock) {
  if (session.authenticationMode() != mode)
    throw OperationCancelled();
  QCoro::Task<QString> token = session.accessToken(clock->now());
  co_return co_await token;
}

// The application core's live rows; none while it installed no callback.
QCoro::Task<Rows> liveRows(ConnectionStatusCallback onConnectionStatus) {
  // The callback is a by-value parameter, so the coroutine keeps its own copy alive while it
  // waits, even if the tab that supplied it is deleted.
  if (!onConnectionStatus)
    co_return Rows{};
  QCoro::Task<Rows> status = onConnectionStatus();
  co_return co_await status;
}

// Small spinning arcs while something runs.
class Spinner final : public QWidget {
public:
  explicit Spinner(QWidget *parent = nullptr) : QWidget(parent) {
    setFixedSize(16, 16);
    // Twelve steps of 80 ms make one turn in 0.96 s.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      m_step = (m_step + 1) % 12;
      update();
    });
  }

protected:
  // The timer follows visibility, so refresh() starts and stops the animation with setVisible()
  // alone, and a hidden spinner causes no wake-ups.
  void showEvent(QShowEvent *) override { m_timer.start(); }
  void hideEvent(QHideEvent *) override { m_timer.stop(); }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With the origin in the centre the same stroke can be drawn twelve times, turned by 30
    // degrees after each, which adds up to a full circle.
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
      QColor color = ZorvaneTheme::secondaryForegroundColor();
      // Opacity rises from 0.15 at spoke m_step to about 0.93 at the spoke just before it. With
      // m_step 3, spoke 3 gives (3 + 12 - 3) % 12 = 0 and spoke 2 gives 11. Adding 12 keeps the
      // left side of the remainder from going negative.
      color.setAlphaF(0.15f + 0.85f * static_cast<float>((i + 12 - m_step) % 12) / 12.0f);
      p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
      // The stroke ends 6.5 from the centre and its round cap adds 0.8, so it stays within the 8
      // pixels to the edge.
      p.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
      p.rotate(30);
    }
  }

private:
  QTimer m_timer;
  int m_step = 0;
};

// A link that opens its address through the settings' URL opener.
QPushButton *linkButton(const QString &text, std::function<void()> open) {
  auto *button = new QPushButton(text);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  SettingsStyle::setThemeColor(button, ZorvaneTheme::Color::primary, QPalette::ButtonText);
  // The button is also the context object, so the connection ends with it.
  QObject::connect(button, &QPushButton::clicked, button, std::move(open));
  return button;
}

// A row of widgets, vertically centred; each null stands for a flexible space.
QWidget *hbox(std::initializer_list<QWidget *> widgets) {
  // The row has no parent yet, and the widgets become its children as they are added. The caller
  // has to place the row in a layout, or nothing would own it.
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget *widget : widgets) {
    if (widget)
      layout->addWidget(widget, 0, Qt::AlignVCenter);
    else
      layout->addStretch(1);
  }
  return row;
}

// One diagnostic row: its status symbol, title and detail.
class DiagnosticRow final : public QWidget {
public:
  explicit DiagnosticRow(const ConnectionDiagnostic &row, QWidget *parent = nullptr) : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(10);
    // These three defaults are the look of the info status, which is why its case below changes
    // nothing.
    QString symbol = QStringLiteral("info.circle");
    ZorvaneTheme::Color color = ZorvaneTheme::Color::secondaryForeground;
    QString label = QStringLiteral("Information");
    switch (row.status) {
    case ConnectionDiagnostic::Status::success:
      symbol = QStringLiteral("checkmark.circle.fill");
      color = ZorvaneTheme::Color::secondary;
      label = QStringLiteral("Passed");
      break;
    case ConnectionDiagnostic::Status::warning:
      symbol = QStringLiteral("exclamationmark.triangle.fill");
      color = ZorvaneTheme::Color::warning;
      label = QStringLiteral("Needs attention");
      break;
    case ConnectionDiagnostic::Status::failure:
      symbol = QStringLiteral("xmark.circle.fill");
      color = ZorvaneTheme::Color::destructive;
      label = QStringLiteral("Failed");
      break;
    case ConnectionDiagnostic::Status::info:
      break;
    }
    auto *icon = new SymbolLabel(SettingsIcons::icon(symbol, color), 16, this);
    // Symbol and colour alone say nothing to a screen reader, so the status is given in words too.
    icon->setAccessibleName(label);
    icon->setObjectName(QStringLiteral("status"));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    title = SettingsStyle::plainLabel(row.title, this);
    QFont font = title->font();
    font.setWeight(QFont::Medium);
    title->setFont(font);
    text->addWidget(title);
    QLabel *detail = SettingsStyle::captionLabel(QString(), this);
    SettingsStyle::setTextWithCodeSpans(detail, row.detail);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(detail);
    layout->addLayout(text, 1);
  }
  QLabel *title = nullptr;
};

} // namespace

// The rows of one list, rebuilt when the list changes.
struct AboutTab::RowList {
  // This struct does not delete its widgets. The tab's constructor puts the container into a
  // layout, and the widget tree owns it from then on.
  QWidget *container = nullptr;
  QVBoxLayout *layout = nullptr;
  // What is on screen now, kept for the comparison in show().
  Rows shown;

  RowList() {
    container = new QWidget;
    layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
  }

  // Equal rows leave the existing widgets alone, so repeated calls neither flicker nor lose a text
  // selection. The early return also skips the visibility: an empty list shown first matches the
  // empty start, so a container that is to begin hidden must be hidden by hand.
  void show(const Rows &rows) {
    if (rows == shown)
      return;
    shown = rows;
    while (QLayoutItem *item = layout->takeAt(0)) {
      // takeAt() hands over the layout item, which does not own its widget, so both are deleted.
      delete item->widget();
      delete item;
    }
    for (const ConnectionDiagnostic &row : rows)
      layout->addWidget(new DiagnosticRow(row));
    container->setVisible(!rows.empty());
  }

  // Taken from `shown`, so it tells what is displayed even if the tab's members have changed since
  // the last refresh().
  QStringList titles() const {
    QStringList out;
    for (const ConnectionDiagnostic &row : shown)
      out << row.title;
    return out;
  }
};

// The widgets are created once here; later changes of state go through refresh(). m_shownMode
// starts as the model's current method, so that the first change signal about some other setting
// is not mistaken for a switch of method.
AboutTab::AboutTab(SettingsViewModel &model, SettingsEnvironment environment,
                   ConnectionStatusCallback onConnectionStatus, AsyncAction onReconnect, AsyncAction onRefreshInbox,
                   QWidget *parent)
    : QWidget(parent), m_model(model), m_environment(std::move(environment)),
      m_onConnectionStatus(std::move(onConnectionStatus)), m_onReconnect(std::move(onReconnect)),
      m_onRefreshInbox(std::move(onRefreshInbox)), m_shownMode(model.authenticationMode()),
      m_cliRow(std::make_unique<RowList>()), m_checkRows(std::make_unique<RowList>()),
      m_repositoryRows(std::make_unique<RowList>()), m_liveRows(std::make_unique<RowList>()) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *form = new SettingsForm(this);
  layout->addWidget(form);
  form->addWidget(
      new SettingsTabHeader(QStringLiteral("About Zorvane"), QStringLiteral("Connection and app information.")));

  // The application and its version.
  SettingsSection *app = form->addSection();
  auto *identity = new QWidget;
  auto *identityLayout = new QVBoxLayout(identity);
  identityLayout->setContentsMargins(0, 4, 0, 4);
  identityLayout->setSpacing(4);
  QLabel *name = SettingsStyle::plainLabel(QStringLiteral("Zorvane App"));
  QFont nameFont = SettingsStyle::title2Font();
  nameFont.setWeight(QFont::Bold);
  name->setFont(nameFont);
  identityLayout->addWidget(name);
  // A build without a version entry shows "Version dev".
  QLabel *version = SettingsStyle::plainLabel(
      QStringLiteral("Version ") +
      m_environment.info.text(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("dev")));
  SettingsStyle::setThemeColor(version, ZorvaneTheme::Color::secondaryForeground);
  identityLayout->addWidget(version);
  app->addRow(identity);

  SettingsSection *updates = form->addSection(QStringLiteral("App updates"));
  // The updater is dereferenced, so the environment must supply one.
  m_updates = new AppUpdateSection(*m_environment.updater, *updates);

  // GitHub: the connection method, the credential, and sign-in.
  SettingsSection *github = form->addSection(QStringLiteral("GitHub"));
  m_method = new QComboBox;
  SettingsChoices::fill<Mode>(
      m_method, {{methodName(Mode::githubApp), Mode::githubApp}, {methodName(Mode::githubCLI), Mode::githubCLI}});
  github->addLabeledRow(QStringLiteral("Connection method"), m_method);
  // The picker just writes the setting. The tab reacts in its handler for the model's changed
  // signal, so a method changed elsewhere takes the same path. `activated` comes from the user's
  // choice and not from a selection made by code.
  connect(m_method, &QComboBox::activated, this,
          [this](int index) { m_model.authenticationMode.set(SettingsChoices::valueAt<Mode>(m_method, index)); });
  github->addRow(SettingsStyle::captionLabel(
      QStringLiteral("GitHub CLI is the default for new installations. Choose GitHub App when you want realtime "
                     "webhook updates and your organization allows the app.")));
  m_authStatusLabel = SettingsStyle::plainLabel(m_authStatus);
  m_authStatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SettingsStyle::setThemeColor(m_authStatusLabel, ZorvaneTheme::Color::secondaryForeground);
  github->addLabeledRow(QStringLiteral("Local credential"), m_authStatusLabel);

  // Just the host name, for the terminal commands shown in the footer below.
  const QString host = m_environment.gitHubWeb.host();
  // Command-line-tool mode.
  m_cliBlock = new QWidget;
  {
    auto *block = new QVBoxLayout(m_cliBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    block->addWidget(SettingsStyle::captionLabel(
        QStringLiteral("CLI mode uses the GitHub CLI credential already on this computer. Zorvane does not copy it "
                       "into its keyring. This mode uses notification polling and scheduled refreshes. Select "
                       "GitHub App to use the webhook connection.")));
    m_cliInstalled = SettingsStyle::plainLabel(QString());
    SettingsStyle::setThemeColor(m_cliInstalled, ZorvaneTheme::Color::secondaryForeground);
    m_refreshStatus = new QPushButton(QStringLiteral("Refresh status"));
    // This is a full check, not merely a search for the executable: checkTask() discards the
    // stored CLI credential first, so a login made in the terminal meanwhile is noticed.
    connect(m_refreshStatus, &QPushButton::clicked, this, [this] { runChecks(false); });
    block->addWidget(
        hbox({SettingsStyle::plainLabel(QStringLiteral("GitHub CLI")), m_cliInstalled, nullptr, m_refreshStatus}));
    QLabel *cliHelp = SettingsStyle::captionLabel(QString());
    SettingsStyle::setTextWithCodeSpans(
        cliHelp, QStringLiteral("Run `gh auth login` in a terminal, then refresh the status here. For lower-cost "
                                "near-real-time polling, you can also run `gh auth refresh --scopes notifications`."));
    block->addWidget(cliHelp);
    block->addWidget(hbox({linkButton(QStringLiteral("Install GitHub CLI"),
                                      [this] { m_environment.urlOpener->open(m_environment.cliWebsite); }),
                           nullptr}));
  }
  // The member now points to what addRow() returned, so refresh() hides the row as a whole and not
  // just its content.
  m_cliBlock = github->addRow(m_cliBlock);

  // GitHub App mode.
  m_appBlock = new QWidget;
  {
    auto *block = new QVBoxLayout(m_appBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    m_deviceCodeBlock = new QWidget;
    auto *codeBlock = new QVBoxLayout(m_deviceCodeBlock);
    codeBlock->setContentsMargins(0, 0, 0, 0);
    m_deviceCodeLabel = SettingsStyle::plainLabel(QString());
    QFont codeFont = ZorvaneTheme::codeFont(QFont());
    // A tenth larger than the tab's own font: 10 pt gives 11 pt.
    codeFont.setPointSizeF(font().pointSizeF() * 1.1);
    codeFont.setWeight(QFont::DemiBold);
    m_deviceCodeLabel->setFont(codeFont);
    m_deviceCodeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_copyCode = new QPushButton;
    // The code is looked up at the click, not captured, because each sign-in brings a new one and
    // a successful sign-in clears it.
    connect(m_copyCode, &QPushButton::clicked, this, [this] {
      if (m_deviceCode)
        copyDeviceCode(*m_deviceCode);
    });
    codeBlock->addWidget(
        hbox({SettingsStyle::plainLabel(QStringLiteral("Device code")), nullptr, m_deviceCodeLabel, m_copyCode}));
    codeBlock->addWidget(SettingsStyle::captionLabel(
        QStringLiteral("The code was copied automatically. Complete authorization in the opened browser window, then "
                       "return to Zorvane.")));
    block->addWidget(m_deviceCodeBlock);

    m_authErrorLabel = SettingsStyle::plainLabel(QString());
    m_authErrorLabel->setFont(SettingsStyle::captionFont());
    m_authErrorLabel->setWordWrap(true);
    SettingsStyle::setThemeColor(m_authErrorLabel, ZorvaneTheme::Color::warning);
    auto *warningIcon = new SymbolLabel(
        SettingsIcons::icon(QStringLiteral("exclamationmark.triangle"), ZorvaneTheme::Color::warning), 14);
    m_authErrorRow = new QWidget;
    auto *errorLayout = new QHBoxLayout(m_authErrorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    // Aligned to the top, so the icon stays beside the first line when a long error wraps.
    errorLayout->addWidget(warningIcon, 0, Qt::AlignTop);
    errorLayout->addWidget(m_authErrorLabel, 1);
    block->addWidget(m_authErrorRow);

    m_signIn = new QPushButton(QStringLiteral("Sign in"));
    m_signOut = new QPushButton(QStringLiteral("Sign out"));
    connect(m_signIn, &QPushButton::clicked, this, &AboutTab::signIn);
    connect(m_signOut, &QPushButton::clicked, this, &AboutTab::signOut);
    block->addWidget(hbox({m_signIn, m_signOut, nullptr}));
  }
  m_appBlock = github->addRow(m_appBlock);
  github->addRow(hbox({linkButton(QStringLiteral("View on GitHub"),
                                  [this] { m_environment.urlOpener->open(m_environment.productRepository); }),
                       nullptr}));

  // Connection diagnostics.
  SettingsSection *diagnostics = form->addSection(QStringLiteral("Connection diagnostics"));
  m_check = new QPushButton(QStringLiteral("Check connection"));
  connect(m_check, &QPushButton::clicked, this, [this] { runChecks(false); });
  m_spinner = new Spinner;
  m_copyDiagnostics = new QPushButton(QStringLiteral("Copy diagnostics"));
  connect(m_copyDiagnostics, &QPushButton::clicked, this, &AboutTab::copyDiagnostics);
  diagnostics->addRow(hbox({m_check, m_spinner, nullptr, m_copyDiagnostics}));
  diagnostics->addRow(SettingsStyle::captionLabel(QStringLiteral(
      "Checks use the selected connection. Results are a snapshot, with network requests only when you run a check.")));
  auto *checkList = new QWidget;
  {
    auto *list = new QVBoxLayout(checkList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    // In GitHub App mode the first show() gets an empty list and returns before it sets the
    // visibility, so the container is hidden here.
    m_cliRow->container->hide();
    list->addWidget(m_cliRow->container);
    list->addWidget(m_checkRows->container);
    m_checkedLabel = SettingsStyle::captionLabel(QString());
    list->addWidget(m_checkedLabel);
  }
  diagnostics->addRow(checkList);
  QLabel *cliFooter = SettingsStyle::captionLabel(
      QStringLiteral("To sign in or change accounts, use gh auth login --hostname ") + host +
      QStringLiteral(" or gh auth switch --hostname ") + host + QStringLiteral(" in a terminal, then reconnect here."));
  cliFooter->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // As with the blocks above, the returned row is kept, so that refresh() can swap the two footers
  // by method.
  m_cliFooter = diagnostics->addRow(cliFooter);
  m_appFooter = new QWidget;
  {
    auto *footer = new QVBoxLayout(m_appFooter);
    footer->setContentsMargins(0, 0, 0, 0);
    // A copy of the web address keeps its scheme, host and port while setPath() replaces the path,
    // so the link also fits a host other than the public one.
    QUrl installation = m_environment.gitHubWeb;
    installation.setPath(QStringLiteral("/apps/") + m_environment.gitHubAppSlug + QStringLiteral("/installations/new"));
    QUrl authorizations = m_environment.gitHubWeb;
    authorizations.setPath(QStringLiteral("/settings/apps/authorizations"));
    // The address is captured by value, since the local variable is gone by the time of a click.
    footer->addWidget(hbox({linkButton(QStringLiteral("Zorvane installation page"),
                                       [this, installation] { m_environment.urlOpener->open(installation); }),
                            nullptr}));
    footer->addWidget(hbox({linkButton(QStringLiteral("Review your GitHub App authorizations"),
                                       [this, authorizations] { m_environment.urlOpener->open(authorizations); }),
                            nullptr}));
    footer->addWidget(SettingsStyle::captionLabel(
        QStringLiteral("Organization installation settings may require an organization owner. The checks above use "
                       "your own access, with no admin permissions needed.")));
  }
  m_appFooter = diagnostics->addRow(m_appFooter);

  // Repository access test.
  SettingsSection *repository = form->addSection(QStringLiteral("Repository access test"));
  m_repository = new QLineEdit;
  m_repository->setPlaceholderText(QStringLiteral("owner/repository"));
  // The enabled state of the test button depends on the text, so it is worked out again after each
  // edit, including the one statusTask() makes when it fills in a name.
  connect(m_repository, &QLineEdit::textChanged, this, [this] { refresh(); });
  // Return is not gated by the text: an empty name is tested and reported as invalid.
  connect(m_repository, &QLineEdit::returnPressed, this, [this] {
    if (!m_isChecking)
      runChecks(true);
  });
  m_testRepository = new QPushButton(QStringLiteral("Test repository"));
  connect(m_testRepository, &QPushButton::clicked, this, [this] { runChecks(true); });
  {
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(m_repository, 1);
    rowLayout->addWidget(m_testRepository);
    repository->addRow(row);
  }
  repository->addRow(SettingsStyle::captionLabel(
      QStringLiteral("Test a private repository to confirm access to both the repository and its pull requests. This "
                     "does not change the repositories you track.")));
  auto *repositoryList = new QWidget;
  {
    auto *list = new QVBoxLayout(repositoryList);
    list->setContentsMargins(0, 0, 0, 0);
    list->addWidget(m_repositoryRows->container);
    m_testedLabel = SettingsStyle::captionLabel(QString());
    list->addWidget(m_testedLabel);
  }
  // Hidden by hand for the same reason as the tool's row: an empty first list does not change the
  // visibility.
  m_repositoryRows->container->hide();
  m_repositoryResults = repository->addRow(repositoryList);

  // Live connection and sync.
  SettingsSection *live = form->addSection(QStringLiteral("Live connection and sync"));
  m_liveRows->container->hide();
  m_liveResults = live->addRow(m_liveRows->container);
  m_reconnect = new QPushButton(QStringLiteral("Reconnect"));
  connect(m_reconnect, &QPushButton::clicked, this, &AboutTab::reconnect);
  m_refreshInbox = new QPushButton(QStringLiteral("Refresh inbox"));
  connect(m_refreshInbox, &QPushButton::clicked, this, &AboutTab::refreshInbox);
  live->addRow(hbox({m_reconnect, m_refreshInbox, nullptr}));
  live->addRow(SettingsStyle::captionLabel(
      QStringLiteral("Live status updates locally every five seconds while About is open. Reconnect reloads the "
                     "selected credential and restarts the update connection.")));

  // Feedback.
  SettingsSection *feedback = form->addSection(QStringLiteral("Feedback"));
  // Put together once, while the tab is built; the link and the caption use the same value. The
  // path of a mail URL is its address.
  const QUrl mail = Feedback::currentMailURL();
  feedback->addRow(
      hbox({linkButton(QStringLiteral("Send feedback\u2026"), [this, mail] { m_environment.urlOpener->open(mail); }),
            nullptr}));
  feedback->addRow(
      SettingsStyle::captionLabel(QStringLiteral("Ideas, bugs, and questions go to ") + mail.path() +
                                  QStringLiteral(". Your app and system versions are filled in for you.")));

  // Quit.
  SettingsSection *quit = form->addSection();
  m_quit = new QPushButton(QStringLiteral("Quit zorvane-app"));
  SettingsStyle::setThemeColor(m_quit, ZorvaneTheme::Color::destructive, QPalette::ButtonText);
  // The callback is optional and is tested at the click; without it the button does nothing.
  connect(m_quit, &QPushButton::clicked, this, [this] {
    if (m_environment.quit)
      m_environment.quit();
  });
  quit->addRow(hbox({nullptr, m_quit, nullptr}));

  m_generation = 1;
  // The signal also comes for other settings, so the method is compared with the one last handled
  // before running work is thrown away.
  connect(&m_model, &SettingsViewModel::changed, this, [this] {
    if (m_model.authenticationMode() != m_shownMode)
      connectionMethodChanged();
  });
  // This has to come last, since refresh() uses nearly all the widgets and row lists made above.
  refresh();
}

AboutTab::~AboutTab() {
  // The coroutines are not tied to the tab's lifetime. Cancelling tells those with a handle to
  // stop early, and their guarded pointers turn null, so what still finishes does not touch the
  // deleted tab.
  disappear();
}

std::optional<QString> AboutTab::locateCLI() const {
  // Asked again on each call and not remembered here. refresh() runs about every five seconds
  // while the tab is shown, so an installation shows up without a new check.
  return GitHubCLIAuth::locateExecutable(m_environment.processEnvironment);
}

ConnectionDiagnostic AboutTab::cliRow() const {
  const std::optional<QString> path = locateCLI();
  // The path itself is the detail, so a user with several installations can see which one is used.
  if (path)
    return {QStringLiteral("cli"), QStringLiteral("GitHub CLI executable"), *path,
            ConnectionDiagnostic::Status::success};
  return {QStringLiteral("cli"), QStringLiteral("GitHub CLI executable"),
          QStringLiteral("Not installed. Install GitHub CLI, then run gh auth login --hostname ") +
              m_environment.gitHubWeb.host() + QLatin1Char('.'),
          ConnectionDiagnostic::Status::failure};
}

void AboutTab::applySelectedMode() {
  // The session follows the picker only after the settings are saved: save a waiting edit now and
  // hand the session the selected method, so what starts next acts on that method.
  m_model.flushPendingSave();
  GitHubSession session = m_environment.session();
  session.setAuthenticationMode(m_model.authenticationMode());
}

void AboutTab::renewGeneration() {
  // Work started earlier carries the old number and drops its result when the two differ. A
  // sign-out begun at generation 4 that ends at 5 still removes the credential but changes nothing
  // in the tab.
  ++m_generation;
}

void AboutTab::cancelTask(std::shared_ptr<Cancellation> &task) {
  // The handle is null until the first task of its kind starts. Cancelling just signals: the
  // coroutine shares the handle and returns when it next looks at it.
  if (task)
    task->cancel();
}

void AboutTab::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored. The tab was not left in that case, so nothing is started again.
  if (event->spontaneous())
    return;
  startStatusTask();
}

void AboutTab::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  // The counterpart of showEvent(): minimising the window does not call off a running check or
  // sign-in.
  if (event->spontaneous())
    return;
  disappear();
}

void AboutTab::disappear() {
  // The new number also covers work without a cancellation handle, such as a sign-out or a
  // credential query, whose results are then dropped.
  renewGeneration();
  cancelTask(m_checkTask);
  cancelTask(m_signInTask);
  stopStatusTask();
}

void AboutTab::connectionMethodChanged() {
  // Set first, because refreshAuthStatus() saves the settings: should the model report a change
  // during that, the handler finds the methods equal and does not enter here again.
  m_shownMode = m_model.authenticationMode();
  renewGeneration();
  cancelTask(m_checkTask);
  cancelTask(m_signInTask);
  // The busy flags are cleared by hand, since the tasks just called off return before they would
  // clear them, and the buttons would stay disabled.
  m_isSigningIn = false;
  m_isReconnecting = false;
  m_deviceCode.reset();
  m_authError.reset();
  m_isChecking = false;
  // These results describe the old method's credential and must not stand under the new one.
  m_checks.clear();
  m_repositoryChecks.clear();
  m_runtimeChecks.clear();
  m_checkedAt = QDateTime();
  m_repositoryCheckedAt = QDateTime();
  // Must follow renewGeneration(), or the query would carry the old number and its answer would be
  // dropped.
  refreshAuthStatus();
  // Starting the loop again asks for live rows right away instead of after the current pause. A
  // hidden tab has no loop; showEvent() starts one.
  if (isVisible()) {
    stopStatusTask();
    startStatusTask();
  }
  refresh();
}

void AboutTab::refreshAuthStatus() {
  applySelectedMode();
  // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on without
  // it. The other tasks of this tab are started the same way.
  authStatusTask(QPointer<AboutTab>(this), m_environment.session(), m_model.authenticationMode(), m_generation);
}

QCoro::Task<void> AboutTab::authStatusTask(QPointer<AboutTab> tab, GitHubSession session, Mode mode,
                                           quint64 generation) {
  QCoro::Task<bool> asked = session.isAuthenticated();
  const bool available = co_await asked;
  // The first test has to be the pointer, as the other two read the tab. An answer for another
  // method or an older generation would overwrite a newer status.
  if (!tab || tab->m_model.authenticationMode() != mode || tab->m_generation != generation)
    co_return;
  // A missing executable is reported whatever the session answered, because signing in cannot help
  // before the tool is installed.
  if (mode == Mode::githubCLI && !tab->locateCLI())
    tab->m_authStatus = QStringLiteral("GitHub CLI not installed");
  else
    tab->m_authStatus = available ? availableText : notAvailableText;
  tab->refresh();
}

void AboutTab::signIn() {
  applySelectedMode();
  // Read after applySelectedMode(), so that a number renewed while the settings are saved is not
  // missed.
  const quint64 generation = m_generation;
  m_isSigningIn = true;
  m_authStatus = QStringLiteral("waiting for authorization");
  m_authError.reset();
  m_deviceCode.reset();
  m_deviceCodeCopied = false;
  // A new sign-in replaces the handle of an earlier one, which keeps running.
  m_signInTask = std::make_shared<Cancellation>();
  // Disables the button before the flow starts, so a second click cannot begin another sign-in.
  refresh();
  signInTask(QPointer<AboutTab>(this), m_environment.session(), generation, m_signInTask);
}

// Waits for the whole device flow: the code arrives through the callback while the flow is still
// running, and the outcome is handled after it has ended. The session, the generation and the
// handle are parameters, so they remain valid if the tab is deleted meanwhile.
QCoro::Task<void> AboutTab::signInTask(QPointer<AboutTab> tab, GitHubSession session, quint64 generation,
                                       std::shared_ptr<Cancellation> cancellation) {
  std::exception_ptr failure;
  try {
    GitHubSession::OnCode onCode = [tab, generation](const GitHubDeviceCode &code) {
      // A code for a sign-in the tab no longer waits for is neither copied nor opened.
      if (!tab || tab->m_model.authenticationMode() != Mode::githubApp || tab->m_generation != generation)
        return;
      tab->showDeviceCode(code);
    };
    QCoro::Task<void> flow = session.signIn(std::move(onCode), cancellation);
    co_await flow;
  } catch (...) {
    // Stored instead of handled here, so that success and failure both pass the test below before
    // anything in the tab is changed.
    failure = std::current_exception();
  }
  // The flow can end long after it began. Nothing is shown if the tab is gone, the sign-in was
  // called off or the method has changed.
  if (!tab || cancellation->isCancelled() || tab->m_model.authenticationMode() != Mode::githubApp ||
      tab->m_generation != generation)
    co_return;
  if (!failure) {
    tab->m_deviceCode.reset();
    tab->m_deviceCodeCopied = false;
    tab->m_authStatus = availableText;
    // Checks the new credential straight away, so the rows describe the account just signed in.
    // runChecks() calls refresh() itself, at a moment when the sign-in flag still keeps the
    // buttons disabled.
    tab->runChecks(false);
    tab->m_isSigningIn = false;
  } else {
    // The code stays on screen above the error.
    tab->m_authStatus = QStringLiteral("authentication failed");
    // m_deviceCode is left set in this branch, and refresh() shows the block with the code as long
    // as it has a value.
    tab->m_authError = describe(failure);
    tab->m_isSigningIn = false;
  }
  tab->refresh();
}

void AboutTab::showDeviceCode(const GitHubDeviceCode &code) {
  m_deviceCode = code.userCode;
  // Copied before the browser opens, so the code can be pasted as soon as the page asks for it.
  copyDeviceCode(code.userCode);
  m_environment.urlOpener->open(code.verificationURI);
}

void AboutTab::copyDeviceCode(const QString &code) {
  m_environment.clipboard->setPlainText(code);
  // Makes the button read "Copied". It stays so until a new sign-in starts or this one succeeds,
  // as both set the flag back.
  m_deviceCodeCopied = true;
  refresh();
}

void AboutTab::signOut() {
  applySelectedMode();
  // The generation is not renewed here, so the cancelled handle is what keeps a running check from
  // writing its rows back after the sign-out.
  cancelTask(m_checkTask);
  signOutTask(QPointer<AboutTab>(this), m_environment.session(), m_generation);
}

// A failure is reduced to a flag, as the message shown does not depend on its cause. On failure
// the earlier results stay, because the credential may still be there.
QCoro::Task<void> AboutTab::signOutTask(QPointer<AboutTab> tab, GitHubSession session, quint64 generation) {
  bool removed = true;
  try {
    QCoro::Task<void> out = session.signOut();
    co_await out;
  } catch (...) {
    removed = false;
  }
  if (!tab || tab->m_generation != generation)
    co_return;
  if (removed) {
    // These rows speak of the credential just removed. The live rows are left for the status loop
    // to replace.
    tab->m_checks.clear();
    tab->m_repositoryChecks.clear();
    tab->m_checkedAt = QDateTime();
    tab->m_repositoryCheckedAt = QDateTime();
    // A check cancelled by signOut() returns without clearing this flag.
    tab->m_isChecking = false;
    tab->m_authStatus = notAvailableText;
  } else {
    // The store's own error is not shown.
    tab->m_authError = QStringLiteral("Could not remove the saved authorization. Retry signing out.");
  }
  tab->refresh();
}

// Starts either the full check or the test of one repository. Both share one busy flag, so they do
// not overlap, and a call during a running check is ignored.
void AboutTab::runChecks(bool repositoryOnly) {
  if (m_isChecking)
    return;
  applySelectedMode();
  // Method and repository name are read once at the start, so typing during the check does not
  // affect it.
  const Mode mode = m_model.authenticationMode();
  const QString repository = m_repository->text();
  m_isChecking = true;
  m_checkTask = std::make_shared<Cancellation>();
  // Comes before the coroutine starts, so the spinner shows and the buttons are disabled while the
  // check waits for the network.
  refresh();
  checkTask(QPointer<AboutTab>(this), m_environment, m_onConnectionStatus, mode, repository, repositoryOnly,
            m_generation, m_checkTask);
}

// Asks for the diagnostic rows and then for the live rows, and stores both together at the end.
// The environment is taken by value, so the check can finish its waits without reading anything
// from the tab.
QCoro::Task<void> AboutTab::checkTask(QPointer<AboutTab> tab, SettingsEnvironment environment,
                                      ConnectionStatusCallback onConnectionStatus, Mode mode, QString repository,
                                      bool repositoryOnly, quint64 generation,
                                      std::shared_ptr<Cancellation> cancellation) {
  GitHubSession session = environment.session();
  // The next token request runs `gh` again.
  session.cliAuth()->invalidate();
  const Clock *clock = environment.clock;
  // The provider holds the method the check began with. tokenFor() compares it with the session
  // when a token is asked for, so a check for GitHub CLI cannot go on with a GitHub App token.
  AccessTokenProvider provider = [session, mode, clock] { return tokenFor(session, mode, clock); };
  ConnectionDiagnostics diagnostics(std::move(provider), environment.checkTransport(), environment.apiRoot,
                                    environment.gitHubWeb.host());
  // Has to be set before the check below starts, or its first requests would run without a way to
  // be called off.
  diagnostics.setCancellation(cancellation);
  // The name is passed on as typed, even if empty; the test then reports it as a row.
  QCoro::Task<Rows> checking = repositoryOnly ? diagnostics.checkRepository(repository) : diagnostics.check(mode);
  Rows rows = co_await checking;
  // Nothing of a check that was called off is shown, so nothing more is asked for it.
  if (!tab || cancellation->isCancelled())
    co_return;
  QCoro::Task<Rows> asking = liveRows(std::move(onConnectionStatus));
  Rows live = co_await asking;
  // Tested a second time because the tab may have changed during the second wait. This one is
  // stricter, as the code after it writes to the tab.
  if (!tab || cancellation->isCancelled() || tab->m_model.authenticationMode() != mode ||
      tab->m_generation != generation)
    co_return;
  // The two kinds keep their own rows and times, so a repository test leaves the results of the
  // last full check in place.
  if (repositoryOnly) {
    tab->m_repositoryChecks = std::move(rows);
    tab->m_repositoryCheckedAt = clock->now();
  } else {
    tab->m_checks = std::move(rows);
    tab->m_checkedAt = clock->now();
  }
  tab->m_runtimeChecks = std::move(live);
  // Cleared before refresh(), which enables the buttons again from it.
  tab->m_isChecking = false;
  tab->refresh();
  // The check may have found the credential in another state than the status line shows, so that
  // line is asked for again.
  tab->refreshAuthStatus();
}

void AboutTab::startStatusTask() {
  // Ends an earlier loop, so that two of them do not write the live rows side by side.
  stopStatusTask();
  // A new handle for each loop: the old one is cancelled, and the coroutine that holds it must
  // still see that.
  m_statusTask = std::make_shared<Cancellation>();
  statusTask(QPointer<AboutTab>(this), m_onConnectionStatus, m_environment.timers, m_statusTask);
}

void AboutTab::stopStatusTask() {
  cancelTask(m_statusTask);
  m_statusTask.reset();
}

// Polls the live rows until its handle is cancelled or the tab is gone. It needs no generation
// number, because hiding the tab and changing the method both cancel the handle.
QCoro::Task<void> AboutTab::statusTask(QPointer<AboutTab> tab, ConnectionStatusCallback onConnectionStatus,
                                       Timers *timers, std::shared_ptr<Cancellation> cancellation) {
  // The tab is used without a test here because the coroutine runs inside startStatusTask() up to
  // its first wait, while the tab surely exists.
  tab->refreshAuthStatus();
  // Seeded once per start, and only while empty: typed text is never replaced.
  if (tab->m_repository->text().isEmpty() && !tab->m_model.allowlist().empty())
    tab->m_repository->setText(tab->m_model.allowlist().front());
  while (!cancellation->isCancelled()) {
    // The callback is copied and not moved as in the other tasks, since the next round needs it
    // again.
    QCoro::Task<Rows> asking = liveRows(onConnectionStatus);
    Rows rows = co_await asking;
    // The handle can be cancelled during the wait, after a new loop has begun; these older rows
    // must not replace its rows.
    if (!tab || cancellation->isCancelled())
      co_return;
    tab->m_runtimeChecks = std::move(rows);
    tab->refresh();
    // The pause begins after the answer, so slow answers do not pile up: if one takes 2 s, the
    // next request follows 7 s after the last. The handle is passed along so that a cancellation
    // reaches the pause too.
    QCoro::Task<bool> pause = timers->sleep(std::chrono::seconds(5), cancellation);
    const bool waited = co_await pause;
    // A pause that was not waited out ends the loop.
    if (!waited || !tab)
      co_return;
  }
}

void AboutTab::reconnect() {
  // The flag turns the button into "Reconnecting…" and disables it until actionTask() is done.
  m_isReconnecting = true;
  refresh();
  actionTask(QPointer<AboutTab>(this), m_onReconnect, m_onConnectionStatus, m_generation, true);
}

void AboutTab::refreshInbox() {
  // Passes false, as an inbox refresh sets no busy flag and so has none to clear.
  actionTask(QPointer<AboutTab>(this), m_onRefreshInbox, m_onConnectionStatus, m_generation, false);
}

// Shared by reconnecting and refreshing the inbox: runs the action, then asks for the live rows,
// so that its effect shows without waiting for the next round of the status loop.
QCoro::Task<void> AboutTab::actionTask(QPointer<AboutTab> tab, AsyncAction action,
                                       ConnectionStatusCallback onConnectionStatus, quint64 generation,
                                       bool reconnecting) {
  // The action is optional; without one the live rows are still asked for again.
  if (action) {
    QCoro::Task<void> acting = action();
    co_await acting;
  }
  // Saves the request for live rows when there is no tab left to show them.
  if (!tab)
    co_return;
  QCoro::Task<Rows> asking = liveRows(std::move(onConnectionStatus));
  Rows rows = co_await asking;
  if (!tab || tab->m_generation != generation)
    co_return;
  tab->m_runtimeChecks = std::move(rows);
  // Tested so that an inbox refresh ending during a reconnect does not clear the flag of the
  // reconnect.
  if (reconnecting)
    tab->m_isReconnecting = false;
  tab->refresh();
  // A reconnect may have loaded another credential, so the status line is asked for again.
  if (reconnecting)
    tab->refreshAuthStatus();
}

// Produces plain text: the version, the method, the time of the last full check if there was one,
// then a "title: detail" line per row. The row made by cliRow() is in none of the three lists, and
// a row's status is not written out.
QString AboutTab::diagnosticsReport() const {
  QStringList lines;
  lines << QStringLiteral("Zorvane ") +
               m_environment.info.text(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("dev"));
  lines << QStringLiteral("Connection: ") + methodName(m_model.authenticationMode());
  // The time is invalid until a full check has finished, and it is cleared again by a sign-out or
  // a change of method.
  if (m_checkedAt.isValid())
    lines << QStringLiteral("Checked: ") + DateText::numericDateTime(m_checkedAt);
  for (const Rows *list : {&m_checks, &m_repositoryChecks, &m_runtimeChecks})
    for (const ConnectionDiagnostic &row : *list)
      lines << row.title + QStringLiteral(": ") + row.detail;
  return lines.join(QLatin1Char('\n'));
}

void AboutTab::copyDiagnostics() {
  m_environment.clipboard->setPlainText(diagnosticsReport());
}

QStringList AboutTab::shownRowTitles(const QString &list) const {
  if (list == QLatin1String("checks"))
    return m_checkRows->titles();
  if (list == QLatin1String("repository"))
    return m_repositoryRows->titles();
  // A name other than the two above gets the live rows.
  return m_liveRows->titles();
}

// Derives texts, visibility and enabled states from the tab's members, so callers change the
// members first and call this afterwards. It starts no tasks, which is why it can run on each
// keystroke and each round of the status loop.
void AboutTab::refresh() {
  const Mode mode = m_model.authenticationMode();
  const bool cli = mode == Mode::githubCLI;
  {
    // The selection is set from the model here and must not be reported as a choice made by the
    // user.
    const QSignalBlocker blocker(m_method);
    SettingsChoices::select(m_method, mode);
  }
  m_authStatusLabel->setText(m_authStatus);

  m_cliBlock->setVisible(cli);
  m_appBlock->setVisible(!cli);
  m_cliInstalled->setText(locateCLI() ? QStringLiteral("Installed") : QStringLiteral("Not installed"));
  // Depends on the code alone and not on m_isSigningIn, so the block is still there after a failed
  // sign-in.
  m_deviceCodeBlock->setVisible(m_deviceCode.has_value());
  m_deviceCodeLabel->setText(m_deviceCode.value_or(QString()));
  m_copyCode->setText(m_deviceCodeCopied ? QStringLiteral("Copied") : QStringLiteral("Copy code"));
  m_copyCode->setIcon(
      SettingsIcons::icon(m_deviceCodeCopied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                          ZorvaneTheme::Color::foreground));
  m_authErrorRow->setVisible(m_authError.has_value());
  SettingsStyle::setTextWithCodeSpans(m_authErrorLabel, m_authError.value_or(QString()));
  m_signIn->setEnabled(!m_isSigningIn);
  // Signing out waits until sign-in, check and reconnect are done, since they work with the
  // credential it would remove.
  m_signOut->setEnabled(!m_isSigningIn && !m_isChecking && !m_isReconnecting);

  m_check->setText(m_isChecking ? QStringLiteral("Checking\u2026") : QStringLiteral("Check connection"));
  m_check->setEnabled(!m_isChecking && !m_isSigningIn && !m_isReconnecting);
  m_spinner->setVisible(m_isChecking);
  m_copyDiagnostics->setEnabled(!m_checks.empty() || !m_runtimeChecks.empty());

  // The tool's own row, while GitHub CLI is selected; built again only when it changes, so a
  // selection in it survives the live updates.
  m_cliRow->show(cli ? Rows{cliRow()} : Rows{});
  m_checkRows->show(m_checks);
  // The date is invalid before the first full check, and the label then says what to do instead.
  m_checkedLabel->setText(m_checkedAt.isValid()
                              ? QStringLiteral("Checked ") + DateText::abbreviatedDateTime(m_checkedAt)
                              : QStringLiteral("Run Check connection to verify the signed-in account, APIs, quota, and "
                                               "access."));
  m_cliFooter->setVisible(cli);
  m_appFooter->setVisible(!cli);

  // The text is trimmed first, so a name of just spaces keeps the button disabled.
  m_testRepository->setEnabled(!m_isChecking && !m_isSigningIn && !m_repository->text().trimmed().isEmpty());
  m_repositoryRows->show(m_repositoryChecks);
  m_testedLabel->setVisible(m_repositoryCheckedAt.isValid());
  if (m_repositoryCheckedAt.isValid())
    m_testedLabel->setText(QStringLiteral("Tested ") + DateText::abbreviatedDateTime(m_repositoryCheckedAt));

  m_liveRows->show(m_runtimeChecks);
  // Rows with nothing to show are left out, lines and all.
  m_liveResults->setVisible(!m_runtimeChecks.empty());
  // A test that gave no rows still shows its time, so the section is kept as soon as a time is
  // set.
  m_repositoryResults->setVisible(!m_repositoryChecks.empty() || m_repositoryCheckedAt.isValid());
  m_reconnect->setText(m_isReconnecting ? QStringLiteral("Reconnecting\u2026") : QStringLiteral("Reconnect"));
  m_reconnect->setEnabled(!m_isReconnecting && !m_isChecking && !m_isSigningIn);
  // Signing in does not disable this button, unlike the reconnect button above it.
  m_refreshInbox->setEnabled(!m_isChecking && !m_isReconnecting);
}

} // namespace zorvane
