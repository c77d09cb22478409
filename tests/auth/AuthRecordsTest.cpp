#include "auth/GitHubAuthClient.h"
#include "auth/GitHubCredentials.h"
#include "auth/GitHubDeviceCode.h"
#include "auth/GitHubTokenResponse.h"
#include "auth/OAuthSeconds.h"
#include "auth/TokenText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace zorvane;

namespace {

json::Value parse(const char *text) {
  return json::Value::parse(QByteArray(text));
}

QDateTime at(qint64 secondsSince2001) {
  return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(secondsSince2001);
}

} // namespace

TEST(GitHubDeviceCodeRecord, ReadsEveryKeyAndRejectsAMissingOne) {
  const auto code = GitHubDeviceCode::decode(parse(
      R"({"device_code":"dc","user_code":"AB-CD","verification_uri":"https://github.com/login/device","expires_in":900,"interval":5})"));
  EXPECT_EQ(code.deviceCode, "dc");
  EXPECT_EQ(code.userCode, "AB-CD");
  EXPECT_EQ(code.verificationURI, QUrl("https://github.com/login/device"));
  EXPECT_EQ(code.expiresIn, 900);
  EXPECT_EQ(code.interval, 5);

  EXPECT_THROW(
      GitHubDeviceCode::decode(
          parse(R"({"device_code":"dc","user_code":"u","verification_uri":"https://github.com/x","expires_in":900})")),
      json::DecodingError);
  // The settings window opens this address: only a web page over TLS will do (in clear only on this
  // machine), on the host it seems to name.
  const struct {
    const char *address;
    bool accepted;
  } addresses[] = {
      {"http://127.0.0.1:8080/login/device", true},
      {"http://localhost/login/device", true},
      {"file:///etc/passwd", false},
      {"https://github.com@evil.example/login/device", false},
      {"https://user:pass@github.com/login/device", false},
      {"http://github.com/login/device", false},
      {"http://evil.example/login/device", false},
      {"http://10.0.0.1/login/device", false},
  };
  for (const auto &c : addresses) {
    SCOPED_TRACE(c.address);
    const std::string text = std::string(R"({"device_code":"dc","user_code":"u","verification_uri":")") + c.address +
                             R"(","expires_in":9,"interval":5})";
    if (c.accepted)
      EXPECT_EQ(GitHubDeviceCode::decode(parse(text.c_str())).verificationURI, QUrl(QString::fromLatin1(c.address)));
    else
      EXPECT_THROW(GitHubDeviceCode::decode(parse(text.c_str())), json::DecodingError);
  }
}

// Servers' numbers are whole, and held where date arithmetic and polling stay sane.
TEST(GitHubDeviceCodeRecord, NumbersAreBounded) {
  struct Case {
    const char *expiresIn;
    const char *interval;
    std::optional<qint64> expectedExpiresIn; // none: not a device code
    qint64 expectedInterval;
  };
  const Case cases[] = {
      {"900", "5", 900, 5},
      {"0", "0", 0, 1},
      {"-5", "-3", 0, 1},
      {"9223372036854775807", "9223372036854775807", oauth::maximumLifetime, oauth::maximumPollInterval},
      {"1.5", "5", std::nullopt, 0},
      {"900", "1e300", std::nullopt, 0},
      {"\"900\"", "5", std::nullopt, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.expiresIn) + " / " + c.interval);
    const std::string text =
        std::string(R"({"device_code":"d","user_code":"u","verification_uri":"https://g.example/x",)") +
        R"("expires_in":)" + c.expiresIn + R"(,"interval":)" + c.interval + "}";
    if (!c.expectedExpiresIn) {
      EXPECT_THROW(GitHubDeviceCode::decode(parse(text.c_str())), json::DecodingError);
      continue;
    }
    const auto code = GitHubDeviceCode::decode(parse(text.c_str()));
    EXPECT_EQ(code.expiresIn, *c.expectedExpiresIn);
    EXPECT_EQ(code.interval, c.expectedInterval);
  }
}

TEST(GitHubTokenResponseRecord, OptionalKeysAndBounds) {
  const auto full = GitHubTokenResponse::decode(parse(
      R"({"access_token":"a","expires_in":28800,"refresh_token":"r","refresh_token_expires_in":-1,"token_type":"bearer"})"));
  EXPECT_EQ(full.accessToken, "a");
  EXPECT_EQ(full.expiresIn, 28800);
  EXPECT_EQ(full.refreshToken, QStringLiteral("r"));
  EXPECT_EQ(full.refreshTokenExpiresIn, 0);

  const auto bare = GitHubTokenResponse::decode(
      parse(R"({"access_token":"a","expires_in":null,"refresh_token":null,"token_type":"bearer"})"));
  EXPECT_EQ(bare.expiresIn, std::nullopt);
  EXPECT_EQ(bare.refreshToken, std::nullopt);
  EXPECT_EQ(bare.refreshTokenExpiresIn, std::nullopt);

  EXPECT_THROW(GitHubTokenResponse::decode(parse(R"({"access_token":"a"})")), json::DecodingError);
  EXPECT_THROW(GitHubTokenResponse::decode(parse(R"({"access_token":"a","token_type":"bearer","expires_in":1e308})")),
               json::DecodingError);
}

// Tokens go into an "Authorization" header and the keyring: an answer or a stored record whose
// token is not one is refused whole.
TEST(TokenChecks, OnlyUsableTokensAreRead) {
  struct Case {
    const char *label;
    QString token;
    bool usable;
  };
  const Case cases[] = {
      {"user token", QStringLiteral("ghu_16C7e42F292c6912E7710c838347Ae178B4a"), true},
      {"longest", QString(tokenText::maximumLength, QLatin1Char('a')), true},
      {"header injection", QStringLiteral("ghu_x\r\nX-Injected: yes"), false},
      {"empty", QString(), false},
      {"blank inside", QStringLiteral("ghu_a b"), false},
      {"tab", QStringLiteral("ghu_a\tb"), false},
      {"NUL", QStringLiteral("ghu_a") + QChar(0) + QStringLiteral("b"), false},
      {"one too long", QString(tokenText::maximumLength + 1, QLatin1Char('a')), false},
      {"two million characters", QString(2'000'000, QLatin1Char('a')), false},
      {"bidi override", QStringLiteral("\u202Eghu_a"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const QJsonObject asAccess{{"access_token", c.token}, {"token_type", "bearer"}};
    const QJsonObject asRefresh{{"access_token", "ghu_a"}, {"refresh_token", c.token}, {"token_type", "bearer"}};
    const QJsonObject storedAccess{{"accessToken", c.token}};
    const QJsonObject storedRefresh{{"accessToken", "ghu_a"}, {"refreshToken", c.token}};
    for (const QJsonObject &object : {asAccess, asRefresh}) {
      const json::Value value = json::Value::parse(QJsonDocument(object).toJson());
      if (c.usable) {
        EXPECT_NO_THROW(GitHubTokenResponse::decode(value));
        continue;
      }
      try {
        GitHubTokenResponse::decode(value);
        ADD_FAILURE() << "read";
      } catch (const json::DecodingError &e) {
        // The refusal never quotes what it refused.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QLatin1String("Injected")));
      }
    }
    for (const QJsonObject &object : {storedAccess, storedRefresh}) {
      const json::Value value = json::Value::parse(QJsonDocument(object).toJson());
      if (c.usable)
        EXPECT_NO_THROW(GitHubCredentials::decode(value));
      else
        EXPECT_THROW(GitHubCredentials::decode(value), json::DecodingError);
    }
  }
  // Characters are whole code points: a pair is one, a lone half is none.
  EXPECT_TRUE(tokenText::isUsable(QStringLiteral("ghu_\U0001F511")));
  EXPECT_FALSE(tokenText::isUsable(QStringLiteral("ghu_") + QChar(0xD800)));
  EXPECT_FALSE(tokenText::isUsable(QString(QChar(0xDC00)) + QStringLiteral("ghu_")));
}

TEST(GitHubCredentialsRecord, FromResponseAddsLifetimesToNow) {
  const QDateTime now = at(1000);
  GitHubTokenResponse response{"a", 60, QStringLiteral("r"), 120, "bearer"};
  EXPECT_EQ(GitHubCredentials::fromResponse(response, now),
            (GitHubCredentials{"a", at(1060), QStringLiteral("r"), at(1120)}));

  // The largest lifetime still lands on a valid date.
  response.expiresIn = oauth::maximumLifetime;
  response.refreshToken.reset();
  response.refreshTokenExpiresIn.reset();
  const auto far = GitHubCredentials::fromResponse(response, now);
  ASSERT_TRUE(far.accessTokenExpiresAt);
  EXPECT_TRUE(far.accessTokenExpiresAt->isValid());
  EXPECT_EQ(far.refreshToken, std::nullopt);
  EXPECT_EQ(far.refreshTokenExpiresAt, std::nullopt);
}

TEST(GitHubCredentialsRecord, StoredForm) {
  // Absent fields are omitted; dates count seconds from 2001-01-01 UTC.
  EXPECT_EQ(GitHubCredentials{"a"}.encoded(), QByteArray(R"({"accessToken":"a"})"));
  const GitHubCredentials full{"a", at(0), QStringLiteral("r"), at(0).addMSecs(1500)};
  const QJsonObject object = QJsonDocument::fromJson(full.encoded()).object();
  EXPECT_EQ(object.value("accessTokenExpiresAt").toDouble(), 0.0);
  EXPECT_EQ(object.value("refreshTokenExpiresAt").toDouble(), 1.5);
  EXPECT_EQ(GitHubCredentials::decode(json::Value::parse(full.encoded())), full);

  // Reading: unknown keys ignored, nulls are none, "accessToken" required.
  EXPECT_EQ(GitHubCredentials::decode(parse(R"({"accessToken":"a","refreshToken":null,"other":1})")),
            GitHubCredentials{"a"});
  EXPECT_THROW(GitHubCredentials::decode(parse(R"({"refreshToken":"r"})")), json::DecodingError);
}

TEST(GitHubAuthClientForm, SortedAndEveryValueEncoded) {
  using P = GitHubAuthClient::Parameters;
  EXPECT_EQ(GitHubAuthClient::formBody(P{{"scope", "read:org"}, {"client_id", "Iv1.abc"}}),
            QByteArray("client_id=Iv1.abc&scope=read%3Aorg"));
  EXPECT_EQ(
      GitHubAuthClient::formBody(
          P{{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}, {"device_code", "d"}, {"client_id", "c"}}),
      QByteArray("client_id=c&device_code=d&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"));
  // Whatever a value holds, it cannot add a field or end the body early.
  EXPECT_EQ(GitHubAuthClient::formBody(P{{"refresh_token", "a&b=c d+é#\n/?"}}),
            QByteArray("refresh_token=a%26b%3Dc%20d%2B%C3%A9%23%0A/?"));
}
