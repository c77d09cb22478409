/*
 * Checks how a Config travels to disk and back: the exact JSON it writes, what load() makes of
 * missing, unreadable, odd or broken files, and what save() leaves behind when it fails. Most
 * tests work in a temporary folder of their own and capture the log, because a silent fallback and
 * a reported one are different outcomes. A file whose content does not decode is moved aside with
 * a warning, while one that is missing or cannot be read yields the built-in values quietly.
 */
#include "config/Config.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

using namespace zorvane;

namespace {

using C = Config;
using NScope = C::NotificationScope;

const QString logCategory = QStringLiteral("dev.zorvane.app.config");

// Text that is not a JSON object comes back as an empty object and not as an error, so callers
// have to guard against comparing two empty trees.
QJsonObject objectOf(const QByteArray &bytes) {
  return QJsonDocument::fromJson(bytes).object();
}

QByteArray readAll(const QString &path) {
  QFile file(path);
  // The marker differs from all contents expected below, so a file that cannot be opened fails the
  // comparison and does not pass as an empty one.
  if (!file.open(QIODevice::ReadOnly))
    return QByteArray("<unreadable>");
  return file.readAll();
}

void writeRaw(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  // A failed ASSERT leaves only this helper. The calling test is marked as failed but carries on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// QJsonObject returns its keys sorted, which is why the expected lists are written in alphabetical
// order.
QStringList keysOf(const QJsonValue &value) {
  return value.toObject().keys();
}

// A configuration in which every field differs from the built-in one, with
// every limit already inside its loading range.
C everyFieldChanged() {
  // Starts from the built-in values, so a field added to Config but not set here would stay at its
  // default and its loss on the way to disk would go unnoticed. Set new fields here too.
  C c;
  const C::Scope scope{C::Scope::Mode::orgs, {"acme", "Other"}, {"acme/tool"}, false, {"acme/old"}};
  const C::Filters filters{false,   {"renovate"}, false,   false,     30,
                           {"wip"}, {"ready"},    {"fix"}, {"chore"}, C::ReviewState::approved};
  // Row limits sit at or within their ends, since load() pulls numbers into range and a value
  // outside would not come back equal.
  c.sections.myOpen = {false, 1, scope, std::nullopt, C::Sort::newest};
  c.sections.reviewRequests = {true, 100, std::nullopt, filters, std::nullopt};
  c.sections.assigned = {true, 3, scope, filters, C::Sort::repo};
  c.sections.mentioned = {false, 20, std::nullopt, std::nullopt, std::nullopt};
  c.showMoreRow = false;
  c.groupByRepo = false;
  c.scope = {C::Scope::Mode::allowlist, {}, {"me", "acme/tool"}, true, {}};
  c.filters = filters;
  // A rule under a name the program may not know has to survive loading and saving like the
  // others.
  c.notifications = {
      false, false, filters, {{"merged", {true, {NScope::own, NScope::tracked}}}, {"unknownEvent", {false, {}}}},
      true,  false, scope};
  // Names all six sections in an order unlike the default one, so the order itself is tested as
  // well.
  c.inboxPresentation = {true,
                         true,
                         1,
                         100,
                         {C::InboxSection::following, C::InboxSection::bots, C::InboxSection::myTeam,
                          C::InboxSection::myPRs, C::InboxSection::myAttention, C::InboxSection::teamAttention},
                         {{"following", {true, std::nullopt, std::nullopt, std::nullopt}},
                          {"bots", {false, scope, filters, C::Sort::oldest}}}};
  c.myTeam = {C::MyTeam::Focus::awaitingReview, {"alice", "acme/core"}, 42, true};
  c.following = {false, true, true, true, true, true, true, {"acme/core"}, 500, true};
  c.sort = C::Sort::updated;
  c.menuBarStyle = C::MenuBarStyle::countOnly;
  c.launchAtLogin = true;
  // The largest value load() lets through; WholeNumbersAtTwoTo53 shows a far larger number coming
  // down to 1440.
  c.refreshMinutes = 1440;
  // The blanks around the second name are deliberate: the round trip must keep the text as
  // entered, without trimming.
  c.teams = {"acme/core", " acme/web "};
  c.authenticationMode = C::AuthenticationMode::githubApp;
  // Quotes, slashes and letters outside ASCII exercise the escaping in both directions.
  c.hiddenPullRequests = {
      {"acme/tool#7", "Fix \"quotes\" / slashes", "acme/tool", 7, "https://github.com/acme/tool/pull/7", "bob"},
      {"acme/web#1", "Ünïcode ✓", "acme/web", 1, "https://github.com/acme/web/pull/1", "eve"}};
  c.repositoryPriority = {"Acme/Tool", "acme/web"};
  return c;
}

} // namespace

// Pins the file format down to each key and default. Changing a default or renaming a key breaks
// this test, which is a reminder that files already on disk use the present form.
TEST(ConfigFile, BuiltInConfigurationKeyTree) {
  const QByteArray bytes = C::defaults().serialized();
  const QJsonObject expected = objectOf(R"({
    "authenticationMode": "githubCLI",
    "filters": {"extraBotLogins": [], "hideArchivedRepositories": true, "hideBots": true, "hideDrafts": true,
                "hideLabels": [], "includeLabels": [], "reviewState": "any", "staleDays": 0,
                "titleExcludes": [], "titleIncludes": []},
    "following": {"allOpenRepositories": true, "assigned": false, "codeOwners": false, "commented": false,
                  "includeWatchedRepositories": false, "maxRows": 15, "reviewed": false, "showDrafts": false,
                  "teamRepositories": false, "teams": []},
    "groupByRepo": true,
    "hiddenPullRequests": [],
    "inboxPresentation": {"botPRMaxRows": 10, "options": {},
                          "sectionOrder": ["my-team", "my-prs", "my-attention", "team-attention", "bots", "following"],
                          "showBotPRDrafts": false, "showTeamAttentionDrafts": false, "teamAttentionMaxRows": 15},
    "launchAtLogin": false,
    "menuBarStyle": "iconCount",
    "myTeam": {"focus": "allOpen", "maxRows": 15, "members": [], "showDrafts": false},
    "notifications": {"enabled": true,
                      "filters": {"extraBotLogins": [], "hideArchivedRepositories": true, "hideBots": true,
                                  "hideDrafts": true, "hideLabels": [], "includeLabels": [], "reviewState": "any",
                                  "staleDays": 0, "titleExcludes": [], "titleIncludes": []},
                      "includeOwnActivity": false, "playSound": true, "rules": {}, "timeSensitive": true},
    "refreshMinutes": 5,
    "repositoryPriority": [],
    "scope": {"allowlist": [], "exclude": [], "includePersonal": true, "mode": "all", "orgs": []},
    "sections": {"assigned": {"enabled": true, "maxRows": 10}, "mentioned": {"enabled": true, "maxRows": 10},
                 "myOpen": {"enabled": true, "maxRows": 10}, "reviewRequests": {"enabled": true, "maxRows": 15}},
    "showMoreRow": true,
    "sort": "smart",
    "teams": []
  })");
  // A slip in the long literal above would parse to an empty object; this reports it as such and
  // not as a difference in the configuration.
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(objectOf(bytes), expected);
  EXPECT_EQ(objectOf(bytes).size(), 17);
  // Pretty-printed with sorted keys at every level: the text a sorting,
  // indenting writer makes of the same tree.
  EXPECT_EQ(bytes, QJsonDocument(objectOf(bytes)).toJson(QJsonDocument::Indented));
  // A compact text would have no line breaks at all, so this confirms independently that the
  // output is indented.
  EXPECT_GT(bytes.count('\n'), 100);
}

