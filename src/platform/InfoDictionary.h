#pragma once

#include <QString>
#include <QVariant>

#include <map>
#include <optional>

namespace zorvane {

// The application's build-time values, looked up by the keys a bundle's information dictionary uses
// ("CFBundleShortVersionString", "ZorvaneGitHubAppClientID", ...). A value is text or a Boolean; a
// key without a value is absent. Code that decides on these values takes a dictionary, so tests can
// hand it any content.
class InfoDictionary {
public:
  InfoDictionary() = default;
  explicit InfoDictionary(std::map<QString, QVariant> values) : m_values(std::move(values)) {}

  // The values compiled into this build.
  static const InfoDictionary &main();

  bool isEmpty() const { return m_values.empty(); }
  // QString for text, bool for Booleans; invalid when absent.
  QVariant value(const QString &key) const;
  // The value when it is text.
  std::optional<QString> text(const QString &key) const;

private:
  std::map<QString, QVariant> m_values;
};

} // namespace zorvane
