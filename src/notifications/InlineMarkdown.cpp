/*
 * Strips inline Markdown from a string in two phases. One pass from left to right dispatches on
 * the current character and appends to a list of nodes: escapes, code spans, entities and
 * autolinks become text at once, while delimiter runs and bracket openers wait for a partner. A
 * closing bracket settles its link and the emphasis inside it, and a last pass over the list pairs
 * the remaining runs before the nodes are joined. Nodes are not removed or reordered on the way,
 * so an index into the list stays valid throughout.
 */
#include "notifications/InlineMarkdown.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

// A CommonMark inline parser reduced to what a plain-text rendering needs: no markup is produced,
// so matched emphasis delimiters simply disappear and links keep only their text.
namespace zorvane::InlineMarkdown {

namespace {

// One piece of the output, in one of three states: text, a delimiter run (`delim` set) or a
// waiting bracket opener (`bracket` set). The last two turn into text once they are settled.
struct Node {
  QString text;          // literal text (for brackets: "[" or "![")
  char16_t delim = 0;    // '*', '_' or '~' for a delimiter run still on the stack
  int count = 0;         // delimiters of the run not yet matched
  int originalCount = 0; // the run's length as written
  bool canOpen = false;
  bool canClose = false;
  bool bracket = false; // a link or image opener still waiting for its "]"
  bool image = false;
  // Cleared when a link closes further in: the "]" that meets this opener then ends as text.
  bool activeBracket = true;

  // A run not yet settled shows the delimiters it has left, so one with all of them matched gives
  // nothing.
  QString rendered() const { return delim ? QString(count, QChar(delim)) : text; }
};

bool isWhitespace(QChar c) {
  return c.isSpace();
}

// Symbols count too, so characters such as "+" and "$" influence which way a delimiter run faces.
bool isPunctuation(QChar c) {
  return c.isPunct() || c.isSymbol();
}

bool isAsciiPunctuation(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`') || (u >= u'{' && u <= u'~');
}

bool isAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiAlnum(QChar c) {
  return isAsciiLetter(c) || (c.unicode() >= u'0' && c.unicode() <= u'9');
}

class Parser {
public:
  explicit Parser(const QString &text) : m_text(text) {}

  // Each handler has to move m_pos forward by at least one character, or this loop would not end.
  QString run() {
    const qsizetype size = m_text.size();
    while (m_pos < size) {
      const QChar c = m_text.at(m_pos);
      switch (c.unicode()) {
      case u'\\':
        backslash();
        break;
      case u'`':
        codeSpan();
        break;
      case u'&':
        entity();
        break;
      case u'<':
        autolink();
        break;
      case u'*':
      case u'_':
      case u'~':
        delimiterRun(c);
        break;
      case u'[':
        openBracket(false, 1);
        break;
      case u'!':
        if (m_pos + 1 < size && m_text.at(m_pos + 1) == QLatin1Char('['))
          openBracket(true, 2);
        else
          literal(1);
        break;
      case u']':
        closeBracket();
        break;
      default:
        plainRun();
        break;
      }
    }
    // Runs inside finished links are already text by now, so this pairs only what lies outside
    // them.
    processEmphasis(0);
    QString out;
    out.reserve(m_text.size());
    for (const Node &node : m_nodes)
      out += node.rendered();
    return out;
  }

