/*
 * Reads, completes and writes the user's configuration. Loading turns bytes into JSON, then into
 * the Partial mirror types, whose fields may be absent, and then runs the merge overloads, which
 * lay the given values over Config::defaults() and clamp numbers. Saving goes through the toJson
 * methods, which write plain fields in full and optional overrides only when set. The raw value
 * tables tie enum cases to their texts in the file, in both directions. If the bytes do not
 * decode, load() has the file set aside and answers with the defaults.
 */
#include "config/Config.h"

#include "platform/AppFolder.h"
#include "platform/Logging.h"
#include "platform/RawValueTable.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>
#include <array>
#include <utility>

ZORVANE_LOGGING_CATEGORY(lcConfig, "config")

namespace zorvane {

namespace {

using C = Config;

// The texts in these tables are what the configuration file holds, so changing one cuts off values
// already saved under the old text. The names of the enum cases can change freely.
constexpr RawValueTable<C::Scope::Mode, 3> scopeModes{{
    {C::Scope::Mode::all, "all"},
    {C::Scope::Mode::orgs, "orgs"},
    {C::Scope::Mode::allowlist, "allowlist"},
}};
constexpr RawValueTable<C::ReviewState, 5> reviewStates{{
    {C::ReviewState::any, "any"},
    {C::ReviewState::reviewRequired, "reviewRequired"},
    {C::ReviewState::changesRequested, "changesRequested"},
    {C::ReviewState::approved, "approved"},
    {C::ReviewState::notReviewed, "notReviewed"},
}};
constexpr RawValueTable<C::Sort, 5> sorts{{
    {C::Sort::smart, "smart"},
    {C::Sort::newest, "newest"},
    {C::Sort::oldest, "oldest"},
    {C::Sort::updated, "updated"},
    {C::Sort::repo, "repo"},
}};
constexpr RawValueTable<C::MenuBarStyle, 3> menuBarStyles{{
    {C::MenuBarStyle::iconCount, "iconCount"},
    {C::MenuBarStyle::iconOnly, "iconOnly"},
    {C::MenuBarStyle::countOnly, "countOnly"},
}};
constexpr RawValueTable<C::AuthenticationMode, 2> authenticationModes{{
    {C::AuthenticationMode::githubApp, "githubApp"},
    {C::AuthenticationMode::githubCLI, "githubCLI"},
}};
constexpr RawValueTable<C::MyTeam::Focus, 3> focuses{{
    {C::MyTeam::Focus::allOpen, "allOpen"},
    {C::MyTeam::Focus::awaitingReview, "awaitingReview"},
    {C::MyTeam::Focus::reviewRequests, "reviewRequests"},
}};
constexpr RawValueTable<C::NotificationScope, 6> notificationScopes{{
    {C::NotificationScope::own, "own"},
    {C::NotificationScope::reviewed, "reviewed"},
    {C::NotificationScope::awaitingReview, "awaitingReview"},
    {C::NotificationScope::myTeam, "myTeam"},
    {C::NotificationScope::following, "following"},
    {C::NotificationScope::tracked, "tracked"},
}};
// These texts also serve as the keys of InboxPresentation::options. The order of the rows matters
// too: normalizedOrder() appends missing sections in the order casesIn() draws from this table.
constexpr RawValueTable<C::InboxSection, 6> inboxSections{{
    {C::InboxSection::myTeam, "my-team"},
    {C::InboxSection::myPRs, "my-prs"},
    {C::InboxSection::myAttention, "my-attention"},
    {C::InboxSection::teamAttention, "team-attention"},
    {C::InboxSection::bots, "bots"},
    {C::InboxSection::following, "following"},
}};
// The texts double as the keys of Notifications::rules, where rule() looks them up.
constexpr RawValueTable<C::NotificationEvent, 19> notificationEvents{{
    {C::NotificationEvent::reviewRequested, "reviewRequested"},
    {C::NotificationEvent::teamReviewRequested, "teamReviewRequested"},
    {C::NotificationEvent::approved, "approved"},
    {C::NotificationEvent::requiredApprovalsMet, "requiredApprovalsMet"},
    {C::NotificationEvent::changesRequested, "changesRequested"},
    {C::NotificationEvent::reviewCommented, "reviewCommented"},
    {C::NotificationEvent::comment, "comment"},
    {C::NotificationEvent::inlineComment, "inlineComment"},
    {C::NotificationEvent::mention, "mention"},
    {C::NotificationEvent::teamMention, "teamMention"},
    {C::NotificationEvent::commits, "commits"},
    {C::NotificationEvent::reviewRequestedAgain, "reviewRequestedAgain"},
    {C::NotificationEvent::readyForReview, "readyForReview"},
    {C::NotificationEvent::checksPassed, "checksPassed"},
    {C::NotificationEvent::checksFailed, "checksFailed"},
    {C::NotificationEvent::merged, "merged"},
    {C::NotificationEvent::closed, "closed"},
    {C::NotificationEvent::reopened, "reopened"},
    {C::NotificationEvent::teamPROpened, "teamPROpened"},
}};

// Constants at namespace scope, so the spans that allCases() returns over them stay valid for the
// whole run.
constexpr auto reviewStateCases = casesIn(reviewStates);
constexpr auto authenticationModeCases = casesIn(authenticationModes);
constexpr auto focusCases = casesIn(focuses);
constexpr auto notificationScopeCases = casesIn(notificationScopes);
constexpr auto inboxSectionCases = casesIn(inboxSections);
constexpr auto notificationEventCases = casesIn(notificationEvents);

QJsonArray stringArray(const std::vector<QString> &values) {
  QJsonArray out;
  for (const QString &value : values)
    out.append(value);
  return out;
}

// The repository half of a pull request's identity key, for a text without URL.
QString repositoryKey(const QString &repository) {
  // For " /Org/Tool.GIT/ " the steps give "/Org/Tool.GIT/", "Org/Tool.GIT", "org/tool.git" and
  // "org/tool". The order counts: slashes go before the suffix test, or "tool.git/" would not end
  // in ".git", and lowering comes before it so that ".GIT" is cut as well.
  QString key = repository.trimmed();
  // A text of blanks keeps its blanks instead of becoming an empty key. normalizedRepositories()
  // does not get here with one, since it asks for two name parts first.
  if (key.isEmpty())
    key = repository;
  while (key.startsWith(QLatin1Char('/')))
    key.remove(0, 1);
  while (key.endsWith(QLatin1Char('/')))
    key.chop(1);
  key = key.toLower();
  if (key.endsWith(QLatin1String(".git")))
    key.chop(4);
  return key;
}

// Mirror types for loading: every field optional, merged onto the defaults.

struct PartialScope {
  std::optional<C::Scope::Mode> mode;
  std::optional<std::vector<QString>> orgs;
  std::optional<std::vector<QString>> allowlist;
  std::optional<bool> includePersonal;
  std::optional<std::vector<QString>> exclude;

