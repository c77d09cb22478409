#pragma once

#include "platform/Json.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace zorvane::tokenText {

// GitHub's tokens are well under a hundred characters; anything near this is not one.
constexpr qsizetype maximumLength = 4096;

// Whether a text can be used as a token: it travels in an "Authorization" header and is kept in the
// keyring. 1 to maximumLength characters of visible text: no white space, no control or format
// characters, no broken surrogate pairs.
bool isUsable(QStringView text);

// The token under `key` of a JSON object; throws json::DecodingError, which never quotes the value,
// when it is missing (required only) or not usable.
QString required(const json::Value &object, const char *key);
std::optional<QString> optional(const json::Value &object, const char *key);

} // namespace zorvane::tokenText
