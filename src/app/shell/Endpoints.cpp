#include "app/shell/Endpoints.h"

#include "platform/CredentialDestination.h"

namespace zorvane {

namespace {

void override(QUrl &endpoint, const QProcessEnvironment &environment, const char *variable, QStringList *errors) {
  const QString name = QString::fromLatin1(variable);
  if (!environment.contains(name))
    return;
  const QString value = environment.value(name);
  const QUrl url(value, QUrl::StrictMode);
  const QString scheme = url.scheme();
  const bool webScheme = scheme == QLatin1String("https") || scheme == QLatin1String("http");
  if (!url.isValid() || !webScheme || url.host().isEmpty() || !mayCarryCredentials(url)) {
    if (errors)
      *errors << name + QStringLiteral(" must be an https URL, or an http URL on this machine, not \"") + value +
                     QStringLiteral("\".");
    return;
  }
  endpoint = url;
}

} // namespace

Endpoints Endpoints::fromEnvironment(const QProcessEnvironment &environment, Endpoints defaults, QStringList *errors) {
  override(defaults.gitHubAPI, environment, gitHubAPIVariable, errors);
  override(defaults.gitHubWeb, environment, gitHubWebVariable, errors);
  override(defaults.events, environment, eventsVariable, errors);
  return defaults;
}

} // namespace zorvane