  // The values fill the fields by position. orgs, allowlist and exclude have the same type, so
  // swapping two of them here would still compile and mix up the lists.
  static PartialScope decode(const json::Value &v) {
    return {v.optional<C::Scope::Mode>("mode"), v.optional<std::vector<QString>>("orgs"),
            v.optional<std::vector<QString>>("allowlist"), v.optional<bool>("includePersonal"),
            v.optional<std::vector<QString>>("exclude")};
  }
};

struct PartialFilters {
  std::optional<bool> hideBots;
  std::optional<std::vector<QString>> extraBotLogins;
  std::optional<bool> hideDrafts;
  std::optional<bool> hideArchivedRepositories;
  // Taken as the file states it; merge() brings it within 0 to 365.
  std::optional<qint64> staleDays;
  std::optional<std::vector<QString>> hideLabels;
  std::optional<std::vector<QString>> includeLabels;
  std::optional<std::vector<QString>> titleIncludes;
  std::optional<std::vector<QString>> titleExcludes;
  std::optional<C::ReviewState> reviewState;

  // Filled by position, like PartialScope: the order here has to follow the field order, as
  // several neighbours share a type.
  static PartialFilters decode(const json::Value &v) {
    return {v.optional<bool>("hideBots"),
            v.optional<std::vector<QString>>("extraBotLogins"),
            v.optional<bool>("hideDrafts"),
            v.optional<bool>("hideArchivedRepositories"),
            v.optional<qint64>("staleDays"),
            v.optional<std::vector<QString>>("hideLabels"),
            v.optional<std::vector<QString>>("includeLabels"),
            v.optional<std::vector<QString>>("titleIncludes"),
            v.optional<std::vector<QString>>("titleExcludes"),
            v.optional<C::ReviewState>("reviewState")};
  }
};

// Decodes both the four fixed sections and the entries of the inbox options. The two merges treat
// a missing `enabled` differently: a fixed section takes the base's value, an options entry takes
// true.
struct PartialSection {
  std::optional<bool> enabled;
  std::optional<qint64> maxRows;
  std::optional<PartialScope> scope;
  std::optional<PartialFilters> filters;
  std::optional<C::Sort> sort;

  static PartialSection decode(const json::Value &v) {
    return {v.optional<bool>("enabled"), v.optional<qint64>("maxRows"), v.optional<PartialScope>("scope"),
            v.optional<PartialFilters>("filters"), v.optional<C::Sort>("sort")};
  }
};

struct PartialSections {
  std::optional<PartialSection> myOpen;
  std::optional<PartialSection> reviewRequests;
  std::optional<PartialSection> assigned;
  std::optional<PartialSection> mentioned;

  static PartialSections decode(const json::Value &v) {
    return {v.optional<PartialSection>("myOpen"), v.optional<PartialSection>("reviewRequests"),
            v.optional<PartialSection>("assigned"), v.optional<PartialSection>("mentioned")};
  }
};

struct PartialNotifications {
  // Keyed by text and not by enum case. No merge checks the keys, so a rule under an unknown event
  // name is carried along and written back by the next save.
  std::optional<std::map<QString, C::NotificationRule>> rules;
  std::optional<bool> includeOwnActivity;
  std::optional<bool> timeSensitive;
  std::optional<PartialScope> scope;
  std::optional<bool> enabled;
  std::optional<bool> playSound;
  std::optional<PartialFilters> filters;

  static PartialNotifications decode(const json::Value &v) {
    return {v.optional<std::map<QString, C::NotificationRule>>("rules"),
            v.optional<bool>("includeOwnActivity"),
            v.optional<bool>("timeSensitive"),
            v.optional<PartialScope>("scope"),
            v.optional<bool>("enabled"),
            v.optional<bool>("playSound"),
            v.optional<PartialFilters>("filters")};
  }
};

struct PartialInboxPresentation {
  std::optional<bool> showTeamAttentionDrafts;
  std::optional<bool> showBotPRDrafts;
  std::optional<qint64> teamAttentionMaxRows;
  std::optional<qint64> botPRMaxRows;
  // Plain texts instead of enum cases, which lets merge() skip an unknown name and keep the rest
  // of the order.
  std::optional<std::vector<QString>> sectionOrder;
  std::optional<std::map<QString, PartialSection>> options;

