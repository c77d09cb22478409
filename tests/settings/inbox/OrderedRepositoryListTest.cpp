/*
 * Drives the repository priority list through its buttons, text field and drag events, then checks
 * the order that ends up in the view model. The fixture builds the model first, hands it to a
 * whole Inbox tab and takes the list from that tab, so a click or drop passes through the tab's
 * own wiring before it reaches the model. Drag tests take a payload from the list and send it to
 * the rows widget as synthetic events, enter before drop. Positions are in the rows widget's own
 * coordinates, and rows count from 0.
 */
#include "settings/inbox/OrderedRepositoryList.h"
#include "InboxTestSupport.h"
#include "settings/SettingsViewModel.h"
#include "settings/inbox/InboxSettingsTab.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "support/Patience.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// The list as the Inbox tab wires it, over a view model.
class OrderedRepositoryListTest : public ::testing::Test {
protected:
  // Declaration order matters: the tab is built from the model and the list reference comes from
  // the tab. Destruction runs the other way round, so the model outlives the tab that was given
  // it.
  SettingsViewModel model{Config::defaults()};
  InboxSettingsTab tab{model};
  OrderedRepositoryList &list = *tab.priorityList();

  // Flushing right after the change leaves no save pending from the setup, so a later
  // hasPendingSave() speaks for the test's own actions.
  void load(std::vector<QString> entries) {
    model.repositoryPriority.set(std::move(entries));
    model.flushPendingSave();
  }
  // A y two pixels below the row's top edge, after a margin of 4. A row equal to the number of
  // entries gives a point just past the last one.
  int rowY(int row) const { return 4 + row * OrderedRepositoryList::rowHeight + 2; }
};

} // namespace

TEST_F(OrderedRepositoryListTest, ListHeightGrowsWithItsRowsUpToAScrollingMaximum) {
  // isVisible() is true only when the ancestors are shown too, so without this the visibility
  // checks below would fail for a filled list as well.
  tab.show();
  EXPECT_FALSE(list.listArea()->isVisible()) << "no entries: only the entry row";
  // Up to four entries the height is 32 per row plus 8: three give 3 * 32 + 8 = 104. Five would
  // come to 168, so the maximum of 160 takes over.
  const std::pair<int, int> heights[] = {{1, 40}, {2, 72}, {3, 104}, {4, 136}, {5, 160}, {6, 160}};
  for (const auto &[count, height] : heights) {
    std::vector<QString> entries;
    for (int i = 0; i < count; ++i)
      entries.push_back(QStringLiteral("acme/repo-%1").arg(i));
    load(entries);
    EXPECT_TRUE(list.listArea()->isVisible());
    EXPECT_EQ(list.listArea()->height(), height) << count << " entries";
  }
}

TEST_F(OrderedRepositoryListTest, ArrowsSwapWithTheNeighbourAndStopAtTheEnds) {
  load(strings({"solo/repo"}));
  EXPECT_FALSE(list.moveUpButton(0)->isEnabled());
  EXPECT_FALSE(list.moveDownButton(0)->isEnabled());
  EXPECT_TRUE(list.removeButton(0)->isEnabled());

  load(strings({"a/first", "b/second", "c/third"}));
  EXPECT_EQ(list.moveUpButton(1)->toolTip(), "Move b/second up");
  EXPECT_EQ(list.moveUpButton(1)->accessibleName(), "Move b/second up");
  EXPECT_EQ(list.moveDownButton(1)->toolTip(), "Move b/second down");
  EXPECT_EQ(list.removeButton(1)->toolTip(), "Remove b/second");
  EXPECT_FALSE(list.moveUpButton(0)->isEnabled());
  EXPECT_TRUE(list.moveDownButton(0)->isEnabled());
  EXPECT_FALSE(list.moveDownButton(2)->isEnabled());

  list.moveDownButton(1)->click();
  EXPECT_EQ(model.repositoryPriority(), strings({"a/first", "c/third", "b/second"}));
  // The click above changed the order, so the list is loaded afresh before the opposite move. The
  // removal further down does build on that move: row 0 is then b/second.
  load(strings({"a/first", "b/second", "c/third"}));
  list.moveUpButton(1)->click();
  EXPECT_EQ(model.repositoryPriority(), strings({"b/second", "a/first", "c/third"}));
  list.removeButton(0)->click();
  EXPECT_EQ(model.repositoryPriority(), strings({"a/first", "c/third"}));
}

