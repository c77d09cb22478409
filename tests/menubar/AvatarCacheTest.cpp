#include "menubar/AvatarCache.h"

#include "InboxFixtures.h"
#include "support/BusyMainThread.h"
#include "support/CountingProxy.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttp2Server.h"
#include "support/LoopbackHttpServer.h"
#include "support/Patience.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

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
    server.on("GET", "/endless.png", [this](const httplib::Request &, httplib::Response &response) {
      // A picture's start and then no end: only counting what arrives can stop it.
      response.set_chunked_content_provider(
          "image/png",
          [this](size_t, httplib::DataSink &sink) {
            static const QByteArray chunk = test::avatarPng("endless") + QByteArray(64 * 1024, '\0');
            if (!sink.write(chunk.constData(), size_t(chunk.size())))
              return false;
            endlessSent += size_t(chunk.size());
            return true;
          },
          [this](bool) { endlessEnded = true; });
    });
    server.setSendBuffer(64 * 1024);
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

  std::atomic<size_t> endlessSent{0};
  std::atomic<bool> endlessEnded{false};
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received().size() > requests; }, test::patience));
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.received().size() == asked + 1; }, test::patience));
}

TEST_F(AvatarCacheTest, AnEndlessAnswerIsCutOffAtTheLimit) {
  AvatarCache cache(folder.path());
  QSignalSpy loaded(&cache, &AvatarCache::avatarLoaded);
  cache.avatar(server.url("/endless.png"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return endlessEnded.load(); }, 60000)) << "the download never stopped";
  EXPECT_EQ(loaded.count(), 0);
  EXPECT_TRUE(cache.avatar(server.url("/endless.png")).isNull());
  // What the server got out is the limit plus what the sockets on the way hold, not more.
  EXPECT_LT(endlessSent.load(), size_t(4 * 1024 * 1024));
}

// However long the main thread is busy, the download is counted where it arrives: over HTTP/2 the
// server may send more as soon as Qt has read a frame, whether anyone took it or not.
TEST_F(AvatarCacheTest, AnEndlessAnswerEndsAtTheLimitHoweverBusyTheMainThreadIs) {
  test::LoopbackHttp2Server http2;
  test::LoopbackHttp2Server::trustCertificate();
  // A guard against a client that never stops: it would fill the machine's memory.
  const QString http2Path = QStringLiteral("/endless?stop=%1").arg(64 * 1024 * 1024);
  const struct {
    const char *label;
    QUrl url;
    std::function<qint64()> sent;
  } cases[] = {
      {"HTTP/1.1", server.url("/endless.png"),
       [&] {
         if (!QTest::qWaitFor([&] { return endlessEnded.load(); }, test::patience))
           return qint64(-1);
         return qint64(endlessSent.load());
       }},
      {"HTTP/2", http2.url(http2Path), [&] { return http2.waitForSent(http2Path, test::patience); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::LogCapture log(QStringLiteral("dev.zorvane.app.avatars"));
    AvatarCache cache(folder.path());
    QSignalSpy loaded(&cache, &AvatarCache::avatarLoaded);
    {
      test::BusyMainThread busy(std::chrono::milliseconds(500));
      cache.avatar(c.url);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !log.messages().empty() || !loaded.isEmpty(); }, test::patience));
    }
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_TRUE(cache.avatar(c.url).isNull());
    const qint64 sent = c.sent();
    ASSERT_GE(sent, 0) << "the server is still sending";
    // The limit plus what the sockets and windows on the way hold, not more.
    EXPECT_LT(sent, AvatarCache::maximumSize + 8 * 1024 * 1024);
  }
}

TEST_F(AvatarCacheTest, OnlyRasterPicturesAreDecoded) {
  // A drawing that asks for a local file: decoding it would open that file.
  const QString local = folder.filePath(QStringLiteral("local.png"));
  {
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::avatarPng("local"));
  }
  const QByteArray svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"64\" height=\"64\">"
                                        "<image x=\"0\" y=\"0\" width=\"64\" height=\"64\" xlink:href=\"%1\"/></svg>")
                             .arg(local)
                             .toUtf8();
  server.on("GET", "/drawing.svg", [svg](const httplib::Request &, httplib::Response &response) {
    response.set_content(svg.constData(), size_t(svg.size()), "image/png");
  });
  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  ASSERT_GE(inotify_add_watch(watcher, QFile::encodeName(local).constData(), IN_OPEN), 0);

  test::LogCapture log(QStringLiteral("dev.zorvane.app.avatars"));
  AvatarCache cache(QString{});
  QSignalSpy loaded(&cache, &AvatarCache::avatarLoaded);
  cache.avatar(server.url("/drawing.svg"));
  // The cache says when it gives up on an address.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.messages().empty() || !loaded.isEmpty(); }, 10000));
  EXPECT_TRUE(loaded.isEmpty()) << "the drawing was decoded";
  EXPECT_TRUE(cache.avatar(server.url("/drawing.svg")).isNull());
  char events[4096];
  EXPECT_LE(read(watcher, events, sizeof events), 0) << "the local file was opened";
  close(watcher);
}

TEST(AvatarCacheFormat, RasterFormatsAreKnownByTheirFirstBytes) {
  const std::pair<QByteArray, QByteArray> cases[] = {
      {QByteArray("\x89PNG\r\n\x1a\n....", 12), "png"},
      {QByteArray("\xff\xd8\xff\xe0.JFIF", 10), "jpeg"},
      {"GIF89a....", "gif"},
      {"GIF87a....", "gif"},
      {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
      {QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", ""},
      {"<?xml version=\"1.0\"?><svg/>", ""},
      {"\x89PN", ""},
      {"", ""},
  };
  for (const auto &[bytes, format] : cases) {
    SCOPED_TRACE(bytes.toStdString());
    EXPECT_EQ(AvatarCache::rasterFormat(bytes), format);
  }
}

TEST_F(AvatarCacheTest, OnlyWebAddressesAreFetched) {
  AvatarCache cache(QString{});
  for (const char *address : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "not a url"})
    EXPECT_TRUE(cache.avatar(QUrl(address)).isNull());
  QTest::qWait(100);
  EXPECT_TRUE(server.received().empty());
}

// Plain HTTP goes only to this machine: a picture named so on another host, or a redirect there,
// is not fetched (nothing goes out, not even to a proxy), and the card keeps its placeholder.
TEST_F(AvatarCacheTest, PlainHttpOffThisMachineIsNotFetched) {
  server.on("GET", "/moved.png", [](const httplib::Request &, httplib::Response &response) {
    response.set_redirect("http://192.0.2.1:8080/pic");
  });
  test::CountingProxy proxy;
  test::LogCapture log(QStringLiteral("dev.zorvane.app.avatars"));
  AvatarCache cache(QString{});
  QSignalSpy loaded(&cache, &AvatarCache::avatarLoaded);
  const QUrl moved = server.url("/moved.png");
  for (const QUrl &url : {QUrl(QStringLiteral("http://192.0.2.1:8080/pic")),
                          QUrl(QStringLiteral("http://avatars.example.test/u/1")), moved})
    EXPECT_TRUE(cache.avatar(url).isNull());
  // The cache says when it gives up on the address it asked for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.messages().empty() || !loaded.isEmpty(); }, test::patience));
  EXPECT_TRUE(loaded.isEmpty());
  EXPECT_TRUE(cache.avatar(moved).isNull());
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_EQ(proxy.connections(), 0);
  // And one on this machine is fetched as any other.
  EXPECT_FALSE(load(cache, server.url("/ok.png")).isNull());
}

} // namespace
} // namespace zorvane
