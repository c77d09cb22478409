// The rule test of one event and the repository scope test.
#include "notifications/ActivityNotificationCoordinator.h"

#include "github/following/GitHubFollowingClient.h"
#include "inbox/BotDetector.h"
#include "inbox/PRFilter.h"
#include "inbox/TextCase.h"

#include <algorithm>

namespace zorvane {

namespace {

using Event = Config::NotificationEvent;
using NotificationScope = Config::NotificationScope;

// True for a character that rules a mention out when it stands directly before the "@". Only ASCII
// counts, so "_@bob" and "é@bob" are still mentions of bob.
bool isMentionBoundaryBefore(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
}

// After the name "/" and "_" rule a mention out too, so "@org/team" does not mention org and
// "@bob_x" does not mention bob.
bool isMentionBoundaryAfter(QChar c) {
  return isMentionBoundaryBefore(c) || c == QLatin1Char('/') || c == QLatin1Char('_');
}

// "@name" anywhere in the text, in any letter case, not inside a mail address or a longer name:
// no ASCII letter, digit or "-" before the "@", and no ASCII letter, digit, "/", "_" or "-" after.
bool mentions(const QString &body, const QString &name) {
  // Without this the needle would be a bare "@", which a lone "@" in the text would satisfy.
  if (name.isEmpty())
    return false;
  const QString needle = QLatin1Char('@') + name;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = body.indexOf(needle, from, Qt::CaseInsensitive);
    if (at < 0)
      return false;
    const qsizetype end = at + needle.size();
    const bool clearBefore = at == 0 || !isMentionBoundaryBefore(body.at(at - 1));
    const bool clearAfter = end >= body.size() || !isMentionBoundaryAfter(body.at(end));
    if (clearBefore && clearAfter)
      return true;
    // A rejected hit does not end the search. For "bob" in "a@bob, @bob" the hit at 1 follows a
    // letter and is rejected; the search resumes at 2 and finds the one at 7, which follows a
    // space and ends the text.
    from = at + 1;
  }
}

bool isViewer(const QString &login, const QString &viewer) {
  return TextCase::lowerEquals(login, viewer);
}

// Request events pass without a look at whom they ask, because eventMatches has already run
// concernsViewer on them. Other events depend on the pull request's own request lists. Only the
// pull request's team is lowercased here, so the set must hold lowercase names.
bool isRequested(const PRActivityEvent &event, const PullRequest &pr, const QString &viewer,
                 const QSet<QString> &teams) {
  if (event.type == Event::reviewRequested || event.type == Event::teamReviewRequested ||
      event.type == Event::reviewRequestedAgain)
    return true;
  for (const QString &login : pr.reviewRequestUsers)
    if (isViewer(login, viewer))
      return true;
  for (const QString &team : pr.reviewRequestTeams)
    if (teams.contains(TextCase::lower(team)))
      return true;
  return false;
}

// Tells whether one scope of a rule covers the event. Most scopes look at the pull request or the
// snapshot; only awaitingReview also looks at the event. As with teams, members must hold
// lowercase logins.
bool scopeHolds(NotificationScope scope, const PRActivityEvent &event, const PRActivitySnapshot &snapshot,
                const QString &viewer, const QSet<QString> &teams, const QSet<QString> &members) {
  const PullRequest &pr = snapshot.pullRequest;
  switch (scope) {
  case NotificationScope::tracked:
    return true;
  case NotificationScope::own:
    return isViewer(pr.authorLogin, viewer);
  case NotificationScope::reviewed:
    return snapshot.hasReviewed;
  case NotificationScope::awaitingReview:
    return isRequested(event, pr, viewer, teams);
  case NotificationScope::myTeam:
    return members.contains(TextCase::lower(pr.authorLogin));
  case NotificationScope::following:
    return pr.followingReasons && !pr.followingReasons->isEmpty();
  }
  return false;
}

// What the event must say about the user for its kind.
bool concernsViewer(const PRActivityEvent &event, const QString &viewer, const QSet<QString> &teams) {
  // Requests and mentions that lack the needed target, team or body do not concern the viewer.
  // Kinds without a case of their own pass, leaving the decision to the scopes.
  switch (event.type) {
  case Event::reviewRequested:
  case Event::reviewRequestedAgain:
    return event.targetLogin && isViewer(*event.targetLogin, viewer);
  case Event::teamReviewRequested:
    return event.team && teams.contains(TextCase::lower(*event.team));
  case Event::mention:
    return event.body && mentions(*event.body, viewer);
  case Event::teamMention:
    return event.body &&
           std::any_of(teams.begin(), teams.end(), [&](const QString &team) { return mentions(*event.body, team); });
  default:
    return true;
  }
}

// Decides what is dropped when own activity is not included. Check results never count as own. A
// missing actor makes requiredApprovalsMet someone else's, but makes the kinds under default the
// viewer's own.
bool isOwnActivity(const PRActivityEvent &event, const QString &viewer) {
  switch (event.type) {
  case Event::checksPassed:
  case Event::checksFailed:
    return false;
  case Event::requiredApprovalsMet:
    return event.actor && isViewer(*event.actor, viewer);
  default: // an event that names nobody cannot be shown to be someone else's
    return !event.actor || isViewer(*event.actor, viewer);
  }
}

} // namespace

