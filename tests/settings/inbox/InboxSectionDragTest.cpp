/*
 * Sends hand-made drag events to the rows of an InboxSettingsTab and checks what reaches the
 * SettingsViewModel behind it. A drag begins with beginSectionDrag, which records the dragged
 * section and returns its payload; enter, move and leave events then steer the tint, and a drop
 * answers whether it was taken. An accepted move is only queued by the drop, so the tests run the
 * event loop before they read the new order. The remaining tests cover refused data, a tab
 * destroyed before its move runs, the sliding animation and a drag pulled with the mouse.
 */
#include "InboxTestSupport.h"
#include "settings/SettingsViewModel.h"
#include "settings/inbox/InboxSectionDropDelegate.h"
#include "settings/inbox/InboxSectionRow.h"
#include "settings/inbox/InboxSettingsTab.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>

#include "support/Patience.h"

using namespace zorvane;
using namespace zorvane::test;
using Section = Config::InboxSection;

namespace {

// Serves both as the start each reorder is worked out from and as the expected result wherever a
// drop must change nothing.
const std::vector<Section> defaultOrder{Section::myTeam,        Section::myPRs, Section::myAttention,
                                        Section::teamAttention, Section::bots,  Section::following};

// Takes raw bytes instead of a QString, so that a payload can hold invalid UTF-8 unchanged.
std::unique_ptr<QMimeData> plainText(const QByteArray &bytes) {
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("text/plain"), bytes);
  return data;
}

class InboxSectionDragTest : public ::testing::Test {
protected:
  // Declared before the tab, which needs it at construction; members are destroyed in reverse, so
  // the tab also goes first.
  SettingsViewModel model{Config::defaults()};
  InboxSettingsTab tab{model};

  InboxSectionRow *row(Section section) { return tab.sectionRow(section); }
  // A whole drag of `dragged`'s payload from its handle onto the row of `target`.
  bool dragOnto(Section dragged, Section target) {
    auto payload = tab.beginSectionDrag(dragged);
    // The pointer starts on the dragged row itself, so that row sees an enter and a leave before
    // the target sees anything.
    sendDragEvent(row(dragged), QEvent::DragEnter, payload.get());
    sendDragEvent(row(dragged), QEvent::DragLeave, payload.get());
    sendDragEvent(row(target), QEvent::DragEnter, payload.get());
    sendDragEvent(row(target), QEvent::DragMove, payload.get());
    const bool taken = sendDragEvent(row(target), QEvent::Drop, payload.get());
    // Ends the drag before the event loop runs. The move queued by the drop must survive this
    // call, or no accepted drop would ever reorder.
    tab.endSectionDrag();
    return taken;
  }
};

} // namespace

// The payload offers exactly one format, so equality on the whole format list also catches an
// extra one added later.
TEST(InboxSectionDragPayload, IsTheSectionsRawValueAsPlainUtf8Text) {
  EXPECT_EQ(inboxSectionDragType(), "text/plain");
  for (Section section : allCases<Section>()) {
    const auto payload = inboxSectionDragPayload(section);
    EXPECT_EQ(payload->formats(), QStringList{"text/plain"});
    EXPECT_EQ(payload->data("text/plain"), rawValue(section).toUtf8());
    EXPECT_EQ(payload->text(), rawValue(section)) << "other applications read it as text";
  }
}

