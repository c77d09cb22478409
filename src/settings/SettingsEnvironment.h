#pragma once

#include "app/AppUpdater.h"
#include "auth/GitHubAuthClient.h"
#include "auth/GitHubSession.h"
#include "github/GitHubConnection.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/HttpTransport.h"
#include "platform/InfoDictionary.h"
#include "platform/Timers.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace zorvane {

// What the settings window reaches outside itself, besides the application core's callbacks: the
// credential session, the desktop, the updater and the addresses its texts and links name. The
// defaults are the process's own; tests put their doubles in.
struct SettingsEnvironment {
  // The credential session the About tab signs in and checks with.
  std::function<GitHubSession()> session = [] { return GitHubSession::shared(); };
  // The connection checks' transport; none means one network transport shared by the checks.
  std::shared_ptr<HttpTransport> transport;
  QUrl apiRoot = GitHubConnection::defaultAPIRoot();
  // GitHub's web host, for the links and the texts that name it.
  QUrl gitHubWeb = GitHubAuthClient::defaultWebRoot();
  QString gitHubAppSlug = QStringLiteral("zorvane");
  QUrl productRepository = QUrl(QStringLiteral("https://github.com/zorvane/zorvane-app"));
  QUrl cliWebsite = QUrl(QStringLiteral("https://cli.github.com"));
  UrlOpener *urlOpener = &DesktopUrlOpener::shared();
  Clipboard *clipboard = &DesktopClipboard::shared();
  AppUpdater *updater = &AppUpdater::shared();
  InfoDictionary info = InfoDictionary::main();
  // Where `gh` is looked for.
  QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
  const Clock *clock = &Clock::system();
  // What the live status waits with between its updates.
  Timers *timers = &Timers::system();
  // The "Quit" button.
  std::function<void()> quit = [] { QCoreApplication::quit(); };

  // The transport the connection checks use.
  std::shared_ptr<HttpTransport> checkTransport() const;
};

} // namespace zorvane
