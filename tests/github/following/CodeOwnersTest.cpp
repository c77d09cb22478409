/*
 * Checks the parsing of CODEOWNERS text into rules and the choice of the rule that decides a path.
 * The tests follow the data: a line is split into tokens, its pattern becomes an RE2 expression,
 * the rules are compiled in groups, and the last rule that matches a path supplies its owners.
 * Tables pin each of these steps, and random files compare the grouped matching with a plain
 * search through every expression. The later tests cover stop checks and rules that outgrow the
 * memory given to a compile.
 */
#include "github/following/CodeOwners.h"
#include "github/following/GitHubFollowingClient.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <chrono>

#include "StopCheckStretch.h"
#include "support/QtPrinters.h"

using namespace zorvane;

namespace {

// Uses the default grouping and passes no stop check; tests that need either call the constructor
// themselves.
CodeOwners parsed(const QString &text) {
  return CodeOwners(text);
}

QString fixture(const QString &name) {
  // The file is opened without Qt's text flag, so its line endings reach the parser as they were
  // written. If it can't be opened, the expectation fails and the test goes on with empty text,
  // because ASSERT can't be used in a function that returns a value.
  QFile file(QStringLiteral(ZORVANE_TEST_DATA_DIR "/codeowners/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return QString::fromUtf8(file.readAll());
}

// The owners of the rule that decides the path; none when no rule matches it.
std::optional<std::set<QString>> ownersOf(const CodeOwners &owners, const QString &path) {
  const std::optional<std::size_t> rule = owners.decidingRule(path);
  if (!rule)
    return std::nullopt;
  // An empty set means that a rule decided the path and names nobody, which differs from nullopt,
  // where no rule matched. The index counts only the rules that were kept, so it is not a line
  // number.
  return owners.rules()[*rule].owners;
}

// Every rule's expression on its own, where "." is any character, a line feed too.
std::vector<std::unique_ptr<re2::RE2>> everyExpression(const CodeOwners &owners) {
  re2::RE2::Options options;
  // RE2 by default keeps "." from matching a line feed, and these expressions would then disagree
  // with the class on paths that contain one.
  options.set_dot_nl(true);
  std::vector<std::unique_ptr<re2::RE2>> out;
  for (const CodeOwners::Rule &rule : owners.rules()) {
    // RE2 objects can be neither copied nor moved, so the vector holds pointers to them.
    out.push_back(std::make_unique<re2::RE2>(rule.expression.toStdString(), options));
    EXPECT_TRUE(out.back()->ok()) << out.back()->error();
  }
  return out;
}

// The deciding rule found by trying every expression, from the last rule to the first.
std::optional<std::size_t> decidingRuleByEveryExpression(const std::vector<std::unique_ptr<re2::RE2>> &expressions,
                                                         const QString &path) {
  // The index is compared before it is lowered, which keeps the unsigned count from wrapping:
  // three rules are tried as 2, 1, 0, and an empty list is not entered at all.
  for (std::size_t rule = expressions.size(); rule-- > 0;) {
    // A partial match is enough because the expressions carry their own anchors; a pattern such as
    // "docs" relies on it to match at any depth.
    if (re2::RE2::PartialMatch(path.toStdString(), *expressions[rule]))
      return rule;
  }
  return std::nullopt;
}

} // namespace

TEST(CodeOwners, ExpressionOfEachPatternShape) {
  const struct {
    QString pattern;
    QString expression;
  } cases[] = {
      {"*", R"((?:^|/)[^/]*(?:/.*)?$)"},
      {"*.js", R"((?:^|/)[^/]*\.js(?:/.*)?$)"},
      {"docs", R"((?:^|/)docs(?:/.*)?$)"},
      {"docs/", R"((?:^|/)docs/.*$)"},
      {"/docs/", R"(^docs/.*$)"},
      {"/build/logs", R"(^build\/logs(?:/.*)?$)"},
      {"docs/*", R"(^docs\/[^/]*$)"},
      {"docs/*.md", R"(^docs\/[^/]*\.md$)"},
      {"apps/**", R"(^apps\/.*$)"},
      {"**/logs", R"(^(?:.*/)?logs(?:/.*)?$)"},
      {"a/**/b", R"(^a\/(?:.*/)?b(?:/.*)?$)"},
      {"file?.txt", R"((?:^|/)file[^/]\.txt(?:/.*)?$)"},
      {"docs/*/x", R"(^docs\/[^/]*\/x(?:/.*)?$)"},
      {"/", R"(^/.*$)"},
      {"My File+(1).md", R"((?:^|/)My\ File\+\(1\)\.md(?:/.*)?$)"},
      // Long text is quoted a piece at a time, a character that straddles two pieces whole.
      {QString(65535, QLatin1Char('a')) + QStringLiteral("\U0001F600b"),
       "(?:^|/)" + QString(65535, QLatin1Char('a')) + QStringLiteral("\U0001F600b(?:/.*)?$")},
  };
  for (const auto &c : cases) {
    // The label is cut to 20 characters because one pattern is over 65,000 long.
    SCOPED_TRACE(c.pattern.left(20).toStdString());
    EXPECT_EQ(CodeOwners::expression(c.pattern), c.expression);
  }
}

// Each row becomes a file with a single rule, so the outcome depends on that pattern alone. "*.js"
// also covers "a.js/x", since a directory may bear such a name, while "docs/" leaves out a plain
// file called "docs". The row with a zero character passes its length of 3, as the text would
// otherwise end at that character.
TEST(CodeOwners, PatternMatchesPath) {
  const struct {
    QString pattern;
    QString path;
    bool matches;
  } cases[] = {
      {"*", "a", true},
      {"*", "a/b/c.txt", true},
      {"*.js", "a.js", true},
      {"*.js", "src/a.js", true},
      {"*.js", "a.js/x", true},
      {"*.js", "a.jsx", false},
      {"docs", "docs", true},
      {"docs", "docs/a", true},
      {"docs", "x/docs/a", true},
      {"docs", "docsx", false},
      {"docs/", "docs/a", true},
      {"docs/", "x/docs/a", true},
      {"docs/", "docs", false},
      {"/docs/", "docs/a", true},
      {"/docs/", "docs", false},
      {"/docs/", "x/docs/a", false},
      {"/build/logs", "build/logs", true},
      {"/build/logs", "build/logs/a", true},
      {"/build/logs", "x/build/logs", false},
      {"docs/*", "docs/a", true},
      {"docs/*", "docs/a/b", false},
      {"docs/*.md", "docs/a.md", true},
      {"docs/*.md", "docs/x/a.md", false},
      {"apps/**", "apps/a", true},
      {"apps/**", "apps/a/b", true},
      {"apps/**", "apps", false},
      {"**/logs", "logs", true},
      {"**/logs", "a/logs", true},
      {"**/logs", "a/b/logs/c", true},
      {"**/logs", "catalogs", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/b/c", true},
      {"a/**/b", "ab", false},
      {"file?.txt", "file1.txt", true},
      {"file?.txt", "x/fileA.txt", true},
      {"file?.txt", "file12.txt", false},
      {"Docs", "docs/a", false},
      {"/", "a", false},
      {"/", "docs/a", false},
      {"a.b", "axb", false},
      {"docs/My\\ File.md", "docs/My File.md", true},
      // A wildcard stands for whole characters, those beyond 16 bits too.
      {"file?.txt", "file\u00e9.txt", true},
      {"file?.txt", "file\U0001F600.txt", true},
      {"file?.txt", "file\U0001F600\U0001F600.txt", false},
      {"caf\u00e9/*.md", "caf\u00e9/a.md", true},
      {"caf\u00e9", "cafe", false},
      {QString::fromUtf16(u"a\u0000b", 3), QString::fromUtf16(u"a\u0000b", 3), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE((c.pattern + QStringLiteral(" against ") + c.path).toStdString());
    // The pattern goes through the tokenizer here, so an escaped space in it is undone before the
    // expression is built.
    const CodeOwners owners = parsed(c.pattern + QStringLiteral(" @me"));
    // Without this stop, a pattern refused by the parser would leave no rule, and the rows that
    // expect no match would pass for the wrong reason.
    ASSERT_EQ(owners.rules().size(), 1u);
    EXPECT_EQ(owners.decidingRule(c.path).has_value(), c.matches);
    EXPECT_EQ(owners.matches({c.path}, {QStringLiteral("@me")}), c.matches);
  }
}

// A line feed is a character of the path like any other: every wildcard and
// every "anything inside" may span it.
TEST(CodeOwners, PathsWithLineFeedsMatchLikeOthers) {
  const struct {
    QString pattern;
    QString path;
    bool matches;
  } cases[] = {
      {"docs", "docs/a\nb", true},     {"docs/", "docs/a\nb", true},      {"/docs/", "docs/\n", true},
      {"docs/**", "docs/a\n/b", true}, {"**/logs", "a\nb/logs", true},    {"a/**/b", "a/x\ny/b", true},
      {"*.md", "a\nb.md", true},       {"file?.txt", "file\n.txt", true}, {"docs", "docs\n", false},
      {"docs", "\ndocs", false},       {"/docs/", "x\n/docs/a", false},   {"docs/*", "docs/a\n/b", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE((c.pattern + QStringLiteral(" against ") + c.path).toStdString());
    // The catch-all rule comes first, so a path that the tested pattern misses falls to @other.
    // Each row is thereby checked from both sides.
    const CodeOwners owners = parsed(QStringLiteral("* @other\n") + c.pattern + QStringLiteral(" @me"));
    EXPECT_EQ(owners.matches({c.path}, {QStringLiteral("@me")}), c.matches);
    EXPECT_EQ(owners.matches({c.path}, {QStringLiteral("@other")}), !c.matches);
  }
}

// A backslash is dropped only before white space, which then joins the token; before other
// characters, or at the end of the line, it stays. A no-break space separates tokens too. "#" is
// an ordinary token at this stage, and cutting off the comment is left to the parsing of the
// rules. In the two long rows, the backslash and its space, or the two halves of the emoji, lie on
// either side of position 4096, where a piece could end.
TEST(CodeOwners, Tokens) {
  const struct {
    QString line;
    std::vector<QString> tokens;
  } cases[] = {
      {"docs/  @Org/Team  @User  # reviewers", {"docs/", "@Org/Team", "@User", "#", "reviewers"}},
      {R"(docs/My\ File.md @me)", {"docs/My File.md", "@me"}},
      {"a\\\tb", {"a\tb"}},
      {R"(a\*b)", {R"(a\*b)"}},
      {R"(foo\)", {R"(foo\)"}},
      {R"(\\x)", {R"(\\x)"}},
      {"a\u00a0b c", {"a", "b", "c"}},
      {R"(x\ \ y z)", {"x  y", "z"}},
      {R"(\)", {R"(\)"}},
      // A long line is read a piece at a time.
      {QString(4095, QLatin1Char('a')) + R"(\ b c)", {QString(4095, QLatin1Char('a')) + " b", "c"}},
      {QString(4095, QLatin1Char('a')) + "\U0001F600 b", {QString(4095, QLatin1Char('a')) + "\U0001F600", "b"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line.left(40).toStdString());
    EXPECT_EQ(CodeOwners::tokens(c.line), c.tokens);
  }
}

TEST(CodeOwners, ParsingKeepsRulesAndCountsUnsupportedLines) {
  // Blank lines and comments are neither rules nor invalid lines.
  const CodeOwners empty = parsed(QStringLiteral("\n  \n# only a comment\n\t# another\n"));
  EXPECT_EQ(empty.rules().size(), 0u);
  EXPECT_EQ(empty.invalidLines(), 0);
  EXPECT_FALSE(empty.matches({QStringLiteral("a"), QStringLiteral("docs/b")}, {QStringLiteral("@me")}));

  // The first line yields two owners: "@User" and "@user" fold into one, and what follows "#" is
  // dropped. The next four lines are each counted as invalid and take no rule number, so "lib/"
  // becomes rule 1 although it stands on the sixth line.
  const CodeOwners owners = parsed(QStringLiteral("docs/  @Org/Team  @User  @user # reviewers @ignored\n"
                                                  "!foo @me\n"
                                                  "src/[ab].c @me\n"
                                                  "a\\*b @me\n"
                                                  "foo\\ \n"
                                                  "lib/ @Lib\n"));
  EXPECT_EQ(owners.invalidLines(), 4);
  ASSERT_EQ(owners.rules().size(), 2u);
  EXPECT_EQ(owners.rules()[0].owners, (std::set<QString>{"@org/team", "@user"}));
  EXPECT_EQ(owners.rules()[1].owners, (std::set<QString>{"@lib"}));
  EXPECT_EQ(owners.rules()[0].expression, CodeOwners::expression("docs/"));
}

TEST(CodeOwners, EveryLineBreakEndsALine) {
  const QString breaks[] = {
      "\n", "\r", "\r\n", "\v", "\f", QString(QChar(0x85)), QString(QChar(0x2028)), QString(QChar(0x2029))};
  for (const QString &lineBreak : breaks) {
    // The label shows the break as hexadecimal bytes, because the characters themselves can't be
    // told apart in a log.
    SCOPED_TRACE(lineBreak.toUtf8().toHex().toStdString());
    const CodeOwners owners = parsed(QStringLiteral("* @a") + lineBreak + QStringLiteral("/docs/ @b") + lineBreak);
    // A break taken for an ordinary space would merge both lines into one rule, whose tokens after
    // the pattern would include "/docs/" and "@b".
    ASSERT_EQ(owners.rules().size(), 2u);
    EXPECT_EQ(owners.rules()[0].owners, std::set<QString>{"@a"});
  }
}

TEST(CodeOwners, LastMatchingRuleDecides) {
  // The last rule has no owners on purpose. "docs/generated/api.md" matches all three rules, and
  // the third leaves it without an owner instead of handing it back to @b. "src/docs/x" stays with
  // @a because "/docs/" is tied to the root.
  const CodeOwners owners = parsed(QStringLiteral("* @a\n/docs/ @b\n/docs/generated/\n"));
  const struct {
    QString path;
    QString owner; // empty: owned by nobody
  } cases[] = {
      {"README.md", "@a"},
      {"src/docs/x", "@a"},
      {"docs/guide.md", "@b"},
      {"docs/generated/api.md", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // For the row with an empty owner both comparisons expect false, so the path may belong to
    // neither.
    EXPECT_EQ(owners.matches({c.path}, {QStringLiteral("@a")}), c.owner == "@a");
    EXPECT_EQ(owners.matches({c.path}, {QStringLiteral("@b")}), c.owner == "@b");
  }
  // The first path is owned by nobody, so the answer has to come from the second one.
  EXPECT_TRUE(
      owners.matches({QStringLiteral("docs/generated/api.md"), QStringLiteral("docs/x")}, {QStringLiteral("@B")}))
      << "any owned path is enough";
}

TEST(CodeOwners, OwnersCompareWithoutLetterCase) {
  const CodeOwners owners = parsed(QStringLiteral("/src/ @Org/Team\n"));
  EXPECT_TRUE(owners.matches({QStringLiteral("src/a.c")}, {QStringLiteral("@org/TEAM")}));
  EXPECT_FALSE(owners.matches({QStringLiteral("src/a.c")}, {QStringLiteral("org/team")})) << "no @ added";
}

TEST(CodeOwners, FixturesAsLargeProjectsWriteThem) {
  using Owners = std::optional<std::set<QString>>;
  // Asking for matches would give false in both of these cases; comparing the owner sets keeps a
  // rule without owners apart from a path that no rule covers.
  const Owners nobody = std::set<QString>{};
  const Owners noRule = std::nullopt;
  const struct {
    const char *file;
    int invalidLines;
    std::size_t rules;
    std::vector<std::pair<QString, Owners>> paths;
  } fixtures[] = {
      {"monorepo.CODEOWNERS",
       3,
       21,
       {
           {"README", std::set<QString>{"@acme/platform-leads"}},
           {".github/workflows/ci.yml", std::set<QString>{"@acme/build-infra"}},
           {".github/workflows/release.yml", std::set<QString>{"@acme/release-managers", "@jdoe"}},
           {"tools/build/rules.bzl", std::set<QString>{"@acme/build-infra"}},
           {"examples/Makefile", std::set<QString>{"@acme/build-infra"}},
           {"services/search/Makefile", std::set<QString>{"@acme/search"}},
           {"services/payments/api/handler.go", std::set<QString>{"@acme/payments"}},
           {"services/payments/db/migrations/001.sql", std::set<QString>{"@acme/payments", "@acme/dba"}},
           {"services/payments/migrations/001.sql", std::set<QString>{"@acme/payments", "@acme/dba"}},
           {"services/payments/config/app.yaml", std::set<QString>{"@acme/sre"}},
           {"services/search/vendor/lib.go", nobody},
           {"services/search/vendor", nobody},
           {"apps/web/src/i18n/de/strings.json", std::set<QString>{"@acme/localization"}},
           {"apps/web/src/App.snap", std::set<QString>{"@acme/web-testing"}},
           {"apps/mobile/ios/View.swift", std::set<QString>{"@acme/mobile"}},
           {"docs/Getting Started.md", std::set<QString>{"@acme/docs", "@mwong"}},
           {"docs/api/v2/index.md", std::set<QString>{"@acme/api-docs"}},
           {"docs/api/v10/index.md", std::set<QString>{"@acme/docs"}},
           {"docs/internal/plan.md", std::set<QString>{"@acme/docs"}},
           {"services/payments/secrets/key.pem", std::set<QString>{"@acme/security"}},
           {"apps/web/SECURITY.md", std::set<QString>{"@acme/security"}},
       }},
      {"sections.CODEOWNERS",
       4,
       7,
       {
           {"server/main.go", std::set<QString>{"@acme/backend"}},
           {"server/db/schema.sql", std::set<QString>{"@acme/backend", "@acme/dba"}},
           {"client/src/app.test.ts", std::set<QString>{"@acme/frontend", "@qa-bot"}},
           {"client/src/app.ts", std::set<QString>{"@acme/frontend"}},
           {"client/README.md", nobody},
           {"client/guide.md", std::set<QString>{"@acme/docs"}},
           {"tools/run.sh", noRule},
       }},
      {"windows.CODEOWNERS",
       0,
       4,
       {
           {"build.gradle", std::set<QString>{"@lead"}},
           {"src/ui/View.kt", std::set<QString>{"@ui-team", "@lead"}},
           {"src/core/notes.txt", std::set<QString>{"@docs"}},
       }},
  };
  for (const auto &f : fixtures) {
    SCOPED_TRACE(f.file);
    const CodeOwners owners = parsed(fixture(QString::fromLatin1(f.file)));
    // The counts would reveal a line that was dropped or misread even if none of the listed paths
    // depends on it.
    EXPECT_EQ(owners.invalidLines(), f.invalidLines);
    EXPECT_EQ(owners.rules().size(), f.rules);
    for (const auto &[path, expected] : f.paths) {
      SCOPED_TRACE(path.toStdString());
      EXPECT_EQ(ownersOf(owners, path), expected);
    }
  }
}

// Matching all rules at once, in groups of any size, must name the same rule
// as trying every expression on its own, for any pattern and path.
TEST(CodeOwners, RulesMatchedTogetherAgreeWithEveryExpression) {
  // The slash and the single star are listed twice so that they are drawn more often, which yields
  // more patterns with several components. The path pieces include "//", line feeds and a
  // character beyond 16 bits to reach unusual paths.
  const QString patternPieces[] = {"a", "b",  "ab", ".",   "-",   "/",   "/",   "*",
                                   "*", "**", "?",  "**/", "a.b", "/a/", "/b/", "\u00e9"};
  const QString pathPieces[] = {"a",  "b",  "ab", "a.b", ".",      "-", "/",      "/",
                                "//", "a/", "b/", "\n",  "\u2028", "x", "\u00e9", "\U0001F600"};
  // The fixed seed produces the same files and paths on each run, so a failure can be repeated.
  QRandomGenerator random(20240501);
  auto build = [&](const auto &pieces, int maxPieces) {
    QString text;
    // The bounded call returns 0 to one less than the limit, so adding 1 gives between one piece
    // and the limit, and the text is not empty.
    const int count = 1 + random.bounded(maxPieces);
    for (int i = 0; i < count; ++i)
      text += pieces[random.bounded(int(std::size(pieces)))];
    return text;
  };
  const std::size_t groupSizes[] = {1, 5, CodeOwners::Grouping{}.rules};
  for (int file = 0; file < 300; ++file) {
    QString text;
    for (int line = 0; line < 12; ++line)
      text += build(patternPieces, 5) + QStringLiteral(" @o%1\n").arg(line);
    // The sizes take turns, so each serves 100 of the 300 files. Sizes 1 and 5 are below the 12
    // lines of a file, which makes the last match come from several groups that have to be
    // compared.
    const std::size_t rulesPerSet = groupSizes[file % std::size(groupSizes)];
    const CodeOwners owners(text, {rulesPerSet});
    // The expressions come from the rules the class kept, so a line it refused is missing on both
    // sides and the indexes still agree. They are compiled once for a file and reused for its 40
    // paths.
    const auto expressions = everyExpression(owners);
    for (int p = 0; p < 40; ++p) {
      const QString path = build(pathPieces, 6);
      ASSERT_EQ(owners.decidingRule(path), decidingRuleByEveryExpression(expressions, path))
          << "rules per set: " << rulesPerSet << "\nfile:\n"
          << text.toStdString() << "path: " << path.toStdString();
    }
  }
}

// Rules that only paths with a certain component can meet (one of a text, or beginning with it) are
// grouped apart from the others; the last matching rule still decides, whichever groups hold it and
// however a path reaches them.
TEST(CodeOwners, RulesGroupedByTheirComponentStillDecideInFileOrder) {
  // The order of these rules matters. "src/docs/a.md" matches the first five, and the fifth
  // decides. "lib/docs/a.md" meets "lib" in its first component and "docs" in its second, but
  // "lib" wins because it stands later in the file, not because of its place in the path.
  const QString text = QStringLiteral("* @any\n"
                                      "/src/ @src\n"
                                      "docs @docs\n"
                                      "*.md @md\n"
                                      "/src/docs/ @src-docs\n"
                                      "lib @lib\n"
                                      "libr* @libr\n"
                                      "/tool*/ @tools\n"
                                      "/package-*/ @packages\n");
  const struct {
    QString path;
    QString owner;
  } cases[] = {
      {"README", "@any"},
      {"src", "@any"},
      {"src/a.c", "@src"},
      {"src/docs/a.md", "@src-docs"},
      {"x/docs/a.md", "@md"},
      {"x/docs/a.c", "@docs"},
      {"docs/lib/a.md", "@lib"},
      {"lib/docs/a.md", "@lib"},
      {"x/src/a.c", "@any"},
      {"srcx/a.c", "@any"},
      {"x/docsx/a.c", "@any"},
      {"x/library/a.md", "@libr"},
      {"x/libr", "@libr"},
      {"tools/a.md", "@tools"},
      {"tool", "@any"},
      {"x/tools/a.c", "@any"},
      {"package-a/b.md", "@packages"},
      {"pack/b.c", "@any"},
      {"packagex/b.c", "@any"},
  };
  // One rule to a group spreads the matches of a path over the most groups, and two gives a
  // mixture; the expected owners are the same for each size.
  for (const std::size_t rulesPerGroup : {std::size_t(1), std::size_t(2), CodeOwners::Grouping{}.rules}) {
    const CodeOwners owners(text, {rulesPerGroup});
    for (const auto &c : cases) {
      SCOPED_TRACE(c.path.toStdString() + ", rules per group " + std::to_string(rulesPerGroup));
      // The first rule matches every path, so a missing result is an error in each row.
      EXPECT_EQ(ownersOf(owners, c.path), std::set<QString>{c.owner});
    }
  }
}

// Rules that a backtracking engine needs too many steps for decide like any
// other rule, whatever the length of the path.
TEST(CodeOwners, RulesDecideWhereABacktrackingEngineGivesUp) {
  // The pattern wants 24 letters "a" with anything between them and a "b" at the end. A run of
  // 3,000 "a" can be shared out among the stars in a vast number of ways, and without the final
  // "b" a backtracking engine would have to try them before it could say no.
  const QString stars = QStringLiteral("*a").repeated(24) + QStringLiteral("*b @me\n");
  const QString manyA(3000, QLatin1Char('a'));
  const struct {
    QString file;
    QString path;
    QString owner;
  } cases[] = {
      {"* @other\n**/**/**/**/y @me\n", "y" + QStringLiteral("/a").repeated(18) + "/z", "@me"},
      {"* @other\n**/**/**/x @me\n", "x/" + QStringLiteral("a/").repeated(36) + "a", "@me"}, // 75 characters
      {"* @other\n**/**/**/x @me\n", "y/" + QStringLiteral("a/").repeated(36) + "a", "@other"},
      {"* @other\n" + stars, manyA + "b", "@me"},
      {"* @other\n" + stars, "b" + manyA, "@other"},
      {"* @other\n" + stars, "src/" + manyA + "/b", "@other"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE((c.file + " against " + c.path.left(80)).toStdString());
    const CodeOwners owners(c.file);
    // Asking for the opposite owner as well catches a search that was given up and taken for no
    // match: the path would then fall to @other.
    const QString otherOwner = c.owner == "@me" ? QStringLiteral("@other") : QStringLiteral("@me");
    EXPECT_TRUE(owners.matches({c.path}, {c.owner}));
    EXPECT_FALSE(owners.matches({c.path}, {otherOwner}));
  }
}

TEST(CodeOwners, MatchingStopsWhenAskedAndSaysSo) {
  const CodeOwners owners(QStringLiteral("* @other\n/docs/ @me\n"));
  const std::vector<QString> paths{QStringLiteral("a"), QStringLiteral("docs/b")};
  // The first question is answered no and the second yes, so "a" is examined and found to belong
  // to someone else, and the work stops before "docs/b". The result is nullopt rather than false,
  // since the remaining path might have been owned.
  int asked = 0;
  EXPECT_EQ(owners.matches(paths, {QStringLiteral("@me")}, [&] { return ++asked > 1; }), std::nullopt)
      << "stopped before the second path";
  EXPECT_EQ(owners.matches(paths, {QStringLiteral("@me")}, [] { return false; }), std::optional<bool>(true));
  // With no paths there is nothing left undecided, so the answer is false even though the check
  // asks to stop.
  EXPECT_EQ(owners.matches({}, {QStringLiteral("@me")}, [] { return true; }), std::optional<bool>(false));
}

// A group whose program outgrows its memory is split, and a rule too large to share a group's memory
// compiles on its own; the rules keep their numbers. A rule too large for a program of its own is
// skipped, and the rules after it are numbered as if it had never been.
TEST(CodeOwners, RulesBeyondAGroupsMemoryAreSplitAndKeepTheirOrder) {
  // Rules that begin with a wildcard, which any path may meet: grouped in file order.
  QString text;
  for (int rule = 0; rule < 8; ++rule) {
    text += QStringLiteral("*/r%1/").arg(rule) + QString(300, QLatin1Char('x')) + QStringLiteral(" @o%1\n").arg(rule);
    if (rule == 3)
      text += QStringLiteral("*/r8/") + QString(2000, QLatin1Char('x')) + QStringLiteral(" @alone\n");
    if (rule == 5)
      text += QStringLiteral("*/r9/") + QString(5000, QLatin1Char('x')) + QStringLiteral(" @refused\n");
  }
  text += QStringLiteral("*/r3/ @last\n");
  // Room for about three of the short rules a group, and for the rule of 2,000 characters alone.
  const CodeOwners::Grouping grouping{10, 128 << 10, 256 << 10};
  ASSERT_EQ(CodeOwners(QStringLiteral("/a/") + QString(5000, QLatin1Char('x')), grouping).invalidLines(), 1)
      << "the memory is small enough to matter";
  const CodeOwners owners(text, grouping);
  EXPECT_EQ(owners.invalidLines(), 1);
  ASSERT_EQ(owners.rules().size(), 10u);
  // Directory r3 gives 9 in both columns: its long rule is number 3, but the last rule covers
  // everything inside "r3" and comes later. For r9 no rule is left, so both columns are empty.
  const struct {
    int directory;
    int length;
    std::optional<std::size_t> rule;       // of the path
    std::optional<std::size_t> longerRule; // of the path with one more character
  } cases[] = {
      {0, 300, 0, {}}, {1, 300, 1, {}}, {2, 300, 2, {}},   {3, 300, 9, 9},  {8, 2000, 4, {}},
      {4, 300, 5, {}}, {5, 300, 6, {}}, {9, 5000, {}, {}}, {6, 300, 7, {}}, {7, 300, 8, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.directory);
    // The leading "a" fills the component that the star at the start of each pattern requires.
    const QString path = QStringLiteral("a/r%1/").arg(c.directory) + QString(c.length, QLatin1Char('x'));
    EXPECT_EQ(owners.decidingRule(path), c.rule);
    // One more letter has to break the match, which shows that the whole long text was compiled
    // and not just its beginning.
    EXPECT_EQ(owners.decidingRule(path + QLatin1Char('x')), c.longerRule);
  }
}

// The engine cannot be stopped while it compiles, and it reads all it is given before it finds that
// the program outgrows its memory: whatever the rules and however long their lines, no compile, nor
// any other piece of the work, keeps the stop check waiting long. Counted in the thread's CPU time,
// which a busy machine leaves as it is.
TEST(CodeOwners, StopIsAskedOftenWhateverTheRulesCost) {
  // The texts are sized from the client's limit, so they are about as long as the longest file it
  // accepts and grow with it if it is raised.
  const qsizetype oneLine = GitHubFollowingClient::maximumCodeOwnersBytes - 1;
  QString outgrowing;
  // The number after "w" makes the rules differ. Each is small enough to be kept, as the expected
  // count of 0 shows, but together they hold 332,800 question marks.
  for (int rule = 0; rule < 512; ++rule)
    outgrowing += QStringLiteral("*w%1").arg(rule) + QString(650, QLatin1Char('?')) + QStringLiteral(" @x\n");
  const struct {
    const char *rules;
    QString text;
    int invalidLines;
  } cases[] = {
      {"groups whose rules could never fit their memory together", outgrowing, 0},
      {"a rule that could never fit a program of its own",
       QStringLiteral("*w") + QString(256 * 1024, QLatin1Char('?')) + QStringLiteral(" @x\n"), 1},
      // Files of one line at the size limit.
      {"a line of ?", QString(oneLine - 3, QLatin1Char('?')) + QStringLiteral(" @x"), 1},
      {"a line of */", QStringLiteral("*/").repeated(oneLine / 2 - 2) + QStringLiteral(" @x"), 1},
      {"a line of letters", QString(oneLine - 3, QLatin1Char('a')) + QStringLiteral(" @x"), 1},
      {"a line of a million owners", QStringLiteral("*") + QStringLiteral(" @x").repeated(oneLine / 3), 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rules);
    test::StopCheckStretch stretch;
    // The empty braces select the default grouping, so the stretches measured are those of
    // ordinary use.
    const CodeOwners owners(c.text, {}, stretch.stop());
    const std::chrono::nanoseconds longest = stretch.longest();
    EXPECT_EQ(owners.invalidLines(), c.invalidLines);
    // The bound applies to the longest single gap between two stop checks, not to the total time,
    // which may be greater.
    EXPECT_LT(longest, std::chrono::milliseconds(1500))
        << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms without a stop check";
  }
}

// A rule the engine cannot hold costs that rule, as an unsupported line does; so does one whose
// expression is longer than a compile may be given (an eighth of a group's 4 MiB), which would keep
// the stop check waiting. One of 100,000 characters of text or stars compiles, and one of 20,000 "?".
TEST(CodeOwners, ARuleTooLargeForTheEngineCostsOnlyThatRule) {
  // The 600,000 letters exceed an eighth of 4 MiB, which is 524,288.
  const QString huge(600000, QLatin1Char('a'));
  const CodeOwners owners(QStringLiteral("* @a\n") + huge + QStringLiteral(" @b\n/docs/ @c\n"));
  EXPECT_EQ(owners.invalidLines(), 1);
  // The rule after the refused one moves up to index 1, and the rules on both sides of it still
  // decide their paths below.
  ASSERT_EQ(owners.rules().size(), 2u);
  EXPECT_EQ(ownersOf(owners, QStringLiteral("docs/x")), std::set<QString>{"@c"});
  EXPECT_EQ(ownersOf(owners, QStringLiteral("src/main.c")), std::set<QString>{"@a"});

  const struct {
    const char *label;
    QString pattern;
    bool compiles;
  } large[] = {
      {"text", "/src/" + QString(99995, QLatin1Char('a')), true},
      {"stars", QStringLiteral("a*").repeated(50000), true},
      {"question marks within a compile's text", QString(20000, QLatin1Char('?')), true},
      {"question marks beyond it", QString(21000, QLatin1Char('?')), false},
      {"letters and question marks beyond it", QStringLiteral("a?").repeated(50000), false},
  };
  for (const auto &c : large) {
    SCOPED_TRACE(c.label);
    const CodeOwners file(QStringLiteral("* @a\n") + c.pattern + QStringLiteral(" @b\n"));
    // A pattern that compiles adds a second rule and no invalid line; a refused one adds an
    // invalid line and leaves the catch-all alone.
    EXPECT_EQ(file.invalidLines(), c.compiles ? 0 : 1);
    EXPECT_EQ(file.rules().size(), c.compiles ? 2u : 1u);
    // Paths of 100,000 characters are left out: a sanitized build takes a minute to match them.
    EXPECT_EQ(ownersOf(file, QStringLiteral("src/main.c")), std::set<QString>{"@a"});
  }
}
