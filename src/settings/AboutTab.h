#pragma once

#include "auth/ConnectionDiagnostic.h"
#include "config/Config.h"
#include "settings/SettingsCallbacks.h"
#include "settings/SettingsEnvironment.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zorvane {

class AppUpdateSection;
class Cancellation;
class GitHubDeviceCode;
class SettingsViewModel;
class Timers;

// The About tab: the application and its updates, the GitHub connection (method, credential,
// device-flow sign-in, sign-out), connection checks, a repository access test, the live status of
// the application's connection and inbox sync, feedback and quit.
//
// Every answer that arrives late is tested against the tab's connection generation, renewed when
// the connection method changes and when the tab leaves the screen: a stale answer changes
// nothing, not even the busy flags.
class AboutTab final : public QWidget {
  Q_OBJECT

public:
  AboutTab(SettingsViewModel &model, SettingsEnvironment environment, ConnectionStatusCallback onConnectionStatus,
           AsyncAction onReconnect, AsyncAction onRefreshInbox, QWidget *parent = nullptr);
  ~AboutTab() override;

  // Asks the session whether the selected method has a credential; answers later.
  void refreshAuthStatus();
  // Starts a device-flow sign-in.
  void signIn();
  // Starts signing out.
  void signOut();
  // Starts a connection check, or with `repositoryOnly` a test of the repository field; nothing
  // while one runs.
  void runChecks(bool repositoryOnly);
  void reconnect();
  void refreshInbox();
  void copyDeviceCode(const QString &code);
  void copyDiagnostics();
  // The report copyDiagnostics() writes.
  QString diagnosticsReport() const;

  // State, for tests.
  const QString &authStatus() const { return m_authStatus; }
  const std::optional<QString> &deviceCode() const { return m_deviceCode; }
  bool deviceCodeCopied() const { return m_deviceCodeCopied; }
  const std::optional<QString> &authError() const { return m_authError; }
  bool isSigningIn() const { return m_isSigningIn; }
  bool isChecking() const { return m_isChecking; }
  bool isReconnecting() const { return m_isReconnecting; }
  const std::vector<ConnectionDiagnostic> &checks() const { return m_checks; }
  const std::vector<ConnectionDiagnostic> &runtimeChecks() const { return m_runtimeChecks; }
  const std::vector<ConnectionDiagnostic> &repositoryChecks() const { return m_repositoryChecks; }
  const QDateTime &checkedAt() const { return m_checkedAt; }
  quint64 connectionGeneration() const { return m_generation; }

  const SettingsEnvironment &environment() const { return m_environment; }

  // The row the tab adds for the `gh` tool while GitHub CLI is selected.
  ConnectionDiagnostic cliRow() const;

  // Controls, for tests.
  QComboBox *connectionMethodPicker() const { return m_method; }
  QLabel *authStatusLabel() const { return m_authStatusLabel; }
  QLabel *cliInstalledLabel() const { return m_cliInstalled; }
  QPushButton *refreshStatusButton() const { return m_refreshStatus; }
  QLabel *deviceCodeLabel() const { return m_deviceCodeLabel; }
  QPushButton *copyCodeButton() const { return m_copyCode; }
  QLabel *authErrorLabel() const { return m_authErrorLabel; }
  QPushButton *signInButton() const { return m_signIn; }
  QPushButton *signOutButton() const { return m_signOut; }
  QPushButton *checkButton() const { return m_check; }
  QPushButton *copyDiagnosticsButton() const { return m_copyDiagnostics; }
  QLabel *checkedLabel() const { return m_checkedLabel; }
  QLineEdit *repositoryField() const { return m_repository; }
  QPushButton *testRepositoryButton() const { return m_testRepository; }
  QLabel *testedLabel() const { return m_testedLabel; }
  QPushButton *reconnectButton() const { return m_reconnect; }
  QPushButton *refreshInboxButton() const { return m_refreshInbox; }
  QPushButton *quitButton() const { return m_quit; }
  // The rows shown in a list: "checks", "repository" or "live".
  QStringList shownRowTitles(const QString &list) const;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  struct RowList;

  void applySelectedMode();
  void connectionMethodChanged();
  void disappear();
  void renewGeneration();
  void startStatusTask();
  void stopStatusTask();
  void cancelTask(std::shared_ptr<Cancellation> &task);
  void showDeviceCode(const GitHubDeviceCode &code);
  void refresh();
  std::optional<QString> locateCLI() const;

