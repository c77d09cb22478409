/*
 * Decodes a token answer all or nothing: a missing required key or an unusable token throws out of
 * decode(), so callers never see a half-filled response.
 */
#include "auth/GitHubTokenResponse.h"

#include "auth/OAuthSeconds.h"
#include "auth/TokenText.h"

namespace zorvane {

namespace {

std::optional<qint64> optionalLifetime(const json::Value &object, const char *key) {
  const json::Value value = object[key];
  // Absent stays distinct from zero: a stated -5 becomes 0 through oauth::lifetime(), while a
  // missing key stays empty.
  if (value.isAbsentOrNull())
    return std::nullopt;
  return oauth::lifetime(value);
}

} // namespace

GitHubTokenResponse GitHubTokenResponse::decode(const json::Value &value) {
  GitHubTokenResponse response;
  response.accessToken = tokenText::required(value, "access_token");
  response.expiresIn = optionalLifetime(value, "expires_in");
  response.refreshToken = tokenText::optional(value, "refresh_token");
  response.refreshTokenExpiresIn = optionalLifetime(value, "refresh_token_expires_in");
  response.tokenType = value.required<QString>("token_type");
  return response;
}

} // namespace zorvane
