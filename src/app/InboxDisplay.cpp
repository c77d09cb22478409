/*
 * Turns the result of the last refresh and the current configuration into the lists that the inbox
 * shows. derive() builds a Presenter, which takes one of two paths: without section options or
 * customized sources it narrows the lists of the finished inbox, otherwise it starts from the raw
 * sources and classifies them again. Both paths send their lists through present(), which drops
 * hidden entries, applies scope and filters, and sorts. validity() works beside this and tells for
 * which span of time the stale-days limits give the same answer.
 */
#include "app/InboxDisplay.h"

#include "app/SourceSettings.h"
#include "inbox/GitHubInboxClassifier.h"
#include "inbox/PRFilter.h"
#include "inbox/PRSorter.h"
#include "inbox/PullRequestDeduplicator.h"
#include "inbox/TextCase.h"

#include <algorithm>
#include <limits>
#include <set>

namespace zorvane::InboxDisplay {

namespace {

using Section = Config::InboxSection;

// Returns a reference, so a source that is missing from the map needs an empty list that outlives
// the call.
const std::vector<SharedPullRequest> &sourceList(const InboxSources &sources, QueryPlan::Section source) {
  static const std::vector<SharedPullRequest> none;
  const auto it = sources.find(source);
  return it == sources.end() ? none : it->second;
}

// Gives configured entries the form that passes() gives repository names, so that " Acme/API "
// matches "acme/api".
std::vector<QString> normalizedEntries(const std::vector<QString> &entries) {
  std::vector<QString> out;
  out.reserve(entries.size());
  for (const QString &entry : entries)
    out.push_back(TextCase::lower(entry.trimmed()));
  return out;
}

bool containsEntry(const std::vector<QString> &entries, const QString &value) {
  return std::find(entries.begin(), entries.end(), value) != entries.end();
}

// The repository scope of one section, with its entries normalized once.
class ScopeTest {
public:
  // Without a login no repository counts as personal, and the personal rules in passes() have no
  // effect.
  ScopeTest(const Config::Scope &scope, Section section, const std::optional<QString> &login)
      : m_mode(scope.mode), m_includePersonal(scope.includePersonal), m_myPRs(section == Section::myPRs),
        m_orgs(normalizedEntries(scope.orgs)), m_allowlist(normalizedEntries(scope.allowlist)),
        m_exclude(normalizedEntries(scope.exclude)) {
    if (login)
      m_login = TextCase::lower(*login);
  }

  // Takes the owner from the part before the slash: "Acme/Api" is compared as repository
  // "acme/api" and owner "acme".
  bool passes(const PullRequest &pr) const {
    const QString repo = TextCase::lower(pr.repo);
    const QStringList parts = repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString owner = parts.isEmpty() ? QString() : parts.first();
    const bool personal = m_login && owner == *m_login;
    // Comes before the mode, so listing a personal repository in the allowlist does not bring it
    // back. The user's own pull requests are exempt.
    if (!m_myPRs && !m_includePersonal && personal)
      return false;
    // Exclusion wins over every mode. The entry "acme" drops all repositories of that owner,
    // "acme/api" just the one.
    if (containsEntry(m_exclude, repo) || containsEntry(m_exclude, owner))
      return false;
    switch (m_mode) {
    case Config::Scope::Mode::all:
      return true;
    case Config::Scope::Mode::orgs:
      // With personal repositories included, the user's own login need not be among the
      // organizations.
      return containsEntry(m_orgs, owner) || (m_includePersonal && personal);
    case Config::Scope::Mode::allowlist:
      return containsEntry(m_allowlist, repo) || containsEntry(m_allowlist, owner);
    }
    return true;
  }

private:
  Config::Scope::Mode m_mode;
  bool m_includePersonal;
  bool m_myPRs;
  std::vector<QString> m_orgs;
  std::vector<QString> m_allowlist;
  std::vector<QString> m_exclude;
  std::optional<QString> m_login;
};

// Applies one configuration to lists of pull requests. It keeps references to the inputs and to
// the time, so both must outlive it, as they do within derive().
class Presenter {
public:
  Presenter(const Inputs &inputs, const QDateTime &now)
      : m_in(inputs), m_config(inputs.config), m_now(now),
        m_scoped(!inputs.config.inboxPresentation.options.empty() || inputs.hasCustomizedSources) {
    for (const Config::HiddenPullRequest &hidden : m_config.hiddenPullRequests)
      m_hidden.insert(hidden.id);
  }

