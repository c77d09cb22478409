/*
 * Lets environment variables replace the default service addresses at launch. A variable that is
 * unset or refused leaves its default in place, and each refusal adds a line to the error list, on
 * which the caller ends the launch.
 */
#include "app/shell/Endpoints.h"

#include "platform/CredentialDestination.h"

namespace zorvane {

namespace {

// The value as given, but never a password it may hold: what lies between the scheme and the last
// "@" is left out.
QString withoutUserInformation(const QString &value) {
  const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
  if (at < 0)
    return value;
  const qsizetype separator = value.indexOf(QLatin1String("://"));
  // Without a scheme before the "@", everything from the start is masked: "me:pw@host" becomes
  // "***@host".
  const qsizetype start = separator >= 0 && separator < at ? separator + 3 : 0;
  return value.left(start) + QStringLiteral("***") + value.mid(at);
}

void override(QUrl &endpoint, const QProcessEnvironment &environment, const char *variable, QStringList *errors) {
  const QString name = QString::fromLatin1(variable);
  // A variable set to an empty value still counts as set and goes through the check.
  if (!environment.contains(name))
    return;
  const QString value = environment.value(name);
  const QUrl url(value, QUrl::StrictMode);
  if (!isPlainWebAddress(url) || !mayCarryCredentials(url)) {
    if (errors)
      *errors << name +
                     QStringLiteral(" must be an https URL, or an http URL on this machine, without a user name or "
                                    "password, not \"") +
                     withoutUserInformation(value) + QStringLiteral("\".");
    return;
  }
  endpoint = url;
}

} // namespace

Endpoints Endpoints::fromEnvironment(const QProcessEnvironment &environment, Endpoints defaults, QStringList *errors) {
  // No refusal stops the others, so one launch reports every bad variable.
  override(defaults.gitHubAPI, environment, gitHubAPIVariable, errors);
  override(defaults.gitHubWeb, environment, gitHubWebVariable, errors);
  override(defaults.events, environment, eventsVariable, errors);
  return defaults;
}

} // namespace zorvane
