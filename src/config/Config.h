#pragma once

#include "platform/Json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace zorvane {

// The whole user configuration as a plain value. Member initializers hold the
// built-in values, so a default-constructed Config equals Config::defaults().
struct Config {
  enum class ReviewState { any, reviewRequired, changesRequested, approved, notReviewed };
  enum class Sort { smart, newest, oldest, updated, repo };
  enum class MenuBarStyle { iconCount, iconOnly, countOnly };
  enum class AuthenticationMode { githubApp, githubCLI };
  enum class NotificationScope { own, reviewed, awaitingReview, myTeam, following, tracked };
  // Raw values are kebab case: "my-team", "my-prs", ...
  enum class InboxSection { myTeam, myPRs, myAttention, teamAttention, bots, following };
  enum class NotificationEvent {
    reviewRequested,
    teamReviewRequested,
    approved,
    requiredApprovalsMet,
    changesRequested,
    reviewCommented,
    comment,
    inlineComment,
    mention,
    teamMention,
    commits,
    reviewRequestedAgain,
    readyForReview,
    checksPassed,
    checksFailed,
    merged,
    closed,
    reopened,
    teamPROpened,
  };

  struct Scope {
    enum class Mode { all, orgs, allowlist };

    Mode mode = Mode::all;
    std::vector<QString> orgs;
    std::vector<QString> allowlist;
    bool includePersonal = true;
    std::vector<QString> exclude;

    QJsonObject toJson() const;
    bool operator==(const Scope &) const = default;
  };

  struct Filters {
    bool hideBots = true;
    std::vector<QString> extraBotLogins;
    bool hideDrafts = true;
    bool hideArchivedRepositories = true;
    qint64 staleDays = 0;
    std::vector<QString> hideLabels;
    std::vector<QString> includeLabels;
    std::vector<QString> titleIncludes;
    std::vector<QString> titleExcludes;
    ReviewState reviewState = ReviewState::any;

    static const Filters &notificationDefaults();

    QJsonObject toJson() const;
    bool operator==(const Filters &) const = default;
  };

  struct Section {
    bool enabled = true;
    qint64 maxRows = 10;
    std::optional<Scope> scope;
    std::optional<Filters> filters;
    std::optional<Sort> sort;

    QJsonObject toJson() const;
    bool operator==(const Section &) const = default;
  };

  struct Sections {
    Section myOpen{true, 10};
    Section reviewRequests{true, 15};
    Section assigned{true, 10};
    Section mentioned{true, 10};

    QJsonObject toJson() const;
    bool operator==(const Sections &) const = default;
  };

  struct NotificationRule {
    bool enabled = false;
    std::set<NotificationScope> scopes;

    // Strict: both keys required.
    static NotificationRule decode(const json::Value &value);
    QJsonObject toJson() const;
    bool operator==(const NotificationRule &) const = default;
  };

  struct Notifications {
    bool enabled = true;
    bool playSound = true;
    Filters filters;
    // Sparse, keyed by event raw value; read through rule().
    std::map<QString, NotificationRule> rules;
    bool includeOwnActivity = false;
    bool timeSensitive = true;
    std::optional<Scope> scope;

    // The stored rule, else the built-in one.
    NotificationRule rule(NotificationEvent event) const;

    QJsonObject toJson() const;
    bool operator==(const Notifications &) const = default;
  };

  struct InboxSectionOptions {
    bool enabled = true;
    std::optional<Scope> scope;
    std::optional<Filters> filters;
    std::optional<Sort> sort;

    QJsonObject toJson() const;
    bool operator==(const InboxSectionOptions &) const = default;
  };

  struct InboxPresentation {
    bool showTeamAttentionDrafts = false;
    bool showBotPRDrafts = false;
    qint64 teamAttentionMaxRows = 15;
    qint64 botPRMaxRows = 10;
    std::vector<InboxSection> sectionOrder{InboxSection::myTeam,        InboxSection::myPRs, InboxSection::myAttention,
                                           InboxSection::teamAttention, InboxSection::bots,  InboxSection::following};
    // Sparse, keyed by section raw value; read through optionsFor().
    std::map<QString, InboxSectionOptions> options;

    // The stored options, else the defaults (everything on except "following").
    // Named optionsFor because `options` is the field.
    InboxSectionOptions optionsFor(InboxSection section) const;
    std::vector<InboxSection> orderedSections(bool showsMyTeam) const;

    QJsonObject toJson() const;
    bool operator==(const InboxPresentation &) const = default;
  };

  struct MyTeam {
    enum class Focus { allOpen, awaitingReview, reviewRequests };

    Focus focus = Focus::allOpen;
    std::vector<QString> members;
    qint64 maxRows = 15;
    bool showDrafts = false;

    // True when one member is not blank.
    bool isConfigured() const;

    QJsonObject toJson() const;
    bool operator==(const MyTeam &) const = default;
  };

  struct Following {
    bool allOpenRepositories = true;
    bool includeWatchedRepositories = false;
    bool teamRepositories = false;
    bool codeOwners = false;
    bool reviewed = false;
    bool commented = false;
    bool assigned = false;
    std::vector<QString> teams;
    qint64 maxRows = 15;
    bool showDrafts = false;

