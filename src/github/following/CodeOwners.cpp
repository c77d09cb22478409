#include "github/following/CodeOwners.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace zorvane {

namespace {

void checkStop(const CodeOwners::Stop &stop) {
  if (stop && stop())
    throw CodeOwners::Stopped();
}

// Asks a stop check once some 64 Ki units of work are done: a character a loop
// goes through is one, a line 64 more, so that 1,024 short lines make such a
// stretch, and so do the characters of one long line.
class Pace {
public:
  Pace() = default;
  explicit Pace(const CodeOwners::Stop &stop) : m_stop(&stop) {}

  void advance(qsizetype units) {
    m_done += units;
    if (m_done < stretch)
      return;
    m_done = 0;
    if (m_stop)
      checkStop(*m_stop);
  }

  static constexpr qsizetype perLine = 64;

private:
  static constexpr qsizetype stretch = 65536;
  const CodeOwners::Stop *m_stop = nullptr;
  qsizetype m_done = 0;
};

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

// What tokens() has gathered while it walks a line.
struct Tokens {
  std::vector<QString> done;
  QString token;
  bool escaped = false;

  // Walks the characters from `at` to `end`, and the rest of one that begins
  // before it, and says where it stopped. The characters a token keeps as they
  // are join it a run at a time.
  qsizetype walk(QStringView line, qsizetype at, qsizetype end) {
    bool escaping = escaped;
    qsizetype run = at;
    while (at < end) {
      const qsizetype length = characterLength(line, at);
      const bool whitespace = isWhitespace(line, at, length);
      if (escaping) {
        // The backslash stays before anything but whitespace, which stays without it.
        if (!whitespace)
          token += QLatin1Char('\\');
        escaping = false;
      } else if (line[at] == QLatin1Char('\\')) {
        add(line.sliced(run, at - run));
        escaping = true;
        run = at + 1;
      } else if (whitespace) {
        add(line.sliced(run, at - run));
        if (!token.isEmpty())
          done.push_back(std::exchange(token, QString()));
        run = at + length;
      }
      at += length;
    }
    add(line.sliced(run, at - run));
    escaped = escaping;
    return at;
  }

  // Characters a token keeps as they are. A token of one run is made at its
  // size: an append leaves room to grow, which the rule's owners would keep.
  void add(QStringView characters) {
    if (token.isEmpty())
      token = characters.toString();
    else
      token += characters;
  }

