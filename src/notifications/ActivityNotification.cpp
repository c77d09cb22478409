/*
 * Turns a pull request and a group of its events into the texts of one notification, a stable
 * identifier and JSON. primaryEvent picks the event that speaks for the group, and title and body
 * are built around it, switching to a summary when the group is made up of several comments. Text
 * from outside goes through preview, which strips block markup and caps the length. The texts are
 * computed from pullRequest and events at each call, so nothing has to be refreshed when those
 * change.
 */
#include "notifications/ActivityNotification.h"

#include "inbox/PullRequestDeduplicator.h"
#include "notifications/InlineMarkdown.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace zorvane {

using namespace Qt::StringLiterals;

namespace {

using Event = Config::NotificationEvent;

// Counted in graphemes, the characters a reader sees, with the ellipsis included.
constexpr qsizetype previewLimit = 240;

// Mentions count as comments here; title and body set them apart again with isMention.
bool isCommentLike(Event type) {
  return type == Event::comment || type == Event::inlineComment || type == Event::reviewCommented ||
         type == Event::mention || type == Event::teamMention;
}

bool isMention(Event type) {
  return type == Event::mention || type == Event::teamMention;
}

// A missing body and one that strips down to nothing both give an empty string, which callers take
// as "no text to show".
QString eventPreview(const PRActivityEvent &event) {
  return ActivityNotification::preview(event.body.value_or(QString()));
}

// Smaller speaks first.
int priorityRank(const PRActivityEvent &event) {
  switch (event.type) {
  case Event::merged:
  case Event::closed:
  case Event::reopened:
    return 0;
  case Event::changesRequested:
    return 1;
  case Event::checksFailed:
    return 2;
  case Event::reviewRequested:
  case Event::reviewRequestedAgain:
    return 3;
  case Event::mention:
  case Event::teamMention:
    return 4;
  case Event::teamReviewRequested:
    return 5;
  case Event::comment:
  case Event::inlineComment:
    return 6;
  case Event::reviewCommented:
    // A review without text says little, so it ranks behind everything else, even new commits at
    // 11; with text it ranks like a comment.
    return eventPreview(event).isEmpty() ? 13 : 6;
  case Event::readyForReview:
    return 7;
  case Event::requiredApprovalsMet:
    return 8;
  case Event::approved:
    return 9;
  case Event::checksPassed:
    return 10;
  case Event::commits:
    return 11;
  case Event::teamPROpened:
    return 12;
  }
  return 13;
}

QString label(Event type) {
  switch (type) {
  case Event::reviewRequested:
    return QStringLiteral("Review requested");
  case Event::teamReviewRequested:
    return QStringLiteral("Team review requested");
  case Event::approved:
  case Event::requiredApprovalsMet:
    return QStringLiteral("Approved");
  case Event::changesRequested:
    return QStringLiteral("Changes requested");
  case Event::reviewCommented:
    return QStringLiteral("Review");
  case Event::comment:
  case Event::inlineComment:
    return QStringLiteral("Comment");
  case Event::mention:
    return QStringLiteral("Mention");
  case Event::teamMention:
    return QStringLiteral("Team mention");
  case Event::commits:
    return QStringLiteral("New commits");
  case Event::reviewRequestedAgain:
    return QStringLiteral("Review requested again");
  case Event::readyForReview:
    return QStringLiteral("Ready for review");
  case Event::checksPassed:
    return QStringLiteral("Required checks passed");
  case Event::checksFailed:
    return QStringLiteral("Required checks failed");
  case Event::merged:
    return QStringLiteral("Merged");
  case Event::closed:
    return QStringLiteral("Closed");
  case Event::reopened:
    return QStringLiteral("Reopened");
  case Event::teamPROpened:
    return QStringLiteral("New PR");
  }
  return QString();
}

QString actorPrefix(const PRActivityEvent &event) {
  return event.actor ? *event.actor + QStringLiteral(" - ") : QString();
}

// Whitespace of one line: what is trimmed around a capped preview (line breaks stay).
bool isBlank(QChar c) {
  // Separator_Space also covers the no-break space and other wide or narrow spaces.
  return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString &text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isBlank(text.at(start)))
    ++start;
  while (end > start && isBlank(text.at(end - 1)))
    --end;
  return text.mid(start, end - start);
}

