/*
 * Turns the configuration into GitHub search texts, each tagged with a section. A query pairs a
 * selector, which says how a person or team is involved, with a term group, which says where to
 * search; build(), notificationQueries() and followingQueries() choose the selectors, and
 * scopeTermGroups() makes the groups. Configured names, teams and logins pass through the
 * normalizing functions before they enter a text, and unusable ones are dropped without an error.
 * Without a selector or without a group there is no query.
 */
#include "inbox/QueryPlan.h"

#include "platform/RawValueTable.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace zorvane {

namespace {

using Section = QueryPlan::Section;
using Query = QueryPlan::Query;
using InboxSection = Config::InboxSection;
using Event = Config::NotificationEvent;
using NotificationScope = Config::NotificationScope;

// Search values and logins are measured in UTF-16 units, a team in user-perceived characters over
// its whole "org/slug" text.
constexpr qsizetype maxSearchValueLength = 100;
constexpr qsizetype maxTeamLength = 100;
constexpr qsizetype maxLoginLength = 39;

constexpr RawValueTable<Section, 7> sectionRawValues{{
    {Section::myOpen, "myOpen"},
    {Section::reviewRequests, "reviewRequests"},
    {Section::teamReviewRequests, "teamReviewRequests"},
    {Section::assigned, "assigned"},
    {Section::mentioned, "mentioned"},
    {Section::teamAuthored, "teamAuthored"},
    {Section::following, "following"},
}};

bool isAsciiLetterOrDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// Spaces, colons and quotes are not accepted, so a configured value cannot end its own term and
// start another one.
bool isSearchValueCharacter(QChar c) {
  return isAsciiLetterOrDigit(c) || c == u'.' || c == u'-' || c == u'_';
}

bool isLoginCharacter(QChar c) {
  return isAsciiLetterOrDigit(c) || c == u'-';
}

// Length in user-perceived characters, so a CR LF pair counts once.
qsizetype characterCount(const QString &text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1)
    ++count;
  return count;
}

// The inbox sections whose own scope widens a source's searches, in order.
std::vector<InboxSection> optionSections(Section section) {
  // One inbox section can widen several sources: myTeam does so for both kinds of review request
  // and for team-authored pull requests. The following source has no entry because
  // followingQueries() reads its inbox options itself.
  switch (section) {
  case Section::myOpen:
    return {InboxSection::myPRs, InboxSection::bots};
  case Section::reviewRequests:
    return {InboxSection::myAttention, InboxSection::myTeam, InboxSection::bots};
  case Section::teamReviewRequests:
    return {InboxSection::teamAttention, InboxSection::myTeam, InboxSection::bots};
  case Section::assigned:
    return {InboxSection::myAttention, InboxSection::bots};
  case Section::teamAuthored:
    return {InboxSection::myTeam};
  case Section::mentioned:
  case Section::following:
    break;
  }
  return {};
}

// The selector "author:@me" with the group {"org:o", "-repo:o/r"} gives "is:pr is:open author:@me
// org:o -repo:o/r". An empty group adds nothing, so that search is not limited to any place.
QString searchText(const QString &selector, const std::vector<QString> &group) {
  QString text = QStringLiteral("is:pr is:open ") + selector;
  for (const QString &term : group)
    text += u' ' + term;
  return text;
}

// Every selector crossed with every term group, selector-major.
std::vector<Query> queries(Section section, const std::vector<QString> &selectors, const QueryPlan::TermGroups &groups,
                           bool skipRepeats) {
  // Two selectors and three groups give up to six queries: the first selector with all three
  // groups, then the second. With `skipRepeats` the first of several equal texts keeps its place;
  // texts that differ in letter case count as different.
  std::vector<Query> result;
  QSet<QString> seen;
  for (const QString &selector : selectors) {
    for (const auto &group : groups) {
      QString text = searchText(selector, group);
      if (skipRepeats) {
        if (seen.contains(text))
          continue;
        seen.insert(text);
      }
      result.push_back({section, std::move(text)});
    }
  }
  return result;
}

void append(std::vector<Query> &to, std::vector<Query> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

bool isReviewRequestEvent(Event event) {
  return event == Event::reviewRequested || event == Event::teamReviewRequested || event == Event::reviewRequestedAgain;
}

} // namespace