  static PartialInboxPresentation decode(const json::Value &v) {
    return {v.optional<bool>("showTeamAttentionDrafts"),      v.optional<bool>("showBotPRDrafts"),
            v.optional<qint64>("teamAttentionMaxRows"),       v.optional<qint64>("botPRMaxRows"),
            v.optional<std::vector<QString>>("sectionOrder"), v.optional<std::map<QString, PartialSection>>("options")};
  }
};

struct PartialMyTeam {
  std::optional<C::MyTeam::Focus> focus;
  std::optional<std::vector<QString>> members;
  std::optional<qint64> maxRows;
  std::optional<bool> showDrafts;

  static PartialMyTeam decode(const json::Value &v) {
    return {v.optional<C::MyTeam::Focus>("focus"), v.optional<std::vector<QString>>("members"),
            v.optional<qint64>("maxRows"), v.optional<bool>("showDrafts")};
  }
};

struct Partial {
  std::optional<PartialSections> sections;
  std::optional<bool> showMoreRow;
  std::optional<bool> groupByRepo;
  std::optional<PartialScope> scope;
  std::optional<PartialFilters> filters;
  std::optional<PartialNotifications> notifications;
  std::optional<PartialInboxPresentation> inboxPresentation;
  std::optional<PartialMyTeam> myTeam;
  // Needs no mirror type, because Following::decode() fills its own gaps; merge() takes the value
  // whole.
  std::optional<C::Following> following;
  std::optional<C::Sort> sort;
  std::optional<C::MenuBarStyle> menuBarStyle;
  std::optional<bool> launchAtLogin;
  std::optional<qint64> refreshMinutes;
  std::optional<std::vector<QString>> teams;
  std::optional<C::AuthenticationMode> authenticationMode;
  std::optional<std::vector<C::HiddenPullRequest>> hiddenPullRequests;
  std::optional<std::vector<QString>> repositoryPriority;

