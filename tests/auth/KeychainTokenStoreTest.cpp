// Runs inside a private session with a real, unlocked Secret Service (gnome-keyring).
#include "auth/KeychainTokenStore.h"
#include "auth/TokenStoreError.h"
#include "platform/KeychainSecretStore.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Builds dates in UTC and in whole seconds, so a saved record can be compared for equality
// whatever the machine's time zone.
QDateTime at(qint64 secondsSince2001) {
  return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(secondsSince2001);
}

} // namespace

// Uses the real keyring, so the test depends on finding no item at the start and has to remove its
// own at the end.
TEST(KeychainTokenStore, StoreReadReplaceDelete) {
  auto secrets = std::make_shared<KeychainSecretStore>();
  KeychainTokenStore store(secrets);
  EXPECT_EQ(runTask(store.load()), std::nullopt);

  const GitHubCredentials first{"ghu_first", at(0), QStringLiteral("ghr_first"), at(86400)};
  runTask(store.save(first));
  EXPECT_EQ(runTask(store.load()), first);
  // Reads the item past the token store to prove that what is kept is exactly the encoded form.
  EXPECT_EQ(runTask(secrets->read(KeychainTokenStore::defaultService(), KeychainTokenStore::defaultAccount())),
            first.encoded());

  // A second save replaces the one item.
  const GitHubCredentials second{"ghu_second"};
  runTask(store.save(second));
  EXPECT_EQ(runTask(store.load()), second);
  EXPECT_EQ(runTask(secrets->read(KeychainTokenStore::defaultService(), KeychainTokenStore::defaultAccount())),
            QByteArray(R"({"accessToken":"ghu_second"})"));

  // Another account of the same service is another item.
  KeychainTokenStore other(secrets, KeychainTokenStore::defaultService(), QStringLiteral("someone-else"));
  EXPECT_EQ(runTask(other.load()), std::nullopt);

  runTask(store.clear());
  EXPECT_EQ(runTask(store.load()), std::nullopt);
  // Clearing when there is no item must succeed; an exception here would fail the test.
  runTask(store.clear());
  runTask(store.clear());
}

TEST(KeychainTokenStore, AnItemThatIsNotCredentialsFailsToDecodeAndStays) {
  auto secrets = std::make_shared<KeychainSecretStore>();
  runTask(secrets->write(KeychainTokenStore::defaultService(), KeychainTokenStore::defaultAccount(), "not json"));
  KeychainTokenStore store(secrets);
  EXPECT_THROW(runTask(store.load()), json::DecodingError);
  // The second load fails in the same way, so the first did not remove or repair the item.
  EXPECT_THROW(runTask(store.load()), json::DecodingError);
  // Saving has to work over an item that cannot be decoded, otherwise a user could not sign in
  // again.
  runTask(store.save(GitHubCredentials{"ghu_new"}));
  EXPECT_EQ(runTask(store.load()), GitHubCredentials{"ghu_new"});
  runTask(store.clear());
}
