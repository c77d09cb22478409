#pragma once

#include <QString>

namespace zorvane {

// The desktop clipboard, written as plain text only.
class Clipboard {
public:
  virtual ~Clipboard() = default;
  // Replaces whatever the clipboard held with `text` as text/plain.
  virtual void setPlainText(const QString &text) = 0;
};

class DesktopClipboard final : public Clipboard {
public:
  void setPlainText(const QString &text) override;
  static DesktopClipboard &shared();
};

} // namespace zorvane
