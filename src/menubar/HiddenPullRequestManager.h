#pragma once

#include "config/Config.h"

#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zorvane {

// The overlay that lists the hidden pull requests with a "Restore" button each and a way to
// clear them all. It shows the list it was given; changes go out through the callbacks only.
class HiddenPullRequestManager : public QWidget {
  Q_OBJECT
public:
  explicit HiddenPullRequestManager(QWidget *parent = nullptr);

  void setItems(const std::vector<Config::HiddenPullRequest> &items);
  const std::vector<Config::HiddenPullRequest> &items() const { return m_items; }

  std::function<void()> onDone;
  std::function<void(const QString &)> onRestore;
  std::function<void()> onClear;

protected:
  void paintEvent(QPaintEvent *) override;
  void changeEvent(QEvent *event) override;

private:
  std::vector<Config::HiddenPullRequest> m_items;
  QStackedWidget *m_body;
  QWidget *m_list;
  QVBoxLayout *m_rows;
  QScrollArea *m_scroll;
  QPushButton *m_clear;
};

} // namespace zorvane