    // Tolerant: every key optional, maxRows raised to at least 1.
    static Following decode(const json::Value &value);
    QJsonObject toJson() const;
    bool operator==(const Following &) const = default;
  };

  struct HiddenPullRequest {
    QString id;
    QString title;
    QString repo;
    qint64 number = 0;
    QString url;
    QString authorLogin;

    // Strict: all six keys required.
    static HiddenPullRequest decode(const json::Value &value);
    QJsonObject toJson() const;
    bool operator==(const HiddenPullRequest &) const = default;
  };

  Sections sections;
  bool showMoreRow = true;
  bool groupByRepo = true;
  Scope scope;
  Filters filters;
  Notifications notifications;
  InboxPresentation inboxPresentation;
  MyTeam myTeam;
  Following following;
  Sort sort = Sort::smart;
  MenuBarStyle menuBarStyle = MenuBarStyle::iconCount;
  bool launchAtLogin = false;
  qint64 refreshMinutes = 5;
  std::vector<QString> teams;
  AuthenticationMode authenticationMode = AuthenticationMode::githubCLI;
  std::vector<HiddenPullRequest> hiddenPullRequests;
  std::vector<QString> repositoryPriority;

  static const Config &defaults();

  // Trimmed "owner/name" entries, later repeats of a repository key dropped.
  static std::vector<QString> normalizedRepositories(const std::vector<QString> &repositories);

  // Tolerant reading with clamps; anything that does not decode gives defaults().
  static Config parse(const QByteArray &bytes);
  // Pretty-printed JSON with sorted keys; absent optionals left out.
  QByteArray serialized() const;
  QJsonObject toJson() const;

  // "config.json" in the application folder.
  static QString filePath();
  // Missing or unreadable file: defaults(). A file that does not decode also
  // gives defaults(), and is kept aside as "config.json.invalid".
  static Config load(const QString &path = filePath());
  // Atomic write, folder created; a failure is logged and reported as false.
  bool save(const QString &path = filePath()) const;

  bool operator==(const Config &) const = default;
};

// Raw values: what the file stores and what keys the rules and options.
QString rawValue(Config::Scope::Mode value);
QString rawValue(Config::ReviewState value);
QString rawValue(Config::Sort value);
QString rawValue(Config::MenuBarStyle value);
QString rawValue(Config::AuthenticationMode value);
QString rawValue(Config::MyTeam::Focus value);
QString rawValue(Config::NotificationScope value);
QString rawValue(Config::InboxSection value);
QString rawValue(Config::NotificationEvent value);

// The case whose raw value is exactly `raw` (letter case included), else none.
template <class E> std::optional<E> fromRawValue(const QString &raw) = delete;
template <> std::optional<Config::Scope::Mode> fromRawValue<Config::Scope::Mode>(const QString &raw);
template <> std::optional<Config::ReviewState> fromRawValue<Config::ReviewState>(const QString &raw);
template <> std::optional<Config::Sort> fromRawValue<Config::Sort>(const QString &raw);
template <> std::optional<Config::MenuBarStyle> fromRawValue<Config::MenuBarStyle>(const QString &raw);
template <> std::optional<Config::AuthenticationMode> fromRawValue<Config::AuthenticationMode>(const QString &raw);
template <> std::optional<Config::MyTeam::Focus> fromRawValue<Config::MyTeam::Focus>(const QString &raw);
template <> std::optional<Config::NotificationScope> fromRawValue<Config::NotificationScope>(const QString &raw);
template <> std::optional<Config::InboxSection> fromRawValue<Config::InboxSection>(const QString &raw);
template <> std::optional<Config::NotificationEvent> fromRawValue<Config::NotificationEvent>(const QString &raw);

// Every case in declared order; only the enumerations that list their cases.
template <class E> std::span<const E> allCases() = delete;
template <> std::span<const Config::ReviewState> allCases<Config::ReviewState>();
template <> std::span<const Config::AuthenticationMode> allCases<Config::AuthenticationMode>();
template <> std::span<const Config::MyTeam::Focus> allCases<Config::MyTeam::Focus>();
template <> std::span<const Config::NotificationScope> allCases<Config::NotificationScope>();
template <> std::span<const Config::InboxSection> allCases<Config::InboxSection>();
template <> std::span<const Config::NotificationEvent> allCases<Config::NotificationEvent>();

// The label shown for an event in settings.
QString title(Config::NotificationEvent event);

// Every section exactly once: the given ones in order of first appearance,
// then the missing ones in declared order.
std::vector<Config::InboxSection> normalizedOrder(const std::vector<Config::InboxSection> &order);

} // namespace zorvane

namespace zorvane::json {

// Any configuration enumeration reads as a string equal to one of its raw values.
template <class E>
requires requires(const QString &raw) {
  zorvane::fromRawValue<E>(raw);
}
struct Decoder<E> {
  static E decode(const Value &value) {
    const QString raw = readString(value);
    const std::optional<E> result = zorvane::fromRawValue<E>(raw);
    if (!result)
      value.fail(QStringLiteral("unknown value \"") + raw + QLatin1Char('"'));
    return *result;
  }
};

} // namespace zorvane::json
