/*
 * Checks the sentences shown to a user for failures, by handing GitHubAPIClient::userFacingMessage
 * errors wrapped in exception pointers. The typed errors map to fixed sentences or pass their own
 * text through. Exceptions of other types have their text tidied and cut to 160 characters, with a
 * fixed sentence when nothing readable is left. Qt network errors first become a transport error
 * kind and then a sentence, so those rows check both mappings together.
 */
#include "github/GitHubAPIClient.h"

#include "auth/GitHubAuthError.h"
#include "auth/GitHubCLIAuthError.h"
#include "auth/GitHubOAuthError.h"
#include "platform/HttpTransportError.h"
#include "platform/NetworkHttpTransport.h"

#include <gtest/gtest.h>

using namespace zorvane;
using Kind = HttpTransportError::Kind;

namespace {

// Takes the error by value, so the exception pointer holds exactly the type written in the test,
// which is what the choice of message depends on.
template <class E> QString messageFor(E error) {
  return GitHubAPIClient::userFacingMessage(std::make_exception_ptr(std::move(error)));
}

} // namespace

TEST(UserFacingMessage, TransportErrors) {
  // Kinds may share a sentence, as UnsafeRequest, ResponseTooLarge and Other do. The text "detail"
  // given to each error must not show up in the message.
  const std::pair<Kind, const char *> cases[] = {
      {Kind::NotConnected, "No internet connection."},
      {Kind::ConnectionLost, "Network connection lost. Try refreshing."},
      {Kind::TimedOut, "GitHub request timed out. Try refreshing."},
      {Kind::CannotFindHost, "Can't connect to GitHub."},
      {Kind::CannotConnectToHost, "Can't connect to GitHub."},
      {Kind::SecureConnectionFailed, "Can't establish a secure connection to GitHub."},
      {Kind::Cancelled, "GitHub request was cancelled."},
      {Kind::UnsafeRequest, "GitHub network request failed. Try refreshing."},
      {Kind::ResponseTooLarge, "GitHub network request failed. Try refreshing."},
      {Kind::Other, "GitHub network request failed. Try refreshing."},
  };
  for (const auto &[kind, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(messageFor(HttpTransportError(kind, QStringLiteral("detail"))), QString::fromUtf8(text));
  }
}

TEST(UserFacingMessage, QtNetworkErrors) {
  using E = QNetworkReply::NetworkError;
  // The offline flag can split one Qt error into two sentences: HostNotFoundError blames the
  // internet connection when offline and GitHub when online. ConnectionRefusedError and
  // TimeoutError keep their own sentences even with the flag set.
  const struct {
    E error;
    bool offline;
    const char *text;
  } cases[] = {
      {E::HostNotFoundError, true, "No internet connection."},
      {E::HostNotFoundError, false, "Can't connect to GitHub."},
      // Qt reports "network unreachable" as an unknown network error.
      {E::UnknownNetworkError, true, "No internet connection."},
      {E::UnknownNetworkError, false, "GitHub network request failed. Try refreshing."},
      {E::TemporaryNetworkFailureError, false, "No internet connection."},
      {E::ConnectionRefusedError, true, "Can't connect to GitHub."},
      {E::RemoteHostClosedError, false, "Network connection lost. Try refreshing."},
      {E::TimeoutError, true, "GitHub request timed out. Try refreshing."},
      {E::SslHandshakeFailedError, false, "Can't establish a secure connection to GitHub."},
      {E::OperationCanceledError, false, "GitHub request was cancelled."},
      {E::ProtocolFailure, true, "GitHub network request failed. Try refreshing."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.error) << (c.offline ? " offline" : " online"));
    const Kind kind = NetworkHttpTransport::errorKind(c.error, c.offline);
    EXPECT_EQ(messageFor(HttpTransportError(kind, QStringLiteral("detail"))), QString::fromUtf8(c.text));
  }
}

TEST(UserFacingMessage, AuthErrors) {
  const std::pair<GitHubAuthError::Case, const char *> cases[] = {
      {GitHubAuthError::missingClientID, "GitHub sign-in is not configured."},
      {GitHubAuthError::invalidResponse, "GitHub returned an unexpected response."},
      {GitHubAuthError::authorizationExpired, "GitHub sign-in expired. Sign in again."},
      {GitHubAuthError::authorizationDenied, "GitHub access was denied. Sign in again."},
      {GitHubAuthError::refreshUnavailable, "GitHub sign-in expired. Sign in again."},
  };
  for (const auto &[value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(messageFor(GitHubAuthError(value)), QString::fromUtf8(text));
  }
  // The expected text comes from description itself, so this checks that it passes through,
  // whatever its wording.
  for (auto value :
       {GitHubCLIAuthError::notInstalled, GitHubCLIAuthError::notAuthenticated, GitHubCLIAuthError::commandFailed})
    EXPECT_EQ(messageFor(GitHubCLIAuthError(value)), GitHubCLIAuthError::description(value));
  EXPECT_EQ(messageFor(GitHubOAuthError("bad", QStringLiteral("Server text."))), QStringLiteral("Server text."));
  EXPECT_EQ(messageFor(GitHubOAuthError("bad", QString(""))), QString(""));
  EXPECT_EQ(messageFor(GitHubOAuthError("bad", std::nullopt)), QStringLiteral("GitHub authorization failed."));
}

TEST(UserFacingMessage, GitHubAndDecodingErrors) {
  // 303 code units with white space at the end: trimming or cutting to 160, as for other error
  // types, would change it.
  const QString longMessage = QString(300, QLatin1Char('x')) + QStringLiteral("\n  ");
  EXPECT_EQ(messageFor(GitHubGraphQLError(longMessage)), longMessage); // exactly as sent
  EXPECT_EQ(messageFor(json::DecodingError("data.search", "wrong type")),
            QStringLiteral("GitHub returned incomplete data. Try refreshing."));
}

TEST(UserFacingMessage, OtherErrorsAreTidied) {
  // 160 characters is the longest text kept whole. Of 161, the first 159 stay and an ellipsis
  // becomes the 160th.
  const QString exactly160 = QString(160, QLatin1Char('a'));
  // "e" + combining acute: two code units, one character.
  const QString accented = QStringLiteral("e\u0301");
  // 161 accented letters are 322 code units. Counting graphemes keeps 159 letters, or 318 code
  // units, before the ellipsis; counting code units would cut far earlier.
  QString accented161;
  for (int i = 0; i < 161; ++i)
    accented161 += accented;
  QString accented159;
  for (int i = 0; i < 159; ++i)
    accented159 += accented;
  struct Case {
    const char *label;
    QString description;
    QString expected;
  };
  const Case cases[] = {
      {"two lines", QStringLiteral("first line\nsecond line"), QStringLiteral("first line second line")},
      {"white space only", QStringLiteral(" \n\t "), QStringLiteral("GitHub request failed.")},
      {"trimmed", QStringLiteral("  padded \n"), QStringLiteral("padded")},
      {"160 whole", exactly160, exactly160},
      {"161 cut", exactly160 + QLatin1Char('b'), QString(159, QLatin1Char('a')) + QChar(0x2026)},
      {"graphemes counted", accented161, accented159 + QChar(0x2026)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(messageFor(std::runtime_error(c.description.toStdString())), c.expected);
  }
  // A thrown int has no what() to read, so the fixed sentence is used.
  EXPECT_EQ(GitHubAPIClient::userFacingMessage(std::make_exception_ptr(42)), QStringLiteral("GitHub request failed."));
}