TEST_F(InboxSectionDragTest, DropMovesTheDraggedSectionOntoTheTargetsPlace) {
  struct Case {
    Section dragged;
    Section target;
    std::vector<Section> order;
  };
  // The dragged section ends at the index the target had. myPRs at 1 dropped on teamAttention at 3
  // is taken out, teamAttention slides to 2, and myPRs lands at 3; bots at 4 dropped on myTeam at
  // 0 lands at 0.
  const Case cases[] = {
      // Downwards it lands after the target, upwards before it.
      {Section::myPRs,
       Section::teamAttention,
       {Section::myTeam, Section::myAttention, Section::teamAttention, Section::myPRs, Section::bots,
        Section::following}},
      {Section::bots,
       Section::myTeam,
       {Section::bots, Section::myTeam, Section::myPRs, Section::myAttention, Section::teamAttention,
        Section::following}},
      {Section::myTeam,
       Section::following,
       {Section::myPRs, Section::myAttention, Section::teamAttention, Section::bots, Section::following,
        Section::myTeam}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(rawValue(c.dragged).toStdString() + " onto " + rawValue(c.target).toStdString());
    // Each expected order is worked out from the default, so the previous case's move has to be
    // undone first.
    model.sectionOrder.set(defaultOrder);
    EXPECT_TRUE(dragOnto(c.dragged, c.target));
    EXPECT_EQ(model.sectionOrder(), defaultOrder) << "the move waits until the drop is answered";
    EXPECT_FALSE(tab.draggedSection().has_value());
    EXPECT_FALSE(tab.targetedSection().has_value());
    // Runs the queued move. Until here the model still holds the old order, although the drag
    // state is already cleared.
    QApplication::processEvents();
    EXPECT_EQ(model.sectionOrder(), c.order);
    // Reads the order back from the row widgets too, as the model could be right while the view
    // lags behind.
    std::vector<Section> rows;
    for (InboxSectionRow *r : tab.sectionRows())
      rows.push_back(r->section());
    EXPECT_EQ(rows, c.order);
  }
}

TEST_F(InboxSectionDragTest, TintFollowsTheDragAndNeverMarksTheDraggedRow) {
  auto payload = tab.beginSectionDrag(Section::bots);
  EXPECT_EQ(tab.draggedSection(), Section::bots);
  EXPECT_FALSE(tab.targetedSection().has_value());

  // The dragged row accepts the drag over itself but never becomes the target; accepting and
  // tinting are separate answers.
  EXPECT_TRUE(sendDragEvent(row(Section::bots), QEvent::DragEnter, payload.get()));
  EXPECT_FALSE(tab.targetedSection().has_value()) << "over itself";
  EXPECT_FALSE(row(Section::bots)->isTargeted());
  sendDragEvent(row(Section::bots), QEvent::DragLeave, payload.get());

  EXPECT_TRUE(sendDragEvent(row(Section::myPRs), QEvent::DragEnter, payload.get()));
  EXPECT_EQ(tab.targetedSection(), Section::myPRs);
  EXPECT_TRUE(row(Section::myPRs)->isTargeted());
  EXPECT_TRUE(sendDragEvent(row(Section::myPRs), QEvent::DragMove, payload.get()));
  // Another row's exit leaves the tint where it is.
  row(Section::myTeam)->dropDelegate().dropExited();
  EXPECT_EQ(tab.targetedSection(), Section::myPRs);
  sendDragEvent(row(Section::myPRs), QEvent::DragLeave, payload.get());
  EXPECT_FALSE(tab.targetedSection().has_value());
  EXPECT_FALSE(row(Section::myPRs)->isTargeted());

  // No leave event follows this enter, and endSectionDrag is not called, so the drop alone has to
  // clear both the dragged section and the tint.
  sendDragEvent(row(Section::following), QEvent::DragEnter, payload.get());
  EXPECT_TRUE(row(Section::following)->isTargeted());
  sendDragEvent(row(Section::following), QEvent::Drop, payload.get());
  EXPECT_FALSE(tab.draggedSection().has_value());
  EXPECT_FALSE(tab.targetedSection().has_value());
  EXPECT_FALSE(row(Section::following)->isTargeted());
}

TEST_F(InboxSectionDragTest, DroppingARowOnItselfChangesNothing) {
  // Clears any save already waiting, so that the check at the end speaks only for this drop.
  model.flushPendingSave();
  EXPECT_TRUE(dragOnto(Section::myAttention, Section::myAttention));
  QApplication::processEvents();
  EXPECT_EQ(model.sectionOrder(), defaultOrder);
  EXPECT_FALSE(model.hasPendingSave()) << "not even an edit";
}

// Two stages of checking show here. Entering and moving need only a running section drag and some
// plain text; the text itself is compared at the drop. "hello" during a drag of bots is therefore
// accepted over the row and refused when dropped.
TEST_F(InboxSectionDragTest, ForeignOrMismatchedDropsAreRefusedAndMoveNothing) {
  struct Case {
    const char *name;
    std::optional<Section> dragging;
    // A maker, not finished data, so the payload is built inside the loop once the drag state of
    // the case is set.
    std::function<std::unique_ptr<QMimeData>()> data;
    bool entered; // the row takes the drag over it
  };
  // The comparison is exact: a trailing line break or a different section's value is enough to
  // refuse. In "bo\xfft" the escape ends at the t, which is no hex digit, leaving the single byte
  // 0xFF, which cannot occur in UTF-8.
  const Case cases[] = {
      {"text from another application, no section drag", std::nullopt, [] { return plainText("bots"); }, false},
      {"a section's payload, no section drag", std::nullopt, [] { return inboxSectionDragPayload(Section::bots); },
       false},
      {"foreign text during a section drag", Section::bots, [] { return plainText("hello"); }, true},
      {"another section's value", Section::bots, [] { return plainText("my-prs"); }, true},
      {"empty text", Section::bots, [] { return plainText(""); }, true},
      {"the value with a line break", Section::bots, [] { return plainText("bots\n"); }, true},
      {"invalid UTF-8", Section::bots, [] { return plainText("bo\xfft"); }, true},
      {"no plain text", Section::bots,
       [] {
         // The bytes spell the right value but sit under another format, so the row finds no plain
         // text and refuses from the start.
         auto data = std::make_unique<QMimeData>();
         data->setData("application/octet-stream", "bots");
         return data;
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left behind, since a refused drop can leave its section drag
    // running.
    tab.endSectionDrag();
    if (c.dragging)
      (void)tab.beginSectionDrag(*c.dragging);
    const auto data = c.data();
    EXPECT_EQ(sendDragEvent(row(Section::myTeam), QEvent::DragEnter, data.get()), c.entered);
    EXPECT_EQ(sendDragEvent(row(Section::myTeam), QEvent::DragMove, data.get()), c.entered);
    EXPECT_FALSE(sendDragEvent(row(Section::myTeam), QEvent::Drop, data.get()));
    QApplication::processEvents();
    EXPECT_EQ(model.sectionOrder(), defaultOrder);
    EXPECT_FALSE(row(Section::myTeam)->isTargeted());
    if (!c.entered) {
      EXPECT_EQ(tab.draggedSection(), c.dragging) << "a refused drop of no text changes no state";
    }
  }
}

TEST_F(InboxSectionDragTest, AFinishedDragLeavesNothingThatForeignTextCouldComplete) {
  // A section drag that ended outside every row.
  (void)tab.beginSectionDrag(Section::bots);
  tab.endSectionDrag();
  // Exactly the value of the section just dragged: only the ended drag state makes the row refuse
  // it.
  const auto text = plainText("bots");
  EXPECT_FALSE(sendDragEvent(row(Section::myTeam), QEvent::DragEnter, text.get()));
  EXPECT_FALSE(sendDragEvent(row(Section::myTeam), QEvent::Drop, text.get()));
  QApplication::processEvents();
  EXPECT_EQ(model.sectionOrder(), defaultOrder);
}

TEST_F(InboxSectionDragTest, ProposalIsAMoveOnlyDuringASectionDragOfText) {
  const auto text = plainText("anything");
  // Calls the delegate directly, without events, to see the proposed action and the validation
  // apart from a row's event handling.
  InboxSectionDropDelegate &delegate = row(Section::bots)->dropDelegate();
  EXPECT_EQ(delegate.dropUpdated(text.get()), Qt::IgnoreAction);
  EXPECT_FALSE(delegate.validateDrop(text.get()));
  (void)tab.beginSectionDrag(Section::myTeam);
  // The text is not a section's value, yet a move is proposed, because its content plays no part
  // before the drop.
  EXPECT_EQ(delegate.dropUpdated(text.get()), Qt::MoveAction);
  EXPECT_TRUE(delegate.validateDrop(text.get()));
  EXPECT_EQ(delegate.dropUpdated(nullptr), Qt::IgnoreAction);
}

TEST_F(InboxSectionDragTest, AMoveThatArrivesAfterTheTabIsGoneIsDropped) {
  // A second tab on the fixture's model, so the model outlives it and can still be read
  // afterwards.
  auto other = std::make_unique<InboxSettingsTab>(model);
  auto payload = other->beginSectionDrag(Section::bots);
  EXPECT_TRUE(sendDragEvent(other->sectionRow(Section::myTeam), QEvent::DragEnter, payload.get()));
  EXPECT_TRUE(sendDragEvent(other->sectionRow(Section::myTeam), QEvent::Drop, payload.get()));
  // Destroys the tab between the accepted drop and the event loop. If the queued move still ran,
  // bots would stand first.
  other.reset();
  QApplication::processEvents();
  EXPECT_EQ(model.sectionOrder(), defaultOrder);
}

TEST_F(InboxSectionDragTest, RowsSlideToTheirNewPlaces) {
  // The rows need a real size and position before the drop, or there would be no distance to
  // slide.
  tab.resize(900, 1400);
  tab.show();
  QApplication::processEvents();
  EXPECT_TRUE(dragOnto(Section::bots, Section::myTeam));
  QApplication::processEvents();
  EXPECT_TRUE(tab.isMovingSections());
  EXPECT_GT(row(Section::bots)->y(), 0) << "on its way up from where it was";
  // Waits for the animation to finish; asserting here keeps the final position from being read
  // halfway.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isMovingSections(); }, test::patience));
  EXPECT_EQ(row(Section::bots)->y(), 0);
}

TEST_F(InboxSectionDragTest, PullingAHandleStartsADragOfItsSection) {
  tab.resize(900, 1400);
  tab.show();
  QWidget *handle = row(Section::bots)->dragHandle();
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 24));
  // Twice the start distance is clearly past the threshold at which a press becomes a drag: with a
  // distance of 10, the pointer goes from y 24 to 44.
  QTest::mouseMove(handle, QPoint(8, 24 + 2 * QApplication::startDragDistance()));
  // The drag starts from the event loop; this platform answers it at once, as a drop nowhere.
  QApplication::processEvents();
  // findChild searches all descendants, so it does not matter whether the drag's parent is the row
  // or a widget inside it.
  auto *drag = row(Section::bots)->findChild<QDrag *>();
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->mimeData()->data("text/plain"), "bots");
  EXPECT_FALSE(tab.draggedSection().has_value()) << "the finished drag leaves no state";
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(8, 24));
  EXPECT_EQ(model.sectionOrder(), defaultOrder);
}
