#pragma once

#include "app/PullRequestClient.h"
#include "github/GitHubGraphQLError.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ManualGate.h"

namespace zorvane::test {

// A PullRequestClient that answers from a script the test edits between refreshes and records
// every call. A search, the login lookup or the activity request can be held at a gate.
// Answers are co_returned as copies: QCoro 0.8 moves from an lvalue given to co_return.
class ScriptedPullRequestClient final : public PullRequestClient {
public:
  struct Script {
    GitHubReviewTeams reviewTeams{{}, true};
    std::map<QString, std::optional<std::vector<QString>>> teamMembers; // absent: none
    std::optional<QString> login = QStringLiteral("octo");
    FollowingResult following;
    // By search text; an absent search finds nothing. A failing search throws a GraphQL error
    // with its message.
    std::map<QString, std::vector<PullRequest>> found;
    std::map<QString, QString> failing;
    std::map<QString, PullRequestCheckSummary> checks;
    std::map<QString, PullRequestViewerActivity> activities;
    // Set: the check-summary request throws this, as no client should.
    std::optional<std::string> checksThrow;

    std::map<QString, ManualGate *> searchGates;
    ManualGate *loginGate = nullptr;
    ManualGate *activityGate = nullptr;

    // Records.
    int reviewTeamCalls = 0;
    std::vector<QString> teamMemberCalls;
    int loginCalls = 0;
    std::vector<std::pair<Config, QString>> followingCalls;
    std::vector<QString> searches;
    std::vector<std::vector<PullRequest>> checkCalls;
    std::vector<std::pair<std::vector<PullRequest>, QString>> activityCalls;
  };

  explicit ScriptedPullRequestClient(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

  QCoro::Task<GitHubReviewTeams> reviewTeams() const override { return teams(m_script); }
  QCoro::Task<std::optional<std::vector<QString>>> teamMembers(QString team) const override {
    return members(m_script, std::move(team));
  }
  QCoro::Task<std::optional<QString>> currentLogin() const override { return login(m_script); }
  QCoro::Task<FollowingResult> followingPullRequests(Config config, QString viewer) const override {
    return following(m_script, std::move(config), std::move(viewer));
  }
  QCoro::Task<GitHubPullRequestResponse> fetch(QString search) const override { return find(m_script, search); }
  QCoro::Task<std::map<QString, PullRequestCheckSummary>>
  checkSummaries(std::vector<PullRequest> pullRequests) const override {
    return checks(m_script, std::move(pullRequests));
  }
  QCoro::Task<std::map<QString, PullRequestViewerActivity>> viewerActivities(std::vector<PullRequest> pullRequests,
                                                                             QString viewer) const override {
    return activities(m_script, std::move(pullRequests), std::move(viewer));
  }

private:
  static QCoro::Task<GitHubReviewTeams> teams(std::shared_ptr<Script> s) {
    ++s->reviewTeamCalls;
    co_return GitHubReviewTeams(s->reviewTeams);
  }
  static QCoro::Task<std::optional<std::vector<QString>>> members(std::shared_ptr<Script> s, QString team) {
    s->teamMemberCalls.push_back(team);
    const auto it = s->teamMembers.find(team);
    co_return it == s->teamMembers.end() ? std::nullopt : it->second;
  }
  static QCoro::Task<std::optional<QString>> login(std::shared_ptr<Script> s) {
    ++s->loginCalls;
    if (s->loginGate)
      co_await s->loginGate->wait();
    co_return std::optional<QString>(s->login);
  }
  static QCoro::Task<FollowingResult> following(std::shared_ptr<Script> s, Config config, QString viewer) {
    s->followingCalls.emplace_back(std::move(config), std::move(viewer));
    co_return FollowingResult(s->following);
  }
  static QCoro::Task<GitHubPullRequestResponse> find(std::shared_ptr<Script> s, QString search) {
    s->searches.push_back(search);
    if (const auto gate = s->searchGates.find(search); gate != s->searchGates.end())
      co_await gate->second->wait();
    if (const auto failure = s->failing.find(search); failure != s->failing.end())
      throw GitHubGraphQLError(failure->second);
    const auto it = s->found.find(search);
    co_return GitHubPullRequestResponse{QStringLiteral("octo"),
                                        it == s->found.end() ? std::vector<PullRequest>{} : it->second};
  }
  static QCoro::Task<std::map<QString, PullRequestCheckSummary>> checks(std::shared_ptr<Script> s,
                                                                        std::vector<PullRequest> pullRequests) {
    s->checkCalls.push_back(pullRequests);
    if (s->checksThrow)
      throw std::runtime_error(*s->checksThrow);
    co_return std::map<QString, PullRequestCheckSummary>(s->checks);
  }
  static QCoro::Task<std::map<QString, PullRequestViewerActivity>>
  activities(std::shared_ptr<Script> s, std::vector<PullRequest> pullRequests, QString viewer) {
    s->activityCalls.emplace_back(pullRequests, viewer);
    if (s->activityGate)
      co_await s->activityGate->wait();
    co_return std::map<QString, PullRequestViewerActivity>(s->activities);
  }

  std::shared_ptr<Script> m_script;
};

} // namespace zorvane::test