// An optional that is not set must have no key at all, rather than a null. Each section is given a
// different mix of overrides to show that they are left out one by one.
TEST(ConfigFile, AbsentOptionalsAreLeftOut) {
  C c;
  c.sections.myOpen.sort = C::Sort::newest;
  c.sections.assigned.scope = c.scope;
  c.sections.assigned.filters = c.filters;
  c.inboxPresentation.options["following"] = {true, std::nullopt, std::nullopt, std::nullopt};
  c.notifications.rules["merged"] = {true, {NScope::own, NScope::tracked}};
  const QByteArray bytes = c.serialized();
  const QJsonObject root = objectOf(bytes);
  const QJsonObject sections = root["sections"].toObject();
  const QJsonObject notifications = root["notifications"].toObject();

  struct Case {
    const char *label;
    QStringList keys;
    QStringList expected;
  };
  const Case cases[] = {
      {"section with a sort only", keysOf(sections["myOpen"]), {"enabled", "maxRows", "sort"}},
      {"section without overrides", keysOf(sections["mentioned"]), {"enabled", "maxRows"}},
      {"section with scope and filters", keysOf(sections["assigned"]), {"enabled", "filters", "maxRows", "scope"}},
      {"scope override", keysOf(sections["assigned"].toObject()["scope"]), keysOf(root["scope"])},
      {"options entry with only enabled",
       keysOf(root["inboxPresentation"].toObject()["options"].toObject()["following"]),
       {"enabled"}},
      {"notifications without scope",
       keysOf(notifications),
       {"enabled", "filters", "includeOwnActivity", "playSound", "rules", "timeSensitive"}},
      {"rule", keysOf(notifications["rules"].toObject()["merged"]), {"enabled", "scopes"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.keys, c.expected);
  }

  // The order of the scopes in the array is not part of the format, so they are sorted before
  // comparing.
  QStringList scopes;
  for (const QJsonValue &scope : notifications["rules"].toObject()["merged"].toObject()["scopes"].toArray())
    scopes << scope.toString();
  scopes.sort();
  EXPECT_EQ(scopes, (QStringList{"own", "tracked"}));
  EXPECT_FALSE(bytes.contains("null"));

  // The counterpart: once the optional is set, its key does appear.
  c.notifications.scope = c.scope;
  EXPECT_TRUE(objectOf(c.serialized())["notifications"].toObject().contains("scope"));
}

TEST(ConfigFile, SaveThenLoadGivesAnEqualConfiguration) {
  QTemporaryDir dir;
  // None of the folders below the temporary one exist yet, so save() has to create the whole
  // chain.
  const QString path = dir.path() + QStringLiteral("/home/.config/zorvane-app/config.json");
  const C original = everyFieldChanged();
  test::LogCapture log(logCategory);

  ASSERT_TRUE(original.save(path));
  const QByteArray first = readAll(path);
  EXPECT_EQ(first, original.serialized());
  EXPECT_EQ(C::load(path), original);
  // load() and parse() must agree on the same bytes, so the file route adds nothing of its own.
  EXPECT_EQ(C::parse(first), original);

  ASSERT_TRUE(original.save(path));
  // Saving over an existing file must give identical bytes; an unstable order of keys or list
  // entries would show here.
  EXPECT_EQ(readAll(path), first);
  // No helper file from writing may remain beside the result.
  EXPECT_EQ(QDir(dir.path() + QStringLiteral("/home/.config/zorvane-app")).entryList(QDir::Files),
            QStringList{"config.json"});
  EXPECT_TRUE(log.messages().empty());
}

TEST(ConfigFile, DefaultPathIsInTheApplicationFolder) {
  QTemporaryDir dir;
  // A null result means the variable was not set, as opposed to set but empty. The end of the test
  // needs that difference to restore the environment exactly.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  EXPECT_EQ(C::filePath(), dir.path() + QStringLiteral("/zorvane-app/config.json"));
  C c;
  c.refreshMinutes = 9;
  EXPECT_TRUE(c.save());
  EXPECT_EQ(C::load(), c);
  // Reached even when a check above fails, since those are EXPECTs and do not leave the test
  // early. Otherwise later tests would inherit the temporary folder.
  if (saved.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST(ConfigFile, MissingFileLoadsTheBuiltInConfigurationAndCreatesNothing) {
  QTemporaryDir dir;
  test::LogCapture log(logCategory);
  EXPECT_EQ(C::load(dir.path() + QStringLiteral("/zorvane-app/config.json")), C::defaults());
  // Loading must not create even the parent folder; only saving does that.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_TRUE(log.messages().empty());
}

TEST(ConfigFile, FileThatCannotBeReadIsNotKeptAside) {
  // Reading this file fails with an input/output error once it is open.
  const QString path = QStringLiteral("/proc/self/mem");
  if (!QFile::exists(path))
    GTEST_SKIP() << "no " << path.toStdString();
  test::LogCapture log(logCategory);
  // Bytes that could not be read say nothing about whether the content is valid, so there is no
  // warning and no attempt to rename.
  EXPECT_EQ(C::load(path), C::defaults());
  EXPECT_TRUE(log.messages().empty());
}

TEST(ConfigFile, FileThatDecodesStaysWhereItIs) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/config.json");
  test::LogCapture log(logCategory);
  // The second text has a number out of range and an unknown key. Both are tolerated while
  // decoding, and the adjusted number is not written back to the user's file.
  for (const QByteArray &text : {QByteArray("{}"), QByteArray(R"({"refreshMinutes": 0, "extra": true})")}) {
    SCOPED_TRACE(text.toStdString());
    writeRaw(path, text);
    C::load(path);
    EXPECT_EQ(readAll(path), text);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".invalid")));
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST(ConfigFile, FileThatDoesNotDecodeIsKeptAside) {
  // The first text has a good number beside an unknown sort order. The file is refused as a whole:
  // the 30 is not picked out, and the result equals the defaults.
  const QByteArray cases[] = {
      QByteArray(R"({"refreshMinutes": 30, "sort": "best"})"),
      QByteArray(R"({"refreshMinutes": 30, "teams": [)"),
      QByteArray("[1, 2]"),
      QByteArray(""),
  };
  for (const QByteArray &text : cases) {
    SCOPED_TRACE(text.toStdString());
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/config.json");
    const QString kept = path + QStringLiteral(".invalid");
    // An earlier kept file is already in the way, so moving the new one aside has to replace it.
    writeRaw(kept, "an older kept file");
    writeRaw(path, text);
    test::LogCapture log(logCategory);

    EXPECT_EQ(C::load(path), C::defaults());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(readAll(kept), text);
    EXPECT_EQ(log.count(QtWarningMsg), 1);
    // Together with the line above: one message in all, and it is the warning.
    EXPECT_EQ(log.messages().size(), 1u);

    // The next save writes a fresh file and leaves the kept one alone.
    ASSERT_TRUE(C::defaults().save(path));
    EXPECT_EQ(C::load(path), C::defaults());
    EXPECT_EQ(readAll(kept), text);
  }
}

// A whole-number field takes 2^53 written whole; written with a fraction it may be a neighbour
// rounded onto 2^53, and the file is refused, naming the number as read.
TEST(ConfigFile, WholeNumbersAtTwoTo53) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/config.json");
  writeRaw(path, R"({"refreshMinutes": 9007199254740992})");
  // 2^53 written whole is accepted as an integer and then brought down to the upper limit, so the
  // file counts as valid.
  EXPECT_EQ(C::load(path).refreshMinutes, 1440);
  // A double cannot hold 9007199254740993 and rounds it to 9007199254740992. After reading, it
  // looks like the exact number, so only the way it was written can tell them apart; the exponent
  // form is refused for the same reason, though its value is exact.
  for (const char *text :
       {R"({"refreshMinutes": 9007199254740993.0})", R"({"refreshMinutes": 9.007199254740992e15})"}) {
    SCOPED_TRACE(text);
    writeRaw(path, text);
    test::LogCapture log(logCategory);
    EXPECT_EQ(C::load(path), C::defaults());
    // Has to stop the test on failure, because the next line reads the first message.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.messages()[0].text.contains(
        QStringLiteral("(refreshMinutes: expected an integer, found 9007199254740992)")))
        << log.messages()[0].text.toStdString();
  }
}

