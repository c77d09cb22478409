#include "inbox/OutsideText.h"

#include <algorithm>

namespace zorvane::OutsideText {

namespace {

bool isBidiControl(char16_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool needsWork(QChar ch) {
  const char16_t c = ch.unicode();
  return c == 0 || isBidiControl(c);
}

} // namespace

QString neutralized(const QString &text) {
  const auto first = std::find_if(text.cbegin(), text.cend(), needsWork);
  if (first == text.cend())
    return text;
  QString result;
  result.reserve(text.size());
  result.append(QStringView(text.cbegin(), first));
  for (auto it = first; it != text.cend(); ++it) {
    const char16_t c = it->unicode();
    if (c == 0)
      result.append(QChar(QChar::ReplacementCharacter));
    else if (!isBidiControl(c))
      result.append(*it);
  }
  return result;
}

} // namespace zorvane::OutsideText
