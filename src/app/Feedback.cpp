/*
 * Composes a "mailto" link whose body already names the application's version, build and operating
 * system; currentMailURL() supplies the running build's values to mailURL(), which depends on its
 * arguments alone.
 */
#include "app/Feedback.h"

#include "platform/BuildInfo.h"

#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QUrlQuery>

namespace zorvane::Feedback {

QUrl currentMailURL() {
  return mailURL(InfoDictionary::main(), systemLine(), QStringLiteral(ZORVANE_BUILD_FEEDBACK_ADDRESS));
}

QUrl mailURL(const InfoDictionary &info, const QString &systemLine, const QString &address) {
  // Version and build fall back to "dev" separately, so a body can read "Zorvane 1.4 (dev)".
  const QString version = info.text(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("dev"));
  const QString build = info.text(QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("dev"));
  const QString body =
      QStringLiteral("\n\n---\nZorvane ") + version + QStringLiteral(" (") + build + QStringLiteral(")\n") + systemLine;
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Zorvane feedback"));
  query.addQueryItem(QStringLiteral("body"), body);
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address);
  // Fully encoded, so "&", "=" and "+" inside a value cannot split it.
  url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

QString systemLine() {
#ifdef Q_OS_MACOS
  const auto v = QOperatingSystemVersion::current();
  // Qt reports an unknown minor or micro version as -1; raising it to 0 gives "macOS 14.0.0"
  // rather than "macOS 14.-1.-1".
  return QStringLiteral("macOS %1.%2.%3")
      .arg(v.majorVersion())
      .arg(qMax(0, v.minorVersion()))
      .arg(qMax(0, v.microVersion()));
#else
  return QSysInfo::prettyProductName();
#endif
}

} // namespace zorvane::Feedback