QString rawValue(QueryPlan::Section value) {
  return rawValueIn(sectionRawValues, value);
}

template <> std::optional<QueryPlan::Section> fromRawValue<QueryPlan::Section>(const QString &raw) {
  return caseIn(sectionRawValues, raw);
}

// The order of the calls below is the order of the queries. Repeated texts are dropped within one
// makeQueries() call, not between calls, so two sections, or two members, each keep their own
// queries.
std::vector<Query> QueryPlan::build(const Config &config, const std::vector<QString> &reviewTeams,
                                    const std::vector<QString> &teamMembers) {
  std::vector<Query> result = makeQueries(Section::myOpen, QStringLiteral("--author=@me"), config);
  append(result, makeQueries(Section::reviewRequests, QStringLiteral("--review-requested=@me"), config));

  // Configured teams first, so a slug that is also discovered keeps the configured place.
  std::vector<QString> teams = config.teams;
  teams.insert(teams.end(), reviewTeams.begin(), reviewTeams.end());
  for (const QString &slug : normalizedTeams(teams))
    append(result, makeQueries(Section::teamReviewRequests, QStringLiteral("--team-review-requested=") + slug, config));

  append(result, makeQueries(Section::assigned, QStringLiteral("mentions:@me"), config));

  // `teamMembers` has no effect unless a team of one's own is configured.
  if (config.myTeam.isConfigured()) {
    for (const QString &login : normalizedLogins(teamMembers))
      append(result, makeQueries(Section::teamAuthored, QStringLiteral("author:") + login, config));
  }
  return result;
}

// Starts from the section's own scope, or the general one when it has none, and adds the scopes of
// the enabled inbox sections that show this source. Sections without settings of their own give no
// queries.
std::vector<Query> QueryPlan::makeQueries(Section section, const QString &selector, const Config &config) {
  const Config::Section *settings = sectionConfig(section, config);
  if (!settings)
    return {};
  const Config::Scope &baseScope = settings->scope ? *settings->scope : config.scope;

  QString selectorTerm = selector;
  // Rewrites the option form to a search term: "--author=@me" becomes "author:@me". Normalized
  // team slugs contain no '=', so only the one after the option name is replaced.
  if (selectorTerm.startsWith(QLatin1String("--")))
    selectorTerm = selectorTerm.mid(2).replace(u'=', u':');

  std::vector<Config::Scope> optionScopes;
  for (InboxSection inboxSection : optionSections(section)) {
    const Config::InboxSectionOptions options = config.inboxPresentation.optionsFor(inboxSection);
    // The scope is copied because `options` lives for one pass of the loop only; a pointer into it
    // would dangle.
    if (options.enabled && options.scope)
      optionScopes.push_back(*options.scope);
  }

  std::vector<Config::Scope> scopes;
  // For team-authored pull requests an inbox scope replaces the base scope; for the other sources
  // it comes on top of it.
  if (section != Section::teamAuthored || optionScopes.empty())
    scopes.push_back(baseScope);
  scopes.insert(scopes.end(), optionScopes.begin(), optionScopes.end());

  TermGroups groups;
  for (const Config::Scope &scope : scopes) {
    // Exclusions stay with the groups of their own scope, so a repository excluded in one scope
    // can still be found through another.
    TermGroups scopeGroups = scopeTermGroups(scope);
    groups.insert(groups.end(), std::make_move_iterator(scopeGroups.begin()),
                  std::make_move_iterator(scopeGroups.end()));
  }
  // Overlapping scopes can yield equal groups, for example the same organization in the base scope
  // and in an inbox scope; skipping repeats keeps one search for them.
  return queries(section, {selectorTerm}, groups, true);
}

// The result points into `config` and is valid only as long as that object is; null means the
// section has no settings here. Team reviews and team-authored pull requests share the review
// request settings.
const Config::Section *QueryPlan::sectionConfig(Section section, const Config &config) {
  switch (section) {
  case Section::myOpen:
    return &config.sections.myOpen;
  case Section::assigned:
    return &config.sections.assigned;
  case Section::reviewRequests:
  case Section::teamReviewRequests:
  case Section::teamAuthored:
    return &config.sections.reviewRequests;
  case Section::mentioned:
  case Section::following:
    break;
  }
  return nullptr;
}

