#include "app/SourceSettings.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace zorvane;

TEST(SourceSettings, TheFollowingSourceGetsASectionOfItsOwn) {
  struct Case {
    qint64 maxRows;
    qint64 expected;
  };
  for (const Case &c : std::vector<Case>{{250, 100}, {0, 1}, {-3, 1}, {15, 15}}) {
    Config config;
    config.following.maxRows = c.maxRows;
    EXPECT_EQ(SourceSettings::configFor(config, QueryPlan::Section::following).maxRows, c.expected);
  }

  Config config;
  config.scope.mode = Config::Scope::Mode::orgs;
  config.sections.reviewRequests.filters = Config::Filters{};
  Config::Section section = SourceSettings::configFor(config, QueryPlan::Section::following);
  EXPECT_TRUE(section.enabled);
  EXPECT_EQ(section.scope, config.scope);
  EXPECT_EQ(section.filters, std::nullopt);
  EXPECT_EQ(section.sort, std::nullopt);

  Config::Scope own;
  own.mode = Config::Scope::Mode::allowlist;
  config.inboxPresentation.options[QStringLiteral("following")] = Config::InboxSectionOptions{false, own};
  EXPECT_EQ(SourceSettings::configFor(config, QueryPlan::Section::following).scope, own);
  EXPECT_EQ(SourceSettings::configFor(config, QueryPlan::Section::mentioned), config.sections.reviewRequests);
  EXPECT_EQ(SourceSettings::configFor(config, QueryPlan::Section::teamAuthored), config.sections.reviewRequests);
  EXPECT_EQ(SourceSettings::configFor(config, QueryPlan::Section::assigned), config.sections.assigned);
}

TEST(SourceSettings, ConfiguredBotLoginsKeepTheFirstSpellingOfEachLogin) {
  Config config;
  config.filters.extraBotLogins = {QStringLiteral("Buildkeeper")};
  config.sections.reviewRequests.filters = Config::Filters{};
  config.sections.reviewRequests.filters->extraBotLogins = {QStringLiteral(" buildkeeper"), QStringLiteral("ci")};
  config.sections.mentioned.filters = Config::Filters{};
  config.sections.mentioned.filters->extraBotLogins = {QStringLiteral("ignored")};
  config.sections.assigned.filters = Config::Filters{};
  config.sections.assigned.filters->extraBotLogins = {QStringLiteral("CI "), QStringLiteral("deployer")};
  EXPECT_EQ(SourceSettings::configuredBotLogins(config), (std::vector<QString>{"Buildkeeper", "ci", "deployer"}));
}

TEST(SourceSettings, TheLoginIsNeededWhenAScopeLeavesOutPersonalRepositories) {
  Config::Scope withoutPersonal;
  withoutPersonal.includePersonal = false;
  struct Case {
    const char *label;
    std::function<void(Config &)> set;
    bool needed;
  };
  const std::vector<Case> cases = {
      {"defaults", [](Config &) {}, false},
      {"global scope", [](Config &c) { c.scope.includePersonal = false; }, true},
      {"global scope overridden by both sections",
       [](Config &c) {
         c.scope.includePersonal = false;
         c.sections.reviewRequests.scope = Config::Scope{};
         c.sections.assigned.scope = Config::Scope{};
       },
       false},
      {"own pull requests are not consulted", [&](Config &c) { c.sections.myOpen.scope = withoutPersonal; }, false},
      {"assigned scope", [&](Config &c) { c.sections.assigned.scope = withoutPersonal; }, true},
      {"a disabled section option's scope",
       [&](Config &c) {
         c.inboxPresentation.options["bots"] = Config::InboxSectionOptions{false, withoutPersonal};
       },
       true},
  };
  for (const Case &c : cases) {
    Config config;
    c.set(config);
    EXPECT_EQ(SourceSettings::needsLoginForPersonalRepoFilter(config), c.needed) << c.label;
  }
}

TEST(SourceSettings, TheFollowingConfigurationSwitchesTheSectionOnAndKeepsItsScope) {
  Config config;
  Config::Scope scope;
  scope.mode = Config::Scope::Mode::orgs;
  config.inboxPresentation.options["following"] = Config::InboxSectionOptions{false, scope};
  const Config asked = SourceSettings::followingConfig(config);
  EXPECT_EQ(asked.inboxPresentation.optionsFor(Config::InboxSection::following),
            (Config::InboxSectionOptions{true, scope}));
  EXPECT_TRUE(
      SourceSettings::followingConfig(Config()).inboxPresentation.optionsFor(Config::InboxSection::following).enabled);
}