  // A section's filters replace the general ones as a whole; single fields are not merged.
  const Config::Filters &reviewRequestFilters() const {
    return m_config.sections.reviewRequests.filters ? *m_config.sections.reviewRequests.filters : m_config.filters;
  }
  const Config::Filters &assignedFilters() const {
    return m_config.sections.assigned.filters ? *m_config.sections.assigned.filters : m_config.filters;
  }

  // The filters a section starts from, before its own options are applied. Four sections overwrite
  // hideDrafts with a switch of their own, while myPRs and myAttention keep the value of the
  // filters they start from.
  Config::Filters presentationFilters(Section section) const {
    Config::Filters filters;
    switch (section) {
    case Section::myTeam:
      filters = reviewRequestFilters();
      filters.hideDrafts = !m_config.myTeam.showDrafts;
      break;
    case Section::myPRs:
      filters = m_config.sections.myOpen.filters.value_or(m_config.filters);
      break;
    case Section::myAttention:
      filters = reviewRequestFilters();
      break;
    case Section::teamAttention:
      filters = reviewRequestFilters();
      filters.hideDrafts = !m_config.inboxPresentation.showTeamAttentionDrafts;
      break;
    case Section::bots:
      filters = m_config.filters;
      filters.hideDrafts = !m_config.inboxPresentation.showBotPRDrafts;
      break;
    case Section::following:
      filters = m_config.filters;
      filters.hideDrafts = !m_config.following.showDrafts;
      break;
    }
    return filters;
  }

  // Every list shown goes through here. A disabled section gives an empty list, whatever its
  // source holds.
  std::vector<SharedPullRequest> present(const std::vector<SharedPullRequest> &list, Section section,
                                         const Config::Filters &base,
                                         const std::optional<Config::Scope> &inheritedScope = std::nullopt) const {
    const Config::InboxSectionOptions options = m_config.inboxPresentation.optionsFor(section);
    if (!options.enabled)
      return {};
    // The drafts switches of the sections rule; the options' own hideDrafts is never read.
    Config::Filters filters = options.filters.value_or(base);
    filters.hideDrafts = base.hideDrafts;
    // focusedTeamPRs() chooses by review decision afterwards. A review state required here as well
    // could remove the very entries it is to keep.
    if (section == Section::myTeam && m_config.myTeam.focus == Config::MyTeam::Focus::awaitingReview)
      filters.reviewState = Config::ReviewState::any;
    if (section == Section::bots) {
      // The Bot PRs section keeps exactly what the others drop as bot-authored.
      filters.hideBots = false;
      filters.extraBotLogins.clear();
    }

    std::vector<SharedPullRequest> kept;
    kept.reserve(list.size());
    // The scope is tested only on the customized path; the direct path takes the inbox lists as
    // they stand.
    const std::optional<ScopeTest> scope =
        m_scoped ? std::optional<ScopeTest>(std::in_place, effectiveScope(options, section, inheritedScope), section,
                                            m_in.login)
                 : std::nullopt;
    for (const SharedPullRequest &pr : list) {
      if (!m_hidden.isEmpty() && m_hidden.contains(PullRequestDeduplicator::identity(pr)))
        continue;
      if (scope && !scope->passes(pr))
        continue;
      kept.push_back(pr);
    }
    kept = PRFilter::apply(std::move(kept), filters, section == Section::myPRs, m_now);
    // Without a sort option no sorting takes place here.
    if (options.sort)
      kept =
          PRSorter::sort(std::move(kept), *options.sort, section != Section::myPRs, m_now, m_config.repositoryPriority);
    return kept;
  }

  // Runs on the output of present() and can only remove entries, never add any.
  std::vector<SharedPullRequest> focusedTeamPRs(std::vector<SharedPullRequest> list) const {
    switch (m_config.myTeam.focus) {
    case Config::MyTeam::Focus::allOpen:
      break;
    case Config::MyTeam::Focus::awaitingReview:
      // A missing decision counts as still waiting: of three pull requests with no decision,
      // "REVIEW_REQUIRED" and "APPROVED", the last is dropped, and so is any draft.
      std::erase_if(list, [](const SharedPullRequest &pr) {
        return pr->isDraft ||
               (pr->reviewDecision && !TextCase::upperEquals(*pr->reviewDecision, QLatin1String("REVIEW_REQUIRED")));
      });
      break;
    case Config::MyTeam::Focus::reviewRequests: {
      // The identities come from the raw sources, so a request that scope or filters remove from
      // another section still counts here.
      const QSet<QString> requested = reviewRequestIDs(m_in.sources);
      std::erase_if(list, [&](const SharedPullRequest &pr) {
        return !requested.contains(PullRequestDeduplicator::identity(pr));
      });
      break;
    }
    }
    return list;
  }

