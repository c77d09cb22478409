/*
 * Drives the settings widgets with simulated keys and clicks, then checks what they display and
 * what they report. The token list hands typed text and removals to two callbacks, and its caller
 * passes the changed entries back through setItems. The stepper reports user changes through a
 * signal, and the bot button opens and closes a popover. Several tests feed in text that looks
 * like markup, which has to appear as written.
 */
#include "inbox/BotDetector.h"
#include "settings/BotDetectionInfoButton.h"
#include "settings/EditableTokenList.h"
#include "settings/ElidedLineLabel.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsTabHeader.h"
#include "settings/Stepper.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zorvane;

namespace {

// A token list whose callbacks record what they receive and, like a caller, store what is added.
struct RecordingList {
  // Declared before the list, so these vectors exist before the widget and outlive it. The
  // callbacks write to them through this.
  std::vector<QString> added, removed;
  EditableTokenList list{QStringLiteral("owner/repository"), [this](const QString &t) { added.push_back(t); },
                         [this](const QString &t) { removed.push_back(t); }};
  RecordingList() {
    list.resize(400, 200);
    // Qt reports a child as not visible until its window is shown, so the checks on listArea
    // depend on this call.
    list.show();
  }
};

} // namespace

TEST(EditableTokenList, EmptyListShowsOnlyTheEntryRow) {
  RecordingList r;
  EXPECT_FALSE(r.list.listArea()->isVisible());
  EXPECT_EQ(r.list.field()->placeholderText(), "owner/repository");
  EXPECT_EQ(r.list.addButton()->text(), "Add");
  EXPECT_EQ(r.list.dividerCount(), 0);
}

// One entry takes 34 pixels and each further one adds 26, so three take 34 + 2 x 26 = 86. Five
// would need 138 and are held at 130, as are twelve. Dividers stand between rows, one fewer than
// the entries, even when the cap applies.
TEST(EditableTokenList, ListHeightFollowsTheEntriesUpToACap) {
  RecordingList r;
  const std::pair<int, int> cases[] = {{1, 34}, {3, 86}, {5, 130}, {12, 130}};
  for (auto [count, height] : cases) {
    SCOPED_TRACE(count);
    std::vector<QString> items;
    for (int i = 0; i < count; ++i)
      items.push_back(QStringLiteral("acme/repo-%1").arg(i));
    r.list.setItems(items);
    EXPECT_TRUE(r.list.listArea()->isVisible());
    EXPECT_EQ(r.list.listArea()->height(), height);
    EXPECT_EQ(r.list.dividerCount(), count - 1);
  }
}

// The Add button is enabled only when the field holds more than blanks, but the text is handed
// over untrimmed, so trimming is up to the callback. Both Return and the button empty the field
// afterwards.
TEST(EditableTokenList, AddPassesTheRawTextAndEmptiesTheField) {
  RecordingList r;
  QTest::keyClicks(r.list.field(), QStringLiteral("   "));
  EXPECT_FALSE(r.list.addButton()->isEnabled());
  // Return is not gated: the caller gets the blanks and ignores them.
  QTest::keyClick(r.list.field(), Qt::Key_Return);
  ASSERT_EQ(r.added.size(), 1u);
  EXPECT_EQ(r.added[0], "   ");
  EXPECT_TRUE(r.list.field()->text().isEmpty());

  QTest::keyClicks(r.list.field(), QStringLiteral("  octocat  "));
  EXPECT_TRUE(r.list.addButton()->isEnabled());
  QTest::mouseClick(r.list.addButton(), Qt::LeftButton);
  ASSERT_EQ(r.added.size(), 2u);
  EXPECT_EQ(r.added[1], "  octocat  ");
  EXPECT_TRUE(r.list.field()->text().isEmpty());
  EXPECT_FALSE(r.list.addButton()->isEnabled());
}

// Rows are counted from 0, so button 1 belongs to "acme/web". The callback receives the text of
// the entry and not its row number.
TEST(EditableTokenList, RemoveNamesTheRowsEntry) {
  RecordingList r;
  r.list.setItems({"acme/api", "acme/web"});
  QToolButton *second = r.list.removeButton(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->toolTip(), "Remove acme/web");
  QTest::mouseClick(second, Qt::LeftButton);
  EXPECT_EQ(r.removed, std::vector<QString>{"acme/web"});
}

