/*
 * Checks how a history records which event types are active, from what moment each rule counts,
 * and the signature by which a changed rule is recognised. Settings are applied repeatedly to the
 * same history at different times, and the recorded date shows which call last restarted a rule. A
 * rule restarts when its type was inactive or its signature differs from the stored one. The last
 * tests cover the signature of the following selection, which feeds into the rule signatures, and
 * the coordinator's own entry point for changed settings.
 */
#include "notifications/ActivityNotificationCoordinator.h"

#include <gtest/gtest.h>

#include "NotificationTestData.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;
using Coordinator = ActivityNotificationCoordinator;

namespace {

// The instants differ, so a date read back from a history identifies the call that set it.
const QDateTime t0 = minutes(0);
const QDateTime t1 = minutes(10);
const QDateTime t2 = minutes(20);

// Starts from a history without active types, so each rule that becomes active is dated with the
// given time.
History applied(const Config::Notifications &settings, const QString &selection = QString(), const QDateTime &at = t0) {
  History history{at};
  Coordinator::applySettings(settings, history, selection, at);
  return history;
}

// Gives a null date when the type has no entry, so a missing rule shows up as a failed comparison
// with t0, t1 or t2 instead of an exception.
QDateTime since(const History &history, Event type) {
  const auto it = history.enabledSince.find(rawValue(type));
  return it == history.enabledSince.end() ? QDateTime() : it->second;
}

} // namespace

// No rule is stored here, yet both kinds of review request become active through their built-in
// rules. A comment has no such rule and therefore gets no signature either.
TEST(RuleStateTest, BuiltInRulesMakeTheTwoReviewRequestKindsActive) {
  const History history = applied(settingsWith({}));
  EXPECT_EQ(history.activeEvents, (std::set<Event>{Event::reviewRequested, Event::teamReviewRequested}));
  EXPECT_EQ(since(history, Event::reviewRequested), t0);
  const QString signature = history.ruleSignatures.at("reviewRequested");
  EXPECT_TRUE(signature.startsWith(QStringLiteral("tracked{"))) << signature.toStdString();
  EXPECT_EQ(history.ruleSignatures.count("comment"), 0u);
}

// The parts are joined without a separator. The merged rule gives "following,tracked", then "null"
// for the absent scope, then "SEL". The comment rule leaves out the selection because it doesn't
// cover followed pull requests.
TEST(RuleStateTest, SignatureJoinsSortedScopesTheScopeAndTheFollowingSelection) {
  Config::Notifications settings =
      settingsWith({{Event::comment, rule({NotificationScope::reviewed, NotificationScope::own})},
                    {Event::merged, rule({NotificationScope::following, NotificationScope::tracked})}});
  // Without a scope that part of the signature is the plain text "null", which lets the test
  // compare whole signatures.
  settings.scope.reset();
  const History history = applied(settings, QStringLiteral("SEL"));
  EXPECT_EQ(history.ruleSignatures.at("comment"), QStringLiteral("own,reviewednull"));
  EXPECT_EQ(history.ruleSignatures.at("merged"), QStringLiteral("following,trackednullSEL"));
}

// The steps share one history, and each starts from the dates the previous one left, so they can't
// be reordered.
TEST(RuleStateTest, RulesComeIntoForceWhenEnabledOrChanged) {
  const Config::Notifications base = settingsWith(
      {{Event::comment, rule({NotificationScope::tracked})}, {Event::merged, rule({NotificationScope::tracked})}});
  History history = applied(base, QStringLiteral("A"));

  SCOPED_TRACE("the same settings again move nothing");
  // The selection changes from A to B here, but neither rule has the following scope, so their
  // signatures stay equal and the dates don't move.
  Coordinator::applySettings(base, history, QStringLiteral("B"), t1);
  EXPECT_EQ(since(history, Event::comment), t0);

  SCOPED_TRACE("adding the following scope restarts that rule alone");
  Config::Notifications followed = base;
  followed.rules["comment"] = rule({NotificationScope::tracked, NotificationScope::following});
  Coordinator::applySettings(followed, history, QStringLiteral("B"), t1);
  EXPECT_EQ(since(history, Event::comment), t1);
  EXPECT_EQ(since(history, Event::merged), t0);

  SCOPED_TRACE("a new following selection restarts only rules covering followed pull requests");
  // Only the selection differs from the step before. It is part of the comment rule's signature
  // since the following scope was added, but not of the merged rule's.
  Coordinator::applySettings(followed, history, QStringLiteral("C"), t2);
  EXPECT_EQ(since(history, Event::comment), t2);
  EXPECT_EQ(since(history, Event::merged), t0);

  SCOPED_TRACE("a new notification scope restarts every active rule");
  Config::Notifications narrowed = followed;
  // The notification scope is part of every rule's signature, so even the built-in review-request
  // rule restarts.
  narrowed.scope->exclude = {QStringLiteral("acme")};
  Coordinator::applySettings(narrowed, history, QStringLiteral("C"), minutes(30));
  EXPECT_EQ(since(history, Event::comment), minutes(30));
  EXPECT_EQ(since(history, Event::merged), minutes(30));
  EXPECT_EQ(since(history, Event::reviewRequested), minutes(30));
}

