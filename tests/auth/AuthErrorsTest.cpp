#include "auth/GitHubAuthError.h"
#include "auth/GitHubCLIAuthError.h"
#include "auth/GitHubOAuthError.h"

#include <gtest/gtest.h>

using namespace zorvane;

TEST(AuthErrors, OwnDescriptions) {
  EXPECT_EQ(GitHubAuthError(GitHubAuthError::invalidResponse).description(),
            QStringLiteral("GitHub returned an unexpected response."));
  EXPECT_EQ(GitHubAuthError(GitHubAuthError::authorizationDenied).description(),
            QStringLiteral("GitHub authorization was denied."));
  EXPECT_STREQ(GitHubAuthError(GitHubAuthError::refreshUnavailable).what(), "GitHub sign-in expired. Sign in again.");
  EXPECT_EQ(GitHubCLIAuthError(GitHubCLIAuthError::notAuthenticated).description(),
            QStringLiteral("GitHub CLI is not authenticated. Run `gh auth login` in a terminal."));
  EXPECT_EQ(GitHubCLIAuthError(GitHubCLIAuthError::commandFailed).description(),
            QStringLiteral("GitHub CLI could not provide an authentication token."));
  EXPECT_TRUE(GitHubCLIAuthError(GitHubCLIAuthError::notInstalled).description().contains("gh auth login"));
}

TEST(AuthErrors, OAuthErrorReadsTheServerRecord) {
  const auto withText = GitHubOAuthError::decode(
      json::Value::parse(R"({"error":"bad_verification_code","error_description":"The code is wrong."})"));
  EXPECT_EQ(withText.error(), QStringLiteral("bad_verification_code"));
  EXPECT_EQ(withText.description(), QStringLiteral("The code is wrong."));

  const auto nullText = GitHubOAuthError::decode(json::Value::parse(R"({"error":"x","error_description":null})"));
  EXPECT_EQ(nullText.description(), std::nullopt);
  EXPECT_EQ(nullText, GitHubOAuthError(QStringLiteral("x"), std::nullopt));

  EXPECT_THROW(GitHubOAuthError::decode(json::Value::parse(R"({"error_description":"no code"})")), json::DecodingError);
}
