/*
 * Drives GitHubAuthClient's device-code, poll and refresh calls, checking both the requests it
 * sends and what each HTTP answer turns into. Most tests run a real NetworkHttpTransport against
 * an OAuthServerDouble, while the last two use a FakeHttpTransport to show that nothing was sent
 * or to replay transport failures. The task from each call goes through outcome(), which runs it
 * to the end and flattens result or exception into one string, so a table row can state its
 * expectation as text. Answers must be in place before the call that consumes them, and queued
 * ones must follow the order of the calls.
 */
#include "auth/GitHubAuthClient.h"
#include "auth/GitHubAuthError.h"
#include "auth/GitHubOAuthError.h"
#include "platform/HttpTransportError.h"
#include "platform/NetworkHttpTransport.h"

#include <gtest/gtest.h>

#include "support/FakeHttpTransport.h"
#include "support/OAuthServerDouble.h"
#include "support/QtPrinters.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// The double's web root is passed as the client's host. RequestsOnTheWire spells out the default
// client ID in its expected bodies, so the two must change together.
GitHubAuthClient clientFor(const OAuthServerDouble &server, QString clientID = QStringLiteral("Iv1.client")) {
  return GitHubAuthClient(std::move(clientID), std::make_shared<NetworkHttpTransport>(), server.webRoot());
}

// What a call ended with, as text: "token:<access token>", "pending", "slow_down", or the error.
template <class T> std::string outcome(QCoro::Task<T> task) {
  try {
    if constexpr (std::is_same_v<T, GitHubAuthClient::PollResult>) {
      const auto poll = runTask(std::move(task));
      // The token is looked at first, so slowDown matters only for a poll that brought none.
      if (poll.token)
        return "token:" + poll.token->accessToken.toStdString();
      return poll.slowDown ? "slow_down" : "pending";
    } else if constexpr (std::is_same_v<T, GitHubTokenResponse>) {
      return "token:" + runTask(std::move(task)).accessToken.toStdString();
    } else {
      // Taken for every remaining T, so a new result type without a deviceCode member fails to
      // compile until it gets its own branch.
      return "code:" + runTask(std::move(task)).deviceCode.toStdString();
    }
  } catch (const GitHubAuthError &e) {
    return "GitHubAuthError: " + e.description().toStdString();
  } catch (const GitHubOAuthError &e) {
    // A missing description prints as "-", which keeps it apart from an empty one.
    return "GitHubOAuthError " + e.error().toStdString() + ": " + e.description().value_or("-").toStdString();
  } catch (const json::DecodingError &) {
    return "DecodingError";
  } catch (const HttpTransportError &e) {
    return "HttpTransportError " + std::to_string(static_cast<int>(e.kind()));
  }
}

} // namespace

TEST(GitHubAuthClient, RequestsOnTheWire) {
  OAuthServerDouble server;
  // The poll and the refresh below are both expected to meet authorization_pending. A poll reads
  // it as "not yet", while refresh has nobody to wait for and reports it as an OAuth error.
  server.enqueueTokenAnswer({200, OAuthServerDouble::error("authorization_pending")});
  const GitHubAuthClient client = clientFor(server);

  EXPECT_EQ(outcome(client.requestDeviceCode()), "code:dc-1");
  EXPECT_EQ(outcome(client.pollForToken(QStringLiteral("dc-1"))), "pending");
  EXPECT_EQ(outcome(client.refresh(QStringLiteral("ghr_1/x"))), "GitHubOAuthError authorization_pending: -");

  const auto device = server.deviceCodeRequests();
  ASSERT_EQ(device.size(), 1u);
  EXPECT_EQ(device[0].body, "client_id=Iv1.client&scope=read%3Aorg");
  const auto token = server.tokenRequests();
  ASSERT_EQ(token.size(), 2u);
  // Bodies are compared as whole strings, so field order counts: the names run alphabetically in
  // all three requests. Colons are escaped as %3A, yet the slash in the refresh token is expected
  // unescaped.
  EXPECT_EQ(token[0].body,
            "client_id=Iv1.client&device_code=dc-1&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code");
  EXPECT_EQ(token[1].body, "client_id=Iv1.client&grant_type=refresh_token&refresh_token=ghr_1/x");
  for (const auto &request : {device[0], token[0], token[1]}) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(request.hasHeader("Authorization"));
  }
}

