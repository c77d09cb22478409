#include "github/following/CodeOwners.h"

#include <QList>

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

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

// One character of a pattern as a literal of the engine: ASCII punctuation and
// blanks behind a backslash, NUL by its code, every other character as itself.
void appendLiteral(QString &out, QStringView character) {
  if (character.size() == 1) {
    const char16_t c = character.front().unicode();
    const bool word = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (c == 0) {
      out += QStringLiteral("\\x00");
      return;
    }
    if (c < 0x80 && !word)
      out += QLatin1Char('\\');
  }
  out += character;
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

CodeOwners::ExpressionError unusable(const std::string &reason) {
  return CodeOwners::ExpressionError("CODEOWNERS pattern is unusable: " + reason);
}

re2::RE2::Options engineOptions(std::int64_t memory) {
  re2::RE2::Options options; // UTF-8, case-sensitive, "^" and "$" at the ends of the path
  options.set_log_errors(false);
  options.set_max_mem(memory);
  return options;
}

// The same expression for a path without a line feed, where ".*" runs to the
// end of the path: such an expression is done as soon as it has matched, where
// the original follows the path to its end. The engine then needs far fewer
// states for many rules at once: on a file of 2,000 rules, matching took forty
// times as long with the original expressions.
std::string forPathsWithoutLineFeed(const std::string &expression) {
  const std::string_view text(expression);
  if (text.ends_with("(?:/.*)?$"))
    return std::string(text.substr(0, text.size() - 9)) + "(?:/|$)";
  if (text.ends_with(".*$"))
    return std::string(text.substr(0, text.size() - 3));
  return expression;
}

// Rules in groups, in file order, each group compiled into one set that names
// every rule of it that matches a path.
class RuleGroups {
public:
  RuleGroups(const std::vector<std::string> &expressions, CodeOwners::Grouping grouping)
      : m_options(engineOptions(grouping.memory)) {
    const std::size_t size = std::max<std::size_t>(grouping.rules, 1);
    for (std::size_t first = 0; first < expressions.size(); first += size)
      compile(expressions, first, std::min(size, expressions.size() - first));
  }

  // The index of the rule that decides a UTF-8 path into `rule`, -1 when none
  // does; false when `stop` (if any) said so first.
  bool decide(const std::string &path, const std::function<bool()> &stop, std::vector<int> &hits,
              std::ptrdiff_t &rule) const {
    rule = -1;
    // The later group holds the later rules: the first group that matches decides.
    for (auto group = m_groups.rbegin(); group != m_groups.rend(); ++group) {
      if (stop && stop())
        return false;
      re2::RE2::Set::ErrorInfo error{re2::RE2::Set::kNoError};
      if (group->set->Match(path, &hits, &error)) {
        rule = std::ptrdiff_t(group->first) + *std::max_element(hits.begin(), hits.end());
        return true;
      }
      if (error.kind != re2::RE2::Set::kNoError)
        throw CodeOwners::ExpressionError(
            "CODEOWNERS could not be matched: the rules need more memory than they may use");
    }
    return true;
  }

private:
  struct Group {
    std::size_t first;
    std::unique_ptr<re2::RE2::Set> set;
  };

  void compile(const std::vector<std::string> &expressions, std::size_t first, std::size_t count) {
    auto set = std::make_unique<re2::RE2::Set>(m_options, re2::RE2::UNANCHORED);
    for (std::size_t rule = first; rule < first + count; ++rule) {
      std::string error;
      if (set->Add(expressions[rule], &error) < 0)
        throw unusable(error);
    }
    if (set->Compile()) {
      m_groups.push_back({first, std::move(set)});
      return;
    }
    if (count == 1) {
      const re2::RE2 alone(expressions[first], m_options);
      throw unusable(alone.ok() ? std::string("pattern too large") : alone.error());
    }
    // Too large for one set: the halves, each on its own.
    compile(expressions, first, count / 2);
    compile(expressions, first + count / 2, count - count / 2);
  }

  re2::RE2::Options m_options;
  std::vector<Group> m_groups;
};

} // namespace

