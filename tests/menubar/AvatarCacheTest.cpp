#include "menubar/AvatarCache.h"

#include "InboxFixtures.h"
#include "support/LoopbackHttpServer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zorvane {
namespace {

class AvatarCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    server.on("GET", "/ok.png", [](const httplib::Request &, httplib::Response &response) {
      const QByteArray png = test::avatarPng("ok");
      response.set_header("Cache-Control", "max-age=86400");
      response.set_content(png.constData(), size_t(png.size()), "image/png");
    });
    server.on("GET", "/missing.png",
              [](const httplib::Request &, httplib::Response &response) { response.status = 404; });
    server.on("GET", "/huge.png", [](const httplib::Request &, httplib::Response &response) {
      // A real picture with more than the limit behind it: only the size can refuse it.
      const QByteArray png = test::avatarPng("huge") + QByteArray(2 * 1024 * 1024, '\0');
      response.set_content(png.constData(), size_t(png.size()), "image/png");
    });
    server.start();
  }

  // Asks until the cache answers with a picture or gives up on the address.
  QPixmap load(AvatarCache &cache, const QUrl &url) {
    QSignalSpy loaded(&cache, &AvatarCache::avatarLoaded);
    QPixmap picture = cache.avatar(url);
    if (!picture.isNull())
      return picture;
    loaded.wait(3000);
    return cache.avatar(url);
  }

  test::LoopbackHttpServer server;
  QTemporaryDir folder;
};

TEST_F(AvatarCacheTest, OneDownloadPerAddressThenMemoryThenDisk) {
  const QUrl url = server.url("/ok.png");
  {
    AvatarCache cache(folder.path());
    EXPECT_TRUE(cache.avatar(url).isNull());
    EXPECT_TRUE(cache.avatar(url).isNull()); // asked again while loading: no second download
    const QPixmap picture = load(cache, url);
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(picture.width(), AvatarCache::pictureSize);
    EXPECT_FALSE(cache.avatar(url).isNull());
  }
  EXPECT_EQ(server.received().size(), 1u);
  // A later run finds it on disk.
  AvatarCache again(folder.path());
  EXPECT_FALSE(load(again, url).isNull());
  EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(AvatarCacheTest, FailuresAreNotRetriedUntilForgotten) {
  AvatarCache cache(QString{});
  QSignalSpy loaded(&cache, &AvatarCache::avatarLoaded);
  size_t requests = 0;
  for (const char *path : {"/missing.png", "/huge.png"}) {
    SCOPED_TRACE(path);
    const QUrl url = server.url(path);
    cache.avatar(url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received().size() > requests; }, 3000));
    ++requests;
    QTest::qWait(500);
    EXPECT_TRUE(cache.avatar(url).isNull());
  }
  EXPECT_EQ(loaded.count(), 0);
  const size_t asked = server.received().size();
  cache.avatar(server.url("/missing.png"));
  QTest::qWait(100);
  EXPECT_EQ(server.received().size(), asked);
  cache.forgetFailures();
  cache.avatar(server.url("/missing.png"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.received().size() == asked + 1; }, 3000));
}

TEST_F(AvatarCacheTest, OnlyWebAddressesAreFetched) {
  AvatarCache cache(QString{});
  for (const char *address : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "not a url"})
    EXPECT_TRUE(cache.avatar(QUrl(address)).isNull());
  QTest::qWait(100);
  EXPECT_TRUE(server.received().empty());
}

} // namespace
} // namespace zorvane