bool ActivityNotificationCoordinator::matches(const PRActivityEvent &event, const PRActivitySnapshot &snapshot,
                                              const QString &viewer, const Config::Notifications &settings,
                                              const QSet<QString> &teams, const QSet<QString> &members,
                                              const QDateTime &now) {
  // The pull request is tested only for an event that has passed, and both tests must hold.
  return eventMatches(event, snapshot, viewer, settings, teams, members) &&
         pullRequestMatches(snapshot.pullRequest, viewer, settings, now);
}

bool ActivityNotificationCoordinator::pullRequestMatches(const PullRequest &pullRequest, const QString &viewer,
                                                         const Config::Notifications &settings, const QDateTime &now) {
  // Without a stored scope every repository is allowed, and the filters alone decide.
  if (settings.scope && !inScope(pullRequest, *settings.scope, viewer))
    return false;
  return !PRFilter::apply({pullRequest}, settings.filters, false, now).empty();
}

bool ActivityNotificationCoordinator::eventMatches(const PRActivityEvent &event, const PRActivitySnapshot &snapshot,
                                                   const QString &viewer, const Config::Notifications &settings,
                                                   const QSet<QString> &teams, const QSet<QString> &members) {
  const Config::NotificationRule rule = settings.rule(event.type);
  // A rule that is enabled but has no scopes admits nothing.
  if (!settings.enabled || !rule.enabled || rule.scopes.empty())
    return false;
  // Events without an actor skip both bot tests. The configured logins are refused even when
  // hideBots is off; that flag governs only the general bot test.
  if (event.actor) {
    const QString actor = event.actor->trimmed();
    for (const QString &login : settings.filters.extraBotLogins)
      if (BotDetector::matchesConfiguredLogin(actor, login))
        return false;
    if (settings.filters.hideBots && BotDetector::isBot(actor, {}))
      return false;
  }
  if (!settings.includeOwnActivity && isOwnActivity(event, viewer))
    return false;
  // Must stay ahead of the scopes: awaitingReview accepts any request event, so without this a
  // request aimed at someone else would pass there.
  if (!concernsViewer(event, viewer, teams))
    return false;
  // Scopes in a fixed order; the first that holds admits the event.
  static constexpr NotificationScope order[] = {NotificationScope::tracked,  NotificationScope::own,
                                                NotificationScope::reviewed, NotificationScope::awaitingReview,
                                                NotificationScope::myTeam,   NotificationScope::following};
  // With only own in the rule, tracked is skipped and own holds when the viewer is the author. A
  // scope missing from the list above is never tried, so a new one must be added there and in
  // scopeHolds.
  for (const NotificationScope scope : order)
    if (rule.scopes.count(scope) && scopeHolds(scope, event, snapshot, viewer, teams, members))
      return true;
  return false;
}

// Only the pull request's repository and the viewer are compared with the scope; the author and
// the event play no part.
bool ActivityNotificationCoordinator::inScope(const PullRequest &pullRequest, const Config::Scope &scope,
                                              const QString &viewer) {
  // The same repository test as the Following section's.
  return GitHubFollowingClient::followingRepositoryAllowed(pullRequest.repo, scope, viewer);
}

} // namespace zorvane
