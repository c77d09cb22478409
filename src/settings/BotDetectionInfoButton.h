#pragma once

#include <QToolButton>

class QFrame;

namespace zorvane {

// An information button whose popover explains the built-in bot detection and lists the built-in
// bot accounts.
class BotDetectionInfoButton final : public QToolButton {
  Q_OBJECT

public:
  explicit BotDetectionInfoButton(QWidget *parent = nullptr);
  ~BotDetectionInfoButton() override;

  bool isShowingDetails() const { return m_showingDetails; }
  // The popover; none until first shown.
  QFrame *popover() const { return m_popover; }

  // The built-in accounts in the order the popover lists them.
  static QStringList sortedAccounts();

private:
  void toggle();
  void buildPopover();

  bool m_showingDetails = false;
  QFrame *m_popover = nullptr;
};

} // namespace zorvane
