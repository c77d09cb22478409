#pragma once

#include "inbox/KeyTable.h"

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace zorvane {

// A parsed CODEOWNERS file: one compiled expression and owner set per rule,
// in file order, and the number of lines it could not support. The last
// rule that matches a path decides who owns it.
class CodeOwners {
public:
  // An expression built from a pattern that the engine refuses.
  class ExpressionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
  };

  struct Rule {
    QRegularExpression expression;
    std::set<QString> owners; // lower-cased
  };

  // Compiled from the file's text; throws ExpressionError when an expression
  // does not compile.
  explicit CodeOwners(const QString &text);

  int invalidLines() const { return m_invalidLines; }
  const std::vector<Rule> &rules() const { return m_rules; }

  // Whether one of the owners (compared lower-cased, as written in the file,
  // "@login" or "@org/team") owns one of the paths.
  bool matches(const std::vector<QString> &paths, const std::set<QString> &owners) const;

  // The index of the rule that decides a path, if any rule matches it.
  std::optional<std::size_t> decidingRule(const QString &path) const;

  // The tokens of one trimmed line: a backslash keeps a following blank inside
  // the token and is kept itself before anything else.
  static std::vector<QString> tokens(QStringView line);
  // The expression text of one pattern.
  static QString expression(const QString &pattern);

  // Steps of the expression engine one match may take. A match beyond it counts
  // as no match: a pattern built to backtrack must not stall the caller.
  static constexpr int matchLimit = 20000;

private:
  static constexpr qint32 none = -1;

  // How a rule with wildcards is found quickly: texts a matching path must hold.
  struct Wildcard {
    std::size_t rule;
    QString prefix;              // the path starts with it (rules anchored at the root)
    QString suffix;              // the path ends with it (rules that end with a written-out name)
    std::vector<QString> pieces; // the path contains each
    // Pieces that are one whole component between slashes ("/name/"): the
    // path has that component before its last one. Numbers, and the texts.
    std::vector<int> components;
    std::vector<QString> componentPieces;
  };
  // The numbers of the components of one path before its last, as far as the file names them.
  struct PathComponents {
    static constexpr int capacity = 32;
    int numbers[capacity];
    int count = 0;
    bool complete = true; // false: more components than fit; search the text instead
  };
  // A run of leading components written out in rules anchored at the root.
  struct Node {
    qint32 inside = none; // the highest rule that matches paths below it
    qint32 exact = none;  // the highest rule that matches it as the whole path
  };

  void index(std::size_t rule, const QString &pattern);
  qint32 node(qint32 parent, int component);
  int component(QStringView text);
  bool expressionMatches(std::size_t rule, const QString &path) const;
  std::optional<std::size_t> decidingRuleByExpressions(const QString &path) const;
  bool wildcardMatches(const Wildcard &candidate, const QString &path, const PathComponents &components) const;

  int m_invalidLines = 0;
  std::vector<Rule> m_rules;

  // Rules without wildcards are looked up, not tried: the components they
  // name, numbered; a tree of the leading runs of components named by rules
  // anchored at the root (node 0 is the root); and, for rules free to match at
  // any level, the highest rule by component, one list for components followed
  // by more of the path ("inside") and one for the last component.
  KeyTable m_components;
  std::vector<Node> m_nodes{Node{}};
  struct Child {
    quint64 key = 0; // parent node and component
    qint32 node = none;
  };
  struct ChildTable {
    std::vector<Child> slots = std::vector<Child>(16);
    std::size_t count = 0;
    std::size_t slot(quint64 key) const;
    qint32 find(qint32 parent, int component) const;
  };
  ChildTable m_children;
  std::vector<qint32> m_componentInside;
  std::vector<qint32> m_componentLast;
  // Rules with wildcards, highest first: those whose first component is
  // written out, by that component, and all others.
  std::vector<std::vector<Wildcard>> m_wildcardsByFirstComponent;
  std::vector<Wildcard> m_otherWildcards;

  // Shared by copies: the engine's limit is reported once per file.
  std::shared_ptr<std::once_flag> m_limitReported = std::make_shared<std::once_flag>();
};

} // namespace zorvane