QString collapsedWhitespace(const QString &text) {
  QString out;
  out.reserve(text.size());
  bool pendingBlank = false;
  for (const QChar c : text) {
    if (c.isSpace()) {
      // A space is written when the next visible character arrives, and not before the first one,
      // so both ends come out trimmed: "  a \n b " becomes "a b".
      pendingBlank = !out.isEmpty();
      continue;
    }
    if (pendingBlank)
      out += QLatin1Char(' ');
    pendingBlank = false;
    out += c;
  }
  return out;
}

// Swaps the two top blocks without overlap: E000–FFFF moves to D800–F7FF, and D800–DFFF to
// F800–FFFF. So U+FF01 becomes F701 and sorts before the surrogate D83D, which becomes F83D.
char16_t codePointOrder(char16_t unit) {
  // Surrogates (U+D800–DFFF) stand for code points above U+FFFF, so they sort after U+E000–FFFF.
  if (unit >= 0xE000)
    return char16_t(unit - 0x800);
  if (unit >= 0xD800)
    return char16_t(unit + 0x2000);
  return unit;
}

} // namespace

// The first differing unit decides; when one string is the start of the other, the shorter comes
// first. The order does not depend on the locale.
bool codePointLess(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = a.at(i).unicode();
    const char16_t y = b.at(i).unicode();
    if (x != y)
      return codePointOrder(x) < codePointOrder(y);
  }
  return a.size() < b.size();
}

QString ActivityNotification::identifier() const {
  std::vector<QString> keys;
  keys.reserve(events.size());
  for (const PRActivityEvent &event : events)
    keys.push_back(event.key());
  // Sorted so that the same events in another order give the same identifier. Changing the order,
  // the separator or the key format changes the identifier of an existing group.
  std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return codePointLess(a, b); });
  QString text = PullRequestDeduplicator::identity(pullRequest);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0)
      text += QLatin1Char('|');
    text += keys[i];
  }
  const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("activity:") + QString::fromLatin1(digest.toHex());
}

std::optional<PRActivityEvent> ActivityNotification::primaryEvent() const {
  if (events.empty())
    return std::nullopt;
  // Rank and key are worked out once per event, as ranking can mean rendering a preview and
  // min_element compares repeatedly. The pointers stay valid because `events` is not touched here;
  // the caller gets a copy.
  struct Ranked {
    int rank;
    QString key;
    const PRActivityEvent *event;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(events.size());
  for (const PRActivityEvent &event : events)
    ranked.push_back({priorityRank(event), event.key(), &event});
  // The lowest rank wins, then the later date, then the smaller key, so the choice does not hang
  // on the order of the events. A comment (6) speaks before a newer approval (9).
  const auto first = std::min_element(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
    if (a.rank != b.rank)
      return a.rank < b.rank;
    if (a.event->date != b.event->date)
      return a.event->date > b.event->date;
    return codePointLess(a.key, b.key);
  });
  return *first->event;
}

// One event of another kind makes this 0, and so turns off the summary in title and body.
// Otherwise it counts distinct ids with text: a comment that is present both as a comment and as a
// mention, under one id, counts once.
int ActivityNotification::commentCount() const {
  if (events.empty() ||
      !std::all_of(events.begin(), events.end(), [](const PRActivityEvent &e) { return isCommentLike(e.type); }))
    return 0;
  QSet<QString> ids;
  for (const PRActivityEvent &event : events)
    if (!eventPreview(event).isEmpty())
      ids.insert(event.id);
  return int(ids.size());
}

QString ActivityNotification::title() const {
  const std::optional<PRActivityEvent> primary = primaryEvent();
  if (!primary)
    return QStringLiteral("PR activity");
  const int comments = commentCount();
  // A mention ranks before plain comments, so a group holding one has it as primary and names who
  // wrote it, as in "octocat - Mention". Three plain comments give "3 new comments".
  if (comments >= 2 && !isMention(primary->type))
    return QString::number(comments) + QStringLiteral(" new comments");
  // Check results leave out the actor even when the event has one.
  if (primary->type == Event::checksPassed || primary->type == Event::checksFailed)
    return label(primary->type);
  return actorPrefix(*primary) + label(primary->type);
}

QString ActivityNotification::subtitle() const {
  // "owner/name" with number 12 gives "name #12". Without any non-empty part, the repo text is
  // used as it stands.
  const QStringList pieces = pullRequest.repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const QString name = pieces.isEmpty() ? pullRequest.repo : pieces.last();
  return name + QStringLiteral(" #") + QString::number(pullRequest.number);
}

