#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

namespace zorvane {

// Where the application finds GitHub's API, GitHub's web host (sign-in) and the event service.
struct Endpoints {
  QUrl gitHubAPI;
  QUrl gitHubWeb;
  QUrl events;

  // The variables that point the endpoints elsewhere, e.g. at servers on this machine.
  static constexpr const char *gitHubAPIVariable = "ZORVANE_GITHUB_API_URL";
  static constexpr const char *gitHubWebVariable = "ZORVANE_GITHUB_WEB_URL";
  static constexpr const char *eventsVariable = "ZORVANE_EVENTS_URL";

  // `defaults` with each endpoint whose variable is set replaced by its value. A value must be an
  // https URL with a host, or an http URL on this machine, without user information, since the
  // GitHub token travels to all three; any other value is reported in `errors`, never with a
  // password it may hold.
  static Endpoints fromEnvironment(const QProcessEnvironment &environment, Endpoints defaults, QStringList *errors);
};

} // namespace zorvane