  // Keeps each pull request in the list where the last refresh put it. Several lists share one
  // section's options: disabling myAttention empties needsYourReview, assigned and mentioned
  // together.
  GitHubInbox direct() const {
    const GitHubInbox &inbox = m_in.inbox;
    const Config::Filters myOpen = presentationFilters(Section::myPRs);
    GitHubInbox out;
    out.needsYourReview = present(inbox.needsYourReview, Section::myAttention, reviewRequestFilters());
    out.needsTeamsReview =
        present(inbox.needsTeamsReview, Section::teamAttention, presentationFilters(Section::teamAttention));
    out.yourDrafts = present(inbox.yourDrafts, Section::myPRs, myOpen);
    out.waitingForReviewOrChecks = present(inbox.waitingForReviewOrChecks, Section::myPRs, myOpen);
    out.needsYourAttention = present(inbox.needsYourAttention, Section::myPRs, myOpen);
    out.assigned = present(inbox.assigned, Section::myAttention, assignedFilters());
    out.mentioned = present(inbox.mentioned, Section::myAttention, reviewRequestFilters());
    out.botPRs = present(inbox.botPRs, Section::bots, presentationFilters(Section::bots));
    out.myTeam = focusedTeamPRs(present(inbox.myTeam, Section::myTeam, presentationFilters(Section::myTeam)));
    out.following = present(inbox.following, Section::following, presentationFilters(Section::following));
    return out;
  }

  // Narrows each source under its own section's rules first and classifies afterwards, so the
  // final classifier call sees only entries that passed.
  GitHubInbox customized() const {
    using Source = QueryPlan::Section;
    const InboxSources &sources = m_in.sources;
    const std::vector<QString> botLogins = SourceSettings::configuredBotLogins(m_config);
    std::vector<SharedPullRequest> direct;
    // present() would return nothing for a disabled section anyway; the check saves the extra
    // classification.
    if (m_config.inboxPresentation.optionsFor(Section::myAttention).enabled) {
      // Review requests as the classifier places them: only its needsYourReview list is used.
      GitHubInbox requestInbox = GitHubInboxClassifier::make(
          sourceList(sources, Source::reviewRequests), sourceList(sources, Source::teamReviewRequests),
          sourceList(sources, Source::myOpen), {}, {}, {}, {}, m_in.login, botLogins);
      direct = present(requestInbox.needsYourReview, Section::myAttention, presentationFilters(Section::myAttention));
    }
    std::vector<SharedPullRequest> team = present(sourceList(sources, Source::teamReviewRequests),
                                                  Section::teamAttention, presentationFilters(Section::teamAttention));
    std::vector<SharedPullRequest> authored =
        present(sourceList(sources, Source::myOpen), Section::myPRs, presentationFilters(Section::myPRs));
    // Assigned entries use the options of myAttention, whose scope would otherwise fall back to
    // that of the review requests. The scope passed here takes that place, though one set in the
    // options still goes first.
    std::vector<SharedPullRequest> assigned =
        present(sourceList(sources, Source::assigned), Section::myAttention, assignedFilters(),
                m_config.sections.assigned.scope.value_or(m_config.scope));
    std::vector<SharedPullRequest> teamAuthored = focusedTeamPRs(
        present(sourceList(sources, Source::teamAuthored), Section::myTeam, presentationFilters(Section::myTeam)));
    std::vector<SharedPullRequest> following =
        present(sourceList(sources, Source::following), Section::following, presentationFilters(Section::following));

    // Gets the review-request identities from the unfiltered sources, separately from the narrowed
    // lists.
    GitHubInbox out = GitHubInboxClassifier::make(
        std::move(direct), std::move(team), std::move(authored), std::move(assigned), {}, std::move(teamAuthored),
        std::move(following), m_in.login, botLogins, reviewRequestIDs(sources));
    // Bot PRs always come from the last refresh's inbox, never from the presented sources.
    out.botPRs = present(m_in.inbox.botPRs, Section::bots, presentationFilters(Section::bots));
    return out;
  }