// Collects the enabled events and the union of their rule scopes, then picks selectors in one of
// two ways. If only review request events are enabled, the events decide and the rule scopes are
// ignored; otherwise the scopes decide. The queries are tagged reviewRequests whichever selector
// they use.
std::vector<Query> QueryPlan::notificationQueries(const Config &config, const std::vector<QString> &teams,
                                                  const std::vector<QString> &members) {
  std::set<Event> enabled;
  std::set<NotificationScope> ruleScopes;
  for (Event event : allCases<Event>()) {
    const Config::NotificationRule rule = config.notifications.rule(event);
    if (!rule.enabled)
      continue;
    enabled.insert(event);
    ruleScopes.insert(rule.scopes.begin(), rule.scopes.end());
  }
  // Also true when no event is enabled; the branch for it then adds no selector, and the result is
  // empty.
  const bool reviewOnly = std::all_of(enabled.begin(), enabled.end(), isReviewRequestEvent);
  const bool tracked = ruleScopes.contains(NotificationScope::tracked);
  // `tracked` includes the other scopes, so it switches on each selector below that asks through
  // covers().
  const auto covers = [&](NotificationScope scope) { return tracked || ruleScopes.contains(scope); };

  std::vector<QString> selectors;
  const auto addTeamSelectors = [&] {
    for (const QString &slug : normalizedTeams(teams))
      selectors.push_back(QStringLiteral("team-review-requested:") + slug);
  };
  if (reviewOnly) {
    // A repeated request is found by the same search as a first one, so either event needs this
    // selector once.
    if (enabled.contains(Event::reviewRequested) || enabled.contains(Event::reviewRequestedAgain))
      selectors.push_back(QStringLiteral("review-requested:@me"));
    if (enabled.contains(Event::teamReviewRequested))
      addTeamSelectors();
  } else {
    if (covers(NotificationScope::own))
      selectors.push_back(QStringLiteral("author:@me"));
    if (covers(NotificationScope::awaitingReview)) {
      selectors.push_back(QStringLiteral("review-requested:@me"));
      addTeamSelectors();
    }
    if (covers(NotificationScope::reviewed))
      selectors.push_back(QStringLiteral("reviewed-by:@me"));
    if (tracked)
      selectors.push_back(QStringLiteral("mentions:@me"));
    if (covers(NotificationScope::myTeam)) {
      for (const QString &login : normalizedLogins(members))
        selectors.push_back(QStringLiteral("author:") + login);
    }
  }

  // The notification scope replaces the general one; it does not widen it.
  const Config::Scope &scope = config.notifications.scope ? *config.notifications.scope : config.scope;
  return queries(Section::reviewRequests, selectors, scopeTermGroups(scope), true);
}

std::vector<Query> QueryPlan::followingQueries(const Config &config) {
  const Config::InboxSectionOptions options = config.inboxPresentation.optionsFor(InboxSection::following);
  if (!options.enabled)
    return {};
  const Config::Scope &scope = options.scope ? *options.scope : config.scope;

  std::vector<QString> selectors;
  if (config.following.reviewed)
    selectors.push_back(QStringLiteral("reviewed-by:@me"));
  if (config.following.commented)
    selectors.push_back(QStringLiteral("commenter:@me"));
  if (config.following.assigned)
    selectors.push_back(QStringLiteral("assignee:@me"));
  // Texts are not compared here: two selected sources and three groups give six queries, even if
  // the scope lists an entry twice.
  return queries(Section::following, selectors, scopeTermGroups(scope), false);
}

