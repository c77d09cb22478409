/*
 * Converts and compares letter case by shifting ASCII letters directly, and hands text with a code
 * unit of 0x80 or above to Qt's full conversion. The two converters share one template and differ
 * in the letter range and the fallback. The two comparisons walk the text in place and call a
 * converter only when they meet such a unit. No state is kept between calls.
 */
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
  // Nothing to convert: the returned copy shares the caller's buffer, so no new text is allocated.
  if (first < 0)
    return text;
  QString result = text;
  // data() detaches the copy here, so the writes below do not reach the caller's string.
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

bool upperEquals(const QString &text, QLatin1String upperAscii) {
  if (text.size() != upperAscii.size()) {
    // Upper-casing can change the length only outside ASCII (ß becomes SS).
    for (const QChar c : text) {
      if (c.unicode() >= 0x80)
        return upper(text) == upperAscii;
    }
    return false;
  }
  const QChar *chars = text.constData();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = chars[i].unicode();
    if (c >= 0x80)
      return upper(text) == upperAscii;
    const char16_t upperC = c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
    if (upperC != char16_t(uchar(upperAscii.data()[i])))
      return false;
  }
  return true;
}

bool lowerEquals(const QString &text, QStringView lowerText) {
  const QChar *chars = text.constData();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = chars[i].unicode();
    // Lower-casing beyond ASCII can change the length (İ becomes i̇); the ASCII part before is kept.
    if (c >= 0x80)
      return lower(text) == lowerText;
    const char16_t lowerC = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    // The bound comes first because the text may be the longer one: "abc" against "ab" stops at i
    // = 2. The reverse, "ab" against "abc", passes the loop and fails on the sizes below.
    if (i >= lowerText.size() || lowerC != lowerText[i].unicode())
      return false;
  }
  return text.size() == lowerText.size();
}

} // namespace zorvane::TextCase
