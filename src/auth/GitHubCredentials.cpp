/*
 * Converts credentials between the server's token answer, the in-memory struct and the stored
 * JSON. fromResponse() turns relative lifetimes into absolute dates, so that a record read back
 * later can still be compared with the clock. encoded() and decode() mirror each other: a key name
 * or date format changed in one must change in the other, or stored records stop being readable.
 */
#include "auth/GitHubCredentials.h"

#include "auth/TokenText.h"

#include <QJsonObject>

namespace zorvane {

GitHubCredentials GitHubCredentials::fromResponse(const GitHubTokenResponse &response, const QDateTime &now) {
  GitHubCredentials credentials;
  credentials.accessToken = response.accessToken;
  credentials.refreshToken = response.refreshToken;
  // With `now` at 12:00:00 and a lifetime of 3600 seconds the stored expiry is 13:00:00; no
  // lifetime leaves it unset.
  if (response.expiresIn)
    credentials.accessTokenExpiresAt = now.addSecs(*response.expiresIn);
  if (response.refreshTokenExpiresIn)
    credentials.refreshTokenExpiresAt = now.addSecs(*response.refreshTokenExpiresIn);
  return credentials;
}

QByteArray GitHubCredentials::encoded() const {
  QJsonObject object{{QStringLiteral("accessToken"), accessToken}};
  if (accessTokenExpiresAt)
    object.insert(QStringLiteral("accessTokenExpiresAt"), json::writeReferenceDate(*accessTokenExpiresAt));
  if (refreshToken)
    object.insert(QStringLiteral("refreshToken"), *refreshToken);
  if (refreshTokenExpiresAt)
    object.insert(QStringLiteral("refreshTokenExpiresAt"), json::writeReferenceDate(*refreshTokenExpiresAt));
  return json::compact(object);
}

namespace {

// Maps an absent or null key to none; a value that is present has to pass readReferenceDate().
std::optional<QDateTime> optionalDate(const json::Value &object, const char *key) {
  const json::Value value = object[key];
  if (value.isAbsentOrNull())
    return std::nullopt;
  return json::readReferenceDate(value);
}

} // namespace

GitHubCredentials GitHubCredentials::decode(const json::Value &value) {
  GitHubCredentials credentials;
  credentials.accessToken = tokenText::required(value, "accessToken");
  credentials.accessTokenExpiresAt = optionalDate(value, "accessTokenExpiresAt");
  credentials.refreshToken = tokenText::optional(value, "refreshToken");
  credentials.refreshTokenExpiresAt = optionalDate(value, "refreshTokenExpiresAt");
  return credentials;
}

} // namespace zorvane