  bool scoped() const { return m_scoped; }

private:
  // The first scope found counts: the section's options, then the inherited one, then the one
  // configured for the section's source, and last the general scope.
  Config::Scope effectiveScope(const Config::InboxSectionOptions &options, Section section,
                               const std::optional<Config::Scope> &inherited) const {
    if (options.scope)
      return *options.scope;
    if (inherited)
      return *inherited;
    switch (section) {
    case Section::bots:
    case Section::following:
      return m_config.scope;
    case Section::myPRs:
      return m_config.sections.myOpen.scope.value_or(m_config.scope);
    // These three sections share the scope of the review requests, read after the switch.
    case Section::myTeam:
    case Section::myAttention:
    case Section::teamAttention:
      break;
    }
    return m_config.sections.reviewRequests.scope.value_or(m_config.scope);
  }

  const Inputs &m_in;
  const Config &m_config;
  const QDateTime &m_now;
  bool m_scoped;
  QSet<QString> m_hidden;
};

// Every filter the derivation may apply, for their stale-days values.
std::set<qint64> staleDays(const Config &config) {
  std::set<qint64> days;
  const auto add = [&](const std::optional<Config::Filters> &filters) {
    if (filters && filters->staleDays > 0)
      days.insert(filters->staleDays);
  };
  add(config.filters);
  add(config.sections.myOpen.filters);
  add(config.sections.reviewRequests.filters);
  add(config.sections.assigned.filters);
  add(config.sections.mentioned.filters);
  for (const auto &entry : config.inboxPresentation.options)
    add(entry.second.filters);
  return days;
}

} // namespace

GitHubInbox derive(const Inputs &inputs, const QDateTime &now) {
  const Presenter presenter(inputs, now);
  return presenter.scoped() ? presenter.customized() : presenter.direct();
}

// A pull request found in both sources yields one identity.
QSet<QString> reviewRequestIDs(const InboxSources &sources) {
  QSet<QString> ids;
  for (const auto source : {QueryPlan::Section::reviewRequests, QueryPlan::Section::teamReviewRequests}) {
    for (const SharedPullRequest &pr : sourceList(sources, source))
      ids.insert(PullRequestDeduplicator::identity(pr));
  }
  return ids;
}

// Starts with an unlimited window and narrows it with each pull request and limit. Both ends are
// inclusive, and `now` lies inside. Only the passing of stale limits is considered here.
Validity validity(const Inputs &inputs, const QDateTime &now) {
  constexpr qint64 msPerDay = 86'400'000;
  Validity window{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
  const std::set<qint64> days = staleDays(inputs.config);
  if (days.empty())
    return window;
  const qint64 nowMs = now.toMSecsSinceEpoch();
  // A pull request updated at u turns stale at the first instant after u plus the span.
  const auto bound = [&](const std::vector<SharedPullRequest> &list) {
    for (const SharedPullRequest &pr : list) {
      const qint64 updated = pr->updatedAt.toMSecsSinceEpoch();
      for (const qint64 day : days) {
        qint64 span = 0;
        qint64 last = 0;
        // An instant beyond the range of qint64 sets no bound.
        if (__builtin_mul_overflow(day, msPerDay, &span) || __builtin_add_overflow(updated, span, &last))
          continue;
        // With a limit of 14 days the span is 1,209,600,000 ms. For an update at 0, a `now` of
        // exactly that value sets untilMs to it; one millisecond later, fromMs becomes
        // 1,209,600,001 instead.
        if (last >= nowMs)
          window.untilMs = std::min(window.untilMs, last);
        else
          window.fromMs = std::max(window.fromMs, last + 1);
      }
    }
  };
  // Covers the inbox and the sources alike, because the direct path reads the first and the
  // customized path reads both.
  const GitHubInbox &inbox = inputs.inbox;
  for (const auto *list :
       {&inbox.needsYourReview, &inbox.needsTeamsReview, &inbox.yourDrafts, &inbox.waitingForReviewOrChecks,
        &inbox.needsYourAttention, &inbox.assigned, &inbox.mentioned, &inbox.botPRs, &inbox.myTeam, &inbox.following})
    bound(*list);
  for (const auto &entry : inputs.sources)
    bound(entry.second);
  return window;
}

} // namespace zorvane::InboxDisplay
