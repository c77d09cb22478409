#include "github/following/CodeOwners.h"

#include <QList>

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <cstdint>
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
  directoryContents, // only paths strictly inside it
  exactLevel,        // nothing: a wildcard in the last component matches exactly that level
  itselfOrContents,  // the path itself or anything inside it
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

// Literal text as an expression: ASCII punctuation and blanks behind a
// backslash, NUL by its code, every other character as the bytes of its UTF-8
// form. Both the engine, which reads bytes, and a Unicode reader of the
// written expression take those bytes for the character itself.
std::string literal(QStringView text) {
  return re2::RE2::QuoteMeta(text.toUtf8().toStdString());
}

// The texts an expression is built from.
struct Dialect {
  const char *rootStart;          // anchored at the repository root
  const char *anyLevelStart;      // at the start of the path or after any slash
  const char *directoriesBetween; // "**/"
  const char *anything;           // "**"
  const char *star;               // "*"
  const char *question;           // "?"
  const char *directoryContents;
  const char *exactLevel;
  const char *itselfOrContents;
};

// As a rule's expression is written: Unicode characters, "$" at the end of the path.
const Dialect written{
    .rootStart = "^",
    .anyLevelStart = "(?:^|/)",
    .directoriesBetween = "(?:.*/)?",
    .anything = ".*",
    .star = "[^/]*",
    .question = "[^/]",
    .directoryContents = "/.*$",
    .exactLevel = "$",
    .itselfOrContents = "(?:/.*)?$",
};

// As the engine compiles it, on the bytes of the UTF-8 path, where "." is any
// byte, a line feed too. A wildcard stands for whole characters: "*" for any
// bytes but "/" ("/" is never part of another character), "?" for one lead
// byte and what continues it. And an expression is done as soon as the
// pattern's own text has matched, instead of following the path to its end:
// the engine then needs far fewer states for many rules at once (on a file of
// 2,000 rules, matching took forty times as long with the written forms).
// Byte classes compile to a fraction of the program of Unicode classes: the
// largest file of wildcards compiled four times as fast.
const Dialect engine{
    .rootStart = "^",
    .anyLevelStart = "(?:^|/)",
    .directoriesBetween = "(?:.*/)?",
    .anything = ".*",
    .star = "[^/]*",
    .question = "[^/\\x80-\\xbf][\\x80-\\xbf]*",
    .directoryContents = "/",
    .exactLevel = "$",
    .itselfOrContents = "(?:/|$)",
};

std::string build(const QString &pattern, const Dialect &dialect) {
  const PatternShape shape = shapeOf(pattern);
  std::string out = shape.anchored ? dialect.rootStart : dialect.anyLevelStart;
  const QStringView body = shape.body;
  for (qsizetype i = 0; i < body.size();) {
    const QChar c = body[i];
    if (c == QLatin1Char('*') && i + 1 < body.size() && body[i + 1] == QLatin1Char('*')) {
      const bool directories = i + 2 < body.size() && body[i + 2] == QLatin1Char('/');
      out += directories ? dialect.directoriesBetween : dialect.anything;
      i += directories ? 3 : 2;
    } else if (c == QLatin1Char('*')) {
      out += dialect.star;
      i += 1;
    } else if (c == QLatin1Char('?')) {
      out += dialect.question;
      i += 1;
    } else {
      qsizetype end = i + 1;
      while (end < body.size() && body[end] != QLatin1Char('*') && body[end] != QLatin1Char('?'))
        ++end;
      out += literal(body.mid(i, end - i));
      i = end;
    }
  }
  switch (endingOf(shape)) {
  case Ending::directoryContents:
    out += dialect.directoryContents;
    break;
  case Ending::exactLevel:
    out += dialect.exactLevel;
    break;
  case Ending::itselfOrContents:
    out += dialect.itselfOrContents;
    break;
  }
  return out;
}

std::string engineExpression(const QString &pattern) {
  std::string out = build(pattern, engine);
  // A trailing "**" matches whatever is left.
  if (std::string_view(out).ends_with(".*$"))
    out.resize(out.size() - 3);
  return out;
}

CodeOwners::ExpressionError unusable(const std::string &reason) {
  return CodeOwners::ExpressionError("CODEOWNERS pattern is unusable: " + reason);
}

re2::RE2::Options engineOptions(std::int64_t memory) {
  re2::RE2::Options options; // case-sensitive, "^" and "$" at the ends of the path
  options.set_encoding(re2::RE2::Options::EncodingLatin1);
  options.set_dot_nl(true);
  options.set_log_errors(false);
  options.set_max_mem(memory);
  return options;
}

void checkStop(const CodeOwners::Stop &stop) {
  if (stop && stop())
    throw CodeOwners::Stopped();
}

} // namespace

// Rules in groups, in file order, each group compiled into one set that names
// every rule of it that matches a path.
class CodeOwners::Matcher {
public:
  Matcher(const std::vector<std::string> &expressions, Grouping grouping, const Stop &stop)
      : m_options(engineOptions(grouping.memory)) {
    const std::size_t size = std::max<std::size_t>(grouping.rules, 1);
    for (std::size_t first = 0; first < expressions.size(); first += size)
      compile(expressions, first, std::min(size, expressions.size() - first), stop);
  }

  // The index of the rule that decides a UTF-8 path into `rule`, -1 when none
  // does; false when `stop` (if any) said so first.
  bool decide(const std::string &path, const Stop &stop, std::vector<int> &hits, std::ptrdiff_t &rule) const {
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

  void compile(const std::vector<std::string> &expressions, std::size_t first, std::size_t count, const Stop &stop) {
    checkStop(stop);
    auto set = std::make_unique<re2::RE2::Set>(m_options, re2::RE2::UNANCHORED);
    for (std::size_t rule = first; rule < first + count; ++rule) {
      std::string error;
      if (set->Add(expressions[rule], &error) < 0)
        throw unusable(error);
    }
    checkStop(stop);
    if (set->Compile()) {
      m_groups.push_back({first, std::move(set)});
      return;
    }
    // Add() refused what does not parse: what is left is a rule too large on its own.
    if (count == 1)
      throw unusable("pattern too large");
    // Too large for one set: the halves, each on its own.
    compile(expressions, first, count / 2, stop);
    compile(expressions, first + count / 2, count - count / 2, stop);
  }

  re2::RE2::Options m_options;
  std::vector<Group> m_groups;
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
  return QString::fromStdString(build(pattern, written));
}

CodeOwners::CodeOwners(const QString &text) : CodeOwners(text, Grouping{}) {}

CodeOwners::Stopped::Stopped() : std::runtime_error("CODEOWNERS work was stopped") {}

CodeOwners::CodeOwners(const QString &text, Grouping grouping, const Stop &stop) {
  std::vector<std::string> expressions;
  std::size_t read = 0;
  for (QStringView line : lines(text)) {
    if (++read % 1024 == 0)
      checkStop(stop);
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
    expressions.push_back(engineExpression(pattern));
    m_rules.push_back({expression(pattern), std::move(owners)});
  }
  m_matcher = std::make_shared<const Matcher>(expressions, grouping, stop);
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
                                        const Stop &stop) const {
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
