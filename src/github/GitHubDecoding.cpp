#include "github/GitHubDecoding.h"

namespace zorvane::GitHubDecoding {

std::optional<QDateTime> optionalDate(const json::Value &object, const char *key) {
  const json::Value value = object[key];
  if (value.isAbsentOrNull())
    return std::nullopt;
  return json::readIso8601(value);
}

} // namespace zorvane::GitHubDecoding
