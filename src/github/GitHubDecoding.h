#pragma once

#include "platform/HttpResponse.h"
#include "platform/Json.h"

#include <QDateTime>
#include <QJsonObject>

#include <optional>
#include <vector>

namespace zorvane::GitHubDecoding {

// GraphQL's "nodes": a list whose entries may be null. Missing or null list: none.
template <class T>
std::optional<std::vector<std::optional<T>>> optionalNodes(const json::Value &object, const char *key) {
  const json::Value list = object[key];
  if (list.isAbsentOrNull())
    return std::nullopt;
  std::vector<std::optional<T>> out;
  for (const json::Value &element : list.elements())
    out.push_back(element.isAbsentOrNull() ? std::nullopt : std::optional<T>(element.as<T>()));
  return out;
}

// The body of a successful answer that must be a JSON object. Throws
// GitHubAuthError::invalidResponse for another status or another JSON value,
// json::DecodingError for a body that is no JSON.
QJsonObject successObject(const HttpResponse &response);

// An optional ISO 8601 date; a present value that is not one fails the decoding.
std::optional<QDateTime> optionalDate(const json::Value &object, const char *key);

} // namespace zorvane::GitHubDecoding
