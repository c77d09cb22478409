#include "menubar/InboxListModel.h"

#include "InboxFixtures.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace zorvane {
namespace {

using Rows = std::vector<InboxListModel::Row>;

// What the popover shows: the content, its collapsed and expanded sections.
struct Shown {
  InboxPopoverContent content;
  QSet<QString> collapsed, expanded;
  QDateTime now = test::fixtureNow();

  Rows rows() const {
    return InboxListModel::rowsFor(inboxPopoverSections(content, expanded, now), collapsed, content.showMoreRow, now);
  }
};

// Six pull requests waiting for the viewer's review, three bots, two followed; smart sort, newest first.
Shown someSections() {
  Shown shown;
  shown.content.sectionOptions[QStringLiteral("following")].enabled = true;
  for (int i = 1; i <= 6; ++i)
    shown.content.inbox.needsYourReview.push_back(test::numberedPullRequest("acme/app", i, 10 * i));
  for (int i = 1; i <= 3; ++i)
    shown.content.inbox.botPRs.push_back(test::numberedPullRequest("acme/bots", i, 10 * i));
  for (int i = 1; i <= 2; ++i)
    shown.content.inbox.following.push_back(test::numberedPullRequest("octo/widgets", i, 10 * i));
  return shown;
}

// How many rows each signal of the model reported.
struct Reported {
  QSignalSpy resets, inserted, removed, moved, changed;
  explicit Reported(InboxListModel &model)
      : resets(&model, &QAbstractItemModel::modelReset), inserted(&model, &QAbstractItemModel::rowsInserted),
        removed(&model, &QAbstractItemModel::rowsRemoved), moved(&model, &QAbstractItemModel::rowsMoved),
        changed(&model, &QAbstractItemModel::dataChanged) {}