TEST(EditableTokenList, EntriesAreShownLiterally) {
  RecordingList r;
  r.list.setItems({"<b>bold</b>"});
  // A tooltip that looks like markup is turned into markup that shows the text as typed.
  const QString tip = r.list.removeButton(0)->toolTip();
  EXPECT_TRUE(tip.contains("Remove &lt;b&gt;bold&lt;/b&gt;")) << tip.toStdString();
  // Rendering the tooltip as rich text checks what the reader sees, not just how the markup is
  // escaped.
  QTextDocument document;
  document.setHtml(tip);
  EXPECT_EQ(document.toPlainText(), "Remove <b>bold</b>");
}

// Text between a pair of backticks loses them and appears in the code face, with its spaces turned
// into no-break spaces so that a command is not split across lines. A backtick without a partner
// stays as written, even after a complete span. Everything that looks like markup, inside or
// outside a span, is shown literally.
TEST(SettingsStyle, CodeSpansShowInTheCodeFaceAndEverythingElseAsWritten) {
  const struct {
    const char *text;
    const char *shown; // what the reader sees
    const char *code;  // the text in the code face, if any
  } cases[] = {
      {"Run `gh auth login` in a terminal.", "Run gh\u00a0auth\u00a0login in a terminal.", "gh\u00a0auth\u00a0login"},
      {"Use `a<b>` & <i>x</i>", "Use a<b> & <i>x</i>", "a<b>"},
      {"No code here <b>at all</b>", "No code here <b>at all</b>", nullptr},
      {"One ` backtick", "One ` backtick", nullptr},
      {"Run `gh` or `git", "Run gh or `git", "gh"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    QLabel label;
    SettingsStyle::setTextWithCodeSpans(&label, QString::fromUtf8(c.text));
    QTextDocument document;
    if (label.textFormat() == Qt::RichText)
      document.setHtml(label.text());
    else
      document.setPlainText(label.text());
    // toRawText keeps the no-break spaces, whereas toPlainText would turn them into ordinary ones
    // and hide the difference.
    EXPECT_EQ(document.toRawText(), QString::fromUtf8(c.shown));
    QString code;
    // A fragment is a run of text in one character format, so joining the monospace fragments
    // gives exactly the text shown as code.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().fontFamilies().toStringList().contains(QStringLiteral("monospace")))
          code += it.fragment().text();
    EXPECT_EQ(code, QString::fromUtf8(c.code ? c.code : ""));
  }
}

// Removing "b" makes the callback call setItems, which replaces the rows before the click handler
// of that row's button has returned. Destroying the button on the spot would leave the handler
// running in a deleted object.
TEST(EditableTokenList, RemovingFromInsideItsOwnButtonIsSafe) {
  // The caller's list changes while the row's button is still handling its click.
  std::vector<QString> items{"a", "b", "c"};
  // The callback is created before the widget it has to update, so it goes through this pointer,
  // which is set before any click can happen.
  EditableTokenList *list = nullptr;
  EditableTokenList owner(
      QStringLiteral("x"), [](const QString &) {},
      [&](const QString &t) {
        std::erase(items, t);
        list->setItems(items);
      });
  list = &owner;
  owner.setItems(items);
  owner.show();
  QTest::mouseClick(owner.removeButton(1), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(owner.items(), (std::vector<QString>{"a", "c"}));
  EXPECT_EQ(owner.dividerCount(), 1);
}

// The name does not fit in 140 pixels, so the middle gives way to an ellipsis, U+2026. Both ends
// stay readable, which helps to tell apart entries that share a long beginning.
TEST(EditableTokenList, LongEntryKeepsItsStartAndEnd) {
  const QString name = QStringLiteral("a-very-long-organization-name/an-even-longer-repository-name-that-goes-on");
  ElidedLineLabel label(name, Qt::ElideMiddle);
  label.resize(140, 20);
  const QString shown = label.shownText();
  EXPECT_NE(shown, name);
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  EXPECT_TRUE(shown.startsWith(QStringLiteral("a-")));
  EXPECT_TRUE(shown.endsWith(QStringLiteral("on")));
}

TEST(SettingsTabHeader, ShowsBrandTitleAndSubtitleLiterally) {
  SettingsTabHeader header(QStringLiteral("<b>General</b>"), QStringLiteral("Tune it."));
  // With the default format, QLabel would guess that this title is rich text and show it in bold
  // without its tags.
  EXPECT_EQ(header.titleLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(header.titleLabel()->text(), "<b>General</b>");
  EXPECT_EQ(header.subtitleLabel()->text(), "Tune it.");
  const auto labels = header.findChildren<QLabel *>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "ZORVANE"; }));
}