TEST(ConfigFile, SaveFailsWhenTheFolderIsAFile) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/zorvane-app");
  writeRaw(folder, "in the way");
  test::LogCapture log(logCategory);
  // The parent path is an ordinary file, so no folder can be made there. save() reports false and
  // must not delete what is in the way.
  EXPECT_FALSE(C::defaults().save(folder + QStringLiteral("/config.json")));
  EXPECT_EQ(readAll(folder), QByteArray("in the way"));
  EXPECT_EQ(log.count(QtWarningMsg), 1);
}

TEST(ConfigFile, FailedSaveLeavesTheOldFileIntact) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/config.json");
  C old;
  old.refreshMinutes = 7;
  ASSERT_TRUE(old.save(path));
  const QByteArray before = readAll(path);

  test::LogCapture log(logCategory);
  {
    // A full disk, which also stops root.
    test::FileSizeLimit limit(64);
    EXPECT_FALSE(everyFieldChanged().save(path));
  }
  // The old content survives only if the new text is written elsewhere and put in place once
  // complete; writing over the file directly would have cut it short.
  EXPECT_EQ(readAll(path), before);
  EXPECT_EQ(C::load(path), old);
  // The partly written text must be cleaned up as well, so only the old file is listed.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"config.json"});
  EXPECT_EQ(log.count(QtWarningMsg), 1);
}
