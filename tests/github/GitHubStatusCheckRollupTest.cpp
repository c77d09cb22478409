/*
 * Checks how a status check rollup in JSON is reduced to one summary of state, counts, scope and
 * completeness. Each table row pairs a rollup text with the summary it must give: summaryOf()
 * parses, decodes and summarises the text in one go, and make() builds the expected value. A
 * second test pins that a value of the wrong JSON type makes decoding throw instead of ending in
 * an unknown summary.
 */
#include "github/GitHubStatusCheckRollup.h"

#include <gtest/gtest.h>

using namespace zorvane;
using Scope = PullRequestCheckSummary::Scope;
using State = PullRequestCheckState;

namespace {

PullRequestCheckSummary summaryOf(const char *rollup) {
  return GitHubStatusCheckRollup::decode(json::Value::parse(QByteArray(rollup))).summary();
}

// The counts go in as total, passing, failing, pending: 2, 1, 1, 0 means one context of two passed
// and one failed.
PullRequestCheckSummary make(State state, int total, int passing, int failing, int pending, Scope scope,
                             bool complete) {
  PullRequestCheckSummary s;
  s.state = state;
  s.total = total;
  s.passing = passing;
  s.failing = failing;
  s.pending = pending;
  s.scope = scope;
  s.isComplete = complete;
  return s;
}

// Both signs of an incomplete list are set at once: 100 nodes against a total of 150, and
// hasNextPage true.
QByteArray hundredContextsWithMore() {
  QByteArray nodes;
  for (int i = 0; i < 100; ++i)
    nodes += QByteArray(i ? "," : "") + R"({"conclusion":"SUCCESS"})";
  return R"({"contexts":{"totalCount":150,"pageInfo":{"hasNextPage":true},"nodes":[)" + nodes + "]}}";
}

} // namespace

TEST(GitHubStatusCheckRollup, SummaryTable) {
  // Has to live as long as the table, because one row keeps only the pointer from constData().
  const QByteArray hundred = hundredContextsWithMore();
  struct Case {
    const char *label;
    const char *rollup;
    PullRequestCheckSummary expected;
  };
  // An incomplete list gives state unknown and zero for passing, failing and pending, while total
  // holds the nodes received, such as 2 of 3. Null nodes make a list incomplete even without a
  // totalCount. In the five-context row the three optional failures are left out, so total is 2. A
  // check with status COMPLETED but no conclusion is still pending.
  const Case cases[] = {
      {"no contexts", R"({"state":"SUCCESS"})", PullRequestCheckSummary::unknown},
      {"only null nodes, whatever the total", R"({"contexts":{"totalCount":4,"nodes":[null,null]}})",
       PullRequestCheckSummary::unknown},
      {"100 received with more pages", hundred.constData(), make(State::unknown, 100, 0, 0, 0, Scope::all, false)},
      {"2 received of 3", R"({"contexts":{"totalCount":3,"nodes":[{"state":"SUCCESS"},{"state":"SUCCESS"}]}})",
       make(State::unknown, 2, 0, 0, 0, Scope::all, false)},
      {"null node counts without a total", R"({"contexts":{"nodes":[{"state":"SUCCESS"},null,{"state":"SUCCESS"}]}})",
       make(State::unknown, 2, 0, 0, 0, Scope::all, false)},
      {"no isRequired: scope all", R"({"contexts":{"nodes":[{"conclusion":"SUCCESS"},{"conclusion":"FAILURE"}]}})",
       make(State::failing, 2, 1, 1, 0, Scope::all, true)},
      {"required ones only",
       R"({"contexts":{"totalCount":5,"nodes":[
         {"conclusion":"SUCCESS","isRequired":true},{"conclusion":"FAILURE","isRequired":true},
         {"conclusion":"FAILURE","isRequired":false},{"conclusion":"FAILURE","isRequired":false},
         {"state":"ERROR","isRequired":false}]}})",
       make(State::failing, 2, 1, 1, 0, Scope::required, true)},
      {"one unmarked context makes scope all",
       R"({"contexts":{"nodes":[{"conclusion":"SUCCESS","isRequired":true},{"conclusion":"FAILURE"}]}})",
       make(State::failing, 2, 1, 1, 0, Scope::all, true)},
      {"none required: optional",
       R"({"contexts":{"nodes":[{"conclusion":"SUCCESS","isRequired":false},{"state":"PENDING","isRequired":false}]}})",
       make(State::pending, 2, 1, 0, 1, Scope::optional, true)},
      {"pending values",
       R"({"contexts":{"nodes":[{"status":"IN_PROGRESS"},{"status":"COMPLETED"},{"state":"EXPECTED"},{}]}})",
       make(State::pending, 4, 0, 0, 4, Scope::all, true)},
      {"lower-case conclusion passes, status context ERROR fails",
       R"({"contexts":{"nodes":[{"status":"COMPLETED","conclusion":"success"},{"state":"ERROR"}]}})",
       make(State::failing, 2, 1, 1, 0, Scope::all, true)},
      {"every failing value",
       R"({"contexts":{"nodes":[{"conclusion":"CANCELLED"},{"conclusion":"TIMED_OUT"},{"conclusion":"ACTION_REQUIRED"},
         {"conclusion":"STARTUP_FAILURE"},{"conclusion":"FAILURE"},{"state":"FAILURE"}]}})",
       make(State::failing, 6, 0, 6, 0, Scope::all, true)},
      {"only passing",
       R"({"contexts":{"nodes":[{"conclusion":"NEUTRAL"},{"conclusion":"SKIPPED"},{"state":"SUCCESS"}]}})",
       make(State::passing, 3, 3, 0, 0, Scope::all, true)},
      {"absent pageInfo flag counts as false", R"({"contexts":{"pageInfo":{},"nodes":[{"state":"SUCCESS"}]}})",
       make(State::passing, 1, 1, 0, 0, Scope::all, true)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(summaryOf(c.rollup), c.expected);
  }
}

TEST(GitHubStatusCheckRollup, WrongTypeFailsTheDecoding) {
  // An empty node decodes in the table above, so in the second text only the type of isRequired
  // can cause the throw.
  EXPECT_THROW(summaryOf(R"({"contexts":{"totalCount":"3"}})"), json::DecodingError);
  EXPECT_THROW(summaryOf(R"({"contexts":{"nodes":[{"isRequired":"yes"}]}})"), json::DecodingError);
}