  std::vector<QString> finish() {
    if (escaped)
      token += QLatin1Char('\\');
    if (!token.isEmpty())
      done.push_back(std::move(token));
    return std::move(done);
  }
};

std::vector<QString> tokensOf(QStringView line, Pace &pace) {
  Tokens tokens;
  // A piece of the line at a time, each a part of a stretch of work.
  for (qsizetype at = 0; at < line.size();) {
    const qsizetype end = std::min(line.size(), at + 4096);
    pace.advance(end - at);
    at = tokens.walk(line, at, end);
  }
  return tokens.finish();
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
  // The body neither starts nor ends with "/": its last component follows its last "/".
  const qsizetype slash = shape.body.lastIndexOf(QLatin1Char('/'));
  if (slash >= 0 && hasWildcard(shape.body.mid(slash + 1)))
    return Ending::exactLevel;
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

// A literal run is quoted a piece at a time, each piece a stretch of work.
constexpr qsizetype literalPiece = 65536;

std::string build(const QString &pattern, const Dialect &dialect, Pace &pace) {
  const PatternShape shape = shapeOf(pattern);
  std::string out = shape.anchored ? dialect.rootStart : dialect.anyLevelStart;
  const QStringView body = shape.body;
  for (qsizetype i = 0; i < body.size();) {
    pace.advance(1);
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
      while (end < body.size() && end - i < literalPiece && body[end] != QLatin1Char('*') &&
             body[end] != QLatin1Char('?'))
        ++end;
      if (end < body.size() && body[end].isLowSurrogate())
        --end; // a character stays whole
      out += literal(body.mid(i, end - i));
      pace.advance(end - i);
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

std::string engineExpression(const QString &pattern, Pace &pace) {
  std::string out = build(pattern, engine, pace);
  // A trailing "**" matches whatever is left.
  if (std::string_view(out).ends_with(".*$"))
    out.resize(out.size() - 3);
  return out;
}

QString writtenExpression(const QString &pattern, Pace &pace) {
  return QString::fromStdString(build(pattern, written, pace));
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

// What a rule asks of one component of every path it matches: where the
// component stands (at the start of the path, for a rule anchored at the
// root, or anywhere, for a rule of one component), and the plain text that it
// is (a component without wildcards) or that it begins with (the text before
// its first wildcard). A path without such a component never meets the rule.
// A rule whose first component begins with a wildcard asks nothing.
enum class Place : std::uint8_t { first, any };
enum class Extent : std::uint8_t { whole, start };

// The bytes of a component's beginning that stand for it: a path's component
// is looked up by each of its beginnings up to this length.
constexpr std::size_t beginningBytes = 4;

struct Key {
  Place place;
  Extent extent;
  std::uint64_t text; // a hash of its UTF-8 form, at most `beginningBytes` of a beginning
};

std::uint64_t textKey(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

std::optional<Key> keyOf(const QString &pattern, Pace &pace) {
  const PatternShape shape = shapeOf(pattern);
  const qsizetype slash = shape.body.indexOf(QLatin1Char('/'));
  const QStringView first = slash < 0 ? shape.body : shape.body.first(slash);
  qsizetype plain = 0;
  while (plain < first.size() && first[plain] != QLatin1Char('*') && first[plain] != QLatin1Char('?')) {
    pace.advance(1);
    ++plain;
  }
  if (plain == 0)
    return std::nullopt;
  // Unanchored, the pattern is this one component.
  const Place place = shape.anchored ? Place::first : Place::any;
  const std::string text = first.first(plain).toUtf8().toStdString();
  if (plain == first.size())
    return Key{place, Extent::whole, textKey(text)};
  return Key{place, Extent::start, textKey(std::string_view(text).substr(0, beginningBytes))};
}

// A group to try for a path, and the last rule it may decide for it.
struct Candidate {
  std::uint32_t group;
  std::uint32_t highest;
};

// The groups that hold the rules of each key's text, with the last such rule in each.
class ComponentIndex {
public:
  void add(std::uint64_t text, Candidate candidate) { m_added.push_back({text, candidate}); }

  // Once all are added.
  void build() {
    // One entry a text and group, with its last rule there.
    std::sort(m_added.begin(), m_added.end(), [](const Added &a, const Added &b) {
      return std::tie(a.text, a.candidate.group, b.candidate.highest) <
             std::tie(b.text, b.candidate.group, a.candidate.highest);
    });
    for (const Added &added : m_added) {
      if (m_texts.empty() || m_texts.back() != added.text) {
        m_texts.push_back(added.text);
        m_starts.push_back(std::uint32_t(m_candidates.size()));
      } else if (m_candidates.back().group == added.candidate.group) {
        continue;
      }
      m_candidates.push_back(added.candidate);
    }
    m_starts.push_back(std::uint32_t(m_candidates.size()));
    m_added = {};
    m_texts.shrink_to_fit();
    m_starts.shrink_to_fit();
    m_candidates.shrink_to_fit();
  }

  bool empty() const { return m_texts.empty(); }

  void find(std::string_view text, std::vector<Candidate> &out) const {
    const std::uint64_t key = textKey(text);
    const auto at = std::lower_bound(m_texts.begin(), m_texts.end(), key);
    if (at == m_texts.end() || *at != key)
      return;
    const std::size_t index = std::size_t(at - m_texts.begin());
    out.insert(out.end(), m_candidates.begin() + m_starts[index], m_candidates.begin() + m_starts[index + 1]);
  }

private:
  struct Added {
    std::uint64_t text;
    Candidate candidate;
  };
  std::vector<Added> m_added;
  std::vector<std::uint64_t> m_texts;  // ascending
  std::vector<std::uint32_t> m_starts; // of each text's candidates, and their end
  std::vector<Candidate> m_candidates;
};

} // namespace

struct CodeOwners::Scratch {
  std::vector<int> hits;
  std::vector<Candidate> candidates;
};

// Rules in groups, each group compiled into one set that names every rule of
// it that matches a path. Most rules of a large file ask for a component of
// plain text, or beginning with it (see Key): they are grouped apart by what
// they ask and indexed by it, so that a path is tried against the groups that
// its own components lead to and those of the other rules, not against every
// group. On a monorepo's file of 74,000 rules a path meets one or two of its
// groups, on a file of 78,000 "wI*wJ*wK*" rules two or three.
class CodeOwners::Matcher {
public:
  Matcher(const std::vector<std::string> &expressions, const std::vector<std::optional<Key>> &keys, Grouping grouping,
          const Stop &stop) {
    // The rules any path may meet in file order, then the others by what they ask.
    std::vector<std::uint32_t> anywhere;
    std::vector<std::vector<std::uint32_t>> byKey;
    std::unordered_map<std::uint64_t, std::size_t> keyed;
    // A file of one group is tried whole.
    const bool oneGroup = expressions.size() <= grouping.rules;
    for (std::uint32_t rule = 0; rule < expressions.size(); ++rule) {
      if (oneGroup || !keys[rule]) {
        anywhere.push_back(rule);
        continue;
      }
      const Key &given = *keys[rule];
      const std::uint64_t key = given.text + 0x9e3779b97f4a7c15ull * (2 * int(given.place) + int(given.extent));
      const auto [at, added] = keyed.try_emplace(key, byKey.size());
      if (added)
        byKey.emplace_back();
      byKey[at->second].push_back(rule);
    }
    keyed.clear();
    std::vector<std::uint32_t> indexed;
    indexed.reserve(expressions.size() - anywhere.size());
    for (const std::vector<std::uint32_t> &rules : byKey)
      indexed.insert(indexed.end(), rules.begin(), rules.end());
    byKey = {};

    compileInGroups(expressions, anywhere, grouping, stop);
    m_anywhere = m_groups.size();
    // A path meets the indexed groups that hold the rules it begins to match,
    // and the engine builds each of its states from every rule of the group
    // that the path has begun: groups of a quarter of the rules, with a
    // quarter of the memory, build them four times as fast (3,000 paths
    // against the file of "wI*wJ*wK*" rules: 0.7 s, against 2.0 s in groups
    // of 1,024). The other groups keep their size, with which they compile
    // faster.
    compileInGroups(expressions, indexed, {grouping.rules / 4, grouping.memory / 4, grouping.ruleMemory}, stop);
    renumberWithoutRefused();

    for (std::uint32_t group = std::uint32_t(m_anywhere); group < m_groups.size(); ++group) {
      // The last rule of each key in the group: the rules come in file order.
      std::map<std::tuple<Place, Extent, std::uint64_t>, std::uint32_t> last;
      for (const Rule &rule : m_groups[group].rules) {
        const Key &key = *keys[rule.given];
        last[{key.place, key.extent, key.text}] = rule.number;
      }
      for (const auto &[key, highest] : last)
        m_indexes[int(std::get<Place>(key))][int(std::get<Extent>(key))].add(std::get<std::uint64_t>(key),
                                                                             {group, highest});
    }
    for (auto &byExtent : m_indexes)
      for (ComponentIndex &index : byExtent)
        index.build();
  }

  // The rules the engine could not compile within the memory a rule may have
  // alone, by their numbers in the order given, ascending; the others are
  // numbered as if these had never been.
  const std::vector<std::uint32_t> &refused() const { return m_refused; }

  // The number of the rule that decides a UTF-8 path, -1 when none does.
  std::ptrdiff_t decide(const std::string &path, Scratch &scratch) const {
    std::ptrdiff_t rule = -1;
    std::vector<Candidate> &candidates = scratch.candidates;
    candidates.clear();
    const std::string_view all(path);
    lookUp(Place::first, all.substr(0, all.find('/')), candidates);
    if (!m_indexes[int(Place::any)][int(Extent::whole)].empty() ||
        !m_indexes[int(Place::any)][int(Extent::start)].empty()) {
      for (std::size_t start = 0; start <= all.size();) {
        const std::size_t end = std::min(all.find('/', start), all.size());
        lookUp(Place::any, all.substr(start, end - start), candidates);
        start = end + 1;
      }
    }
    if (!candidates.empty()) {
      // A group met through several components may decide the last rule of any of them.
      std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return std::tie(a.group, b.highest) < std::tie(b.group, a.highest);
      });
      candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                   [](const Candidate &a, const Candidate &b) { return a.group == b.group; }),
                       candidates.end());
    }
    for (std::uint32_t group = 0; group < m_anywhere; ++group)
      candidates.push_back({group, m_groups[group].rules.back().number});
    // From the group that may hold the latest rule on: the first rule found
    // decides unless a group yet to try may hold a later one.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.highest > b.highest; });
    for (const Candidate &candidate : candidates) {
      if (std::ptrdiff_t(candidate.highest) <= rule)
        break;
      const Group &group = m_groups[candidate.group];
      re2::RE2::Set::ErrorInfo error{re2::RE2::Set::kNoError};
      if (group.set->Match(path, &scratch.hits, &error)) {
        for (const int hit : scratch.hits)
          rule = std::max(rule, std::ptrdiff_t(group.rules[std::size_t(hit)].number));
      } else if (error.kind != re2::RE2::Set::kNoError) {
        throw CodeOwners::ExpressionError(
            "CODEOWNERS could not be matched: the rules need more memory than they may use");
      }
    }
    return rule;
  }

private:
  struct Rule {
    std::uint32_t given;  // its number among the expressions given
    std::uint32_t number; // its number among the rules compiled
  };
  struct Group {
    std::unique_ptr<re2::RE2::Set> set;
    std::vector<Rule> rules; // in the set's order, which is the file's
  };

  // The rules in groups of `size` in their order, each within the text a
  // compile may be given; a rule whose expression alone takes about half a
  // group's memory (one byte of it needs at most about 100 of the program's)
  // is a group of its own.
  void compileInGroups(const std::vector<std::string> &expressions, const std::vector<std::uint32_t> &rules,
                       const Grouping &grouping, const Stop &stop) {
    const std::size_t size = std::max<std::size_t>(grouping.rules, 1);
    std::vector<std::uint32_t> group;
    std::int64_t text = 0;
    auto compileGroup = [&] {
      if (!group.empty())
        compile(expressions, group, grouping, stop);
      group.clear();
      text = 0;
    };
    for (const std::uint32_t rule : rules) {
      if (large(expressions[rule], grouping)) {
        compile(expressions, std::span(&rule, 1), grouping, stop);
        continue;
      }
      const auto length = std::int64_t(expressions[rule].size());
      if (text + length > mostText(grouping.memory))
        compileGroup();
      group.push_back(rule);
      text += length;
      if (group.size() == size)
        compileGroup();
    }
    compileGroup();
  }

  static bool large(const std::string &expression, const Grouping &grouping) {
    return std::int64_t(expression.size()) > grouping.memory / 256;
  }

  // The most expression text one compile within `memory` is given. The engine
  // cannot be stopped while it compiles, and it reads all of its text before
  // it finds that the program outgrows the memory: a group of 1,024 rules that
  // could never fit took seconds to fail. No text fits in less than about
  // seven times its size (a "?" is 25 bytes of expression and four
  // instructions), so with at most an eighth a compile that fails takes no
  // longer than the largest that succeeds. And whatever the memory, no compile
  // is given more than a group of the usual memory, 0.1-0.5 s of CPU time by
  // the rules' shape (dense stars take longest): a rule alone in 32 MiB took a
  // second to compile (160,000 "?") or to fail (3 million letters).
  static std::int64_t mostText(std::int64_t memory) { return std::min(memory, Grouping{}.memory) / 8; }

  // The groups of the rules that ask for `component` at `place`.
  void lookUp(Place place, std::string_view component, std::vector<Candidate> &out) const {
    m_indexes[int(place)][int(Extent::whole)].find(component, out);
    const ComponentIndex &beginnings = m_indexes[int(place)][int(Extent::start)];
    if (beginnings.empty())
      return;
    for (std::size_t length = 1; length <= std::min(component.size(), beginningBytes); ++length)
      beginnings.find(component.substr(0, length), out);
  }

  void compile(const std::vector<std::string> &expressions, std::span<const std::uint32_t> rules,
               const Grouping &grouping, const Stop &stop) {
    checkStop(stop);
    std::vector<std::uint32_t> ordered(rules.begin(), rules.end());
    std::sort(ordered.begin(), ordered.end());
    const bool alone = rules.size() == 1;
    std::unique_ptr<re2::RE2::Set> set;
    if (!alone || !large(expressions[rules.front()], grouping))
      set = compiled(expressions, ordered, grouping.memory);
    if (!set && alone) {
      // Too large for a group's memory: on its own, with the memory of a rule alone.
      checkStop(stop);
      set = compiled(expressions, ordered, grouping.ruleMemory);
      if (!set) {
        m_refused.push_back(rules.front());
        return;
      }
    }
    checkStop(stop);
    if (set) {
      Group group{std::move(set), {}};
      for (const std::uint32_t rule : ordered)
        group.rules.push_back({rule, rule});
      m_groups.push_back(std::move(group));
      return;
    }
    // Too large for one set: the halves, each on its own.
    compile(expressions, rules.first(rules.size() / 2), grouping, stop);
    compile(expressions, rules.subspan(rules.size() / 2), grouping, stop);
  }

  // The rules compiled into one set within `memory`; none when it needs more, without a compile
  // when their text is more than `memory` can hold.
  static std::unique_ptr<re2::RE2::Set> compiled(const std::vector<std::string> &expressions,
                                                 const std::vector<std::uint32_t> &rules, std::int64_t memory) {
    std::int64_t text = 0;
    for (const std::uint32_t rule : rules)
      text += std::int64_t(expressions[rule].size());
    if (text > mostText(memory))
      return nullptr;
    auto set = std::make_unique<re2::RE2::Set>(engineOptions(memory), re2::RE2::UNANCHORED);
    for (const std::uint32_t rule : rules) {
      std::string error;
      if (set->Add(expressions[rule], &error) < 0)
        throw unusable(error);
    }
    if (!set->Compile())
      set.reset();
    return set;
  }

  void renumberWithoutRefused() {
    std::sort(m_refused.begin(), m_refused.end());
    if (m_refused.empty())
      return;
    for (Group &group : m_groups) {
      for (Rule &rule : group.rules)
        rule.number -=
            std::uint32_t(std::lower_bound(m_refused.begin(), m_refused.end(), rule.given) - m_refused.begin());
    }
  }

  std::vector<Group> m_groups;    // those of the rules any path may meet first, in file order
  std::size_t m_anywhere = 0;     // how many groups those are
  ComponentIndex m_indexes[2][2]; // by Place and Extent
  std::vector<std::uint32_t> m_refused;
};

std::vector<QString> CodeOwners::tokens(QStringView line) {
  Pace pace;
  return tokensOf(line, pace);
}

QString CodeOwners::expression(const QString &pattern) {
  Pace pace;
  return writtenExpression(pattern, pace);
}

CodeOwners::CodeOwners(const QString &text) : CodeOwners(text, Grouping{}) {}

CodeOwners::Stopped::Stopped() : std::runtime_error("CODEOWNERS work was stopped") {}

CodeOwners::CodeOwners(const QString &text, Grouping grouping, const Stop &stop) {
  std::vector<std::string> expressions;
  std::vector<std::optional<Key>> keys;
  Pace pace(stop);
  for (QStringView line : lines(text)) {
    pace.advance(Pace::perLine + line.size());
    line = trimmedBlanks(line);
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
      continue;
    std::vector<QString> lineTokens = tokensOf(line, pace);
    if (lineTokens.empty())
      continue;
    const QString &pattern = lineTokens.front();
    if (pattern.startsWith(QLatin1Char('!')) || pattern.contains(QLatin1Char('[')) ||
        pattern.contains(QLatin1Char('\\'))) {
      ++m_invalidLines;
      continue;
    }
    std::set<QString> owners;
    for (auto it = lineTokens.begin() + 1; it != lineTokens.end() && !it->startsWith(QLatin1Char('#')); ++it) {
      pace.advance(1 + it->size());
      // Freed as it is read: a million owners at once kept the check waiting.
      owners.insert(std::exchange(*it, QString()).toLower());
    }
    expressions.push_back(engineExpression(pattern, pace));
    keys.push_back(keyOf(pattern, pace));
    m_rules.push_back({writtenExpression(pattern, pace), std::move(owners)});
  }
  m_matcher = std::make_shared<const Matcher>(expressions, keys, grouping, stop);
  // A rule too large for the engine costs that rule, as an unsupported line does.
  const std::vector<std::uint32_t> &refused = m_matcher->refused();
  for (auto rule = refused.rbegin(); rule != refused.rend(); ++rule)
    m_rules.erase(m_rules.begin() + std::ptrdiff_t(*rule));
  m_invalidLines += int(refused.size());
}

std::optional<std::size_t> CodeOwners::decidingRule(const QString &path) const {
  Scratch scratch;
  const std::ptrdiff_t rule = m_matcher->decide(path.toStdString(), scratch);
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
  std::unordered_map<std::ptrdiff_t, bool> answers;
  Scratch scratch;
  for (const QString &path : paths) {
    if (stop && stop())
      return std::nullopt;
    const std::ptrdiff_t rule = m_matcher->decide(path.toStdString(), scratch);
    if (rule < 0)
      continue;
    const auto [answer, added] = answers.try_emplace(rule, false);
    if (added) {
      const std::set<QString> &ruleOwners = m_rules[std::size_t(rule)].owners;
      answer->second = std::any_of(ruleOwners.begin(), ruleOwners.end(),
                                   [&](const QString &owner) { return wanted.count(owner) > 0; });
    }
    if (answer->second)
      return true;
  }
  return false;
}

} // namespace zorvane
