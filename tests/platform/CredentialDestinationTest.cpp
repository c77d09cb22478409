#include "platform/CredentialDestination.h"

#include <gtest/gtest.h>

using namespace zorvane;

TEST(CredentialDestination, TlsAnywhereClearTextOnlyOnThisMachine) {
  const struct {
    const char *url;
    bool allowed;
  } cases[] = {
      {"https://events.example.com/x", true},
      {"wss://events.example.com/x", true},
      {"http://127.0.0.1:8080", true},
      {"ws://127.0.0.1:8080/connect", true},
      {"ws://localhost/connect", true},
      {"http://[::1]:80", true},
      {"http://events.example.com", false},
      {"ws://events.example.com/connect", false},
      {"http://10.0.0.1", false},
      {"ftp://127.0.0.1", false},
      {"https:///nohost", false},
      {"/relative", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(mayCarryCredentials(QUrl(QString::fromLatin1(c.url))), c.allowed);
  }
}
