#pragma once

#include <QUrl>

namespace zorvane {

// Hands a link to the desktop, which opens it with the user's default application.
class UrlOpener {
public:
  virtual ~UrlOpener() = default;
  // False when the desktop could not open it.
  virtual bool open(const QUrl &url) = 0;
};

// The desktop's own opener (xdg-open or the desktop portal, as Qt finds them).
class DesktopUrlOpener final : public UrlOpener {
public:
  bool open(const QUrl &url) override;
  static DesktopUrlOpener &shared();
};

} // namespace zorvane