TEST(GitHubAuthClient, PollAnswers) {
  using S = std::string;
  struct Case {
    int status;
    S body;
    S expected;
  };
  // An OAuth error in the body outranks the status: authorization_pending and slow_down give the
  // same outcome under 200 and 400. The status decides when the body holds no such error, so
  // "<html>" is a DecodingError with 200 but an unexpected response with 502.
  const Case cases[] = {
      {200, OAuthServerDouble::token("ghu_new"), "token:ghu_new"},
      {200, OAuthServerDouble::error("authorization_pending"), "pending"},
      {400, OAuthServerDouble::error("authorization_pending"), "pending"},
      {200, OAuthServerDouble::error("slow_down"), "slow_down"},
      {400, OAuthServerDouble::error("slow_down", "Too fast"), "slow_down"},
      {200, OAuthServerDouble::error("expired_token"),
       "GitHubAuthError: The GitHub device code expired. Start sign-in again."},
      {400, OAuthServerDouble::error("access_denied"), "GitHubAuthError: GitHub authorization was denied."},
      {200, OAuthServerDouble::error("incorrect_device_code", "The device code is wrong."),
       "GitHubOAuthError incorrect_device_code: The device code is wrong."},
      {200, R"({"access_token":"a"})", "DecodingError"},
      {200, "<html>", "DecodingError"},
      {502, "<html>", "GitHubAuthError: GitHub returned an unexpected response."},
  };
  OAuthServerDouble server;
  // All answers are queued up front in table order, so each poll has to use up exactly one. A poll
  // that sent two requests would shift the answers for the rows after it.
  for (const Case &c : cases)
    server.enqueueTokenAnswer({c.status, c.body});
  const GitHubAuthClient client = clientFor(server);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    EXPECT_EQ(outcome(client.pollForToken(QStringLiteral("dc"))), c.expected);
  }
}

TEST(GitHubAuthClient, DeviceCodeAndRefreshAnswers) {
  using S = std::string;
  struct Case {
    int status;
    S body;
    S deviceCode; // outcome of requestDeviceCode
    S refresh;    // outcome of refresh
  };
  const S invalid = "GitHubAuthError: GitHub returned an unexpected response.";
  // Each body is served to both calls, so a good answer for one is a malformed answer for the
  // other. With status 200 the two report that differently: requestDeviceCode gives the
  // unexpected-response error, refresh a DecodingError.
  const Case cases[] = {
      {200, OAuthServerDouble::deviceCode("dc-9", 900, 5), "code:dc-9", "DecodingError"},
      {200, OAuthServerDouble::token("ghu_2"), invalid, "token:ghu_2"},
      {200, OAuthServerDouble::error("bad_refresh_token", "The refresh token passed is incorrect or expired."),
       "GitHubOAuthError bad_refresh_token: The refresh token passed is incorrect or expired.",
       "GitHubOAuthError bad_refresh_token: The refresh token passed is incorrect or expired."},
      {401, OAuthServerDouble::error("unauthorized_client"), "GitHubOAuthError unauthorized_client: -",
       "GitHubOAuthError unauthorized_client: -"},
      // A device code without "interval" is no device code.
      {200, R"({"device_code":"d","user_code":"u","verification_uri":"https://github.com/d","expires_in":9})", invalid,
       "DecodingError"},
      {404, "Not Found", invalid, invalid},
      {503, "{}", invalid, invalid},
  };
  OAuthServerDouble server;
  const GitHubAuthClient client = clientFor(server);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    server.setDeviceCodeAnswer({c.status, c.body});
    server.enqueueTokenAnswer({c.status, c.body});
    EXPECT_EQ(outcome(client.requestDeviceCode()), c.deviceCode);
    EXPECT_EQ(outcome(client.refresh(QStringLiteral("r"))), c.refresh);
  }
}

TEST(GitHubAuthClient, NothingSentWithoutAClientIDOrToAPlainHost) {
  auto transport = std::make_shared<FakeHttpTransport>();
  // The host is a valid https one, so the empty client ID is the only reason left to refuse.
  const GitHubAuthClient unconfigured(QString(), transport, QUrl("https://github.com"));
  EXPECT_EQ(outcome(unconfigured.requestDeviceCode()), "GitHubAuthError: GitHub sign-in is not configured.");

  // Device codes and refresh tokens travel only over https (or to this machine, in tests).
  const GitHubAuthClient plain(QStringLiteral("c"), transport, QUrl("http://github.example"));
  const std::string unsafe =
      "HttpTransportError " + std::to_string(static_cast<int>(HttpTransportError::Kind::UnsafeRequest));
  EXPECT_EQ(outcome(plain.refresh(QStringLiteral("ghr_secret"))), unsafe);
  EXPECT_EQ(outcome(plain.pollForToken(QStringLiteral("dc"))), unsafe);
  // Both clients share this transport, so one check covers all three refused calls.
  EXPECT_TRUE(transport->requests().empty());
}

TEST(GitHubAuthClient, TransportErrorsPassThrough) {
  auto transport = std::make_shared<FakeHttpTransport>();
  // The two kinds differ and are queued in call order, so a swapped or replaced error would show.
  transport->enqueue(FakeHttpTransport::error(HttpTransportError::Kind::TimedOut));
  transport->enqueue(FakeHttpTransport::error(HttpTransportError::Kind::NotConnected));
  const GitHubAuthClient client(QStringLiteral("c"), transport);
  EXPECT_EQ(outcome(client.refresh(QStringLiteral("r"))),
            "HttpTransportError " + std::to_string(static_cast<int>(HttpTransportError::Kind::TimedOut)));
  EXPECT_EQ(outcome(client.pollForToken(QStringLiteral("d"))),
            "HttpTransportError " + std::to_string(static_cast<int>(HttpTransportError::Kind::NotConnected)));
  // Two failed calls leave exactly two requests, so a transport error is not retried.
  ASSERT_EQ(transport->requests().size(), 2u);
  EXPECT_EQ(transport->request(0).url, QUrl("https://github.com/login/oauth/access_token"));
  EXPECT_EQ(transport->request(0).timeout, std::chrono::seconds(60));
}
