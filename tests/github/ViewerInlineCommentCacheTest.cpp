/*
 * Checks how cached answers are keyed, dropped and shared. A key is built from a token, a viewer
 * and a pull request. A stored bool comes back for an equal key, while an unknown key gives
 * nullopt, so a cached false stays distinct from no answer.
 */
#include "github/ViewerInlineCommentCache.h"

#include "github/GitHubAPIClient.h"

#include <gtest/gtest.h>

#include "support/PullRequestFixtures.h"

#include "GitHubTestData.h"

using namespace zorvane;
using Key = ViewerInlineCommentCache::Key;

namespace {

// The update time is fixed so that two calls with one number give equal keys, and a test can then
// change one field at a time.
PullRequest pr(int number) {
  PullRequest p = test::makePullRequest(QStringLiteral("acme/web"), number);
  p.updatedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
  return p;
}

} // namespace

TEST(ViewerInlineCommentCache, KeyChangesWithPullRequestViewerAndToken) {
  const Key key = Key::make(QStringLiteral("tok"), QStringLiteral("Octo"), pr(1));
  EXPECT_EQ(key, Key::make(QStringLiteral("tok"), QStringLiteral("octo"), pr(1)));
  EXPECT_EQ(key.credential.size(), 32);
  EXPECT_FALSE(key.credential.contains("tok"));
  EXPECT_EQ(key.identity, QStringLiteral("acme/web#1"));

  PullRequest newer = pr(1);
  newer.updatedAt = newer.updatedAt.addSecs(1);
  PullRequest headed = pr(1);
  headed.headCommitOID = QStringLiteral("abc");
  PullRequest decided = pr(1);
  decided.reviewDecision = QStringLiteral("APPROVED");
  PullRequest commented = pr(1);
  commented.commentCount = 1;
  // Each of these changes one input of the first key, so a field left out of the comparison would
  // show up as a false hit.
  const Key others[] = {Key::make(QStringLiteral("other"), QStringLiteral("octo"), pr(1)),
                        Key::make(QStringLiteral("tok"), QStringLiteral("someone"), pr(1)),
                        Key::make(QStringLiteral("tok"), QStringLiteral("octo"), pr(2)),
                        Key::make(QStringLiteral("tok"), QStringLiteral("octo"), newer),
                        Key::make(QStringLiteral("tok"), QStringLiteral("octo"), headed),
                        Key::make(QStringLiteral("tok"), QStringLiteral("octo"), decided),
                        Key::make(QStringLiteral("tok"), QStringLiteral("octo"), commented)};
  ViewerInlineCommentCache cache;
  cache.store(true, key);
  for (const Key &other : others) {
    EXPECT_FALSE(other == key);
    EXPECT_EQ(cache.value(other), std::nullopt);
  }
  EXPECT_EQ(cache.value(key), true);
  // Storing under a key already present replaces its value.
  cache.store(false, key);
  EXPECT_EQ(cache.value(key), false);
}

TEST(ViewerInlineCommentCache, EmptiedWholeWhenFull) {
  ViewerInlineCommentCache cache;
  // Exactly 2048 distinct keys fit; the size check below would show an earlier emptying.
  for (int i = 0; i < 2048; ++i)
    cache.store(true, Key::make(QStringLiteral("tok"), QStringLiteral("v"), pr(i)));
  EXPECT_EQ(cache.size(), 2048u);
  const Key present = Key::make(QStringLiteral("tok"), QStringLiteral("v"), pr(5));
  cache.store(false, present); // already there, and still the cache is emptied first
  // Replacing the value in place would have left 2048 entries here.
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.value(present), false);
}

TEST(ViewerInlineCommentCache, CopiesOfAClientShareOneCacheNewClientsDoNot) {
  zorvane::test::ClientFixture f;
  const GitHubAPIClient copy = f.client;
  EXPECT_EQ(copy.viewerInlineCommentCache(), f.client.viewerInlineCommentCache());
  EXPECT_NE(f.clientWithoutToken().viewerInlineCommentCache(), f.client.viewerInlineCommentCache());
}