// Each group becomes a search of its own, so groups are alternatives, while the terms inside one
// group apply together.
QueryPlan::TermGroups QueryPlan::scopeTermGroups(const Config::Scope &scope) {
  TermGroups groups;
  switch (scope.mode) {
  case Config::Scope::Mode::all:
    // One empty group, not an empty list: it gives one search without a place limit, whereas no
    // groups would give no search. The other two modes do end with no groups when none of their
    // entries is usable, so they search nothing rather than everything.
    groups.emplace_back();
    break;
  case Config::Scope::Mode::orgs:
    for (const QString &org : scope.orgs) {
      if (const auto value = normalizedSearchValue(org))
        groups.push_back({QStringLiteral("org:") + *value});
    }
    if (scope.includePersonal)
      groups.push_back({QStringLiteral("user:@me")});
    break;
  case Config::Scope::Mode::allowlist:
    for (const QString &entry : scope.allowlist) {
      const QString trimmed = entry.trimmed();
      // An entry with a slash is a repository or nothing; it is never retried as an owner.
      if (trimmed.contains(u'/')) {
        // "o/r" becomes "repo:o/r" and a plain "o" becomes "user:o".
        if (const auto repository = normalizedRepositoryValue(trimmed))
          groups.push_back({QStringLiteral("repo:") + *repository});
      } else if (const auto owner = normalizedSearchValue(trimmed)) {
        groups.push_back({QStringLiteral("user:") + *owner});
      }
    }
    break;
  }

  std::vector<QString> exclusions;
  for (const QString &entry : scope.exclude) {
    if (const auto repository = normalizedRepositoryValue(entry))
      exclusions.push_back(QStringLiteral("-repo:") + *repository);
  }
  // Runs after the switch so that the exclusions reach the groups of all modes, including the
  // empty group of mode all.
  for (auto &group : groups)
    group.insert(group.end(), exclusions.begin(), exclusions.end());
  return groups;
}

// Letter case is kept; callers that compare values lower-case them first.
std::optional<QString> QueryPlan::normalizedSearchValue(const QString &value) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty() || trimmed.size() > maxSearchValueLength)
    return std::nullopt;
  if (!std::all_of(trimmed.begin(), trimmed.end(), isSearchValueCharacter))
    return std::nullopt;
  return trimmed;
}

std::optional<QString> QueryPlan::normalizedRepositoryValue(const QString &value) {
  // Empty parts are kept so that they count: "o/r/" has three pieces and is rejected, and "/r"
  // fails on its empty owner.
  const QStringList pieces = value.trimmed().split(u'/', Qt::KeepEmptyParts);
  if (pieces.size() != 2)
    return std::nullopt;
  const auto owner = normalizedSearchValue(pieces[0]);
  const auto name = normalizedSearchValue(pieces[1]);
  if (!owner || !name)
    return std::nullopt;
  return *owner + u'/' + *name;
}

std::vector<QString> QueryPlan::normalizedLogins(const std::vector<QString> &values) {
  std::vector<QString> kept;
  QSet<QString> seen;
  for (const QString &value : values) {
    // Lower-casing before the lookup makes " Octo" and "octo" one login, at the place of the
    // first. A leading '@' is not stripped, so "@octo" is dropped by the character test.
    const QString login = value.trimmed().toLower();
    if (login.isEmpty() || login.size() > maxLoginLength)
      continue;
    if (!std::all_of(login.begin(), login.end(), isLoginCharacter))
      continue;
    if (seen.contains(login))
      continue;
    seen.insert(login);
    kept.push_back(login);
  }
  return kept;
}

std::vector<QString> QueryPlan::normalizedTeams(const std::vector<QString> &values) {
  std::vector<QString> kept;
  QSet<QString> seen;
  for (const QString &value : values) {
    // Lower-casing comes first so that slugs differing only in letter case are merged, with the
    // earlier one keeping its place; build() relies on this to put configured teams ahead.
    const QString text = value.trimmed().toLower();
    // Counting only pays when the UTF-16 length could exceed the limit.
    if (text.size() > maxTeamLength && characterCount(text) > maxTeamLength)
      continue;
    const QStringList pieces = text.split(u'/', Qt::KeepEmptyParts);
    if (pieces.size() != 2)
      continue;
    const auto organization = normalizedSearchValue(pieces[0]);
    const auto team = normalizedSearchValue(pieces[1]);
    if (!organization || !team)
      continue;
    const QString slug = *organization + u'/' + *team;
    if (seen.contains(slug))
      continue;
    seen.insert(slug);
    kept.push_back(slug);
  }
  return kept;
}

} // namespace zorvane
