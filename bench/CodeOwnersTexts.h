// The CODEOWNERS files and changed paths the benchmarks use.
#pragma once

#include "github/following/GitHubFollowingClient.h"

#include <QString>
#include <QStringList>

#include <random>
#include <vector>

namespace zorvane::bench {

constexpr int areas = 40;
constexpr int modulesPerArea = 44;
const char *const extensions[] = {"go", "ts", "tsx", "py", "java", "kt", "swift", "rs", "proto", "md", "yaml", "json"};

// A file of 2,000 rules, written the way monorepos write theirs.
inline QString codeOwnersText() {
  QStringList lines{QStringLiteral("# Owners of the monorepo. The last matching pattern wins."),
                    QStringLiteral("*                          @acme/platform-leads"), QString()};
  int rules = 1;
  auto rule = [&](const QString &line) {
    lines.push_back(line);
    ++rules;
  };
  lines.push_back(QStringLiteral("# Languages and tooling"));
  for (const char *extension : extensions)
    rule(QStringLiteral("*.%1  @acme/lang-%1").arg(QLatin1String(extension)));
  rule(QStringLiteral("Makefile                   @acme/build"));
  rule(QStringLiteral("BUILD.bazel                @acme/build"));
  rule(QStringLiteral("**/testdata/               @acme/test-infra"));
  rule(QStringLiteral("docs/                      @acme/docs"));
  for (int area = 0; area < areas; ++area) {
    lines.push_back(QString());
    lines.push_back(QStringLiteral("# Area %1").arg(area));
    rule(QStringLiteral("/area%1/                  @acme/area%1-leads").arg(area));
    for (int module = 0; module < modulesPerArea; ++module)
      rule(QStringLiteral("/area%1/module%2/         @acme/team-%3 @owner%4")
               .arg(area)
               .arg(module)
               .arg((area * modulesPerArea + module) % 97)
               .arg(module));
    rule(QStringLiteral("/area%1/**/*.proto        @acme/api-review").arg(area));
    rule(QStringLiteral("/area%1/*/config/         @acme/sre").arg(area));
    rule(QStringLiteral("/area%1/module?/docs/     @acme/docs @acme/area%1-leads").arg(area));
  }
  lines.push_back(QString());
  lines.push_back(QStringLiteral("# Security, last so it always wins"));
  while (rules < 2000)
    rule(QStringLiteral("/area%1/module%2/secrets/   @acme/security").arg(rules % areas).arg(rules % modulesPerArea));
  return lines.join(QLatin1Char('\n'));
}

// 200 pull requests of 300 changed files each, most of them within one area.
inline std::vector<std::vector<QString>> changedFiles() {
  std::mt19937 random(7);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  std::vector<std::vector<QString>> pullRequests(200);
  for (auto &paths : pullRequests) {
    const int area = pick(areas);
    for (int file = 0; file < 300; ++file) {
      const int module = pick(modulesPerArea + 6); // some paths fall outside every module
      QString path = QStringLiteral("area%1/module%2/").arg(pick(8) == 0 ? pick(areas) : area).arg(module);
      for (int depth = pick(4); depth > 0; --depth)
        path += QStringLiteral("pkg%1/").arg(pick(12));
      if (pick(20) == 0)
        path += QStringLiteral("testdata/");
      path += QStringLiteral("file_%1.%2").arg(file).arg(QLatin1String(extensions[pick(std::size(extensions))]));
      paths.push_back(path);
    }
  }
  return pullRequests;
}

// The largest file a download accepts, written as a large monorepo writes its rules.
inline QString largestOrdinaryText() {
  QString text = codeOwnersText() + QLatin1Char('\n');
  for (int area = areas;; ++area) {
    QString block = QStringLiteral("\n# Area %1\n/area%1/  @acme/area%1-leads\n").arg(area);
    for (int module = 0; module < modulesPerArea; ++module)
      block += QStringLiteral("/area%1/module%2/  @acme/team-%3 @owner%4\n")
                   .arg(area)
                   .arg(module)
                   .arg(module % 97)
                   .arg(module);
    block += QStringLiteral("/area%1/**/*.proto  @acme/api-review\n/area%1/*/config/  @acme/sre\n").arg(area);
    if (text.size() + block.size() >= GitHubFollowingClient::maximumCodeOwnersBytes)
      break;
    text += block;
  }
  return text;
}

// The largest file a download accepts, of the rules `fill` writes for 0, 1, 2 and so on.
template <class Rule> QString largestFileOf(Rule fill) {
  QString text;
  for (int rule = 0;; ++rule) {
    const QString line = fill(rule) + QLatin1Char('\n');
    if (text.size() + line.size() > GitHubFollowingClient::maximumCodeOwnersBytes)
      return text;
    text += line;
  }
}

// Rules of three stars each, "wI*wJ*wK*".
inline QString largestStarFile() {
  return largestFileOf(
      [](int rule) { return QStringLiteral("w%1*w%2*w%3* @x").arg(rule).arg(rule + 1).arg(rule + 2); });
}

// Rules of a star and one to 24 question marks each, "*wN??".
inline QString largestQuestionMarkFile() {
  return largestFileOf(
      [](int rule) { return QStringLiteral("*w%1%2 @x").arg(rule).arg(QString(1 + rule % 24, QLatin1Char('?'))); });
}

// The 3,000 changed paths of one pull request of a scan, some of whose directories look like the
// words of the star rules.
inline std::vector<QString> scanPaths(int pullRequest) {
  const char *const kinds[] = {"go", "ts", "py", "md", "proto"};
  std::vector<QString> paths;
  for (int file = 0; file < 3000; ++file)
    paths.push_back(QStringLiteral("area%1/module%2/w%3x%4/pkg%5/file_%6.%7")
                        .arg((pullRequest * 7 + file) % 400)
                        .arg(file % 44)
                        .arg(file * 13 % 9000)
                        .arg(file % 7)
                        .arg(file % 12)
                        .arg(file)
                        .arg(QLatin1String(kinds[file % 5])));
  return paths;
}

} // namespace zorvane::bench
