/*
 * Decides whether this copy may update itself and, if so, runs one platform updater and mirrors
 * its state. start() passes the bundle path and information values through isEnabled(), builds the
 * updater with the factory and keeps it only if it started; bind() then copies its values and
 * follows its signals. Field changes after construction go through assign(), which emits
 * changed(). Outcomes of a check take a queued path to the status line, so they come after the
 * "Checking" text set by checkForUpdates().
 */
#include "app/AppUpdater.h"

#include "platform/BuildInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace zorvane {

namespace AppUpdateConfiguration {

namespace {

// Standard Base64 only: the alphabet, padding at the end alone, nothing else (no line breaks).
std::optional<QByteArray> strictBase64(const QString &text) {
  if (text.isEmpty() || text.size() % 4 != 0)
    return std::nullopt;
  qsizetype padding = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    const bool alphabet =
        (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
    // Counting instead of stopping lets the next test refuse a letter after padding: "AB=C" fails
    // at the C, while "A===" passes the loop and fails the limit of two below.
    if (c == u'=') {
      ++padding;
      continue;
    }
    if (!alphabet || padding > 0)
      return std::nullopt;
  }
  if (padding > 2)
    return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded)
    return std::nullopt;
  return *decoded;
}

} // namespace

QString builtInFeedURL() {
  return QStringLiteral(ZORVANE_BUILD_UPDATE_FEED_URL);
}

bool isEnabled(const QString &bundlePath, const InfoDictionary &info, const QString &feedURL) {
  if (QFileInfo(bundlePath).suffix() != QLatin1String("app"))
    return false;
  if (info.isEmpty())
    return false;
  const QVariant enabled = info.value(QStringLiteral("ZorvaneUpdatesEnabled"));
  // The type is tested first because toBool() alone would also accept the text "true" or a
  // non-zero number.
  if (enabled.typeId() != QMetaType::Bool || !enabled.toBool())
    return false;
  // text() gives an optional, so a missing entry differs from every address, even an empty one.
  if (info.text(QLatin1String(feedURLKey)) != feedURL)
    return false;
  const std::optional<QString> key = info.text(QLatin1String(publicKeyKey));
  if (!key)
    return false;
  const std::optional<QByteArray> bytes = strictBase64(*key);
  // 32 bytes take 44 Base64 characters, the last one "=".
  return bytes && bytes->size() == 32;
}

} // namespace AppUpdateConfiguration

namespace {

QString startFailureText() {
  // The download page written without its scheme, as people type it.
  const QUrl page(QStringLiteral(ZORVANE_BUILD_DOWNLOAD_PAGE_URL));
  // Without its scheme the address still reads "//host/path", hence the two characters cut off.
  const QString address = page.toString(QUrl::RemoveScheme).mid(2); // drop the leading "//"
  return QStringLiteral("Could not start the updater. Reinstall Zorvane from ") + address + QLatin1Char('.');
}

} // namespace

AppUpdater::AppUpdater(InfoDictionary info, QString bundlePath, SoftwareUpdaterFactory factory, QObject *parent)
    : QObject(parent), m_info(std::move(info)), m_bundlePath(std::move(bundlePath)), m_factory(std::move(factory)),
      m_status(QStringLiteral("Updates are available in installed release builds.")) {}

// m_controller is declared last and so destroyed first, while the fields its connected lambdas
// write still exist.
AppUpdater::~AppUpdater() = default;

// Built on the first call, which must come after the QCoreApplication exists because the path is
// read from it. The instance is never deleted.
AppUpdater &AppUpdater::shared() {
  // The bundle is the folder that holds the executable, as for an application bundle.
  static AppUpdater *instance =
      new AppUpdater(InfoDictionary::main(), QCoreApplication::applicationDirPath(), platformSoftwareUpdater());
  return *instance;
}

// The field is written before the signal, so a slot on changed() reads the new value; an equal
// value emits nothing.
template <class T> void AppUpdater::assign(T &field, T value) {
  if (field == value)
    return;
  field = std::move(value);
  Q_EMIT changed();
}