TEST_F(OrderedRepositoryListTest, AddIsEnabledOnlyForOwnerAndName) {
  // Empty parts between slashes don't count and blanks around a part are ignored, so "/owner/repo"
  // still has two parts. "a/b/c" has three and "/" has none, and both are refused.
  const std::pair<const char *, bool> cases[] = {
      {"", false},           {"   ", false},        {"owner", false},         {"a/b/c", false},
      {"/", false},          {"owner/repo", true},  {"  owner/repo  ", true}, {"owner//repo", true},
      {"/owner/repo", true}, {"owner/repo/", true}, {"Owner/Repo", true},     {"owner / repo", true},
  };
  for (const auto &[text, enabled] : cases) {
    list.field()->setText(QString::fromUtf8(text));
    EXPECT_EQ(list.addButton()->isEnabled(), enabled) << '"' << text << '"';
  }
}

TEST_F(OrderedRepositoryListTest, AddAndReturnBothSubmitAndAlwaysClearTheField) {
  list.field()->setText(QStringLiteral(" Acme/API "));
  QTest::mouseClick(list.addButton(), Qt::LeftButton);
  // The entry is stored trimmed and in lower case.
  EXPECT_EQ(model.repositoryPriority(), strings({"acme/api"}));
  EXPECT_TRUE(list.field()->text().isEmpty());
  EXPECT_FALSE(list.addButton()->isEnabled());

  // Return is not gated: invalid text reaches the tab, which ignores it.
  model.flushPendingSave();
  submitTyped(list.field(), QStringLiteral("not a repository"));
  EXPECT_TRUE(list.field()->text().isEmpty());
  EXPECT_EQ(model.repositoryPriority(), strings({"acme/api"}));
  // The valid entry's save was flushed before the second submission, so a pending save here could
  // come only from the rejected text.
  EXPECT_FALSE(model.hasPendingSave());
}

