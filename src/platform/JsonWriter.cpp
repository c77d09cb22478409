/*
 * Appends JSON to the caller's buffer as the calls arrive, keeping no tree and no stack of open
 * containers. One flag, m_first, decides the commas: opening a container or writing a key sets it,
 * so the next item gets none, and a finished value or closing bracket clears it. Callers must pair
 * begin and end calls themselves and follow each key with one value.
 */
#include "platform/JsonWriter.h"

#include "platform/Json.h"

#include <QJsonDocument>

#include <charconv>
#include <cmath>

namespace zorvane::json {

void Writer::beginObject() {
  separate();
  m_out += '{';
  m_first = true;
}

void Writer::endObject() {
  m_out += '}';
  m_first = false;
}

void Writer::beginArray() {
  separate();
  m_out += '[';
  m_first = true;
}

void Writer::endArray() {
  m_out += ']';
  m_first = false;
}

// The name is copied without escaping, so it must be plain ASCII free of quotes, backslashes and
// control characters; other names belong in the QString overload.
void Writer::key(QLatin1StringView name) {
  separate();
  m_out += '"';
  m_out += QByteArrayView(name.data(), name.size());
  m_out += "\":";
  m_first = true;
}

void Writer::key(const QString &name) {
  separate();
  appendString(name);
  m_out += ':';
  m_first = true;
}

void Writer::value(const QString &text) {
  separate();
  appendString(text);
  m_first = false;
}

void Writer::value(QLatin1StringView text) {
  value(QString(text));
}

void Writer::value(bool flag) {
  separate();
  m_out += flag ? "true" : "false";
  m_first = false;
}

void Writer::value(qint64 number) {
  separate();
  // The longest qint64, -9223372036854775808, takes 20 characters. to_chars adds no terminator, so
  // the length comes from result.ptr.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  m_out.append(buffer, result.ptr - buffer);
  m_first = false;
}

void Writer::value(double number) {
  separate();
  if (!std::isfinite(number)) { // JSON has no such numbers
    m_out += "null";
  } else {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    m_out.append(buffer, result.ptr - buffer);
  }
  m_first = false;
}

void Writer::referenceDate(const QDateTime &date) {
  value(writeReferenceDate(date));
}

void Writer::appendString(QStringView text) {
  static constexpr char hex[] = "0123456789abcdef";
  m_out += '"';
  const char16_t *p = text.utf16();
  const char16_t *end = p + text.size();
  while (p < end) {
    // Runs of plain ASCII go in one append.
    const char16_t *run = p;
    while (p < end && *p >= 0x20 && *p < 0x80 && *p != u'"' && *p != u'\\')
      ++p;
    if (p > run) {
      const qsizetype n = p - run;
      const qsizetype at = m_out.size();
      m_out.resize(at + n);
      char *out = m_out.data() + at;
      for (qsizetype i = 0; i < n; ++i)
        out[i] = char(run[i]);
    }
    if (p == end)
      break;
    const char16_t c = *p++;
    if (c == u'"' || c == u'\\') {
      m_out += '\\';
      m_out += char(c);
    } else if (c < 0x20) {
      switch (c) {
      case u'\n':
        m_out += "\\n";
        break;
      case u'\r':
        m_out += "\\r";
        break;
      case u'\t':
        m_out += "\\t";
        break;
      case u'\b':
        m_out += "\\b";
        break;
      case u'\f':
        m_out += "\\f";
        break;
      default:
        m_out += "\\u00";
        m_out += hex[c >> 4];
        m_out += hex[c & 0xF];
      }
    } else {
      char32_t codePoint = c;
      // A valid pair consumes both halves: D83D DE00 becomes U+1F600, written below as F0 9F 98
      // 80.
      if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
        codePoint = QChar::surrogateToUcs4(c, *p++);
      else if (QChar::isSurrogate(c))
        codePoint = 0xFFFD; // a lone half of a pair has no UTF-8 form
      // Values below 0x80 were handled above, so two bytes is the shortest form here: U+00E9
      // becomes C3 A9.
      if (codePoint < 0x800) {
        m_out += char(0xC0 | (codePoint >> 6));
        m_out += char(0x80 | (codePoint & 0x3F));
      } else if (codePoint < 0x10000) {
        m_out += char(0xE0 | (codePoint >> 12));
        m_out += char(0x80 | ((codePoint >> 6) & 0x3F));
        m_out += char(0x80 | (codePoint & 0x3F));
      } else {
        m_out += char(0xF0 | (codePoint >> 18));
        m_out += char(0x80 | ((codePoint >> 12) & 0x3F));
        m_out += char(0x80 | ((codePoint >> 6) & 0x3F));
        m_out += char(0x80 | (codePoint & 0x3F));
      }
    }
  }
  m_out += '"';
}

// Text that does not parse, or whose top level is not an object, gives an empty object rather than
// an error.
QJsonObject Writer::parsedObject(const QByteArray &bytes) {
  return QJsonDocument::fromJson(bytes).object();
}

} // namespace zorvane::json
