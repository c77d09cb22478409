#pragma once

#include "config/Config.h"

#include <QString>

#include <optional>
#include <vector>

namespace zorvane {

// Plans the GitHub issue searches of the inbox, the notification scopes and the Following section,
// and owns the normalizers every caller uses before a login, team slug or repository reaches a
// search text: values are never quoted, so the normalizers admit only characters safe in a term.
class QueryPlan final {
public:
  QueryPlan() = delete;

  // The inbox source whose list a query's results feed.
  enum class Section { myOpen, reviewRequests, teamReviewRequests, assigned, mentioned, teamAuthored, following };

  struct Query {
    Section section = Section::myOpen;
    QString search;

    bool operator==(const Query &) const = default;
  };

  // One list of terms per scope group; an empty result means the scope matches nothing searchable.
  using TermGroups = std::vector<std::vector<QString>>;

  // The inbox searches: own, review requests, team review requests, assigned and My Team authors.
  static std::vector<Query> build(const Config &config, const std::vector<QString> &reviewTeams,
                                  const std::vector<QString> &teamMembers);
  // The searches for pull requests whose activity may raise notifications.
  static std::vector<Query> notificationQueries(const Config &config, const std::vector<QString> &teams,
                                                const std::vector<QString> &members);
  // The reviewed, commented and assigned searches of the Following section.
  static std::vector<Query> followingQueries(const Config &config);

  static TermGroups scopeTermGroups(const Config::Scope &scope);

  // Team slugs "organization/team", lower-cased and validated, first occurrence kept.
  static std::vector<QString> normalizedTeams(const std::vector<QString> &values);
  // Logins, lower-cased, 1 to 39 ASCII letters, digits or "-", first occurrence kept.
  static std::vector<QString> normalizedLogins(const std::vector<QString> &values);

private:
  static std::vector<Query> makeQueries(Section section, const QString &selector, const Config &config);
  static const Config::Section *sectionConfig(Section section, const Config &config);
  static std::optional<QString> normalizedSearchValue(const QString &value);
  static std::optional<QString> normalizedRepositoryValue(const QString &value);
};

QString rawValue(QueryPlan::Section value);
template <> std::optional<QueryPlan::Section> fromRawValue<QueryPlan::Section>(const QString &raw);

} // namespace zorvane