void AppUpdater::start() {
  if (m_controller)
    return;
  if (!AppUpdateConfiguration::isEnabled(m_bundlePath, m_info))
    return;
  // The factory must hold a callable, since calling an empty std::function throws. A null result
  // leaves the initial status text in place.
  std::unique_ptr<SoftwareUpdater> updater = m_factory();
  if (!updater)
    return;
  // A true result means failure. The local updater is then destroyed and m_controller stays null,
  // which is what lets another start() get past the first check.
  if (updater->start()) {
    // A later start() tries again; the error itself is not shown.
    assign(m_status, startFailureText());
    return;
  }
  // Stored before bind(), whose assignments may emit changed(), so listeners already find
  // controller() set.
  m_controller = std::move(updater);
  bind(*m_controller);
  assign(m_status, QStringLiteral("Updates are verified before installation."));
  if (m_controller->automaticallyChecksForUpdates())
    m_controller->checkForUpdatesInBackground();
}

// Copies the present values first, because the signals tell only of later changes. With `this` as
// context, the connections end with this object.
void AppUpdater::bind(SoftwareUpdater &updater) {
  assign(m_canCheckForUpdates, updater.canCheckForUpdates());
  assign(m_automaticallyChecks, updater.automaticallyChecksForUpdates());
  assign(m_automaticallyInstalls, updater.automaticallyDownloadsUpdates());
  assign(m_lastCheckedAt, updater.lastUpdateCheckDate());
  // The framework may report from any thread; the values land here on the main thread.
  connect(&updater, &SoftwareUpdater::canCheckForUpdatesChanged, this,
          [this](bool value) { assign(m_canCheckForUpdates, value); });
  connect(&updater, &SoftwareUpdater::automaticallyChecksForUpdatesChanged, this,
          [this](bool value) { assign(m_automaticallyChecks, value); });
  connect(&updater, &SoftwareUpdater::automaticallyDownloadsUpdatesChanged, this,
          [this](bool value) { assign(m_automaticallyInstalls, value); });
  connect(&updater, &SoftwareUpdater::lastUpdateCheckDateChanged, this,
          [this](QDateTime value) { assign(m_lastCheckedAt, std::move(value)); });
  connect(&updater, &SoftwareUpdater::foundValidUpdate, this, [this](const QString &version) {
    setStatusLater(QStringLiteral("Zorvane ") + version + QStringLiteral(" is available."));
  });
  connect(&updater, &SoftwareUpdater::didNotFindUpdate, this,
          [this] { setStatusLater(QStringLiteral("You're up to date.")); });
  connect(&updater, &SoftwareUpdater::didAbort, this,
          [this](const QString &domain, qint64 code) { setStatusLater(failureMessage(domain, code)); });
}

// The queued call has this object as its context, so it is dropped if the updater is destroyed
// first.
void AppUpdater::setStatusLater(QString status) {
  // Outcomes land in a later turn of the main loop, so a burst ends with the last one.
  QMetaObject::invokeMethod(
      this, [this, status = std::move(status)] { assign(m_status, status); }, Qt::QueuedConnection);
}

void AppUpdater::checkForUpdates() {
  // False until bind() has run, so this also covers an updater that never started.
  if (!m_canCheckForUpdates)
    return;
  assign(m_status, QStringLiteral("Checking for updates\u2026"));
  if (activateApplication)
    activateApplication();
  if (m_controller)
    m_controller->checkForUpdates();
}

QString AppUpdater::failureMessage(const QString &domain, qint64 code) {
  const QString generic = QStringLiteral("The update check could not finish. Check your connection and try again.");
  // Codes mean something only within their domain; the same number from another one gets the
  // generic text.
  if (domain != SoftwareUpdater::errorDomain())
    return generic;
  switch (code) {
  // Same text as for didNotFindUpdate, so the status is the same whichever of the two signals
  // comes last.
  case 1001:
    return QStringLiteral("You're up to date.");
  case 4007:
    return QStringLiteral("Update installation canceled.");
  case 4008:
    return QStringLiteral("Update installation is waiting for authorization.");
  default:
    return generic;
  }
}

} // namespace zorvane