  // Rows named by the signals' first and last arguments (index 1 and 2, or 0 and 1 for dataChanged).
  static int rows(const QSignalSpy &spy) {
    int count = 0;
    for (const QList<QVariant> &signal : spy)
      count += signal[2].toInt() - signal[1].toInt() + 1;
    return count;
  }
  QSet<int> changedRows() const {
    QSet<int> rows;
    for (const auto &entry : changedRoles())
      rows.insert(entry.first);
    return rows;
  }
  // The roles reported for each changed row; none for "all of them".
  std::map<int, std::set<int>> changedRoles() const {
    std::map<int, std::set<int>> roles;
    for (const QList<QVariant> &signal : changed)
      for (int row = signal[0].value<QModelIndex>().row(); row <= signal[1].value<QModelIndex>().row(); ++row) {
        const QList<int> reported = signal[2].value<QList<int>>();
        roles[row].insert(reported.begin(), reported.end());
      }
    return roles;
  }
};

// Refreshes the popover meets, with the row changes each must come down to.
TEST(InboxListModel, ARefreshMovesInsertsAndRemovesOnlyTheRowsThatChanged) {
  struct Case {
    const char *label;
    std::function<void(Shown &)> change;
    int moved, inserted, removed; // moved -1: any number
    std::function<void(Shown &)> before = nullptr;
  };
  const Case cases[] = {
      {"a new comment moves a card to the top of its section",
       [](Shown &s) {
         PullRequest &pr = s.content.inbox.needsYourReview[4].edit();
         pr.commentCount = 1;
         pr.updatedAt = test::fixtureNow().addSecs(-30);
       },
       1, 0, 0},
      {"a card that goes quiet moves down",
       [](Shown &s) { s.content.inbox.needsYourReview[0].edit().updatedAt = test::fixtureNow().addDays(-3); }, 1, 0, 0},
      {"a pull request arrives",
       [](Shown &s) { s.content.inbox.needsYourReview.push_back(test::numberedPullRequest("acme/app", 7, 25)); }, 0, 1,
       0},
      {"a pull request leaves", [](Shown &s) { s.content.inbox.botPRs.erase(s.content.inbox.botPRs.begin() + 1); }, 0,
       0, 1},
      {"one moves, one arrives and one leaves",
       [](Shown &s) {
         s.content.inbox.needsYourReview[3].edit().updatedAt = test::fixtureNow().addSecs(-30);
         s.content.inbox.botPRs.push_back(test::numberedPullRequest("acme/bots", 4, 1));
         s.content.inbox.following.erase(s.content.inbox.following.begin());
       },
       1, 1, 1},
      {"a pull request goes from one section to another",
       [](Shown &s) {
         s.content.inbox.botPRs.push_back(s.content.inbox.needsYourReview[2]);
         s.content.inbox.needsYourReview.erase(s.content.inbox.needsYourReview.begin() + 2);
       },
       0, 1, 1},
      {"the last card of a section leaves for its placeholder", [](Shown &s) { s.content.inbox.following.clear(); }, 0,
       1, 2},
      {"a collapsed section", [](Shown &s) { s.collapsed.insert(QStringLiteral("bots")); }, 0, 0, 3},
      {"a capped section shown in full", [](Shown &s) { s.expanded.insert(QStringLiteral("my-attention")); }, 0, 4, 0,
       [](Shown &s) { s.content.sectionLimits[QStringLiteral("my-attention")] = 2; }},
      {"a new sort order", [](Shown &s) { s.content.sharedSort = Config::Sort::oldest; }, -1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Shown shown = someSections();
    if (c.before)
      c.before(shown);
    InboxListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const Rows before = shown.rows();
    model.setRows(before);
    std::vector<std::pair<QString, QPersistentModelIndex>> held;
    for (int row = 0; row < model.rowCount(); ++row)
      held.emplace_back(model.row(row).key, QPersistentModelIndex(model.index(row)));

    c.change(shown);
    const Rows after = shown.rows();
    Reported reported(model);
    model.setRows(after);

    EXPECT_EQ(reported.resets.count(), 0);
    if (c.moved >= 0) {
      EXPECT_EQ(Reported::rows(reported.moved), c.moved);
    }
    EXPECT_EQ(Reported::rows(reported.inserted), c.inserted);
    EXPECT_EQ(Reported::rows(reported.removed), c.removed);
    // The model holds the new rows, and reported as changed exactly the rows that stayed with new contents.
    ASSERT_EQ(model.rowCount(), int(after.size()));
    std::map<QString, const InboxListModel::Row *> old;
    for (const auto &row : before)
      old[row.key] = &row;
    QSet<int> changed;
    for (int row = 0; row < model.rowCount(); ++row) {
      EXPECT_TRUE(model.row(row).sameContents(after[size_t(row)])) << "row " << row;
      const auto was = old.find(after[size_t(row)].key);
      if (was != old.end() && !was->second->sameContents(after[size_t(row)]))
        changed.insert(row);
    }
    EXPECT_EQ(reported.changedRows(), changed);
    // Indexes held on rows that stayed follow them; those on rows that left are gone.
    for (const auto &[key, index] : held) {
      const bool stays = std::any_of(after.begin(), after.end(), [&](const auto &r) { return r.key == key; });
      EXPECT_EQ(index.isValid(), stays) << key.toStdString();
      if (stays && index.isValid()) {
        EXPECT_EQ(model.row(index.row()).key, key);
      }
    }
  }
}

TEST(InboxListModel, ManyChangesAtOnceResetButKeepTheRowsThatStayed) {
  Shown shown = someSections();
  for (int i = 7; i <= 60; ++i)
    shown.content.inbox.needsYourReview.push_back(test::numberedPullRequest("acme/app", i, 10 * i));
  InboxListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const Rows before = shown.rows();
  model.setRows(before);
  std::map<QString, std::pair<const InboxListModel::Row *, quint64>> old;
  for (int row = 0; row < model.rowCount(); ++row)
    old[model.row(row).key] = {&before[size_t(row)], model.row(row).revision()};

  shown.content.sharedSort = Config::Sort::oldest; // every card of the long section moves
  shown.content.inbox.needsYourReview[0].edit().commentCount = 4;
  const Rows after = shown.rows();
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  model.setRows(after);

  EXPECT_EQ(resets.count(), 1);
  ASSERT_EQ(model.rowCount(), int(after.size()));
  int kept = 0;
  for (int row = 0; row < model.rowCount(); ++row) {
    const InboxListModel::Row &r = model.row(row);
    EXPECT_TRUE(r.sameContents(after[size_t(row)]));
    // What was made for a row that stayed as it was, its measurements too, survives the reset.
    const auto &[was, revision] = old.at(r.key);
    EXPECT_EQ(r.revision() == revision, was->sameContents(r)) << r.key.toStdString();
    kept += r.revision() == revision;
  }
  EXPECT_GE(kept, 60);
}

// A first list, and a change that would take many steps, come whole; the rows that stayed as they
// were keep what was made for them.
TEST(InboxListModel, AFirstListAndManyNewRowsComeAsAReset) {
  Shown shown = someSections();
  for (int i = 7; i <= 40; ++i)
    shown.content.inbox.needsYourReview.push_back(test::numberedPullRequest("acme/app", i, 10 * i));
  shown.content.sectionLimits[QStringLiteral("my-attention")] = 3;
  InboxListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const char *step : {"a first list", "a section shown in full"}) {
    SCOPED_TRACE(step);
    const Rows rows = shown.rows();
    Reported reported(model);
    model.setRows(rows);
    EXPECT_EQ(reported.resets.count(), 1);
    EXPECT_EQ(reported.inserted.count(), 0);
    ASSERT_EQ(model.rowCount(), int(rows.size()));
    for (int row = 0; row < model.rowCount(); ++row)
      EXPECT_TRUE(model.row(row).sameContents(rows[size_t(row)])) << row;
    shown.expanded.insert(QStringLiteral("my-attention"));
  }
}

// A refresh compares what the cards show: one that changes only what no card shows, a moment
// later, keeps every row as it was (texts, measurements, indexes), yet the rows hold the new pull
// requests for the cards' actions. A card whose relative time now reads otherwise changes alone.
TEST(InboxListModel, ARefreshThatShowsTheSameKeepsItsRows) {
  Shown shown = someSections();
  shown.content.inbox.needsYourReview[2].edit().updatedAt = shown.now.addSecs(-(59 * 60 + 50)); // "59 minutes ago"
  InboxListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setRows(shown.rows());
  std::vector<quint64> revisions;
  for (int row = 0; row < model.rowCount(); ++row) {
    revisions.push_back(model.row(row).revision());
    if (model.row(row).kind == InboxListModel::Kind::card)
      (void)model.card(row);
  }

  for (auto *list : {&shown.content.inbox.needsYourReview, &shown.content.inbox.botPRs, &shown.content.inbox.following})
    for (SharedPullRequest &record : *list) {
      PullRequest &pr = record.edit();
      pr.headBranchName = QStringLiteral("topic-%1").arg(pr.number);
      pr.labels << QStringLiteral("triaged");
    }
  shown.now = shown.now.addSecs(5);
  Reported reported(model);
  model.setRows(shown.rows());
  EXPECT_EQ(reported.resets.count() + reported.inserted.count() + reported.removed.count() + reported.moved.count() +
                reported.changed.count(),
            0);
  int cards = 0;
  for (int row = 0; row < model.rowCount(); ++row) {
    EXPECT_EQ(model.row(row).revision(), revisions[size_t(row)]) << row;
    if (model.row(row).kind == InboxListModel::Kind::card) {
      ++cards;
      EXPECT_EQ(model.row(row).pr->headBranchName, QStringLiteral("topic-%1").arg(model.row(row).pr->number));
    }
  }
  EXPECT_EQ(cards, 11);

  shown.now = shown.now.addSecs(10); // an hour since the one card's update
  model.setRows(shown.rows());
  ASSERT_EQ(reported.changedRows().size(), 1);
  const int changed = *reported.changedRows().begin();
  EXPECT_EQ(model.row(changed).pr->number, shown.content.inbox.needsYourReview[2]->number);
  EXPECT_EQ(model.card(changed).updated, QStringLiteral("Updated 1 hour ago"));
}

// A refresh where only the clock moved reports, for each card whose time reads otherwise, every
// role whose value changed with it (what a screen reader reads as well as the time), and no other.
TEST(InboxListModel, ATimeOnlyRefreshReportsEveryRoleThatChanged) {
  Shown shown = someSections(); // updated 10 to 60 minutes ago: the hour-old card reads the same a minute on
  InboxListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setRows(shown.rows());
  // Every role a model or a view may ask about, not only those the model is known to offer.
  const auto values = [&] {
    std::vector<std::map<int, QVariant>> rows(size_t(model.rowCount()));
    for (int row = 0; row < model.rowCount(); ++row)
      for (int role = 0; role <= Qt::UserRole + 16; ++role)
        rows[size_t(row)][role] = model.data(model.index(row), role);
    return rows;
  };
  const auto before = values();

  Reported reported(model);
  model.setTime(shown.now.addSecs(60));
  const auto after = values();
  std::map<int, std::set<int>> changed; // roles by row
  for (size_t row = 0; row < after.size(); ++row)
    for (const auto &[role, value] : after[row])
      if (value != before[row].at(role))
        changed[int(row)].insert(role);

  EXPECT_EQ(changed.size(), 10u) << "every card but the hour-old one";
  EXPECT_EQ(reported.changedRoles(), changed);
  for (const auto &[row, roles] : changed)
    EXPECT_TRUE(roles.count(Qt::AccessibleTextRole)) << row;
}

TEST(InboxListModel, APullRequestListedTwiceInASectionMakesTwoRows) {
  Shown shown = someSections();
  shown.content.inbox.botPRs.push_back(shown.content.inbox.botPRs[0]);
  InboxListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setRows(shown.rows());
  shown.content.inbox.botPRs.erase(shown.content.inbox.botPRs.begin() + 1);
  const Rows after = shown.rows();
  model.setRows(after);
  ASSERT_EQ(model.rowCount(), int(after.size()));
  QSet<QString> keys;
  int bots = 0;
  for (int row = 0; row < model.rowCount(); ++row) {
    EXPECT_EQ(model.row(row).pr, after[size_t(row)].pr);
    keys.insert(model.row(row).key);
    bots += model.row(row).kind == InboxListModel::Kind::card && model.row(row).sectionId == "bots";
  }
  EXPECT_EQ(bots, 3);
  EXPECT_EQ(keys.size(), model.rowCount());
}

} // namespace
} // namespace zorvane