TEST(BotDetectionInfoButton, PopoverListsTheBuiltInAccountsInOrder) {
  QWidget host;
  auto *layout = new QVBoxLayout(&host);
  auto *button = new BotDetectionInfoButton;
  layout->addWidget(button);
  host.resize(400, 300);
  host.show();
  EXPECT_EQ(button->toolTip(), "Show built-in bot accounts");
  EXPECT_FALSE(button->isShowingDetails());

  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(button->isShowingDetails());
  QFrame *popover = button->popover();
  ASSERT_NE(popover, nullptr);
  EXPECT_TRUE(popover->isVisible());
  EXPECT_EQ(popover->width(), 360);

  const QStringList accounts = BotDetectionInfoButton::sortedAccounts();
  EXPECT_EQ(accounts.size(), BotDetector::knownAccounts().size());
  EXPECT_TRUE(std::is_sorted(accounts.begin(), accounts.end()));
  auto *grid = popover->findChild<QWidget *>(QStringLiteral("accountGrid"));
  ASSERT_NE(grid, nullptr);
  // Inside the margins 332 pixels remain. Two columns need 2 x 132 + 6 = 270, while three would
  // need 3 x 132 + 2 x 6 = 408.
  auto *cells = qobject_cast<QGridLayout *>(grid->layout());
  ASSERT_NE(cells, nullptr);
  // 360 less two margins of 14 holds two columns of at least 132 with 6 between them.
  EXPECT_EQ(cells->columnCount(), 2);
  // Accounts fill the grid row by row, so the third one starts the second row.
  auto *first = qobject_cast<QLabel *>(cells->itemAtPosition(0, 0)->widget());
  auto *second = qobject_cast<QLabel *>(cells->itemAtPosition(0, 1)->widget());
  auto *third = qobject_cast<QLabel *>(cells->itemAtPosition(1, 0)->widget());
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->text(), accounts[0]);
  EXPECT_EQ(second->text(), accounts[1]);
  EXPECT_EQ(third->text(), accounts[2]);
  test::saveScreenshots(*popover, QStringLiteral("settings-bot-accounts"));

  // Closing the popover clears the flag; the button opens it again.
  popover->hide();
  EXPECT_FALSE(button->isShowingDetails());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(button->isShowingDetails());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(button->isShowingDetails());
}

// Only changes made by stepping are reported through valueEdited; setValue updates the label and
// buttons silently.
TEST(Stepper, StopsAtItsBoundsAndBringsOutOfRangeValuesIn) {
  std::vector<qint64> edits;
  Stepper stepper([](qint64 v) { return QStringLiteral("Refresh every %1 min").arg(v); }, 1, 1440);
  QObject::connect(&stepper, &Stepper::valueEdited, [&](qint64 v) { edits.push_back(v); });
  stepper.setValue(15);
  EXPECT_EQ(stepper.label()->text(), "Refresh every 15 min");
  stepper.setValue(1);
  EXPECT_FALSE(stepper.decrementButton()->isEnabled());
  // Already at the lower bound, so the step changes nothing and must not emit a signal.
  stepper.stepBy(-1);
  EXPECT_TRUE(edits.empty());
  stepper.setValue(1440);
  EXPECT_FALSE(stepper.incrementButton()->isEnabled());
  // A value above the range is kept until the next step, which brings it to the nearest bound:
  // 5000 goes to 1440 and not to 4999. Had setValue limited it at once, the click would have
  // reported 1439.
  stepper.setValue(5000);
  QTest::mouseClick(stepper.decrementButton(), Qt::LeftButton);
  EXPECT_EQ(edits, std::vector<qint64>{1440});
}
