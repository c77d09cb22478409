#include "github/following/CodeOwners.h"

#include "platform/Logging.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

ZORVANE_LOGGING_CATEGORY(lcCodeOwners, "following")

namespace zorvane {

namespace {

bool isLineBreak(char16_t c) {
  return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Spaces and tabs; line breaks are gone by then.
bool isBlank(QChar c) {
  return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimmedBlanks(QStringView line) {
  while (!line.isEmpty() && isBlank(line.front()))
    line = line.mid(1);
  while (!line.isEmpty() && isBlank(line.back()))
    line.chop(1);
  return line;
}

std::vector<QStringView> lines(const QString &text) {
  std::vector<QStringView> out;
  const QStringView all(text);
  qsizetype start = 0;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const char16_t c = all[i].unicode();
    if (!isLineBreak(c))
      continue;
    if (i > start)
      out.push_back(all.mid(start, i - start));
    if (c == u'\r' && i + 1 < all.size() && all[i + 1] == QLatin1Char('\n'))
      ++i;
    start = i + 1;
  }
  if (start < all.size())
    out.push_back(all.mid(start));
  return out;
}

// One character: a code point, both halves of a surrogate pair together.
qsizetype characterLength(QStringView text, qsizetype at) {
  return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

bool isWhitespace(QStringView text, qsizetype at, qsizetype length) {
  return length == 1 ? text[at].isSpace() : QChar::isSpace(QChar::surrogateToUcs4(text[at], text[at + 1]));
}

// Paths the literal shortcuts may answer: the expressions treat line breaks
// (at "$" and for ".") and broken surrogates in their own ways.
bool isPlainPath(const QString &path) {
  const char16_t *text = reinterpret_cast<const char16_t *>(path.constData());
  // Most paths are printable ASCII: one test per character, without an early
  // exit, so that the compiler tests many characters at once.
  quint16 outside = 0;
  for (qsizetype i = 0; i < path.size(); ++i)
    outside |= quint16(quint16(text[i] - 0x0e) >= 0x85 - 0x0e);
  if (!outside)
    return true;
  return std::none_of(text, text + path.size(), [](char16_t c) { return isLineBreak(c) || QChar::isSurrogate(c); });
}

void consider(qint32 rule, qint32 &best) {
  best = std::max(best, rule);
}

// The walk shared by the expression and by the index: calls `literal` for each
// written-out character and `wildcard` with the text that stands for each wildcard.
template <class Literal, class Wildcard> void walkPattern(QStringView body, Literal &&literal, Wildcard &&wildcard) {
  for (qsizetype i = 0; i < body.size();) {
    const QChar c = body[i];
    if (c == QLatin1Char('*') && i + 1 < body.size() && body[i + 1] == QLatin1Char('*')) {
      if (i + 2 < body.size() && body[i + 2] == QLatin1Char('/')) {
        wildcard(QStringLiteral("(?:.*/)?"));
        i += 3;
      } else {
        wildcard(QStringLiteral(".*"));
        i += 2;
      }
    } else if (c == QLatin1Char('*')) {
      wildcard(QStringLiteral("[^/]*"));
      i += 1;
    } else if (c == QLatin1Char('?')) {
      wildcard(QStringLiteral("[^/]"));
      i += 1;
    } else {
      const qsizetype length = characterLength(body, i);
      literal(body.mid(i, length));
      i += length;
    }
  }
}

struct PatternShape {
  bool rootAnchored = false;
  bool directoryOnly = false;
  QStringView body; // without leading and trailing "/"
  bool anchored = false;
};

PatternShape shapeOf(QStringView pattern) {
  PatternShape shape;
  shape.rootAnchored = pattern.startsWith(QLatin1Char('/'));
  shape.directoryOnly = pattern.endsWith(QLatin1Char('/'));
  QStringView body = pattern;
  while (body.startsWith(QLatin1Char('/')))
    body = body.mid(1);
  while (body.endsWith(QLatin1Char('/')))
    body.chop(1);
  shape.body = body;
  shape.anchored = shape.rootAnchored || body.contains(QLatin1Char('/'));
  return shape;
}

bool hasWildcard(QStringView text) {
  return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

// What may follow the pattern's own text in a matching path.
enum class Ending {
  directoryContents, // "/.*": only paths strictly inside it
  exactLevel,        // nothing: a wildcard in the last component matches exactly that level
  itselfOrContents,  // "(?:/.*)?": the path itself or anything inside it
};

Ending endingOf(const PatternShape &shape) {
  if (shape.directoryOnly)
    return Ending::directoryContents;
  if (shape.body.contains(QLatin1Char('/'))) {
    const QList<QStringView> components = shape.body.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!components.isEmpty() && hasWildcard(components.last()))
      return Ending::exactLevel;
  }
  return Ending::itselfOrContents;
}

} // namespace

std::vector<QString> CodeOwners::tokens(QStringView line) {
  std::vector<QString> out;
  QString token;
  bool escaped = false;
  for (qsizetype i = 0; i < line.size();) {
    const qsizetype length = characterLength(line, i);
    const QStringView character = line.mid(i, length);
    const bool whitespace = isWhitespace(line, i, length);
    i += length;
    if (escaped) {
      if (!whitespace)
        token += QLatin1Char('\\');
      token += character;
      escaped = false;
    } else if (character == QLatin1String("\\")) {
      escaped = true;
    } else if (whitespace) {
      if (!token.isEmpty())
        out.push_back(std::exchange(token, QString()));
    } else {
      token += character;
    }
  }
  if (escaped)
    token += QLatin1Char('\\');
  if (!token.isEmpty())
    out.push_back(token);
  return out;
}

QString CodeOwners::expression(const QString &pattern) {
  const PatternShape shape = shapeOf(pattern);
  QString out = shape.anchored ? QStringLiteral("^") : QStringLiteral("(?:^|/)");
  walkPattern(
      shape.body, [&](QStringView character) { out += QRegularExpression::escape(character); },
      [&](const QString &wildcard) { out += wildcard; });

  switch (endingOf(shape)) {
  case Ending::directoryContents:
    out += QStringLiteral("/.*");
    break;
  case Ending::exactLevel:
    break;
  case Ending::itselfOrContents:
    out += QStringLiteral("(?:/.*)?");
    break;
  }
  out += QLatin1Char('$');
  return out;
}

CodeOwners::CodeOwners(const QString &text) {
  const QString limit = QStringLiteral("(*LIMIT_MATCH=%1)").arg(matchLimit);
  for (QStringView line : lines(text)) {
    line = trimmedBlanks(line);
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
      continue;
    const std::vector<QString> lineTokens = tokens(line);
    if (lineTokens.empty())
      continue;
    const QString &pattern = lineTokens.front();
    if (pattern.startsWith(QLatin1Char('!')) || pattern.contains(QLatin1Char('[')) ||
        pattern.contains(QLatin1Char('\\'))) {
      ++m_invalidLines;
      continue;
    }
    std::set<QString> owners;
    for (auto it = lineTokens.begin() + 1; it != lineTokens.end() && !it->startsWith(QLatin1Char('#')); ++it)
      owners.insert(it->toLower());

    // Interpreted, not translated to machine code: the index settles most paths before an
    // expression runs, and translating costs about 80 us a rule, more as rules pile up
    // (minutes for a file at the size limit), where interpreting is only slightly slower.
    QRegularExpression compiled(QStringLiteral("(*NO_JIT)") + limit + expression(pattern));
    if (!compiled.isValid())
      throw ExpressionError(
          (QStringLiteral("CODEOWNERS pattern is unusable: ") + compiled.errorString()).toStdString());
    m_rules.push_back({std::move(compiled), std::move(owners)});
    index(m_rules.size() - 1, pattern);
  }
  // Highest index first, so a search can stop below the best rule found so far.
  auto byRuleDescending = [](const Wildcard &a, const Wildcard &b) { return a.rule > b.rule; };
  std::sort(m_otherWildcards.begin(), m_otherWildcards.end(), byRuleDescending);
  for (auto &wildcards : m_wildcardsByFirstComponent)
    std::sort(wildcards.begin(), wildcards.end(), byRuleDescending);
}

int CodeOwners::component(QStringView text) {
  const int number = m_components.add(text).number;
  if (std::size_t(number) >= m_componentInside.size()) {
    m_componentInside.resize(number + 1, none);
    m_componentLast.resize(number + 1, none);
    m_wildcardsByFirstComponent.resize(number + 1);
  }
  return number;
}

std::size_t CodeOwners::ChildTable::slot(quint64 key) const {
  const std::size_t mask = slots.size() - 1;
  quint64 hash = key * 0x9e3779b97f4a7c15ull;
  hash ^= hash >> 29;
  for (std::size_t index = std::size_t(hash) & mask;; index = (index + 1) & mask) {
    if (slots[index].node == none || slots[index].key == key)
      return index;
  }
}

qint32 CodeOwners::ChildTable::find(qint32 parent, int component) const {
  return slots[slot(quint64(parent) << 32 | quint32(component))].node;
}

qint32 CodeOwners::node(qint32 parent, int component) {
  const quint64 key = quint64(parent) << 32 | quint32(component);
  Child &child = m_children.slots[m_children.slot(key)];
  if (child.node != none)
    return child.node;
  child = {key, qint32(m_nodes.size())};
  m_nodes.emplace_back();
  if (++m_children.count * 2 > m_children.slots.size()) {
    // At most half full, so that probe sequences stay short.
    std::vector<Child> old(m_children.slots.size() * 2);
    old.swap(m_children.slots);
    for (const Child &entry : old) {
      if (entry.node != none)
        m_children.slots[m_children.slot(entry.key)] = entry;
    }
  }
  return qint32(m_nodes.size() - 1);
}

void CodeOwners::index(std::size_t rule, const QString &pattern) {
  const PatternShape shape = shapeOf(pattern);
  const qint32 ruleIndex = qint32(rule);
  if (!hasWildcard(shape.body)) {
    if (shape.anchored) {
      qint32 at = 0;
      for (QStringView name : shape.body.split(QLatin1Char('/')))
        at = node(at, component(name));
      m_nodes[at].inside = ruleIndex;
      if (!shape.directoryOnly)
        m_nodes[at].exact = ruleIndex;
    } else {
      const int name = component(shape.body);
      m_componentInside[name] = ruleIndex;
      if (!shape.directoryOnly)
        m_componentLast[name] = ruleIndex;
    }
    return;
  }

  // The written-out runs between wildcards: every match holds each of them.
  Wildcard wildcard{rule, {}, {}, {}, {}, {}};
  QString run;
  bool leading = true;
  walkPattern(
      shape.body, [&](QStringView character) { run += character; },
      [&](const QString &) {
        if (leading && shape.anchored)
          wildcard.prefix = run;
        else if (!run.isEmpty())
          wildcard.pieces.push_back(run);
        run.clear();
        leading = false;
      });
  if (!run.isEmpty()) {
    // A name at the very end: the expression ends there unless a directory level may follow.
    switch (endingOf(shape)) {
    case Ending::exactLevel:
      wildcard.suffix = run;
      break;
    case Ending::directoryContents:
      wildcard.pieces.push_back(run + QLatin1Char('/'));
      break;
    case Ending::itselfOrContents:
      wildcard.pieces.push_back(run);
      break;
    }
  }

  for (auto piece = wildcard.pieces.begin(); piece != wildcard.pieces.end();) {
    const QStringView name = QStringView(*piece).mid(1, piece->size() - 2);
    if (piece->size() > 2 && piece->startsWith(QLatin1Char('/')) && piece->endsWith(QLatin1Char('/')) &&
        !name.contains(QLatin1Char('/'))) {
      wildcard.components.push_back(component(name));
      wildcard.componentPieces.push_back(*piece);
      piece = wildcard.pieces.erase(piece);
    } else {
      ++piece;
    }
  }

  const qsizetype slash = wildcard.prefix.indexOf(QLatin1Char('/'));
  if (slash >= 0)
    m_wildcardsByFirstComponent[component(QStringView(wildcard.prefix).left(slash))].push_back(std::move(wildcard));
  else
    m_otherWildcards.push_back(std::move(wildcard));
}

bool CodeOwners::expressionMatches(std::size_t rule, const QString &path) const {
  const QRegularExpressionMatch match = m_rules[rule].expression.match(path);
  if (match.isValid())
    return match.hasMatch();
  std::call_once(*m_limitReported, [&] {
    qCWarning(lcCodeOwners).noquote() << "CODEOWNERS rule" << rule + 1 << "exceeded the match limit on a path of"
                                      << path.size() << "characters; such matches count as no match";
  });
  return false;
}

std::optional<std::size_t> CodeOwners::decidingRuleByExpressions(const QString &path) const {
  for (std::size_t rule = m_rules.size(); rule-- > 0;) {
    if (expressionMatches(rule, path))
      return rule;
  }
  return std::nullopt;
}

bool CodeOwners::wildcardMatches(const Wildcard &candidate, const QString &path,
                                 const PathComponents &components) const {
  // Plain text searches: Qt's own are built for long texts and cost more on paths this short.
  auto view = [](const QString &text) {
    return std::u16string_view(reinterpret_cast<const char16_t *>(text.constData()), std::size_t(text.size()));
  };
  const std::u16string_view text = view(path);
  auto equal = [](std::u16string_view a, std::u16string_view b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
  };
  const std::u16string_view prefix = view(candidate.prefix);
  const std::u16string_view suffix = view(candidate.suffix);
  if (text.size() < std::max(prefix.size(), suffix.size()) || !equal(text.substr(0, prefix.size()), prefix) ||
      !equal(text.substr(text.size() - suffix.size()), suffix))
    return false;
  for (const QString &piece : candidate.pieces) {
    if (text.find(view(piece)) == std::u16string_view::npos)
      return false;
  }
  for (std::size_t i = 0; i < candidate.components.size(); ++i) {
    const bool found = components.complete ? std::find(components.numbers, components.numbers + components.count,
                                                       candidate.components[i]) != components.numbers + components.count
                                           : text.find(view(candidate.componentPieces[i])) != std::u16string_view::npos;
    if (!found)
      return false;
  }
  return expressionMatches(candidate.rule, path);
}

std::optional<std::size_t> CodeOwners::decidingRule(const QString &path) const {
  if (!isPlainPath(path))
    return decidingRuleByExpressions(path);

  // Rules without wildcards, looked up component by component: down the tree
  // of rules anchored at the root while the path follows it, and at any level.
  qint32 best = none;
  const QStringView view(path);
  const std::vector<Wildcard> *byFirstComponent = nullptr;
  PathComponents components;
  qint32 at = 0;
  qsizetype start = 0;
  for (bool first = true;; first = false) {
    qsizetype slash = start;
    while (slash < view.size() && view[slash] != QLatin1Char('/'))
      ++slash;
    const bool last = slash == view.size();
    const QStringView name = view.mid(start, slash - start);
    const std::optional<int> number = m_components.find(name);
    if (number) {
      consider(last ? m_componentLast[*number] : m_componentInside[*number], best);
      if (first && !last)
        byFirstComponent = &m_wildcardsByFirstComponent[*number];
      // The first component has no slash before it, so it is no "/name/" piece.
      if (!first && !last) {
        if (components.count < PathComponents::capacity)
          components.numbers[components.count++] = *number;
        else
          components.complete = false;
      }
    }
    if (at != none) {
      at = number ? m_children.find(at, *number) : none;
      if (at != none)
        consider(last ? m_nodes[at].exact : m_nodes[at].inside, best);
    }
    if (last)
      break;
    start = slash + 1;
  }

  // Rules with wildcards above the best so far, highest first, by their expressions.
  auto other = m_otherWildcards.begin();
  const Wildcard *byComponent = byFirstComponent ? byFirstComponent->data() : nullptr;
  const Wildcard *byComponentEnd = byFirstComponent ? byComponent + byFirstComponent->size() : nullptr;
  while (true) {
    const Wildcard *next = other != m_otherWildcards.end() ? &*other : nullptr;
    if (byComponent != byComponentEnd && (!next || byComponent->rule > next->rule))
      next = byComponent;
    if (!next || qint64(next->rule) < best)
      break;
    if (next == byComponent)
      ++byComponent;
    else
      ++other;
    if (wildcardMatches(*next, path, components))
      return next->rule;
  }
  if (best == none)
    return std::nullopt;
  return std::size_t(best);
}

bool CodeOwners::matches(const std::vector<QString> &paths, const std::set<QString> &owners) const {
  std::set<QString> wanted;
  for (const QString &owner : owners)
    wanted.insert(owner.toLower());
  // Many paths share their deciding rule: its owners are compared once.
  enum : char { unknown, owned, notOwned };
  std::vector<char> answers(m_rules.size(), unknown);
  for (const QString &path : paths) {
    const std::optional<std::size_t> rule = decidingRule(path);
    if (!rule)
      continue;
    char &answer = answers[*rule];
    if (answer == unknown) {
      const std::set<QString> &ruleOwners = m_rules[*rule].owners;
      answer = std::any_of(ruleOwners.begin(), ruleOwners.end(),
                           [&](const QString &owner) { return wanted.count(owner) > 0; })
                   ? owned
                   : notOwned;
    }
    if (answer == owned)
      return true;
  }
  return false;
}

} // namespace zorvane