// Paths without a line feed (all but a few odd ones) are matched with the
// quicker expressions; the others with the expressions as they are, compiled
// when the first such path comes.
class CodeOwners::Matcher {
public:
  Matcher(std::vector<std::string> expressions, Grouping grouping)
      : m_grouping(grouping), m_expressions(std::move(expressions)), m_quick(quickForms(m_expressions), grouping) {}

  bool decide(const std::string &path, const std::function<bool()> &stop, std::vector<int> &hits,
              std::ptrdiff_t &rule) const {
    if (path.find('\n') == std::string::npos)
      return m_quick.decide(path, stop, hits, rule);
    std::call_once(m_exactCompiled, [this] { m_exact.emplace(m_expressions, m_grouping); });
    return m_exact->decide(path, stop, hits, rule);
  }

private:
  static std::vector<std::string> quickForms(const std::vector<std::string> &expressions) {
    std::vector<std::string> out;
    out.reserve(expressions.size());
    for (const std::string &expression : expressions)
      out.push_back(forPathsWithoutLineFeed(expression));
    return out;
  }

  Grouping m_grouping;
  std::vector<std::string> m_expressions;
  RuleGroups m_quick;
  mutable std::once_flag m_exactCompiled;
  mutable std::optional<RuleGroups> m_exact;
};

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
  const QStringView body = shape.body;
  for (qsizetype i = 0; i < body.size();) {
    const QChar c = body[i];
    if (c == QLatin1Char('*') && i + 1 < body.size() && body[i + 1] == QLatin1Char('*')) {
      const bool directories = i + 2 < body.size() && body[i + 2] == QLatin1Char('/');
      out += directories ? QStringLiteral("(?:.*/)?") : QStringLiteral(".*");
      i += directories ? 3 : 2;
    } else if (c == QLatin1Char('*')) {
      out += QStringLiteral("[^/]*");
      i += 1;
    } else if (c == QLatin1Char('?')) {
      out += QStringLiteral("[^/]");
      i += 1;
    } else {
      const qsizetype length = characterLength(body, i);
      appendLiteral(out, body.mid(i, length));
      i += length;
    }
  }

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

CodeOwners::CodeOwners(const QString &text) : CodeOwners(text, Grouping{}) {}

CodeOwners::CodeOwners(const QString &text, Grouping grouping) {
  std::vector<std::string> expressions;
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
    QString ruleExpression = expression(pattern);
    expressions.push_back(ruleExpression.toStdString());
    m_rules.push_back({std::move(ruleExpression), std::move(owners)});
  }
  m_matcher = std::make_shared<const Matcher>(std::move(expressions), grouping);
}

std::optional<std::size_t> CodeOwners::decidingRule(const QString &path) const {
  std::vector<int> hits;
  std::ptrdiff_t rule = -1;
  m_matcher->decide(path.toStdString(), {}, hits, rule);
  if (rule < 0)
    return std::nullopt;
  return std::size_t(rule);
}

bool CodeOwners::matches(const std::vector<QString> &paths, const std::set<QString> &owners) const {
  return *matches(paths, owners, {});
}

std::optional<bool> CodeOwners::matches(const std::vector<QString> &paths, const std::set<QString> &owners,
                                        const std::function<bool()> &stop) const {
  std::set<QString> wanted;
  for (const QString &owner : owners)
    wanted.insert(owner.toLower());
  // Many paths share their deciding rule: its owners are compared once.
  enum : char { unknown, owned, notOwned };
  std::vector<char> answers(m_rules.size(), unknown);
  std::vector<int> hits;
  std::ptrdiff_t rule = -1;
  for (const QString &path : paths) {
    if (!m_matcher->decide(path.toStdString(), stop, hits, rule))
      return std::nullopt;
    if (rule < 0)
      continue;
    char &answer = answers[std::size_t(rule)];
    if (answer == unknown) {
      const std::set<QString> &ruleOwners = m_rules[std::size_t(rule)].owners;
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
