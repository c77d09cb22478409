/*
 * Checks how one GraphQL call is sent and how its answer is sorted. A fake transport holds queued
 * answers; the helpers queue one, run the client task to its end and hand back the data object or
 * let the exception out. An error entry naming an alias costs only that alias, while other bad
 * answers end the call with an exception.
 */
#include "github/GitHubActivityClient.h"

#include "auth/GitHubAuthError.h"
#include "platform/HttpTransportError.h"

#include <gtest/gtest.h>

#include "ActivityTestData.h"
#include "support/RunTask.h"

using namespace zorvane;
using test::FakeHttpTransport;

namespace {

// The answer must be queued before the task runs. One call queues one answer and uses one request,
// so a fixture can serve several sends.
QJsonObject send(test::ActivityFixture &f, const FakeHttpTransport::Answer &answer) {
  f.transport->enqueue(answer);
  return test::runTask(f.client.activityGraphQL(QStringLiteral("p0: x\np1: y"), QStringLiteral("tok")));
}

HttpResponse bodyAnswer(const char *json) {
  return FakeHttpTransport::response(200, QByteArray(json));
}

// False covers both a send that succeeds and a GitHubAuthError with another value; an exception of
// a different type is not caught here and fails the test.
bool failsAsInvalidResponse(test::ActivityFixture &f, const HttpResponse &answer) {
  try {
    send(f, answer);
  } catch (const GitHubAuthError &error) {
    return error.value() == GitHubAuthError::invalidResponse;
  }
  return false;
}

} // namespace

TEST(ActivityGraphQL, SendsOneQueryWithoutVariablesAndReturnsData) {
  test::ActivityFixture f;
  const QJsonObject data = send(f, bodyAnswer(R"({"data":{"p0":{"a":1},"p1":null}})"));
  EXPECT_EQ(data, (QJsonObject{{"p0", QJsonObject{{"a", 1}}}, {"p1", QJsonValue()}}));

  ASSERT_EQ(f.transport->requests().size(), 1u);
  const HttpRequest &request = f.transport->request(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url.toString(), QStringLiteral("https://api.github.com/graphql"));
  EXPECT_EQ(request.headers.value("Authorization"), QByteArray("Bearer tok"));
  EXPECT_EQ(request.headers.value("Content-Type"), QByteArray("application/json"));
  EXPECT_EQ(request.timeout, std::chrono::seconds(60));
  // Inside the raw string, \n is a backslash and an n, the JSON escape of the real line break that
  // send passes in.
  EXPECT_EQ(request.body, QByteArray(R"({"query":"query NotificationActivity { p0: x\np1: y }"})"));
  EXPECT_FALSE(f.gate->pausedUntil()); // not through the REST gate
}

TEST(ActivityGraphQL, ErrorsNamingAnAliasRemoveOnlyThatAlias) {
  // Only keys are compared. An error for p1 reduces {p0, p1} to {p0}, and one for p9, which the
  // data lacks, removes nothing. Unless errors is an array of objects throughout, the list is
  // ignored as a whole, so p0 stays although an entry names it.
  const struct {
    const char *label;
    const char *body;
    QStringList keys;
  } cases[] = {
      {"one alias error",
       R"({"data":{"p0":{"a":1},"p1":null},"errors":[{"message":"Could not resolve","path":["p1","pullRequest"]}]})",
       {"p0"}},
      {"two errors, one for an absent key",
       R"({"data":{"p0":{},"p1":{}},"errors":[{"path":["p0"]},{"path":["p9","x"]}]})",
       {"p1"}},
      {"every alias failed", R"({"data":{"p0":null},"errors":[{"path":["p0"]}]})", {}},
      {"errors not an array", R"({"data":{"p0":{}},"errors":{"path":["p0"]}})", {"p0"}},
      {"errors not all objects", R"({"data":{"p0":{}},"errors":[{"path":["p0"]},"boom"]})", {"p0"}},
      {"errors empty", R"({"data":{"p0":{}},"errors":[]})", {"p0"}},
      {"errors null", R"({"data":{"p0":{}},"errors":null})", {"p0"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::ActivityFixture f;
    EXPECT_EQ(send(f, bodyAnswer(c.body)).keys(), c.keys);
  }
}

TEST(ActivityGraphQL, AnythingElseFailsTheWholeRequest) {
  // A path must start with a string, so [0, "p0"] fails although p0 follows, and one bad entry
  // fails the request even after a good one.
  const struct {
    const char *label;
    HttpResponse answer;
  } cases[] = {
      {"error without path", bodyAnswer(R"({"data":{"p0":{}},"errors":[{"message":"rate limited"}]})")},
      {"path starting with a number", bodyAnswer(R"({"data":{"p0":{}},"errors":[{"path":[0,"p0"]}]})")},
      {"empty path", bodyAnswer(R"({"data":{"p0":{}},"errors":[{"path":[]}]})")},
      {"path not an array", bodyAnswer(R"({"data":{"p0":{}},"errors":[{"path":"p0"}]})")},
      {"empty error object", bodyAnswer(R"({"data":{"p0":{}},"errors":[{}]})")},
      {"a bad error after a good one", bodyAnswer(R"({"data":{"p0":{}},"errors":[{"path":["p0"]},{"message":"x"}]})")},
      {"data null with errors", bodyAnswer(R"({"data":null,"errors":[{"path":["p0"]}]})")},
      {"data missing", bodyAnswer(R"({"errors":[]})")},
      {"data an array", bodyAnswer(R"({"data":[]})")},
      {"top level an array", bodyAnswer(R"([{"data":{}}])")},
      {"status 502", FakeHttpTransport::response(502, R"({"data":{}})")},
      {"status 304", FakeHttpTransport::response(304, R"({"data":{}})")},
      {"not HTTP", HttpResponse{}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::ActivityFixture f;
    EXPECT_TRUE(failsAsInvalidResponse(f, c.answer));
  }

  // Both failures keep their own exception type instead of becoming invalidResponse, so callers
  // have to handle them separately.
  test::ActivityFixture f;
  EXPECT_THROW(send(f, bodyAnswer("not json")), json::DecodingError);
  EXPECT_THROW(send(f, FakeHttpTransport::error(HttpTransportError::Kind::CannotFindHost)), HttpTransportError);
}
