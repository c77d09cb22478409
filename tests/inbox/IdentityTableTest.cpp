/*
 * Checks that a table gives each new pull request identity the next number from zero, returns the
 * old number for a known one, and keeps those numbers while it grows.
 */
#include "inbox/IdentityTable.h"

#include <gtest/gtest.h>

#include "support/PullRequestFixtures.h"

using namespace zorvane;
using test::makePullRequest;

TEST(IdentityTable, NumbersIdentitiesInFirstSeenOrderAcrossGrowth) {
  IdentityTable table; // no size hint: grows many times
  for (int number = 1; number <= 1000; ++number) {
    const auto entry = table.add(makePullRequest(QStringLiteral("Owner/Repo"), number));
    EXPECT_TRUE(entry.added);
    EXPECT_EQ(entry.number, number - 1);
  }
  // Steps of 37 lead from 1000 exactly to 1, so both ends are looked up again.
  for (int number = 1000; number >= 1; number -= 37) {
    // Same identity through another spelling of the repository.
    const auto entry = table.add(makePullRequest(QStringLiteral(" owner/repo.git/"), number));
    EXPECT_FALSE(entry.added);
    EXPECT_EQ(entry.number, number - 1);
  }
  EXPECT_EQ(table.size(), 1000u);
  EXPECT_EQ(table.find(QStringLiteral("owner/repo#500")), 499);
  EXPECT_EQ(table.find(QStringLiteral("owner/repo#1001")), std::nullopt);
  // "#50" and "#5" are prefixes of "#500", so only a comparison of whole keys finds the right
  // numbers.
  EXPECT_EQ(table.find(QStringLiteral("owner/repo#50")), 49);
  EXPECT_EQ(table.find(QStringLiteral("owner/repo#5")), 4);
}
