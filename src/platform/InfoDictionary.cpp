/*
 * Builds the map of compiled-in values once, on the first call of `main`, and answers lookups from
 * it by exact key. A key that is not found gives an invalid QVariant, which `text` turns into no
 * value.
 */
#include "platform/InfoDictionary.h"

#include "platform/BuildInfo.h"

namespace zorvane {

const InfoDictionary &InfoDictionary::main() {
  static const InfoDictionary dictionary = [] {
    std::map<QString, QVariant> values;
    // Build settings left empty are absent keys, as in a bundle that lacks them.
    const auto addText = [&values](const char *key, const char *value) {
      if (*value)
        values.emplace(QString::fromLatin1(key), QString::fromUtf8(value));
    };
    addText("CFBundleShortVersionString", ZORVANE_BUILD_VERSION);
    addText("CFBundleVersion", ZORVANE_BUILD_NUMBER);
    addText("ZorvaneGitHubAppClientID", ZORVANE_BUILD_GITHUB_APP_CLIENT_ID);
    addText("ZorvaneEventsBaseURL", ZORVANE_BUILD_EVENTS_BASE_URL);
    return InfoDictionary(std::move(values));
  }();
  return dictionary;
}

QVariant InfoDictionary::value(const QString &key) const {
  const auto found = m_values.find(key);
  return found == m_values.end() ? QVariant() : found->second;
}

std::optional<QString> InfoDictionary::text(const QString &key) const {
  const QVariant v = value(key);
  // The type is checked rather than converted, since toString would turn a Boolean into "true" or
  // "false" and pass it off as text.
  if (v.typeId() != QMetaType::QString)
    return std::nullopt;
  return v.toString();
}

} // namespace zorvane
