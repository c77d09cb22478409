#pragma once

#include <QWidget>

class QLabel;

namespace zorvane {

// The heading at the top of every settings tab: the brand line, the tab's title and a subtitle.
class SettingsTabHeader final : public QWidget {
  Q_OBJECT

public:
  SettingsTabHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

  QLabel *titleLabel() const { return m_title; }
  QLabel *subtitleLabel() const { return m_subtitle; }

private:
  QLabel *m_title;
  QLabel *m_subtitle;
};

} // namespace zorvane