QString ActivityNotification::body() const {
  const std::optional<PRActivityEvent> primary = primaryEvent();
  if (!primary)
    return compactPRTitle();
  const QString text = eventPreview(*primary);
  if (text.isEmpty())
    return isCommentLike(primary->type) ? QStringLiteral("Open the PR to read this comment.") : compactPRTitle();
  // The same test as for the summary title, which names nobody, so the author goes in front of the
  // text here. The prefix can push a text past the limit, hence the second cap: 10 characters of
  // name, 2 of separator and 240 of text make 252.
  if (commentCount() >= 2 && !isMention(primary->type) && primary->actor)
    return cappedPreview(*primary->actor + QStringLiteral(": ") + text);
  return text;
}

QString ActivityNotification::compactPRTitle() const {
  static const QRegularExpression conventionalPrefix(
      QStringLiteral(R"(^(?:feat|fix|refactor|perf|docs|test|chore|build|ci|style|revert)(?:\(([^)]+)\))?!?:\s*)"),
      QRegularExpression::CaseInsensitiveOption);
  // Cleaned before matching, since the pattern is anchored at the very start of the title.
  const QString title = preview(pullRequest.title);
  const QRegularExpressionMatch match = conventionalPrefix.match(title);
  if (!match.hasMatch())
    return title;
  const QString rest = title.mid(match.capturedEnd());
  // A title that is just a prefix, such as "fix:", is shown whole rather than as nothing.
  // Otherwise "feat(parser)!: add x" becomes "parser: add x" and "fix: y" becomes "y".
  if (rest.isEmpty())
    return title;
  const QString scope = match.captured(1);
  return scope.isEmpty() ? rest : scope + QStringLiteral(": ") + rest;
}

QString ActivityNotification::preview(const QString &markdown) {
  static const QRegularExpression htmlComment(QStringLiteral("(?s)<!--.*?-->"));
  // Line starts and ends after any line break: text typed in a browser comes with "\r\n".
  static const QRegularExpression codeFence(
      QStringLiteral(R"((*ANY)(?m)^[ \t]*(?:`{3,}|~{3,})(?:[A-Za-z0-9_+#.-]+)?[ \t]*$)"));
  static const QRegularExpression blockMarker(QStringLiteral(R"((*ANY)(?m)^[ \t]{0,3}(?:#{1,6}[ \t]+|>[ \t]?))"));
  QString text = markdown;
  // The order matters: the fence and marker patterns need the line breaks, so white space is
  // collapsed last. "## Fix\r\n> now" reaches InlineMarkdown as "Fix\r\nnow". Just the fence lines
  // go; the code between them stays in the preview.
  text.remove(htmlComment);
  text.remove(codeFence);
  text.remove(blockMarker);
  return cappedPreview(collapsedWhitespace(InlineMarkdown::plainText(text)));
}

QString ActivityNotification::cappedPreview(const QString &text) {
  if (text.size() <= previewLimit) // never more characters than code units
    return text;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  qsizetype prefixEnd = -1;
  while (graphemes.toNextBoundary() >= 0) {
    ++count;
    // Remembers the end of the 239th grapheme, which leaves one place for the ellipsis.
    if (count == previewLimit - 1)
      prefixEnd = graphemes.position();
    // Stops at the 241st grapheme, enough to know the text is too long, so a huge comment is not
    // walked to its end. By then prefixEnd has been set.
    if (count > previewLimit)
      break;
  }
  if (count <= previewLimit)
    return text;
  QString prefix = text.left(prefixEnd);
  const qsizetype lastBlank = prefix.lastIndexOf(QLatin1Char(' '));
  // Goes back to the last space so that no word is cut in half; if that is at 233, the result is
  // 233 units and the ellipsis. Text without a space is cut at the 239th grapheme.
  if (lastBlank >= 0)
    prefix.truncate(lastBlank);
  return trimmedBlanks(prefix) + QChar(0x2026);
}

QJsonObject ActivityNotification::toJson() const {
  return json::Writer::object(*this);
}

// The key names have to match those in decode, which requires both.
void ActivityNotification::write(json::Writer &w) const {
  w.beginObject();
  w.key("pullRequest"_L1);
  pullRequest.write(w);
  w.key("events"_L1);
  w.array(events);
  w.endObject();
}

// The values are matched to the members by position, so this order must follow the order of their
// declaration.
ActivityNotification ActivityNotification::decode(const json::Value &value) {
  return ActivityNotification{value.required<PullRequest>("pullRequest"),
                              value.required<std::vector<PRActivityEvent>>("events")};
}

} // namespace zorvane
