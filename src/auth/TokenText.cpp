/*
 * Judges token texts one code point at a time and applies that test while reading a JSON object,
 * so an unusable token fails the decoding.
 */
#include "auth/TokenText.h"

namespace zorvane::tokenText {

bool isUsable(QStringView text) {
  // size() counts UTF-16 units, so a character stored as a surrogate pair uses two of the 4096.
  if (text.isEmpty() || text.size() > maximumLength)
    return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t character = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      character = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    // A lone surrogate is not printable either.
    if (!QChar::isPrint(character) || QChar::isSpace(character))
      return false;
  }
  return true;
}

namespace {

QString checked(const json::Value &value, QString text) {
  if (!isUsable(text))
    value.fail(
        QStringLiteral("expected a token: visible text without blanks, at most %1 characters").arg(maximumLength));
  return text;
}

} // namespace

QString required(const json::Value &object, const char *key) {
  return checked(object[key], object.required<QString>(key));
}

std::optional<QString> optional(const json::Value &object, const char *key) {
  std::optional<QString> text = object.optional<QString>(key);
  // Called only for its throw; the copy it returns is dropped, and an absent token is not checked.
  if (text)
    checked(object[key], *text);
  return text;
}

} // namespace zorvane::tokenText
