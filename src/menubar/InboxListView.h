#pragma once

#include <QListView>
#include <QRegion>
#include <QTimer>

namespace zorvane {

class AvatarCache;
class InboxListModel;
class InboxListDelegate;

// The scrolling list of the popover: headers, cards and show-more rows painted by one delegate.
class InboxListView : public QListView {
  Q_OBJECT
public:
  InboxListView(InboxListModel *model, AvatarCache *avatars, QWidget *parent = nullptr);
  ~InboxListView() override;

  InboxListModel *inboxModel() const { return m_model; }
  // The rectangle of a row's card (or header) inside the viewport, without the row's gaps.
  QRect contentRect(int row) const;
  // How many times a card's height was worked out so far: once per card and contents at a width.
  int cardMeasurements() const;
  // Measures every card for a list `width` wide while the application is idle, ahead of showing it:
  // opening the popover then only paints. It goes a few milliseconds at a time, so that the loop
  // stays responsive, and stops while the list shows.
  void measureCardsWhenIdle(int width);
  bool measuringCards() const { return m_measuring.isActive(); }

  // Whether rows arrived, left or moved, or a height changed, and the list is not laid out again yet.
  bool layoutPending() const { return m_layoutPending; }
  void doItemsLayout() override;

Q_SIGNALS:
  // A click on a row, or Return or Space on the current one.
  void rowActivated(int row);
  void cardContextMenuRequested(int row, const QPoint &globalPosition);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void changeEvent(QEvent *event) override;
  void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void measureSlice();
  bool isClickable(int row) const;
  // The clickable row whose card or header is at `position`, else -1.
  int clickableRowAt(const QPoint &position) const;
  void clearBackground();
  // After a layout: repaints the rows in view that are not what the last paint showed there.
  void repaintChangedRows();
  // Lays the list out again once the loop is free, and says so to what comes meanwhile.
  void scheduleLayout();

  friend class InboxListDelegate;

  InboxListModel *m_model;
  InboxListDelegate *m_delegate;
  QRegion m_painting; // of the paint event under way: the delegate paints only what it covers
  QPersistentModelIndex m_pressed; // a click opens a row only where it was pressed
  QString m_currentKey;            // the row the keyboard is on, across a reset
  // A row as the last paint left it in view.
  struct Shown {
    QString key;
    quint64 revision = 0;
    QRect rect;
  };
  std::vector<Shown> m_shown;
  bool m_layoutPending = false;
  QTimer m_measuring;
  int m_measureWidth = 0;
  int m_measureFrom = 0;
};

} // namespace zorvane
