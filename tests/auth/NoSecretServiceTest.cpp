// Runs on a private session bus where no Secret Service answers and nothing is started on demand.
#include "auth/KeychainTokenStore.h"
#include "auth/TokenStoreError.h"
#include "platform/KeychainSecretStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Every file under the session's private home and runtime folders that holds `needle`.
QStringList filesContaining(const QByteArray &needle) {
  // Folders may lie inside one another, so a file can be listed twice. That does not matter to a
  // caller who expects an empty list.
  QStringList found;
  for (const char *variable : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const QString root = qEnvironmentVariable(variable);
    if (root.isEmpty())
      continue;
    // Hidden entries are included because settings and data usually live in dot folders.
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
        found << file.fileName();
    }
  }
  return found;
}

std::string errorOf(std::function<void()> call) {
  try {
    call();
  } catch (const TokenStoreError &e) {
    // Marks the kind of error in the text, so one comparison checks both kind and message. Other
    // exception types are not caught and fail the test.
    return e.value() == TokenStoreError::keychain ? std::string("keychain: ") + e.what() : e.what();
  }
  return "no error";
}

} // namespace

TEST(NoSecretService, TheStoreErrorReachesTheCallerAndNothingIsWrittenInClear) {
  // Stops before anything is saved or searched when the home folder is not the private one, so a
  // developer's own files are never scanned.
  ASSERT_TRUE(qEnvironmentVariable("HOME").contains("zorvane-session")) << "must run inside session-services";
  KeychainTokenStore store(std::make_shared<KeychainSecretStore>());

  const std::string saveError = errorOf([&] { runTask(store.save(GitHubCredentials{"ghu_must_not_leak"})); });
  // Searching backwards from position 0 can only match at the start, so this is a prefix test; the
  // remainder of the message is left open.
  EXPECT_EQ(saveError.rfind("keychain: Keyring error", 0), 0u) << saveError;
  // A failed save must not fall back on a plain file.
  EXPECT_EQ(filesContaining("ghu_must_not_leak"), QStringList());

  EXPECT_EQ(errorOf([&] { runTask(store.load()); }).rfind("keychain: Keyring error", 0), 0u);
  EXPECT_EQ(errorOf([&] { runTask(store.clear()); }).rfind("keychain: Keyring error", 0), 0u);
}
