/*
 * Checks HTTP answers and reads optional dates for the GitHub decoders, reporting bad input by
 * exception.
 */
#include "github/GitHubDecoding.h"

#include "auth/GitHubAuthError.h"

namespace zorvane::GitHubDecoding {

QJsonObject successObject(const HttpResponse &response) {
  // The status is tested before parsing, so a failed answer gives invalidResponse even when its
  // body is not JSON.
  if (!response.isSuccess())
    throw GitHubAuthError(GitHubAuthError::invalidResponse);
  const json::Value body = json::Value::parse(response.body);
  if (!body.raw().isObject())
    throw GitHubAuthError(GitHubAuthError::invalidResponse);
  return body.raw().toObject();
}

std::optional<QDateTime> optionalDate(const json::Value &object, const char *key) {
  const json::Value value = object[key];
  if (value.isAbsentOrNull())
    return std::nullopt;
  return json::readIso8601(value);
}

} // namespace zorvane::GitHubDecoding