  static QCoro::Task<void> authStatusTask(QPointer<AboutTab> tab, GitHubSession session,
                                          Config::AuthenticationMode mode, quint64 generation);
  static QCoro::Task<void> signInTask(QPointer<AboutTab> tab, GitHubSession session, quint64 generation,
                                      std::shared_ptr<Cancellation> cancellation);
  static QCoro::Task<void> signOutTask(QPointer<AboutTab> tab, GitHubSession session, quint64 generation);
  static QCoro::Task<void> checkTask(QPointer<AboutTab> tab, SettingsEnvironment environment,
                                     ConnectionStatusCallback onConnectionStatus, Config::AuthenticationMode mode,
                                     QString repository, bool repositoryOnly, quint64 generation,
                                     std::shared_ptr<Cancellation> cancellation);
  static QCoro::Task<void> statusTask(QPointer<AboutTab> tab, ConnectionStatusCallback onConnectionStatus,
                                      Timers *timers, std::shared_ptr<Cancellation> cancellation);
  // Reconnect or inbox refresh, then the live rows.
  static QCoro::Task<void> actionTask(QPointer<AboutTab> tab, AsyncAction action,
                                      ConnectionStatusCallback onConnectionStatus, quint64 generation,
                                      bool reconnecting);

  SettingsViewModel &m_model;
  SettingsEnvironment m_environment;
  ConnectionStatusCallback m_onConnectionStatus;
  AsyncAction m_onReconnect;
  AsyncAction m_onRefreshInbox;

  QString m_authStatus = QStringLiteral("Checking\u2026");
  std::optional<QString> m_deviceCode;
  bool m_deviceCodeCopied = false;
  std::optional<QString> m_authError;
  bool m_isSigningIn = false;
  std::vector<ConnectionDiagnostic> m_checks;
  std::vector<ConnectionDiagnostic> m_runtimeChecks;
  std::vector<ConnectionDiagnostic> m_repositoryChecks;
  QDateTime m_checkedAt;
  QDateTime m_repositoryCheckedAt;
  bool m_isChecking = false;
  bool m_isReconnecting = false;
  std::shared_ptr<Cancellation> m_checkTask;
  std::shared_ptr<Cancellation> m_signInTask;
  std::shared_ptr<Cancellation> m_statusTask;
  quint64 m_generation = 0;
  Config::AuthenticationMode m_shownMode;

  QComboBox *m_method = nullptr;
  QLabel *m_authStatusLabel = nullptr;
  // Rows shown for one connection method only.
  QWidget *m_cliBlock = nullptr;
  QLabel *m_cliInstalled = nullptr;
  QPushButton *m_refreshStatus = nullptr;
  QWidget *m_appBlock = nullptr;
  QWidget *m_deviceCodeBlock = nullptr;
  QLabel *m_deviceCodeLabel = nullptr;
  QPushButton *m_copyCode = nullptr;
  QWidget *m_authErrorRow = nullptr;
  QLabel *m_authErrorLabel = nullptr;
  QPushButton *m_signIn = nullptr;
  QPushButton *m_signOut = nullptr;
  QPushButton *m_check = nullptr;
  QWidget *m_spinner = nullptr;
  QPushButton *m_copyDiagnostics = nullptr;
  std::unique_ptr<RowList> m_cliRow;
  std::unique_ptr<RowList> m_checkRows;
  QLabel *m_checkedLabel = nullptr;
  QWidget *m_cliFooter = nullptr;
  QWidget *m_appFooter = nullptr;
  QLineEdit *m_repository = nullptr;
  QPushButton *m_testRepository = nullptr;
  std::unique_ptr<RowList> m_repositoryRows;
  QLabel *m_testedLabel = nullptr;
  QWidget *m_repositoryResults = nullptr;
  QWidget *m_liveResults = nullptr;
  std::unique_ptr<RowList> m_liveRows;
  QPushButton *m_reconnect = nullptr;
  QPushButton *m_refreshInbox = nullptr;
  QPushButton *m_quit = nullptr;
  AppUpdateSection *m_updates = nullptr;
};

} // namespace zorvane
