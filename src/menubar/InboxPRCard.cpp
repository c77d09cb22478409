/*
 * Turns a pull request into a card for the inbox list, sizes and paints it, and answers what lies
 * under the pointer. content() picks texts, symbols and colours, layout() places them for one
 * width, and paint() and toolTipAt() then take that Content and Layout, which must belong
 * together. Rectangles in a Layout are relative to the card's own top left corner. The height()
 * functions get the height alone, repeating the vertical arithmetic of layout() without building
 * it. Fonts, metrics and measured widths sit in one static cache without a lock, so this code
 * belongs on the GUI thread.
 */
#include "menubar/InboxPRCard.h"

#include "inbox/BotDetector.h"
#include "menubar/RelativeTime.h"
#include "menubar/Symbol.h"
#include "menubar/TextFitting.h"
#include "platform/Clipboard.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextDocument>

#include <map>
#include <memory>

namespace zorvane {

namespace {

using ZorvaneTheme::Color;

// Gives the free functions here and the card's own methods one translation context. Without a
// translation for it, the source text itself comes back.
QString tr(const char *text) {
  return QCoreApplication::translate("InboxPRCard", text);
}

// Spacing of the card, in device-independent pixels.
constexpr int paddingX = 12, paddingY = 11, columnSpacing = 6, rowSpacing = 11, avatarGap = 10;
constexpr int symbolSize = 10, symbolGap = 4, capsulePadX = 7, capsulePadY = 3;

// The card's fonts and their metrics, made once for the application font in force: hundreds of
// cards are laid out at a time, and making a font and its metrics is the larger part of that.
struct CardFonts {
  // The application font this set was made for; fonts() compares it to decide whether the set
  // still holds.
  QFont base;
  QFont title = ZorvaneTheme::font(14, QFont::DemiBold);
  QFont following = ZorvaneTheme::font(10);
  QFont row = ZorvaneTheme::font(10, QFont::DemiBold);
  QFont archived = ZorvaneTheme::font(9, QFont::Bold);
  QFont medium12 = ZorvaneTheme::font(12, QFont::Medium);
  QFont bold13 = ZorvaneTheme::font(13, QFont::Bold);
  // Members are initialised in the order they are declared, so the metrics have to stay below the
  // fonts they are built from.
  QFontMetrics titleMetrics{title}, followingMetrics{following}, rowMetrics{row}, archivedMetrics{archived},
      medium12Metrics{medium12}, bold13Metrics{bold13};
  // Widths of short texts that recur from card to card ("Approved", "Updated 2 hours ago",
  // repository names), per font.
  mutable std::map<const QFontMetrics *, QHash<QString, int>> widths;
};

// Returns the current set and replaces it as a whole when the application font differs. Replacing
// it also drops the remembered widths, which were measured in the old fonts. References taken from
// an earlier set end with it, so take them afresh for each piece of work instead of storing them.
const CardFonts &fonts() {
  static std::unique_ptr<CardFonts> cached;
  const QFont app = QGuiApplication::font();
  if (!cached || cached->base != app) {
    cached = std::make_unique<CardFonts>();
    cached->base = app;
  }
  return *cached;
}

// The width of `text` in `metrics` (one of the cached ones), remembered.
int advance(const QFontMetrics &metrics, const QString &text) {
  // The table is chosen by the address of the metrics, not by their contents. Passing a temporary
  // or a copy would file widths under an address that another font may later reuse, so only
  // members of fonts() may come in here.
  QHash<QString, int> &known = fonts().widths[&metrics];
  // Bounds the memory: update times change and elideRunsInMiddle() measures many candidate texts,
  // and all of these land here. The check comes before the insert, so a table reaches 4097 entries
  // at most and then starts again from empty.
  if (known.size() > 4096)
    known.clear();
  const auto found = known.constFind(text);
  if (found != known.constEnd())
    return *found;
  const int width = metrics.horizontalAdvance(text);
  known.insert(text, width);
  return width;
}

QFont titleFont() {
  return fonts().title;
}
QFont followingFont() {
  return fonts().following;
}
QFont rowFont() {
  return fonts().row;
}
QFont archivedFont() {
  return fonts().archived;
}
// The two styles that repositoryMetadata() produces come from the cache; another size or weight
// still works, but makes a font on each call.
QFont runFont(const InboxPRCard::TextRun &run) {
  if (run.size == 12 && run.weight == QFont::Medium)
    return fonts().medium12;
  if (run.size == 13 && run.weight == QFont::Bold)
    return fonts().bold13;
  return ZorvaneTheme::font(run.size, run.weight);
}
QFontMetrics runMetrics(const InboxPRCard::TextRun &run) {
  if (run.size == 12 && run.weight == QFont::Medium)
    return fonts().medium12Metrics;
  if (run.size == 13 && run.weight == QFont::Bold)
    return fonts().bold13Metrics;
  return QFontMetrics(runFont(run));
}

int labelWidth(const QFontMetrics &metrics, const QString &text) {
  return symbolSize + symbolGap + advance(metrics, text);
}

// Repeats the style test of runMetrics() instead of calling it, because that returns a copy and
// advance() needs the cached object itself. A run in another style is measured anew each time.
int runWidth(const InboxPRCard::TextRun &run) {
  if (run.size == 12 && run.weight == QFont::Medium)
    return advance(fonts().medium12Metrics, run.text);
  if (run.size == 13 && run.weight == QFont::Bold)
    return advance(fonts().bold13Metrics, run.text);
  return QFontMetrics(runFont(run)).horizontalAdvance(run.text);
}

// The height of the repository line: that of its tallest run.
int runsHeight(const std::vector<InboxPRCard::TextRun> &runs) {
  int height = 0;
  for (const auto &run : runs)
    height = std::max(height, runMetrics(run).height());
  return height;
}

int runsWidth(const std::vector<InboxPRCard::TextRun> &runs) {
  int width = 0;
  for (const auto &run : runs)
    width += runWidth(run);
  return width;
}

// The runs with their middle replaced by an ellipsis so that they fit `width`; each kept piece
// keeps the style of the run it came from.
std::vector<InboxPRCard::TextRun> elideRunsInMiddle(const std::vector<InboxPRCard::TextRun> &runs, int width) {
  // Also settles an empty list of runs, whose width is 0, before the code below takes the index of
  // the last run.
  if (runsWidth(runs) <= width)
    return runs;
  QString whole;
  std::vector<int> runOf; // run index of every character
  for (size_t i = 0; i < runs.size(); ++i) {
    whole += runs[i].text;
    runOf.insert(runOf.end(), runs[i].text.size(), int(i));
  }
  const QString ellipsis(QChar(0x2026));
  // Tries ever fewer characters until the line fits, so the first fit keeps the most. With 7
  // characters "abcdefg" and keep at 5, head is 3 and tail is 2, which gives "abc…fg". An odd
  // count favours the head, and at 0 the ellipsis stands alone.
  for (qsizetype keep = whole.size() - 1; keep >= 0; --keep) {
    const qsizetype head = (keep + 1) / 2, tail = keep / 2;
    std::vector<InboxPRCard::TextRun> result;
    // Adds one character, extending the last piece when the style is the same. Pieces therefore
    // break only where the style changes, and the result has few runs to measure and draw.
    auto append = [&](QChar ch, int run) {
      if (!result.empty() && result.back().size == runs[run].size && result.back().weight == runs[run].weight)
        result.back().text += ch;
      else
        result.push_back({QString(ch), runs[run].size, runs[run].weight});
    };
    for (qsizetype i = 0; i < head; ++i)
      append(whole[i], runOf[i]);
    // The ellipsis takes the style of the last run, the light "#number · author".
    append(ellipsis[0], int(runs.size() - 1));
    for (qsizetype i = whole.size() - tail; i < whole.size(); ++i)
      append(whole[i], runOf[i]);
    if (runsWidth(result) <= width)
      return result;
  }
  // Reached when not even the ellipsis fits; the caller still gets something to draw.
  return {{ellipsis, 12, QFont::Medium}};
}

// A missing list and an empty one both give no value, so the card then has no such row and no gap
// for it.
std::optional<QString> followingText(const std::optional<QStringList> &reasons) {
  if (!reasons || reasons->isEmpty())
    return std::nullopt;
  return TextFitting::oneLine(reasons->join(QStringLiteral(" \u00B7 ")));
}

// Both content() and the height computed from HeightInputs go through here. The text that is
// measured must be the text that is shown, or the row's height and the painted card would
// disagree.
QString shownTitleOf(const QString &title) {
  return TextFitting::oneLine(TextFitting::cutEnd(title, InboxPRCard::titleLength)).trimmed();
}

// "Updated " and the time since the last update.
QString updatedText(const PullRequest &pr, const QDateTime &now) {
  return tr("Updated ") + RelativeTime::describe(pr.updatedAt, now);
}

// A card's height from the parts that decide it.
int cardHeight(const QString &title, const std::optional<QString> &following, bool activity, int repositoryHeight,
               int width) {
  // Follows layout() step by step: the same paddings, column width, row order and gaps. A change
  // to the vertical placement in one has to be made in the other, or cards get a height that does
  // not match what is painted.
  const CardFonts &f = fonts();
  const int columnWidth = std::max(40, width - paddingX - InboxPRCard::avatarSize - avatarGap - paddingX);
  // A text wider than its column wraps, to two lines at most.
  auto lines = [](const QFontMetrics &metrics, const QString &text, int lineWidth) {
    // Two lines is the limit that layout() gives to the wrapping as well, so a longer text adds no
    // more height. The text is measured directly and not through advance(), which keeps whole
    // titles out of the table of widths.
    const int count = metrics.horizontalAdvance(text) <= lineWidth ? 1 : 2;
    // The leading belongs between lines, not after the last one: with a height of 17 and a leading
    // of 1, one line takes 17 and two take 35.
    return count * metrics.lineSpacing() - metrics.leading();
  };
  int y = paddingY + lines(f.titleMetrics, title, columnWidth - 6 - symbolSize) + columnSpacing;
  y += repositoryHeight + columnSpacing;
  if (following)
    y += lines(f.followingMetrics, *following, columnWidth) + columnSpacing;
  const int capsuleHeight = f.archivedMetrics.height() + 2 * capsulePadY;
  y += std::max({f.rowMetrics.height(), capsuleHeight, symbolSize});
  if (activity)
    y += columnSpacing + f.rowMetrics.height();
  // The avatar starts one pixel below the padding and sets the least height, so a card with little
  // text does not cut it off.
  return std::max(y, paddingY + 1 + InboxPRCard::avatarSize) + paddingY;
}

// The text comes separately from the label because the checks text may have been shortened to fit;
// symbol and text share the label's colour.
void paintLabel(QPainter &p, const QRect &rect, const InboxPRCard::Label &label, const QString &text,
                const QFont &font) {
  const QColor color = ZorvaneTheme::color(label.color);
  // The centre of an integer QRect rounds down, which the added half pixel makes up for. In a
  // rectangle 19 high from y 0, the centre is 9 and the symbol spans 4.5 to 14.5, around the true
  // middle of 9.5.
  const QRectF symbol(rect.left(), rect.center().y() - symbolSize / 2.0 + 0.5, symbolSize, symbolSize);
  Symbol::paint(p, label.symbol, symbol, color);
  p.setFont(font);
  p.setPen(color);
  p.drawText(rect.adjusted(symbolSize + symbolGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// The picture clipped to a circle, else the fallback symbol on a raised disc; `picture` may be null.
void paintAvatar(QPainter &p, const InboxPRCard::Content &content, const QRect &rect, const QPixmap *picture) {
  const QRectF avatarRect(rect);
  QPainterPath disc;
  disc.addEllipse(avatarRect);
  if (picture && !picture->isNull()) {
    // The circular clip has to end with the picture; otherwise the ring below and the rest of the
    // card would be cut to the disc.
    p.save();
    p.setClipPath(disc);
    // Scaled to fill: a picture that is not square shows its middle.
    const qreal side = std::min(picture->width(), picture->height());
    // A picture of 200 by 100 has a side of 100, and the square taken from it starts at x 50 and y
    // 0.
    const QRectF middle((picture->width() - side) / 2, (picture->height() - side) / 2, side, side);
    p.drawPixmap(avatarRect, *picture, middle);
    p.restore();
  } else {
    p.fillPath(disc, ZorvaneTheme::raisedSurfaceColor());
    Symbol::paint(p, content.avatarFallbackSymbol, QRectF(avatarRect.center() - QPointF(6, 6), QSizeF(12, 12)),
                  ZorvaneTheme::color(content.avatarFallbackColor));
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ZorvaneTheme::borderColor(), 1));
  p.drawEllipse(avatarRect.adjusted(0.5, 0.5, -0.5, -0.5));
}

void paintRepository(QPainter &p, const InboxPRCard::Layout &l) {
  // Repository runs share one baseline.
  int ascent = 0;
  // drawText() at a point takes the baseline, not the top. The largest ascent puts it low enough
  // for the tallest run: with ascents of 11 and 12, both runs sit at 12 below the top.
  for (const auto &run : l.repositoryRuns)
    ascent = std::max(ascent, runMetrics(run).ascent());
  int x = l.repository.left();
  p.setPen(ZorvaneTheme::secondaryForegroundColor());
  for (const auto &run : l.repositoryRuns) {
    p.setFont(runFont(run));
    p.drawText(QPoint(x, l.repository.top() + ascent), run.text);
    // The step is the same width that the eliding added up, so a line that was found to fit also
    // fits when drawn.
    x += runWidth(run);
  }
}

} // namespace

QString InboxPRCard::Content::repositoryText() const {
  QString text;
  for (const auto &run : repository)
    text += run.text;
  return text;
}

// Joins the parts with commas for a reader who cannot see the symbols. The comment label holds a
// bare number beside its bubble, so "7" becomes "7 comments" here.
QString InboxPRCard::Content::accessibleText() const {
  QStringList parts{title, repositoryText(), status.text};
  if (archived)
    parts << tr("Archived");
  if (checks)
    parts << checks->text;
  if (comments)
    parts << tr("%1 comments").arg(comments->text);
  parts << updated;
  for (const auto &label : activity)
    parts << label.text;
  return parts.join(QStringLiteral(", "));
}

InboxPRCard::Label InboxPRCard::statusBadge(const PullRequest &pr) {
  // A draft is shown as not ready whatever its review decision says, so this test has to come
  // first.
  if (pr.isDraft)
    return {tr("Not ready"), QStringLiteral("circle.fill"), Color::secondaryForeground, {}};
  // Upper case makes the comparison ignore case. A missing decision becomes an empty text and,
  // like any unlisted value, ends up as awaiting approval.
  const QString decision = pr.reviewDecision.value_or(QString()).toUpper();
  if (decision == QLatin1String("APPROVED"))
    return {tr("Approved"), QStringLiteral("checkmark.circle.fill"), Color::secondary, {}};
  if (decision == QLatin1String("CHANGES_REQUESTED"))
    return {tr("Changes requested"), QStringLiteral("exclamationmark.circle.fill"), Color::destructive, {}};
  return {tr("Awaiting approval"), QStringLiteral("circle.fill"), Color::warning, {}};
}

std::vector<InboxPRCard::TextRun> InboxPRCard::repositoryMetadata(const PullRequest &pr) {
  const QString suffix = QLatin1Char('#') + QString::number(pr.number) + QStringLiteral(" \u00B7 ") + shownLogin(pr);
  const QString repo = TextFitting::oneLine(pr.repo);
  // Each part is cut by itself, so that the owner keeps its style.
  auto cut = [](const QString &part) { return TextFitting::cutMiddle(part, partLength); };
  // Splits at the first slash and leaves the slash with the owner. "octo/tools" with number 42 by
  // "ana" gives "octo/", "tools" and "#42 · ana". A name without a slash becomes a single bold run
  // before the suffix.
  const qsizetype slash = repo.indexOf(QLatin1Char('/'));
  if (slash >= 0)
    return {{cut(repo.left(slash + 1)), 12, QFont::Medium},
            {cut(repo.mid(slash + 1)), 13, QFont::Bold},
            {suffix, 12, QFont::Medium}};
  return {{cut(repo), 13, QFont::Bold}, {suffix, 12, QFont::Medium}};
}

QString InboxPRCard::shownTitle(const PullRequest &pr) {
  return shownTitleOf(pr.title);
}

QString InboxPRCard::shownLogin(const PullRequest &pr) {
  return TextFitting::oneLine(TextFitting::cutMiddle(pr.authorLogin, partLength));
}

ZorvaneTheme::Color InboxPRCard::checksColor(const PullRequestCheckSummary &checks) {
  switch (checks.state) {
  case PullRequestCheckState::passing:
    return Color::secondary;
  case PullRequestCheckState::failing:
    // A failure gets the destructive colour only when the summary covers required checks;
    // otherwise it is a warning.
    return checks.scope == PullRequestCheckSummary::Scope::required ? Color::destructive : Color::warning;
  case PullRequestCheckState::pending:
    return Color::warning;
  case PullRequestCheckState::unknown:
    break;
  }
  return Color::secondaryForeground;
}

InboxPRCard::Content InboxPRCard::content(const PullRequest &pr, const QDateTime &now) {
  Content c;
  c.title = shownTitle(pr);
  c.repository = repositoryMetadata(pr);
  c.following = followingText(pr.followingReasons);
  c.status = statusBadge(pr);
  c.archived = pr.repositoryIsArchived;
  // Without a display text there is no checks label at all, and layout() then gives it neither
  // space nor a gap.
  if (const std::optional<QString> text = pr.checks.displayText())
    c.checks = Label{*text, pr.checks.symbolName(), checksColor(pr.checks), pr.checks.helpText()};
  if (pr.commentCount > 0)
    c.comments = Label{QString::number(pr.commentCount), QStringLiteral("bubble.left"), Color::secondaryForeground, {}};
  c.updated = updatedText(pr, now);
  if (pr.viewerActivity) {
    // The English entries serve as keys for the symbol and colour. An entry not listed still
    // appears, with a plain person symbol, and is translated if its text is in the catalogue.
    // Changing the wording where the entries are made means changing it here too.
    for (const QString &entry : pr.viewerActivity->labels()) {
      if (entry == QLatin1String("You commented"))
        c.activity.push_back({tr("You commented"), QStringLiteral("bubble.left.fill"), Color::secondaryForeground, {}});
      else if (entry == QLatin1String("You approved"))
        c.activity.push_back(
            {tr("You approved"), QStringLiteral("person.crop.circle.badge.checkmark"), Color::secondary, {}});
      else if (entry == QLatin1String("You requested changes"))
        c.activity.push_back({tr("You requested changes"), QStringLiteral("person.crop.circle"), Color::warning, {}});
      else
        c.activity.push_back(
            {tr(entry.toUtf8().constData()), QStringLiteral("person.crop.circle"), Color::secondaryForeground, {}});
    }
    // Decided after the loop, because an activity without any labels has no row and so needs no
    // tool tip.
    if (!c.activity.empty())
      c.activityToolTip = pr.viewerActivity->reviewState == QStringLiteral("DISMISSED")
                              ? tr("Your latest review was dismissed")
                              : tr("Your activity on this pull request");
  }
  c.avatarURL = pr.authorAvatarURL;
  c.avatarFallbackSymbol =
      BotDetector::isBot(pr.authorLogin, {}) ? QStringLiteral("gearshape.fill") : QStringLiteral("person.fill");
  c.avatarFallbackColor = pr.isDraft ? Color::secondaryForeground : Color::primary;
  c.avatarName = tr("Author ") + shownLogin(pr);
  return c;
}

// Compares the fields that content() reads, so a field newly used there has to be added here, or a
// change to it would go unnoticed. The URL and branch name are left out, as they serve only the
// context menu. Equal requests can still differ in their update text, which also depends on the
// time passed to content().
bool InboxPRCard::showsTheSame(const PullRequest &a, const PullRequest &b) {
  return a.number == b.number && a.isDraft == b.isDraft && a.repositoryIsArchived == b.repositoryIsArchived &&
         a.commentCount == b.commentCount && a.updatedAt == b.updatedAt && a.title == b.title && a.repo == b.repo &&
         a.authorLogin == b.authorLogin && a.reviewDecision == b.reviewDecision && a.checks == b.checks &&
         a.authorAvatarURL == b.authorAvatarURL && a.followingReasons == b.followingReasons &&
         a.viewerActivity == b.viewerActivity;
}

int InboxPRCard::height(const Content &content, int width) {
  return cardHeight(content.title, content.following, !content.activity.empty(), runsHeight(content.repository), width);
}

// Keeps just what can change the height of a card at a given width. The activity is reduced to
// whether it has labels, since they share one row however many there are.
InboxPRCard::HeightInputs InboxPRCard::heightInputs(const PullRequest &pr) {
  return {pr.title, pr.followingReasons, pr.viewerActivity && !pr.viewerActivity->labels().isEmpty()};
}

int InboxPRCard::height(const HeightInputs &inputs, int width) {
  // Every repository line has a run in each of the two fonts, with or without an owner.
  const int repositoryHeight = std::max(fonts().medium12Metrics.height(), fonts().bold13Metrics.height());
  // The inputs hold the raw title and reasons, so they are prepared here as content() does it. In
  // the other overload they arrive prepared.
  return cardHeight(shownTitleOf(inputs.title), followingText(inputs.followingReasons), inputs.activity,
                    repositoryHeight, width);
}

InboxPRCard::Layout InboxPRCard::layout(const Content &content, int width) {
  Layout l;
  l.width = width;
  l.avatar = QRect(paddingX, paddingY + 1, avatarSize, avatarSize);
  const int left = paddingX + avatarSize + avatarGap;
  // The floor of 40 keeps the widths positive in a very narrow list: the title then still has 40 -
  // 6 - 10 = 24 pixels.
  const int columnWidth = std::max(40, width - left - paddingX);
  int y = paddingY;

  // Title, up to two lines, beside the arrow.
  const QFont title = titleFont();
  const int titleWidth = columnWidth - 6 - symbolSize;
  const TextFitting::Lines titleLines = TextFitting::wrap(content.title, title, titleWidth, 2);
  l.titleText = titleLines.text;
  l.titleElided = titleLines.elided;
  l.title = QRect(left, y, titleWidth, titleLines.height);
  // The arrow is centred on the first line, not on the whole title, so a second line does not move
  // it. With y at 11 and a font height of 18 the centre is 20 and the arrow starts at 16.
  const int firstLineCentre = y + fonts().titleMetrics.height() / 2;
  l.arrow = QRect(left + columnWidth - symbolSize, firstLineCentre - symbolSize / 2 + 1, symbolSize, symbolSize);
  y += titleLines.height + columnSpacing;

  // Repository line: one line, shortened in the middle.
  l.repositoryRuns = elideRunsInMiddle(content.repository, columnWidth);
  // Taken from the full runs, not the shortened ones. Eliding can remove the bold run, and the
  // line would then be lower than the height() functions reckon.
  const int repositoryHeight = runsHeight(content.repository);
  l.repository = QRect(left, y, columnWidth, repositoryHeight);
  y += repositoryHeight + columnSpacing;

  if (content.following) {
    const TextFitting::Lines lines = TextFitting::wrap(*content.following, followingFont(), columnWidth, 2);
    l.followingText = lines.text;
    l.followingElided = lines.elided;
    l.following = QRect(left, y, columnWidth, lines.height);
    y += lines.height + columnSpacing;
  }

  // State row: badges from the left, the update time at its full width on the right.
  const QFontMetrics &rowMetrics = fonts().rowMetrics, &archivedMetrics = fonts().archivedMetrics;
  const int capsuleHeight = archivedMetrics.height() + 2 * capsulePadY;
  const int rowHeight = std::max({rowMetrics.height(), capsuleHeight, symbolSize});
  // The update time is measured first because it keeps its full width; what the badges may use
  // ends 8 pixels before it.
  const int updatedWidth = advance(rowMetrics, content.updated);
  l.updated = QRect(left + columnWidth - updatedWidth, y, updatedWidth, rowHeight);
  l.stateRow = QRect(left, y, columnWidth, rowHeight);
  const int limit = l.updated.left() - 8;
  int x = left;
  // Hands out rectangles from left to right, centred in a row of rowHeight. It reads x and y by
  // reference, so the activity row below reuses it after setting both anew.
  auto place = [&](int w, int h) {
    const QRect rect(x, y + (rowHeight - h) / 2, w, h);
    x += w + rowSpacing;
    return rect;
  };
  l.status = place(labelWidth(rowMetrics, content.status.text), rowHeight);
  if (content.archived)
    l.archived = place(advance(archivedMetrics, tr("Archived")) + 2 * capsulePadX, capsuleHeight);
  if (content.checks) {
    const int commentsWidth = content.comments ? labelWidth(rowMetrics, content.comments->text) + rowSpacing : 0;
    // Only the checks text gives way when space is short, so the comments that follow it are
    // reserved first. With limit 250, x 100 and a comment number 12 wide, the reserve is 14 + 12 +
    // 11 = 37, which leaves 250 - 100 - 37 - 14 = 99 for the text. The room can become negative,
    // hence the lower bound when eliding.
    const int room = limit - x - commentsWidth - symbolSize - symbolGap;
    l.checksText = labelWidth(rowMetrics, content.checks->text) - symbolSize - symbolGap <= room
                       ? content.checks->text
                       : rowMetrics.elidedText(content.checks->text, Qt::ElideRight, std::max(room, 0));
    l.checks = place(labelWidth(rowMetrics, l.checksText), rowHeight);
  }
  if (content.comments)
    l.comments = place(labelWidth(rowMetrics, content.comments->text), rowHeight);
  y += rowHeight;

  if (!content.activity.empty()) {
    y += columnSpacing;
    x = left;
    for (const auto &label : content.activity)
      l.activityLabels.push_back(place(labelWidth(rowMetrics, label.text), rowMetrics.height()));
    // Takes back the gap that place() adds after the last label: labels of 80 and 60 give 80 + 11
    // + 60 = 151.
    l.activity = QRect(left, y, x - rowSpacing - left, rowMetrics.height());
    y += rowMetrics.height();
  }

  // QRect::bottom() is the last row inside the rectangle, so the added 1 gives the avatar's real
  // end, as in cardHeight().
  l.height = std::max(y, l.avatar.bottom() + 1) + paddingY;
  return l;
}

void InboxPRCard::paint(QPainter &p, const QPoint &origin, const Content &content, const Layout &l,
                        const QPixmap *avatar, bool hovered, bool focused, const QRect &area) {
  // Most repaints are of a whole card; a new update time repaints its state row alone. The margin
  // takes in what antialiasing draws just outside a part.
  const QRect margined = area.adjusted(-2, -2, 2, 2);
  // The area is in the card's own coordinates, like the layout, and not moved by the origin. A
  // null area means the whole card.
  const auto inArea = [&](const QRect &part) { return area.isNull() || margined.intersects(part); };
  p.save();
  p.translate(origin);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // The half pixel inset centres a pen of width 1 on whole pixels, so the edge is sharp and stays
  // inside the card.
  const QRectF card(0.5, 0.5, l.width - 1, l.height - 1);
  p.setBrush(ZorvaneTheme::surfaceColor());
  QColor edge = ZorvaneTheme::borderColor();
  // Hovering strengthens the border: an alpha of 0.2 becomes 0.44, and from about 0.45 on it is
  // capped at 1. Focus takes precedence, as it replaces the colour altogether.
  if (hovered)
    edge.setAlphaF(std::min(1.0, edge.alphaF() * 2.2));
  p.setPen(QPen(focused ? ZorvaneTheme::primaryColor() : edge, focused ? 1.5 : 1));
  p.drawRoundedRect(card, 12, 12);

  if (inArea(l.avatar))
    paintAvatar(p, content, l.avatar, avatar);
  // The surface brush from the card is still set if the avatar was skipped. Left in place, it
  // would make drawPath() fill the archived capsule over its raised colour.
  p.setBrush(Qt::NoBrush);
  if (inArea(l.title)) {
    p.setFont(titleFont());
    p.setPen(ZorvaneTheme::foregroundColor());
    p.drawText(l.title, Qt::AlignLeft | Qt::AlignTop, l.titleText);
  }
  if (inArea(l.arrow))
    Symbol::paint(p, QStringLiteral("arrow.up.right"), l.arrow, ZorvaneTheme::secondaryForegroundColor());

  if (inArea(l.repository))
    paintRepository(p, l);

  if (content.following && inArea(l.following)) {
    p.setFont(followingFont());
    p.setPen(ZorvaneTheme::secondaryForegroundColor());
    p.drawText(l.following, Qt::AlignLeft | Qt::AlignTop, l.followingText);
  }

  const QFont row = rowFont();
  if (inArea(l.stateRow)) {
    paintLabel(p, l.status, content.status, content.status.text, row);
    if (content.archived) {
      QPainterPath capsule;
      const QRectF r = QRectF(l.archived).adjusted(0.5, 0.5, -0.5, -0.5);
      capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
      p.fillPath(capsule, ZorvaneTheme::raisedSurfaceColor());
      p.setPen(QPen(ZorvaneTheme::borderColor(), 1));
      p.drawPath(capsule);
      p.setFont(archivedFont());
      p.setPen(ZorvaneTheme::secondaryForegroundColor());
      p.drawText(l.archived, Qt::AlignCenter, tr("Archived"));
    }
    if (content.checks)
      paintLabel(p, l.checks, *content.checks, l.checksText, row);
    if (content.comments)
      paintLabel(p, l.comments, *content.comments, content.comments->text, row);
    p.setFont(row);
    p.setPen(ZorvaneTheme::secondaryForegroundColor());
    p.drawText(l.updated, Qt::AlignRight | Qt::AlignVCenter, content.updated);
  }

  // The labels and their rectangles come from two separate arguments, so the loop stops at the
  // shorter list.
  for (size_t i = 0; i < content.activity.size() && i < l.activityLabels.size(); ++i)
    if (inArea(l.activityLabels[i]))
      paintLabel(p, l.activityLabels[i], content.activity[i], content.activity[i].text, row);
  p.restore();
}

// Expects the position relative to the card. Title, repository and reasons answer only where the
// layout shortened them, since otherwise the card already shows the full text; an empty result
// means no tool tip.
QString InboxPRCard::toolTipAt(const Content &content, const Layout &l, const QPoint &position) {
  if (content.checks && l.checks.contains(position))
    return content.checks->toolTip;
  if (!content.activity.empty() && l.activity.contains(position))
    return content.activityToolTip;
  if (l.title.contains(position) && l.titleElided)
    return content.title;
  if (l.repository.contains(position) && l.repositoryRuns != content.repository)
    return content.repositoryText();
  if (content.following && l.following.contains(position) && l.followingElided)
    return *content.following;
  if (l.avatar.contains(position))
    return content.avatarName;
  return {};
}

// The caller shows the menu and, if it passes no parent, must also delete it. The clipboard is
// captured by reference and has to outlive the menu. The texts and the pull request are copied, so
// the actions still apply to the card the menu was opened on if the list changes meanwhile.
QMenu *InboxPRCard::contextMenu(const PullRequest &pr, Clipboard &clipboard,
                                std::function<void(const PullRequest &)> onHide, QWidget *parent) {
  auto *menu = new QMenu(parent);
  const QColor iconColor = ZorvaneTheme::secondaryForegroundColor(ZorvaneTheme::scheme(menu->palette()));
  const QString url = pr.url.toString(QUrl::FullyEncoded);
  QObject::connect(menu->addAction(Symbol::icon(QStringLiteral("link"), iconColor), tr("Copy URL")),
                   &QAction::triggered, menu, [&clipboard, url] { clipboard.setPlainText(url); });
  QAction *branch =
      menu->addAction(Symbol::icon(QStringLiteral("arrow.triangle.branch"), iconColor), tr("Copy branch name"));
  // Without a branch name the action is disabled and does not trigger, so the empty fallback below
  // is not copied.
  branch->setEnabled(pr.headBranchName.has_value());
  QObject::connect(branch, &QAction::triggered, menu,
                   [&clipboard, name = pr.headBranchName.value_or(QString())] { clipboard.setPlainText(name); });
  menu->addSeparator();
  QAction *hide = menu->addAction(
      Symbol::icon(QStringLiteral("eye.slash"), ZorvaneTheme::destructiveColor(ZorvaneTheme::scheme(menu->palette()))),
      tr("Hide pull request"));
  QObject::connect(hide, &QAction::triggered, menu, [onHide = std::move(onHide), pr] {
    // Calling an empty std::function throws, so a caller without a handler gets an action that
    // does nothing.
    if (onHide)
      onHide(pr);
  });
  return menu;
}

} // namespace zorvane