TEST_F(OrderedRepositoryListTest, DraggingARowMovesItWhereItIsDropped) {
  struct Case {
    int row;
    int dropRow; // dropped on the upper part of this row (the list's count: below the last row)
    std::vector<QString> after;
  };
  // dropRow names a gap in the list as it stands before the row is taken out. Moving row 0 to gap
  // 3 therefore leaves a/a at index 2, between c/c and d/d.
  const Case cases[] = {
      {0, 4, strings({"b/b", "c/c", "d/d", "a/a"})},
      {3, 0, strings({"d/d", "a/a", "b/b", "c/c"})},
      {0, 3, strings({"b/b", "c/c", "a/a", "d/d"})},
      {2, 1, strings({"a/a", "c/c", "b/b", "d/d"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    load(strings({"a/a", "b/b", "c/c", "d/d"}));
    const auto payload = list.rowDragPayload(c.row);
    EXPECT_TRUE(sendDragEvent(list.rowsWidget(), QEvent::DragEnter, payload.get(), QPoint(10, rowY(c.dropRow))));
    EXPECT_TRUE(sendDragEvent(list.rowsWidget(), QEvent::Drop, payload.get(), QPoint(10, rowY(c.dropRow))));
    // Lets work queued by the drop run before the order is read.
    QApplication::processEvents();
    EXPECT_EQ(model.repositoryPriority(), c.after);
  }
}

TEST_F(OrderedRepositoryListTest, ADragHeldAtAnEdgeOfTheVisibleRowsScrollsTheList) {
  load(strings({"a/a", "b/b", "c/c", "d/d", "e/e", "f/f", "g/g", "h/h"}));
  tab.resize(900, 1600);
  tab.show();
  QScrollBar *bar = list.listArea()->verticalScrollBar();
  // Without a scroll range the value would equal the maximum from the start, and the wait for the
  // bottom would pass with nothing scrolled.
  ASSERT_GT(bar->maximum(), 0);
  // While the bar is at 0, a y in the rows widget is also a y in the viewport. Once scrolled, the
  // bar's value has to be added, as the later positions do.
  const int viewHeight = list.listArea()->viewport()->height();
  const auto payload = list.rowDragPayload(0);
  // Held just above the bottom edge: the rows below come into view, down to the last.
  EXPECT_TRUE(sendDragEvent(list.rowsWidget(), QEvent::DragEnter, payload.get(), QPoint(10, viewHeight - 4)));
  // No further event is sent while waiting, so the scrolling has to go on by itself under a drag
  // that is held still.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, test::patience));
  // Moved to the middle, it stays where it is.
  const int middle = bar->value() + viewHeight / 2;
  EXPECT_TRUE(sendDragEvent(list.rowsWidget(), QEvent::DragMove, payload.get(), QPoint(10, middle)));
  QTest::qWait(200);
  EXPECT_EQ(bar->value(), bar->maximum());
  // Held at the top edge it goes back up; leaving the list stops it.
  EXPECT_TRUE(sendDragEvent(list.rowsWidget(), QEvent::DragMove, payload.get(), QPoint(10, bar->value() + 2)));
  // Waiting just for the first step up normally leaves the bar short of the top, so the check
  // after the leave can tell a stopped scroll from one with nowhere left to go.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() < bar->maximum(); }, test::patience));
  sendDragEvent(list.rowsWidget(), QEvent::DragLeave, payload.get());
  const int left = bar->value();
  QTest::qWait(200);
  EXPECT_EQ(bar->value(), left);
  // Dropped below the last row, the first row goes to the end.
  EXPECT_TRUE(sendDragEvent(list.rowsWidget(), QEvent::DragEnter, payload.get(), QPoint(10, rowY(8))));
  EXPECT_TRUE(sendDragEvent(list.rowsWidget(), QEvent::Drop, payload.get(), QPoint(10, rowY(8))));
  QApplication::processEvents();
  EXPECT_EQ(model.repositoryPriority(), strings({"b/b", "c/c", "d/d", "e/e", "f/f", "g/g", "h/h", "a/a"}));
}

TEST_F(OrderedRepositoryListTest, DropDestinationIsTheNearestGap) {
  load(strings({"a/a", "b/b", "c/c"}));
  // With a margin of 4 and rows of 32, the gaps lie at 4, 36, 68 and 100. A y of 25 is 21 from the
  // first and 11 from the second, which gives 1. Positions beyond either end give the first or
  // last gap.
  const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {10, 0}, {25, 1}, {36, 1}, {60, 2}, {95, 3}, {400, 3}};
  for (const auto &[y, destination] : cases)
    EXPECT_EQ(list.dropDestination(y), destination) << "y " << y;
}

TEST_F(OrderedRepositoryListTest, DropsOfOtherDataOrInPlaceMoveNothing) {
  load(strings({"a/a", "b/b", "c/c"}));
  SettingsViewModel otherModel{Config::defaults()};
  InboxSettingsTab otherTab{otherModel};
  // Three entries here too, so row 0 exists in both lists and the row number alone can't tell the
  // payloads apart.
  otherModel.repositoryPriority.set(strings({"x/x", "y/y", "z/z"}));
  auto text = std::make_unique<QMimeData>();
  text->setText(QStringLiteral("0"));
  const auto fromOtherList = otherTab.priorityList()->rowDragPayload(0);
  auto outOfRange = list.rowDragPayload(0);
  // Keeps the list's own payload but turns row 0 into row 7, which three entries don't have.
  outOfRange->setData("application/x-zorvane-repository-row",
                      outOfRange->data("application/x-zorvane-repository-row").replace(":0", ":7"));
  for (const QMimeData *data :
       std::initializer_list<const QMimeData *>{text.get(), fromOtherList.get(), outOfRange.get()}) {
    EXPECT_FALSE(sendDragEvent(list.rowsWidget(), QEvent::DragEnter, data, QPoint(10, rowY(3))));
    EXPECT_FALSE(sendDragEvent(list.rowsWidget(), QEvent::Drop, data, QPoint(10, rowY(3))));
  }
  // Dropped just above or below itself: taken, and nothing moves.
  const auto own = list.rowDragPayload(1);
  // The gaps above and below row 1 are 1 and 2, and both leave it where it is.
  for (int y : {rowY(1), rowY(2)}) {
    EXPECT_TRUE(sendDragEvent(list.rowsWidget(), QEvent::DragEnter, own.get(), QPoint(10, y)));
    EXPECT_TRUE(sendDragEvent(list.rowsWidget(), QEvent::Drop, own.get(), QPoint(10, y)));
  }
  QApplication::processEvents();
  EXPECT_EQ(model.repositoryPriority(), strings({"a/a", "b/b", "c/c"}));
  // A drop in place must not even mark the model as changed.
  EXPECT_FALSE(model.hasPendingSave());
}

TEST_F(OrderedRepositoryListTest, PullingARowStartsADragOfThatRow) {
  load(strings({"a/a", "b/b", "c/c"}));
  tab.resize(900, 1600);
  tab.show();
  // The button's parent is the row itself, so the mouse positions below are relative to that row.
  QWidget *rowWidget = list.moveUpButton(1)->parentWidget();
  QTest::mousePress(rowWidget, Qt::LeftButton, {}, QPoint(40, 10));
  // Twice the platform's drag distance puts the move clearly past the threshold between a click
  // and a drag.
  QTest::mouseMove(rowWidget, QPoint(40, 10 + 2 * QApplication::startDragDistance()));
  QApplication::processEvents();
  // A QDrag is a child of its source widget, which is why it can be found under the rows widget.
  auto *drag = list.rowsWidget()->findChild<QDrag *>();
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(list.draggedRow(drag->mimeData()), 1);
  QTest::mouseRelease(rowWidget, Qt::LeftButton, {}, QPoint(40, 10));
  EXPECT_EQ(model.repositoryPriority(), strings({"a/a", "b/b", "c/c"}));
}
