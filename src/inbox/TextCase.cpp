#include "inbox/TextCase.h"

namespace zorvane::TextCase {

namespace {

template <char16_t From, char16_t To, class Fallback> QString convertAscii(const QString &text, Fallback fallback) {
  const QChar *chars = text.constData();
  const qsizetype size = text.size();
  qsizetype first = -1;
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = chars[i].unicode();
    if (c >= 0x80)
      return fallback(text);
    if (first < 0 && c >= From && c <= To)
      first = i;
  }
  if (first < 0)
    return text;
  QString result = text;
  QChar *out = result.data();
  constexpr char16_t shift = u'a' - u'A';
  for (qsizetype i = first; i < size; ++i) {
    const char16_t c = out[i].unicode();
    if (c >= From && c <= To)
      out[i] = QChar(From == u'A' ? c + shift : c - shift);
  }
  return result;
}

} // namespace

QString lower(const QString &text) {
  return convertAscii<u'A', u'Z'>(text, [](const QString &t) { return t.toLower(); });
}

QString upper(const QString &text) {
  return convertAscii<u'a', u'z'>(text, [](const QString &t) { return t.toUpper(); });
}

} // namespace zorvane::TextCase