// Switching off empties the active types but keeps dates and signatures. When the same settings
// return, the signature is unchanged, so the restart at t2 can only come from the type having been
// inactive.
TEST(RuleStateTest, SwitchingOffKeepsDatesAndSwitchingOnRestartsThem) {
  const Config::Notifications on = settingsWith({{Event::comment, rule({NotificationScope::tracked})}});
  History history = applied(on);
  Config::Notifications off = on;
  off.enabled = false;
  Coordinator::applySettings(off, history, QString(), t1);
  EXPECT_TRUE(history.activeEvents.empty());
  EXPECT_EQ(since(history, Event::comment), t0);
  EXPECT_EQ(history.ruleSignatures.count("comment"), 1u);
  Coordinator::applySettings(on, history, QString(), t2);
  EXPECT_EQ(since(history, Event::comment), t2) << "inactive types restart even with the same signature";
  EXPECT_EQ(since(history, Event::reviewRequested), t2);
}

TEST(RuleStateTest, FollowingSelectionSignature) {
  Config config;
  config.following.teams = {QStringLiteral("Org/B"), QStringLiteral("org/a")};
  const QString base = Coordinator::followingSelectionSignature(config);

  Config sizes = config;
  sizes.following.maxRows = 40;
  sizes.following.showDrafts = true;
  // Reordered, in other letter case and with blanks around a name, these are still the same two
  // teams and must give the same signature.
  sizes.following.teams = {QStringLiteral("org/a"), QStringLiteral(" org/b ")};
  EXPECT_EQ(Coordinator::followingSelectionSignature(sizes), base) << "row limit, drafts and team order do not count";

  Config switches = config;
  // Flipped instead of set to a fixed value, so the signature has to change whatever the default
  // is.
  switches.following.codeOwners = !switches.following.codeOwners;
  EXPECT_NE(Coordinator::followingSelectionSignature(switches), base);

  Config sectionScope = config;
  Config::InboxSectionOptions options;
  options.scope = Config::Scope{Config::Scope::Mode::orgs, {QStringLiteral("acme")}};
  sectionScope.inboxPresentation.options[rawValue(Config::InboxSection::following)] = options;
  EXPECT_NE(Coordinator::followingSelectionSignature(sectionScope), base);

  Config userTeams = config;
  userTeams.teams = {QStringLiteral("org/c")};
  EXPECT_EQ(Coordinator::followingSelectionSignature(userTeams), base) << "following teams set: user teams ignored";

  // Without teams set for following, the user's teams count instead, together with those team
  // members that are written as a team. "org/c" gives the same signature from either list, while
  // the plain login "dave" adds nothing.
  Config noFollowingTeams;
  const QString withoutTeams = Coordinator::followingSelectionSignature(noFollowingTeams);
  Config withTeam = noFollowingTeams;
  withTeam.teams = {QStringLiteral("org/c")};
  EXPECT_NE(Coordinator::followingSelectionSignature(withTeam), withoutTeams);
  Config withTeamMember = noFollowingTeams;
  withTeamMember.myTeam.members = {QStringLiteral("org/c")};
  EXPECT_EQ(Coordinator::followingSelectionSignature(withTeamMember),
            Coordinator::followingSelectionSignature(withTeam));
  Config withPerson = noFollowingTeams;
  withPerson.myTeam.members = {QStringLiteral("dave")};
  EXPECT_EQ(Coordinator::followingSelectionSignature(withPerson), withoutTeams);
}

TEST(RuleStateTest, UpdateSettingsBumpsTheRevisionAndOnlyTouchesAnExistingHistory) {
  Coordinator coordinator(std::nullopt, nullptr);
  const Config::Notifications settings = settingsWith({{Event::comment, rule({NotificationScope::tracked})}});
  // The login "Jane" is stored under the key "jane". With no history for that login yet, only the
  // revision and the selection are recorded.
  coordinator.updateSettings(settings, QStringLiteral("Jane"), QStringLiteral("SEL"), t0);
  EXPECT_EQ(coordinator.settingsRevision(), 1);
  EXPECT_EQ(coordinator.followingSelections().at("jane"), QStringLiteral("SEL"));
  EXPECT_TRUE(coordinator.histories().empty());

  // This run creates the history, so its rules date from t1 and not from the earlier settings
  // update at t0.
  runTask(coordinator.process({}, QStringLiteral("jane"), settings, {}, {}, t1));
  EXPECT_EQ(since(coordinator.histories().at("jane"), Event::comment), t1) << "the first run applies the rule state";

  // The revision rises even though the settings are the same. "JANE" finds the existing history,
  // whose dates stay because no signature changed.
  coordinator.updateSettings(settings, QStringLiteral("JANE"), std::nullopt, t2);
  EXPECT_EQ(coordinator.settingsRevision(), 2);
  EXPECT_EQ(coordinator.followingSelections().at("jane"), QStringLiteral("SEL")) << "no selection keeps the last";
  EXPECT_EQ(since(coordinator.histories().at("jane"), Event::comment), t1);

  Config::Notifications more = settings;
  // Only the added rule starts at t2; the comment rule keeps its date from the first run.
  more.rules["merged"] = rule({NotificationScope::tracked});
  coordinator.updateSettings(more, QStringLiteral("jane"), std::nullopt, t2);
  EXPECT_EQ(since(coordinator.histories().at("jane"), Event::merged), t2);
  EXPECT_EQ(since(coordinator.histories().at("jane"), Event::comment), t1);
}
