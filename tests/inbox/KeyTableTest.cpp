/*
 * Checks a table that numbers keys from zero in the order they are first seen, and returns the old
 * number when a key comes again. Keys are either plain strings or derived from a pull request's
 * identity; the identity test also makes the table grow.
 */
#include "inbox/KeyTable.h"

#include <gtest/gtest.h>

#include "support/PullRequestFixtures.h"

using namespace zorvane;
using test::makePullRequest;

TEST(KeyTable, NumbersIdentitiesInFirstSeenOrderAcrossGrowth) {
  KeyTable table; // no size hint: grows many times
  for (int number = 1; number <= 1000; ++number) {
    const auto entry = table.addIdentity(makePullRequest(QStringLiteral("Owner/Repo"), number));
    EXPECT_TRUE(entry.added);
    EXPECT_EQ(entry.number, number - 1);
  }
  // Goes from 1000 down to 1 in steps of 37, so the numbers must have survived the growth at both
  // ends.
  for (int number = 1000; number >= 1; number -= 37) {
    // Same identity through another spelling of the repository.
    const auto entry = table.addIdentity(makePullRequest(QStringLiteral(" owner/repo.git/"), number));
    EXPECT_FALSE(entry.added);
    EXPECT_EQ(entry.number, number - 1);
  }
  EXPECT_EQ(table.size(), 1000u);
  EXPECT_EQ(table.find(QStringLiteral("owner/repo#500")), 499);
  EXPECT_EQ(table.find(QStringLiteral("owner/repo#1001")), std::nullopt);
  EXPECT_EQ(table.find(QStringLiteral("owner/repo#50")), 49);
  EXPECT_EQ(table.find(QStringLiteral("owner/repo#5")), 4);
}

TEST(KeyTable, PlainKeys) {
  KeyTable table;
  EXPECT_EQ(table.add(QStringLiteral("b")).number, 0);
  EXPECT_EQ(table.add(QStringLiteral("a")).number, 1);
  const auto again = table.add(QStringLiteral("b"));
  EXPECT_FALSE(again.added);
  EXPECT_EQ(again.number, 0);
  EXPECT_EQ(table.add(QString()).number, 2); // the empty key is a key like any other
  EXPECT_EQ(table.find(QStringLiteral("a")), 1);
  // Plain keys are compared exactly, case included. Only addIdentity folds spellings together,
  // which is why "Owner/Repo" is found as "owner/repo".
  EXPECT_EQ(table.find(QStringLiteral("B")), std::nullopt);
  EXPECT_EQ(table.size(), 3u);
}