private:
  // Text joins the last node only if that is plain text. A delimiter run renders from its count
  // and a bracket opener loses its text when its link closes, so anything added to them would be
  // lost.
  void append(QString text) {
    if (!m_nodes.empty() && !m_nodes.back().delim && !m_nodes.back().bracket) {
      m_nodes.back().text += text;
      return;
    }
    Node node;
    node.text = std::move(text);
    m_nodes.push_back(std::move(node));
  }

  void literal(qsizetype length) {
    append(m_text.mid(m_pos, length));
    m_pos += length;
  }

  // Takes the current character unseen, since run() has already found it ordinary, and stops
  // before the next one that has a handler.
  void plainRun() {
    static const QString special = QStringLiteral("\\`&<*_~[!]");
    qsizetype end = m_pos + 1;
    while (end < m_text.size() && !special.contains(m_text.at(end)))
      ++end;
    literal(end - m_pos);
  }

  // An escaped character is appended as text and so cannot act as markup: "\*" gives a plain "*".
  // Before a letter, or at the end of the input, the backslash itself stays.
  void backslash() {
    if (m_pos + 1 < m_text.size()) {
      const QChar next = m_text.at(m_pos + 1);
      if (isAsciiPunctuation(next)) {
        append(QString(next));
        m_pos += 2;
        return;
      }
      if (next == QLatin1Char('\n')) { // a hard line break
        append(QStringLiteral("\n"));
        m_pos += 2;
        return;
      }
    }
    literal(1);
  }

  qsizetype backtickRunEnd(qsizetype from) const {
    qsizetype end = from;
    while (end < m_text.size() && m_text.at(end) == QLatin1Char('`'))
      ++end;
    return end;
  }

  // Only a run of exactly the opening length closes the span: in "``a`b``" the single backtick is
  // passed over and the content is "a`b". The content goes in as text, so markup inside it is left
  // alone.
  void codeSpan() {
    const qsizetype openEnd = backtickRunEnd(m_pos);
    const qsizetype length = openEnd - m_pos;
    qsizetype search = openEnd;
    while (true) {
      const qsizetype start = m_text.indexOf(QLatin1Char('`'), search);
      if (start < 0)
        break;
      const qsizetype end = backtickRunEnd(start);
      if (end - start == length) {
        QString content = m_text.mid(openEnd, start - openEnd);
        // Pairs go first, so that "\r\n" becomes one space and not two.
        content.replace(QLatin1String("\r\n"), QLatin1String(" "));
        content.replace(QLatin1Char('\n'), QLatin1Char(' '));
        content.replace(QLatin1Char('\r'), QLatin1Char(' '));
        // One space is taken off each end, which lets a span begin or end with a backtick: "`` `a`
        // ``" gives "`a`". Content made only of blanks is kept whole.
        if (content.size() >= 2 && content.front() == QLatin1Char(' ') && content.back() == QLatin1Char(' ') &&
            !content.trimmed().isEmpty())
          content = content.mid(1, content.size() - 2);
        append(content);
        m_pos = end;
        return;
      }
      // Skips the whole run, so that the tail of a longer one is not mistaken for a closing run.
      search = end;
    }
    literal(length); // no closing run: the backticks are text
  }

  void entity() {
    static const QHash<QString, QString> named{
        {QStringLiteral("amp"), QStringLiteral("&")},       {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},      {QStringLiteral("nbsp"), QString(QChar(0xA0))},
        {QStringLiteral("copy"), QString(QChar(0xA9))},     {QStringLiteral("reg"), QString(QChar(0xAE))},
        {QStringLiteral("hellip"), QString(QChar(0x2026))}, {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))},  {QStringLiteral("trade"), QString(QChar(0x2122))},
    };
    // An entity names at most 32 characters: its ";" is no further away.
    const qsizetype semicolon = QStringView(m_text).mid(m_pos + 1, 33).indexOf(QLatin1Char(';')) + m_pos + 1;
    // With no ";" in reach indexOf gives -1 and `semicolon` equals m_pos; for "&;" it equals m_pos
    // + 1. Both fail this test.
    if (semicolon > m_pos + 1) {
      const QString inner = m_text.mid(m_pos + 1, semicolon - m_pos - 1);
      if (inner.startsWith(QLatin1Char('#'))) {
        const bool hex = inner.size() > 1 && (inner.at(1) == QLatin1Char('x') || inner.at(1) == QLatin1Char('X'));
        const QString digits = inner.mid(hex ? 2 : 1);
        bool ok = false;
        const uint value = digits.toUInt(&ok, hex ? 16 : 10);
        // toUInt also accepts forms such as a leading sign, so the characters are checked one by
        // one as well.
        const bool digitsOnly = std::all_of(digits.begin(), digits.end(), [hex](QChar d) {
          return hex ? isAsciiAlnum(d) && QStringLiteral("0123456789abcdefABCDEF").contains(d) : d.isDigit();
        });
        if (ok && digitsOnly && !digits.isEmpty() && digits.size() <= (hex ? 6 : 7)) {
          // Zero, surrogates and values beyond Unicode's range give the replacement character:
          // "&#0;" and "&#xD800;" both become U+FFFD.
          const char32_t codePoint = (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                                         ? char32_t(0xFFFD)
                                         : char32_t(value);
          append(QString::fromUcs4(&codePoint, 1));
          m_pos = semicolon + 1;
          return;
        }
      } else if (const auto it = named.constFind(inner); it != named.constEnd()) {
        append(*it);
        m_pos = semicolon + 1;
        return;
      }
    }
    // Only the "&" is consumed; what follows it is parsed as usual.
    literal(1);
  }

  // "<scheme:...>" and "<name@host>" give their address; anything else after "<" is text.
  void autolink() {
    // An autolink holds no blank, control character or "<": the search for ">" stops at one.
    qsizetype close = m_pos + 1;
    while (close < m_text.size()) {
      const QChar c = m_text.at(close);
      if (c == QLatin1Char('>') || c.isSpace() || c == QLatin1Char('<') || c.unicode() < 0x20)
        break;
      ++close;
    }
    // The scan may also have stopped at a blank, a "<" or the end of the text, and "<>" is empty;
    // none of these is an autolink.
    if (close > m_pos + 1 && close < m_text.size() && m_text.at(close) == QLatin1Char('>')) {
      const QStringView inner = QStringView(m_text).mid(m_pos + 1, close - m_pos - 1);
      if (isUriAutolink(inner) || isEmailAutolink(inner)) {
        append(inner.toString());
        m_pos = close + 1;
        return;
      }
    }
    literal(1);
  }

  // The scheme before the colon takes 2 to 32 characters and starts with a letter: "https:"
  // passes, "a:" does not. A missing colon gives -1 and fails the same test.
  static bool isUriAutolink(QStringView inner) {
    const qsizetype colon = inner.indexOf(QLatin1Char(':'));
    if (colon < 2 || colon > 32 || !isAsciiLetter(inner.at(0)))
      return false;
    for (qsizetype i = 1; i < colon; ++i) {
      const QChar c = inner.at(i);
      if (!isAsciiAlnum(c) && c != QLatin1Char('+') && c != QLatin1Char('.') && c != QLatin1Char('-'))
        return false;
    }
    return true;
  }

  // Needs exactly one "@" with something on both sides of it.
  static bool isEmailAutolink(QStringView inner) {
    const qsizetype at = inner.indexOf(QLatin1Char('@'));
    if (at < 1 || at == inner.size() - 1 || inner.indexOf(QLatin1Char('@'), at + 1) >= 0)
      return false;
    static const QString localExtra = QStringLiteral(".!#$%&'*+/=?^_`{|}~-");
    for (qsizetype i = 0; i < at; ++i)
      if (!isAsciiAlnum(inner.at(i)) && !localExtra.contains(inner.at(i)))
        return false;
    for (qsizetype i = at + 1; i < inner.size(); ++i)
      if (!isAsciiAlnum(inner.at(i)) && inner.at(i) != QLatin1Char('.') && inner.at(i) != QLatin1Char('-'))
        return false;
    return true;
  }

  // Decides from the neighbouring characters whether the run can open, close or do both; the
  // pairing comes later. In "a *b* c" the first run has a blank before it and can only open, the
  // second has one after it and can only close.
  void delimiterRun(QChar c) {
    qsizetype end = m_pos;
    while (end < m_text.size() && m_text.at(end) == c)
      ++end;
    const int length = int(end - m_pos);
    // The ends of the text count as line ends, and so as whitespace.
    const QChar before = m_pos > 0 ? m_text.at(m_pos - 1) : QChar(u'\n');
    const QChar after = end < m_text.size() ? m_text.at(end) : QChar(u'\n');
    const bool leftFlanking =
        !isWhitespace(after) && (!isPunctuation(after) || isWhitespace(before) || isPunctuation(before));
    const bool rightFlanking =
        !isWhitespace(before) && (!isPunctuation(before) || isWhitespace(after) || isPunctuation(after));
    Node node;
    node.delim = c.unicode();
    node.count = node.originalCount = length;
    // Underscores are stricter inside words: in "snake_case" the run has letters on both sides and
    // can neither open nor close, while a "*" there could do both.
    if (c == QLatin1Char('_')) {
      node.canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
      node.canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
    } else {
      node.canOpen = leftFlanking;
      node.canClose = rightFlanking;
    }
    if (c == QLatin1Char('~') && length > 2) // only "~" and "~~" strike through
      node.canOpen = node.canClose = false;
    m_nodes.push_back(std::move(node));
    m_pos = end;
  }

  void openBracket(bool image, qsizetype length) {
    Node node;
    node.text = m_text.mid(m_pos, length);
    node.bracket = true;
    node.image = image;
    // An index, not a pointer, because m_nodes may move its elements as it grows.
    m_brackets.push_back(m_nodes.size());
    m_nodes.push_back(std::move(node));
    m_pos += length;
  }

  // Makes a link or image of the innermost open bracket if a valid "(...)" follows. Otherwise both
  // brackets stay as text and parsing goes on right after the "]".
  void closeBracket() {
    if (m_brackets.empty()) {
      literal(1);
      return;
    }
    const size_t opener = m_brackets.back();
    m_brackets.pop_back();
    Node &open = m_nodes[opener];
    const std::optional<qsizetype> end = open.activeBracket ? inlineLinkEnd(m_pos + 1) : std::nullopt;
    if (!end) {
      open.bracket = false; // the opener is plain text from now on
      literal(1);
      return;
    }
    const bool image = open.image;
    // Settles the emphasis inside the link first, so that no run pairs across its edge: "*a
    // [b*](u)" gives "*a b*".
    processEmphasis(opener + 1);
    m_nodes[opener].bracket = false;
    // Drops the opener's mark and leaves the nodes after it as the link's text. The "]",
    // destination and title are never appended, since m_pos jumps past them.
    m_nodes[opener].text.clear();
    if (!image) { // links do not nest
      // Openers before an inactive one were made inactive with it.
      for (auto it = m_brackets.rbegin(); it != m_brackets.rend(); ++it) {
        Node &earlier = m_nodes[*it];
        // An image may contain a link, so its opener stays active; the walk goes on because link
        // openers further out still have to be made inactive.
        if (earlier.image)
          continue;
        if (!earlier.activeBracket)
          break;
        earlier.activeBracket = false;
      }
    }
    m_pos = *end;
  }

  // Passes blanks and at most one line end, so an empty line stops it and the link fails.
  qsizetype skipSpaces(qsizetype i) const {
    bool sawLineEnd = false;
    while (i < m_text.size()) {
      const QChar c = m_text.at(i);
      if (c == QLatin1Char('\n')) {
        if (sawLineEnd)
          break;
        sawLineEnd = true;
      } else if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
        break;
      }
      ++i;
    }
    return i;
  }

  // After "](": destination, optional title, ")". The position after ")" or none.
  std::optional<qsizetype> inlineLinkEnd(qsizetype i) const {
    const qsizetype size = m_text.size();
    if (i >= size || m_text.at(i) != QLatin1Char('('))
      return std::nullopt;
    i = skipSpaces(i + 1);
    // Between angle brackets a destination may hold blanks and unbalanced parentheses, but no line
    // end.
    if (i < size && m_text.at(i) == QLatin1Char('<')) {
      ++i;
      while (i < size && m_text.at(i) != QLatin1Char('>')) {
        const QChar c = m_text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('<'))
          return std::nullopt;
        i += (c == QLatin1Char('\\') && i + 1 < size) ? 2 : 1;
      }
      if (i >= size)
        return std::nullopt;
      ++i;
    } else {
      // A bare destination ends at a blank or at the first ")" without its own "(": in "(a(b)c)"
      // the inner pair is part of it. It may be empty, so "[a]()" is a link.
      int depth = 0;
      while (i < size) {
        const QChar c = m_text.at(i);
        if (c.isSpace() || c.unicode() < 0x20)
          break;
        if (c == QLatin1Char('\\') && i + 1 < size && isAsciiPunctuation(m_text.at(i + 1))) {
          i += 2;
          continue;
        }
        // Deeper nesting is text, as in the reference parser: it keeps the scan short.
        if (c == QLatin1Char('(') && ++depth > maximumParenthesisDepth)
          return std::nullopt;
        if (c == QLatin1Char(')')) {
          if (depth == 0)
            break;
          --depth;
        }
        ++i;
      }
      if (depth != 0)
        return std::nullopt;
    }
    const qsizetype afterDestination = i;
    i = skipSpaces(i);
    // A title needs a blank before it: in `(<u>"t")` nothing separates the two, so the check for
    // ")" below fails.
    if (i < size && i > afterDestination) {
      const QChar open = m_text.at(i);
      const QChar close = open == QLatin1Char('(') ? QChar(u')') : open;
      if (open == QLatin1Char('"') || open == QLatin1Char('\'') || open == QLatin1Char('(')) {
        ++i;
        while (i < size && m_text.at(i) != close) {
          // A title in parentheses cannot contain another "(" unless it is escaped.
          if (open == QLatin1Char('(') && m_text.at(i) == QLatin1Char('('))
            return std::nullopt;
          i += (m_text.at(i) == QLatin1Char('\\') && i + 1 < size) ? 2 : 1;
        }
        if (i >= size)
          return std::nullopt;
        i = skipSpaces(i + 1);
      }
    }
    if (i >= size || m_text.at(i) != QLatin1Char(')'))
      return std::nullopt;
    return i + 1;
  }

  // Tildes pair only when both runs have the same number left. For the others the rule of three
  // decides: in "*foo**bar*" the middle run could open or close and 1 + 2 is a multiple of three,
  // so the outer runs pair and the result is "foo**bar".
  static bool matchable(const Node &opener, const Node &closer) {
    if (opener.delim != closer.delim || !opener.canOpen)
      return false;
    if (closer.delim == u'~')
      return opener.count == closer.count;
    // The rule of three: a run that can both open and close pairs only with runs whose lengths
    // do not add up to a multiple of three, unless both are multiples of three.
    if ((opener.canClose || closer.canOpen) && (opener.originalCount + closer.originalCount) % 3 == 0 &&
        !(opener.originalCount % 3 == 0 && closer.originalCount % 3 == 0))
      return false;
    return true;
  }

  // Pairs the delimiter runs from `bottom` on; unmatched ones become text.
  void processEmphasis(size_t bottom) {
    // Remembers, for each kind of closer, where a search failed, so that the next one of that kind
    // stops there and does not walk the same nodes again. The key holds what the rule of three
    // depends on.
    std::map<std::tuple<char16_t, bool, int>, size_t> openersBottom;
    for (size_t closer = bottom; closer < m_nodes.size(); ++closer) {
      // A closer goes on pairing while it has delimiters left: in "***a***" it first takes two
      // from each side, then one.
      while (m_nodes[closer].delim && m_nodes[closer].count > 0 && m_nodes[closer].canClose) {
        Node &close = m_nodes[closer];
        const auto key = std::make_tuple(close.delim, close.canOpen, close.originalCount % 3);
        const auto found = openersBottom.find(key);
        const size_t floor = found == openersBottom.end() ? bottom : std::max(bottom, found->second);
        std::optional<size_t> opener;
        // The nearest opener wins. `i` stays one above the candidate, because an unsigned index
        // could not step below 0 to end the loop.
        for (size_t i = closer; i > floor; --i) {
          const Node &candidate = m_nodes[i - 1];
          if (candidate.delim && candidate.count > 0 && matchable(candidate, close)) {
            opener = i - 1;
            break;
          }
        }
        if (!opener) {
          openersBottom[key] = closer;
          // A run that can also open keeps its place for a later closer.
          if (!close.canOpen)
            close.canClose = false; // stays text
          break;
        }
        Node &open = m_nodes[*opener];
        const int use = close.delim == u'~' ? close.count : (close.count >= 2 && open.count >= 2 ? 2 : 1);
        open.count -= use;
        close.count -= use;
        // Runs between a matched pair may not pair with anything outside it: "*a _b* c_" gives "a
        // _b c_".
        for (size_t i = *opener + 1; i < closer; ++i)
          freeze(m_nodes[i]);
      }
    }
    // Leaves no live run behind, so a later call that starts further out finds only text here.
    for (size_t i = bottom; i < m_nodes.size(); ++i)
      freeze(m_nodes[i]);
  }

  // A delimiter run that can no longer pair: plain text from now on.
  static void freeze(Node &node) {
    if (!node.delim)
      return;
    // The count may be 0, which leaves an empty text.
    node.text = QString(node.count, QChar(node.delim));
    node.delim = 0;
  }

  static constexpr int maximumParenthesisDepth = 32;

  // A reference, so the caller's string has to outlive the parser.
  const QString &m_text;
  qsizetype m_pos = 0;
  std::vector<Node> m_nodes;
  std::vector<size_t> m_brackets; // link and image openers not yet closed, innermost last
};

} // namespace

// For example, "**Fix** [`foo`](u) &amp; more" gives "Fix foo & more"; an empty string gives an
// empty one.
QString plainText(const QString &markdown) {
  return Parser(markdown).run();
}

} // namespace zorvane::InlineMarkdown
