#pragma once

#include "app/AppState.h"
#include "inbox/PullRequestDeduplicator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ScriptedPullRequestClient.h"
#include "support/FakeClock.h"
#include "support/PullRequestFixtures.h"
#include "support/RunTask.h"

namespace zorvane::test {

// The searches the default configuration plans, by source.
inline const QString myOpenSearch = QStringLiteral("is:pr is:open author:@me");
inline const QString reviewSearch = QStringLiteral("is:pr is:open review-requested:@me");
inline const QString assignedSearch = QStringLiteral("is:pr is:open mentions:@me");
inline QString teamSearch(const QString &slug) {
  return QStringLiteral("is:pr is:open team-review-requested:") + slug;
}
inline QString authorSearch(const QString &login) {
  return QStringLiteral("is:pr is:open author:") + login;
}

// A pull request whose title tells copies apart.
inline PullRequest pr(const QString &repo, int number, const QString &title = {}) {
  PullRequest p = makePullRequest(repo, number);
  if (!title.isEmpty())
    p.title = title;
  return p;
}

// Of a list of PullRequest or of SharedPullRequest.
template <typename Records> std::vector<int> numbers(const Records &list) {
  std::vector<int> out;
  for (const PullRequest &p : list)
    out.push_back(int(p.number));
  return out;
}

template <typename Records> std::vector<QString> titles(const Records &list) {
  std::vector<QString> out;
  for (const PullRequest &p : list)
    out.push_back(p.title);
  return out;
}

// An application state over a scripted client, a fake clock and a private configuration file.
class AppStateTest : public ::testing::Test {
protected:
  AppStateTest() : script(std::make_shared<ScriptedPullRequestClient::Script>()) {}

  AppState &make(Config config = Config()) {
    state = std::make_unique<AppState>(std::make_shared<ScriptedPullRequestClient>(script), std::move(config),
                                       configPath(), clock);
    state->setOnChange([this] { ++changes; });
    return *state;
  }
  QString configPath() const { return dir.filePath(QStringLiteral("config.json")); }
  bool refresh() { return runTask(state->refresh()); }
  // A refresh the test lets run on while it holds a gate; `outcome` is set when it ends.
  struct Running {
    QCoro::Task<void> task;
    std::shared_ptr<std::optional<bool>> outcome;
  };
  Running startRefresh() {
    auto outcome = std::make_shared<std::optional<bool>>();
    auto task = [](AppState *s, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
      *out = co_await s->refresh();
    }(state.get(), outcome);
    return Running{std::move(task), outcome};
  }
  const std::vector<SharedPullRequest> &source(QueryPlan::Section section) const {
    static const std::vector<SharedPullRequest> none;
    const auto it = state->inboxSources().find(section);
    return it == state->inboxSources().end() ? none : it->second;
  }

  std::shared_ptr<ScriptedPullRequestClient::Script> script;
  FakeClock clock;
  QTemporaryDir dir;
  std::unique_ptr<AppState> state;
  int changes = 0;
};

} // namespace zorvane::test