  // The keys have to match those in Config::toJson(), and the order has to match the fields above.
  // A key that differs reads as absent, so the built-in value would quietly replace the saved one.
  static Partial decode(const json::Value &v) {
    return {v.optional<PartialSections>("sections"),
            v.optional<bool>("showMoreRow"),
            v.optional<bool>("groupByRepo"),
            v.optional<PartialScope>("scope"),
            v.optional<PartialFilters>("filters"),
            v.optional<PartialNotifications>("notifications"),
            v.optional<PartialInboxPresentation>("inboxPresentation"),
            v.optional<PartialMyTeam>("myTeam"),
            v.optional<C::Following>("following"),
            v.optional<C::Sort>("sort"),
            v.optional<C::MenuBarStyle>("menuBarStyle"),
            v.optional<bool>("launchAtLogin"),
            v.optional<qint64>("refreshMinutes"),
            v.optional<std::vector<QString>>("teams"),
            v.optional<C::AuthenticationMode>("authenticationMode"),
            v.optional<std::vector<C::HiddenPullRequest>>("hiddenPullRequests"),
            v.optional<std::vector<QString>>("repositoryPriority")};
  }
};

// A given value replaces the field whole, even when it is false or an empty list. Lists are not
// joined with the base's: an empty "orgs" in the file clears the base's list.
template <class T> void take(T &field, const std::optional<T> &given) {
  if (given)
    field = *given;
}

// `base` is a copy that is changed and returned, so the caller decides where gaps are filled from:
// the built-in scope in most places, the file's merged global scope for the fixed sections.
C::Scope merge(const PartialScope &p, C::Scope base) {
  take(base.mode, p.mode);
  take(base.orgs, p.orgs);
  take(base.allowlist, p.allowlist);
  take(base.includePersonal, p.includePersonal);
  take(base.exclude, p.exclude);
  return base;
}

C::Filters merge(const PartialFilters &p, C::Filters base) {
  take(base.hideBots, p.hideBots);
  take(base.extraBotLogins, p.extraBotLogins);
  take(base.hideDrafts, p.hideDrafts);
  take(base.hideArchivedRepositories, p.hideArchivedRepositories);
  take(base.staleDays, p.staleDays);
  take(base.hideLabels, p.hideLabels);
  take(base.includeLabels, p.includeLabels);
  take(base.titleIncludes, p.titleIncludes);
  take(base.titleExcludes, p.titleExcludes);
  take(base.reviewState, p.reviewState);
  // Clamped after the takes, so a value from the base passes the same limits. 400 becomes 365 and
  // -3 becomes 0.
  base.staleDays = std::clamp<qint64>(base.staleDays, 0, 365);
  return base;
}

// Keeps "no override" apart from an override that changes nothing. Without a scope in the file the
// result is none; with an empty object it is a full copy of the base. Such a copy is saved in
// full, so later changes to the base no longer reach it.
std::optional<C::Scope> mergeOptional(const std::optional<PartialScope> &p, const C::Scope &base) {
  return p ? std::optional(merge(*p, base)) : std::nullopt;
}

std::optional<C::Filters> mergeOptional(const std::optional<PartialFilters> &p, const C::Filters &base) {
  return p ? std::optional(merge(*p, base)) : std::nullopt;
}

// 0 becomes 1 and 250 becomes 100. Following::decode() does not use this and sets a lower bound
// only.
qint64 rowLimit(qint64 rows) {
  return std::clamp<qint64>(rows, 1, 100);
}

C::Notifications merge(const PartialNotifications &p, C::Notifications base) {
  const C &builtIn = C::defaults();
  take(base.enabled, p.enabled);
  take(base.playSound, p.playSound);
  take(base.includeOwnActivity, p.includeOwnActivity);
  take(base.timeSensitive, p.timeSensitive);
  // Gaps are filled from the notifications' own base filters and not from the global filters, so a
  // global "hideDrafts" in the file has no effect here.
  if (p.filters)
    base.filters = merge(*p.filters, base.filters);
  // The file's rules replace the whole map. Events it leaves out get the fallback in
  // Notifications::rule(), not a rule from the base.
  take(base.rules, p.rules);
  // Assigned without a test, so a file without this scope gives none whatever `base` held. Gaps in
  // a given scope come from the built-in scope, not from the global scope the same file may set.
  base.scope = mergeOptional(p.scope, builtIn.scope);
  return base;
}

C::InboxPresentation merge(const PartialInboxPresentation &p, C::InboxPresentation base) {
  const C &builtIn = C::defaults();
  take(base.showTeamAttentionDrafts, p.showTeamAttentionDrafts);
  take(base.showBotPRDrafts, p.showBotPRDrafts);
  // The limit is applied after the fallback, so the base's number is held to 1 to 100 as well.
  base.teamAttentionMaxRows = rowLimit(p.teamAttentionMaxRows.value_or(base.teamAttentionMaxRows));
  base.botPRMaxRows = rowLimit(p.botPRMaxRows.value_or(base.botPRMaxRows));
  // A given order replaces the base's, minus the names that match no section. An empty list is no
  // way to hide sections: the call below puts them all back.
  if (p.sectionOrder) {
    base.sectionOrder.clear();
    for (const QString &raw : *p.sectionOrder)
      if (const auto section = fromRawValue<C::InboxSection>(raw))
        base.sectionOrder.push_back(*section);
  }
  // Runs even when the file gives no order, so after a merge the list names each section in the
  // table exactly once.
  base.sectionOrder = normalizedOrder(base.sectionOrder);
  // Options come from the file alone. Without the key the map ends up empty, and optionsFor() then
  // supplies the values.
  base.options.clear();
  if (p.options) {
    // A missing `enabled` reads as true for whichever key, although optionsFor() leaves the
    // following section off when it has no entry. An empty object under "following" therefore
    // switches that section on. Keys are not checked against the known sections, and gaps in scope
    // and filters come from the built-in values.
    for (const auto &[key, entry] : *p.options) {
      // An entry's maxRows has no field to go to and is dropped.
      base.options.emplace(key, C::InboxSectionOptions{entry.enabled.value_or(true),
                                                       mergeOptional(entry.scope, builtIn.scope),
                                                       mergeOptional(entry.filters, builtIn.filters), entry.sort});
    }
  }
  return base;
}

// Merges one fixed section. Plain values fall back to the built-in section, while a scope or
// filter override falls back to the global values handed in, so it only needs to state what
// differs.
C::Section merge(const std::optional<PartialSection> &p, const C::Section &base, const C::Scope &globalScope,
                 const C::Filters &globalFilters) {
  // A section the file leaves out is the built-in one, unchanged by the file's global scope and
  // filters.
  if (!p)
    return base;
  // With a global "hideDrafts" of true and section filters that state only "staleDays": 30, the
  // section gets hideDrafts true and staleDays 30. Scope, filters and sort are none when the file
  // omits them, even if the built-in section has one.
  return C::Section{p->enabled.value_or(base.enabled), rowLimit(p->maxRows.value_or(base.maxRows)),
                    mergeOptional(p->scope, globalScope), mergeOptional(p->filters, globalFilters), p->sort};
}

C::MyTeam merge(const PartialMyTeam &p, C::MyTeam base) {
  // Members are taken as written, blanks included; isConfigured() is what looks past blank
  // entries.
  take(base.focus, p.focus);
  take(base.members, p.members);
  take(base.showDrafts, p.showDrafts);
  base.maxRows = rowLimit(p.maxRows.value_or(base.maxRows));
  return base;
}

C merge(const Partial &p) {
  // Everything starts as a copy of the defaults, so a part that is absent from the file needs no
  // branch of its own to keep its built-in value.
  const C &b = C::defaults();
  C out = b;
  // Global scope and filters have to be settled before the sections, which use out.scope and
  // out.filters as their bases. Merged later, a section override would fill its gaps from the
  // built-in values and ignore the file's global ones.
  out.scope = p.scope ? merge(*p.scope, b.scope) : b.scope;
  out.filters = p.filters ? merge(*p.filters, b.filters) : b.filters;
  if (p.notifications)
    out.notifications = merge(*p.notifications, b.notifications);
  if (p.inboxPresentation)
    out.inboxPresentation = merge(*p.inboxPresentation, b.inboxPresentation);
  if (p.sections) {
    const PartialSections &s = *p.sections;
    out.sections.myOpen = merge(s.myOpen, b.sections.myOpen, out.scope, out.filters);
    out.sections.reviewRequests = merge(s.reviewRequests, b.sections.reviewRequests, out.scope, out.filters);
    out.sections.assigned = merge(s.assigned, b.sections.assigned, out.scope, out.filters);
    out.sections.mentioned = merge(s.mentioned, b.sections.mentioned, out.scope, out.filters);
  }
  if (p.myTeam)
    out.myTeam = merge(*p.myTeam, b.myTeam);
  take(out.following, p.following);
  take(out.showMoreRow, p.showMoreRow);
  take(out.groupByRepo, p.groupByRepo);
  take(out.sort, p.sort);
  take(out.menuBarStyle, p.menuBarStyle);
  take(out.launchAtLogin, p.launchAtLogin);
  take(out.teams, p.teams);
  take(out.authenticationMode, p.authenticationMode);
  take(out.hiddenPullRequests, p.hiddenPullRequests);
  // 0 becomes 1 and 5000 becomes 1440, so the refresh interval cannot be zero or negative.
  out.refreshMinutes = std::clamp<qint64>(p.refreshMinutes.value_or(b.refreshMinutes), 1, 1440);
  // The file may have been edited by hand, so malformed and repeated entries are dropped here. The
  // order of the others is kept.
  out.repositoryPriority = C::normalizedRepositories(p.repositoryPriority.value_or(b.repositoryPriority));
  return out;
}

// The configuration in the bytes, or none with the reason in `error`.
std::optional<C> decodeConfig(const QByteArray &bytes, QString *error) {
  // Parsing, field decoding and merging share one try. One field that throws rejects the whole
  // file; nothing is salvaged from the fields that did decode.
  try {
    const json::Value root = json::Value::parse(bytes);
    return merge(root.as<Partial>());
  } catch (const json::DecodingError &e) {
    // Null is allowed, for Config::parse(), which has no use for the reason.
    if (error)
      *error = QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

// Moves an undecodable file aside so that the next save cannot destroy it.
void keepUndecodableFile(const QString &path, const QString &reason) {
  // The outcome is a text for the log only. Whatever it says, load() goes on with the defaults.
  const QString outcome = keepInvalidFile(path);
  qCWarning(lcConfig).noquote()
      << QStringLiteral("%1 does not decode (%2); %3; using the built-in configuration").arg(path, reason, outcome);
}

} // namespace

// Raw values

QString rawValue(Config::Scope::Mode value) {
  // The argument's type picks the table. An enum that is added needs its table, an overload here
  // and a fromRawValue() below, or it can be written but not read back.
  return rawValueIn(scopeModes, value);
}
QString rawValue(Config::ReviewState value) {
  return rawValueIn(reviewStates, value);
}
QString rawValue(Config::Sort value) {
  return rawValueIn(sorts, value);
}
QString rawValue(Config::MenuBarStyle value) {
  return rawValueIn(menuBarStyles, value);
}
QString rawValue(Config::AuthenticationMode value) {
  return rawValueIn(authenticationModes, value);
}
QString rawValue(Config::MyTeam::Focus value) {
  return rawValueIn(focuses, value);
}
QString rawValue(Config::NotificationScope value) {
  return rawValueIn(notificationScopes, value);
}
QString rawValue(Config::InboxSection value) {
  return rawValueIn(inboxSections, value);
}
QString rawValue(Config::NotificationEvent value) {
  return rawValueIn(notificationEvents, value);
}

// The text argument looks the same for each enum, so the caller names the type and gets the
// matching specialisation. A text that matches no case gives none, which merge() relies on to skip
// unknown sections.
template <> std::optional<Config::Scope::Mode> fromRawValue<Config::Scope::Mode>(const QString &raw) {
  return caseIn(scopeModes, raw);
}
template <> std::optional<Config::ReviewState> fromRawValue<Config::ReviewState>(const QString &raw) {
  return caseIn(reviewStates, raw);
}
template <> std::optional<Config::Sort> fromRawValue<Config::Sort>(const QString &raw) {
  return caseIn(sorts, raw);
}
template <> std::optional<Config::MenuBarStyle> fromRawValue<Config::MenuBarStyle>(const QString &raw) {
  return caseIn(menuBarStyles, raw);
}
template <> std::optional<Config::AuthenticationMode> fromRawValue<Config::AuthenticationMode>(const QString &raw) {
  return caseIn(authenticationModes, raw);
}
template <> std::optional<Config::MyTeam::Focus> fromRawValue<Config::MyTeam::Focus>(const QString &raw) {
  return caseIn(focuses, raw);
}
template <> std::optional<Config::NotificationScope> fromRawValue<Config::NotificationScope>(const QString &raw) {
  return caseIn(notificationScopes, raw);
}
template <> std::optional<Config::InboxSection> fromRawValue<Config::InboxSection>(const QString &raw) {
  return caseIn(inboxSections, raw);
}
template <> std::optional<Config::NotificationEvent> fromRawValue<Config::NotificationEvent>(const QString &raw) {
  return caseIn(notificationEvents, raw);
}

// The caller gets a view of the constant array and not a copy.
template <> std::span<const Config::ReviewState> allCases<Config::ReviewState>() {
  return reviewStateCases;
}
template <> std::span<const Config::AuthenticationMode> allCases<Config::AuthenticationMode>() {
  return authenticationModeCases;
}
template <> std::span<const Config::MyTeam::Focus> allCases<Config::MyTeam::Focus>() {
  return focusCases;
}
template <> std::span<const Config::NotificationScope> allCases<Config::NotificationScope>() {
  return notificationScopeCases;
}
template <> std::span<const Config::InboxSection> allCases<Config::InboxSection>() {
  return inboxSectionCases;
}
template <> std::span<const Config::NotificationEvent> allCases<Config::NotificationEvent>() {
  return notificationEventCases;
}

QString title(Config::NotificationEvent event) {
  using E = Config::NotificationEvent;
  // There is no default branch, so compilers that check switches over enums can point out a new
  // event without a title. The return after the switch covers a value outside the enum with an
  // empty text.
  switch (event) {
  case E::reviewRequested:
    return QStringLiteral("Direct review requested");
  case E::teamReviewRequested:
    return QStringLiteral("Team review requested");
  case E::approved:
    return QStringLiteral("Someone approves a PR");
  case E::requiredApprovalsMet:
    return QStringLiteral("Required approvals received");
  case E::changesRequested:
    return QStringLiteral("Changes requested");
  case E::reviewCommented:
    return QStringLiteral("Review submitted with comments");
  case E::comment:
    return QStringLiteral("New PR comment");
  case E::inlineComment:
    return QStringLiteral("Inline comment or reply");
  case E::mention:
    return QStringLiteral("I'm mentioned");
  case E::teamMention:
    return QStringLiteral("My team is mentioned");
  case E::commits:
    return QStringLiteral("New commits pushed");
  case E::reviewRequestedAgain:
    return QStringLiteral("Review requested again");
  case E::readyForReview:
    return QStringLiteral("PR ready for review");
  case E::checksPassed:
    return QStringLiteral("Required checks pass");
  case E::checksFailed:
    return QStringLiteral("Required checks fail");
  case E::merged:
    return QStringLiteral("PR merged");
  case E::closed:
    return QStringLiteral("PR closed without merging");
  case E::reopened:
    return QStringLiteral("PR reopened");
  case E::teamPROpened:
    return QStringLiteral("New PR from My Team");
  }
  return QString();
}

// Gives a complete order without repeats: the given sections first, then the ones they lack. For
// bots, myPRs, bots the result is bots, myPRs, myTeam, myAttention, teamAttention, following.
std::vector<Config::InboxSection> normalizedOrder(const std::vector<Config::InboxSection> &order) {
  std::vector<Config::InboxSection> out;
  std::set<Config::InboxSection> seen;
  // insert() reports true only for a section not seen before, so a repeated one keeps its first
  // place.
  auto keep = [&](Config::InboxSection section) {
    if (seen.insert(section).second)
      out.push_back(section);
  };
  for (Config::InboxSection section : order)
    keep(section);
  // Thanks to this pass a section that is new to the table shows up at the end of an order saved
  // earlier, instead of being lost.
  for (Config::InboxSection section : inboxSectionCases)
    keep(section);
  return out;
}

// Queries

Config::NotificationRule Config::Notifications::rule(NotificationEvent event) const {
  // An entry wins outright, even when it is disabled or has no scopes; it is not combined with the
  // fallback below.
  const auto it = rules.find(rawValue(event));
  if (it != rules.end())
    return it->second;
  // Without an entry only the two review request events are on. The others are off but carry the
  // same tracked scope, so switching one on starts from there.
  const bool enabled = event == NotificationEvent::reviewRequested || event == NotificationEvent::teamReviewRequested;
  return NotificationRule{enabled, {NotificationScope::tracked}};
}

Config::InboxSectionOptions Config::InboxPresentation::optionsFor(InboxSection section) const {
  const auto it = options.find(rawValue(section));
  if (it != options.end())
    return it->second;
  // Without an entry a section is on, except following, which has to be asked for. The three empty
  // values are scope, filters and sort: no overrides.
  return InboxSectionOptions{section != InboxSection::following, std::nullopt, std::nullopt, std::nullopt};
}

std::vector<Config::InboxSection> Config::InboxPresentation::orderedSections(bool showsMyTeam) const {
  std::vector<InboxSection> out;
  // Normalised again because sectionOrder is a plain field that can be set without passing through
  // merge(). A partial or repeated order still gives each section at most once.
  for (InboxSection section : normalizedOrder(sectionOrder)) {
    // The argument can only take My Team away. When it is true, the section still has to pass the
    // enabled test below.
    if (section == InboxSection::myTeam && !showsMyTeam)
      continue;
    if (optionsFor(section).enabled)
      out.push_back(section);
  }
  return out;
}

bool Config::MyTeam::isConfigured() const {
  // A list that is empty or holds only blank texts counts as not configured.
  return std::any_of(members.begin(), members.end(), [](const QString &member) { return !member.trimmed().isEmpty(); });
}

std::vector<QString> Config::normalizedRepositories(const std::vector<QString> &repositories) {
  std::vector<QString> out;
  std::set<QString> seen;
  for (const QString &entry : repositories) {
    const QString trimmed = entry.trimmed();
    // Exactly two name parts are needed. "org/tool" and "/org/tool/" pass; "tool" and
    // "org/tool/pulls" are dropped without a message. Empty parts do not count, which is why outer
    // slashes do no harm.
    if (trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() != 2)
      continue;
    // Entries are compared by key but kept as written. Of "Org/Tool" followed by "org/tool.git"
    // only "Org/Tool" stays, in its own spelling and place.
    if (seen.insert(repositoryKey(trimmed)).second)
      out.push_back(trimmed);
  }
  return out;
}

// A default-constructed Config is the built-in configuration. It is made on first use and lives
// until the program ends, so the merges can hold references to it.
const Config &Config::defaults() {
  static const Config value;
  return value;
}

const Config::Filters &Config::Filters::notificationDefaults() {
  static const Filters value;
  return value;
}

// Decoding

Config::NotificationRule Config::NotificationRule::decode(const json::Value &v) {
  // Unlike the mirror types, a rule has no fallback for a missing key. One without "scopes"
  // throws, and decodeConfig() then refuses the entire configuration.
  return NotificationRule{v.required<bool>("enabled"), v.required<std::set<NotificationScope>>("scopes")};
}

Config::HiddenPullRequest Config::HiddenPullRequest::decode(const json::Value &v) {
  // All six keys are required, so a single incomplete entry makes the whole configuration
  // undecodable.
  return HiddenPullRequest{v.required<QString>("id"),   v.required<QString>("title"),
                           v.required<QString>("repo"), v.required<qint64>("number"),
                           v.required<QString>("url"),  v.required<QString>("authorLogin")};
}

Config::Following Config::Following::decode(const json::Value &v) {
  // Source of the fallbacks: a missing key takes the default-constructed value, which makes the
  // result complete. maxRows has a lower bound only, so 0 becomes 1 while 500 stays 500.
  const Following d;
  return Following{v.value<bool>("allOpenRepositories", d.allOpenRepositories),
                   v.value<bool>("includeWatchedRepositories", d.includeWatchedRepositories),
                   v.value<bool>("teamRepositories", d.teamRepositories),
                   v.value<bool>("codeOwners", d.codeOwners),
                   v.value<bool>("reviewed", d.reviewed),
                   v.value<bool>("commented", d.commented),
                   v.value<bool>("assigned", d.assigned),
                   v.value<std::vector<QString>>("teams", d.teams),
                   std::max<qint64>(v.value<qint64>("maxRows", d.maxRows), 1),
                   v.value<bool>("showDrafts", d.showDrafts)};
}

Config Config::parse(const QByteArray &bytes) {
  // Bytes that do not decode give the defaults without a log entry; load() is the way in that
  // reports the reason and keeps the bad file.
  return decodeConfig(bytes, nullptr).value_or(defaults());
}

// Encoding

QJsonObject Config::Scope::toJson() const {
  // The keys must stay the same as in PartialScope::decode(). With a differing key the saved value
  // would be ignored on the next load.
  return QJsonObject{{QStringLiteral("mode"), rawValue(mode)},
                     {QStringLiteral("orgs"), stringArray(orgs)},
                     {QStringLiteral("allowlist"), stringArray(allowlist)},
                     {QStringLiteral("includePersonal"), includePersonal},
                     {QStringLiteral("exclude"), stringArray(exclude)}};
}

QJsonObject Config::Filters::toJson() const {
  // Values go out as they stand. The limit on staleDays is applied when loading, so a number out
  // of range set in memory is written and corrected only when read back.
  return QJsonObject{{QStringLiteral("hideBots"), hideBots},
                     {QStringLiteral("extraBotLogins"), stringArray(extraBotLogins)},
                     {QStringLiteral("hideDrafts"), hideDrafts},
                     {QStringLiteral("hideArchivedRepositories"), hideArchivedRepositories},
                     {QStringLiteral("staleDays"), staleDays},
                     {QStringLiteral("hideLabels"), stringArray(hideLabels)},
                     {QStringLiteral("includeLabels"), stringArray(includeLabels)},
                     {QStringLiteral("titleIncludes"), stringArray(titleIncludes)},
                     {QStringLiteral("titleExcludes"), stringArray(titleExcludes)},
                     {QStringLiteral("reviewState"), rawValue(reviewState)}};
}

namespace {

// The overrides shared by a fixed section and an inbox-section options entry.
void writeOverrides(QJsonObject &object, const std::optional<Config::Scope> &scope,
                    const std::optional<Config::Filters> &filters, const std::optional<Config::Sort> &sort) {
  // An unset override leaves its key out. Writing an empty object instead would not be the same:
  // on loading it becomes a full copy of the base and thus an override.
  if (scope)
    object.insert(QStringLiteral("scope"), scope->toJson());
  if (filters)
    object.insert(QStringLiteral("filters"), filters->toJson());
  if (sort)
    object.insert(QStringLiteral("sort"), rawValue(*sort));
}

} // namespace

QJsonObject Config::Section::toJson() const {
  // Both plain values are written even when they equal the built-in ones, so later changes to the
  // built-in section do not alter a saved one.
  QJsonObject object{{QStringLiteral("enabled"), enabled}, {QStringLiteral("maxRows"), maxRows}};
  writeOverrides(object, scope, filters, sort);
  return object;
}

QJsonObject Config::Sections::toJson() const {
  return QJsonObject{{QStringLiteral("myOpen"), myOpen.toJson()},
                     {QStringLiteral("reviewRequests"), reviewRequests.toJson()},
                     {QStringLiteral("assigned"), assigned.toJson()},
                     {QStringLiteral("mentioned"), mentioned.toJson()}};
}

QJsonObject Config::NotificationRule::toJson() const {
  // An empty set still gives an empty "scopes" array, which NotificationRule::decode() needs
  // because the key is required.
  QJsonArray scopeArray;
  for (NotificationScope scope : scopes)
    scopeArray.append(rawValue(scope));
  return QJsonObject{{QStringLiteral("enabled"), enabled}, {QStringLiteral("scopes"), scopeArray}};
}

QJsonObject Config::Notifications::toJson() const {
  QJsonObject ruleObject;
  // The stored keys are written as they are, without going through the event table.
  for (const auto &[key, rule] : rules)
    ruleObject.insert(key, rule.toJson());
  QJsonObject object{{QStringLiteral("enabled"), enabled},
                     {QStringLiteral("playSound"), playSound},
                     {QStringLiteral("filters"), filters.toJson()},
                     {QStringLiteral("rules"), ruleObject},
                     {QStringLiteral("includeOwnActivity"), includeOwnActivity},
                     {QStringLiteral("timeSensitive"), timeSensitive}};
  // Only the scope is optional here; the filters are a full value and are written in any case.
  if (scope)
    object.insert(QStringLiteral("scope"), scope->toJson());
  return object;
}

QJsonObject Config::InboxSectionOptions::toJson() const {
  // `enabled` has to be written: an entry without it would be read back as switched on.
  QJsonObject object{{QStringLiteral("enabled"), enabled}};
  writeOverrides(object, scope, filters, sort);
  return object;
}

QJsonObject Config::InboxPresentation::toJson() const {
  QJsonArray order;
  for (InboxSection section : sectionOrder)
    order.append(rawValue(section));
  QJsonObject optionObject;
  // Entries whose key names no known section are written too, since merge() keeps them.
  for (const auto &[key, entry] : options)
    optionObject.insert(key, entry.toJson());
  return QJsonObject{{QStringLiteral("showTeamAttentionDrafts"), showTeamAttentionDrafts},
                     {QStringLiteral("showBotPRDrafts"), showBotPRDrafts},
                     {QStringLiteral("teamAttentionMaxRows"), teamAttentionMaxRows},
                     {QStringLiteral("botPRMaxRows"), botPRMaxRows},
                     {QStringLiteral("sectionOrder"), order},
                     {QStringLiteral("options"), optionObject}};
}

QJsonObject Config::MyTeam::toJson() const {
  return QJsonObject{{QStringLiteral("focus"), rawValue(focus)},
                     {QStringLiteral("members"), stringArray(members)},
                     {QStringLiteral("maxRows"), maxRows},
                     {QStringLiteral("showDrafts"), showDrafts}};
}

QJsonObject Config::Following::toJson() const {
  // Read back by Following::decode() directly. A key renamed on one side alone would fall back to
  // its default without an error.
  return QJsonObject{{QStringLiteral("allOpenRepositories"), allOpenRepositories},
                     {QStringLiteral("includeWatchedRepositories"), includeWatchedRepositories},
                     {QStringLiteral("teamRepositories"), teamRepositories},
                     {QStringLiteral("codeOwners"), codeOwners},
                     {QStringLiteral("reviewed"), reviewed},
                     {QStringLiteral("commented"), commented},
                     {QStringLiteral("assigned"), assigned},
                     {QStringLiteral("teams"), stringArray(teams)},
                     {QStringLiteral("maxRows"), maxRows},
                     {QStringLiteral("showDrafts"), showDrafts}};
}

QJsonObject Config::HiddenPullRequest::toJson() const {
  // These are the six keys decode() insists on. Leaving one out here would make the next load
  // reject the file just saved.
  return QJsonObject{{QStringLiteral("id"), id},     {QStringLiteral("title"), title},
                     {QStringLiteral("repo"), repo}, {QStringLiteral("number"), number},
                     {QStringLiteral("url"), url},   {QStringLiteral("authorLogin"), authorLogin}};
}

QJsonObject Config::toJson() const {
  QJsonArray hidden;
  for (const HiddenPullRequest &pullRequest : hiddenPullRequests)
    hidden.append(pullRequest.toJson());
  // Values are written even when they equal the defaults, so a save fixes them: a later change of
  // a built-in value reaches only files that lack the key. The keys are the ones Partial::decode()
  // reads.
  return QJsonObject{{QStringLiteral("sections"), sections.toJson()},
                     {QStringLiteral("showMoreRow"), showMoreRow},
                     {QStringLiteral("groupByRepo"), groupByRepo},
                     {QStringLiteral("scope"), scope.toJson()},
                     {QStringLiteral("filters"), filters.toJson()},
                     {QStringLiteral("notifications"), notifications.toJson()},
                     {QStringLiteral("inboxPresentation"), inboxPresentation.toJson()},
                     {QStringLiteral("myTeam"), myTeam.toJson()},
                     {QStringLiteral("following"), following.toJson()},
                     {QStringLiteral("sort"), rawValue(sort)},
                     {QStringLiteral("menuBarStyle"), rawValue(menuBarStyle)},
                     {QStringLiteral("launchAtLogin"), launchAtLogin},
                     {QStringLiteral("refreshMinutes"), refreshMinutes},
                     {QStringLiteral("teams"), stringArray(teams)},
                     {QStringLiteral("authenticationMode"), rawValue(authenticationMode)},
                     {QStringLiteral("hiddenPullRequests"), hidden},
                     {QStringLiteral("repositoryPriority"), stringArray(repositoryPriority)}};
}

QByteArray Config::serialized() const {
  return json::pretty(toJson());
}

// File

QString Config::filePath() {
  return applicationSupportFolder() + QStringLiteral("/config.json");
}

Config Config::load(const QString &path) {
  QFile file(path);
  // A file that does not exist, as on a first start, and one that cannot be opened are treated
  // alike: defaults, nothing logged, nothing moved.
  if (!file.open(QIODevice::ReadOnly))
    return defaults();
  // readAll() has no failure result of its own and may return a part of the content, hence the
  // look at error() before the bytes are judged.
  const QByteArray bytes = file.readAll();
  // A read that failed part way says nothing about the file's content: keep it where it is.
  if (file.error() != QFileDevice::NoError)
    return defaults();
  // Closed before the file may be moved aside, because some platforms, Windows among them, can
  // refuse to move an open file.
  file.close();
  QString error;
  if (std::optional<Config> config = decodeConfig(bytes, &error))
    return *std::move(config);
  keepUndecodableFile(path, error);
  return defaults();
}

bool Config::save(const QString &path) const {
  // An empty text means success. On failure the reason goes to the log and the caller learns only
  // that the save did not work.
  const QString error = writeFileAtomically(path, serialized());
  if (error.isEmpty())
    return true;
  // The error names the file.
  qCWarning(lcConfig).noquote() << QStringLiteral("could not save the configuration: %1").arg(error);
  return false;
}

} // namespace zorvane
