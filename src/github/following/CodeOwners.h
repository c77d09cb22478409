#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace zorvane {

// A parsed CODEOWNERS file: one expression and owner set per rule, in file
// order, and the number of lines it could not support: unsupported patterns
// and rules too large for the engine. The last rule that matches a path
// decides who owns it.
//
// The rules are matched by an engine that never backtracks: a path costs time
// in proportion to its length, whatever the rules, and every rule of a set is
// tried in one pass. A value is immutable once built; copies share the
// compiled rules and may be matched from several threads at once.
class CodeOwners {
public:
  // An expression built from a pattern that the engine refuses, or a file the
  // engine could not match.
  class ExpressionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
  };
  // Work that its stop check ended before it was done.
  class Stopped : public std::runtime_error {
  public:
    Stopped();
  };

  // Asked between pieces of the work (a path, a group of rules, 1,024 lines
  // or some 64 Ki characters of work on them, within a line too), from the
  // thread that does it: true ends it. An empty one never does.
  using Stop = std::function<bool()>;

  struct Rule {
    QString expression;
    std::set<QString> owners; // lower-cased
  };

  // How rules are grouped: each group is compiled into one program that tries
  // all of its rules in one pass. A group has at most `rules` rules and
  // `memory` bytes for its program and its cache of states, and at most an
  // eighth of that memory in expression text, about the most that fits, so
  // that no compile, which cannot be stopped, takes long; one that outgrows
  // its memory is split, down to single rules. Small groups keep the states
  // small: on the largest file of "*wN?" rules, 3,000 paths took 5 s to match
  // in groups of 1,024 rules and 31 s in groups of 8,192, with the same
  // memory per rule. Groups of the rules that only paths with a certain
  // component can meet hold a quarter of these, with a quarter of the memory:
  // a path meets only those of its components. A rule too large to share a
  // group's memory gets `ruleMemory` in a program of its own (a rule of
  // 100,000 characters needs about 20 MiB); one that needs more, or whose
  // expression is longer than a group of the usual memory may hold (some
  // 20,000 "?" or 100,000 "*"), is skipped and counted with the unsupported
  // lines.
  struct Grouping {
    std::size_t rules = 1024;
    std::int64_t memory = 4 << 20;
    std::int64_t ruleMemory = 32 << 20;
  };

  // Compiled from the file's text; throws ExpressionError when an expression
  // does not parse, Stopped when `stop` said so first.
  explicit CodeOwners(const QString &text);
  CodeOwners(const QString &text, Grouping grouping, const Stop &stop = {});

  int invalidLines() const { return m_invalidLines; }
  const std::vector<Rule> &rules() const { return m_rules; }

  // Whether one of the owners (compared lower-cased, as written in the file,
  // "@login" or "@org/team") owns one of the paths.
  bool matches(const std::vector<QString> &paths, const std::set<QString> &owners) const;
  // The same, asking `stop`; none when it said so before the answer was known.
  std::optional<bool> matches(const std::vector<QString> &paths, const std::set<QString> &owners,
                              const Stop &stop) const;

  // The index of the rule that decides a path, if any rule matches it.
  std::optional<std::size_t> decidingRule(const QString &path) const;

  // The tokens of one trimmed line: a backslash keeps a following blank inside
  // the token and is kept itself before anything else.
  static std::vector<QString> tokens(QStringView line);
  // The expression text of one pattern, as a rule holds it.
  static QString expression(const QString &pattern);

private:
  class Matcher;
  struct Scratch;

  int m_invalidLines = 0;
  std::vector<Rule> m_rules;
  std::shared_ptr<const Matcher> m_matcher;
};

} // namespace zorvane
