/*
 * Checks which owner/name strings may be turned into a REST repository path. Empty segments from
 * extra slashes are dropped, after which exactly two valid names must remain.
 */
#include "github/GitHubPath.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace zorvane;

TEST(GitHubPath, RepositoryPathsOnlyFromValidatedOwnerAndName) {
  const struct {
    const char *repo;
    std::optional<QString> path;
  } cases[] = {
      {"acme/web", QStringLiteral("/repos/acme/web")},
      {"Acme-Corp/my_repo.js", QStringLiteral("/repos/Acme-Corp/my_repo.js")},
      {"acme//web", QStringLiteral("/repos/acme/web")},
      {"/acme/web/", QStringLiteral("/repos/acme/web")},
      {"acme", std::nullopt},
      {"acme/web/pulls", std::nullopt},
      {"acme/..", std::nullopt},
      {"./web", std::nullopt},
      {"acme/web?x=1", std::nullopt},
      {"acme/web#1", std::nullopt},
      {"acme/we b", std::nullopt},
      {"acme/%2e%2e", std::nullopt},
      {"acme/wéb", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.repo);
    // The samples are UTF-8; decoding them keeps the accented letter one character, so it is
    // refused as a letter.
    EXPECT_EQ(GitHubPath::repository(QString::fromUtf8(c.repo)), c.path);
  }
  // A name may have 100 characters at most; 101 is refused.
  EXPECT_TRUE(GitHubPath::isName(QString(100, QLatin1Char('a'))));
  EXPECT_FALSE(GitHubPath::isName(QString(101, QLatin1Char('a'))));
}
