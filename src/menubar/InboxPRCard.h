#pragma once

#include "inbox/PullRequest.h"
#include "menubar/ZorvaneTheme.h"

#include <QDateTime>
#include <QFont>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QPainter;
class QPixmap;
class QWidget;

namespace zorvane {

class Clipboard;

// The card of one pull request in the popover: what it says (Content), where each part goes at a
// given width (Layout), and how it is painted. The list's delegate paints cards with it, so a
// card is no widget of its own.
class InboxPRCard {
public:
  // A piece of styled text of the repository line.
  struct TextRun {
    QString text;
    qreal size = 12;
    QFont::Weight weight = QFont::Medium;
    bool operator==(const TextRun &) const = default;
  };

  // A symbol with a text, in one theme colour, with an optional tooltip.
  struct Label {
    QString text;
    QString symbol;
    ZorvaneTheme::Color color = ZorvaneTheme::Color::secondaryForeground;
    QString toolTip;
    bool operator==(const Label &) const = default;
  };

  struct Content {
    QString title;
    std::vector<TextRun> repository;
    std::optional<QString> following;
    Label status;
    bool archived = false;
    std::optional<Label> checks;
    std::optional<Label> comments;
    QString updated;
    std::vector<Label> activity;
    QString activityToolTip;
    std::optional<QUrl> avatarURL;
    QString avatarFallbackSymbol;
    ZorvaneTheme::Color avatarFallbackColor = ZorvaneTheme::Color::primary;
    QString avatarName; // "Author " and the login

    QString repositoryText() const;
    // One line a screen reader can read for the whole card.
    QString accessibleText() const;
    bool operator==(const Content &) const = default;
  };

  // Where each part of a card sits, relative to the card's top-left corner.
  struct Layout {
    int width = 0;
    int height = 0;
    QRect avatar;
    QRect title;
    QString titleText; // wrapped to at most two lines
    bool titleElided = false;
    QRect arrow;
    QRect repository;
    std::vector<TextRun> repositoryRuns; // elided in the middle when needed
    QRect following;
    QString followingText;
    bool followingElided = false;
    QRect status, archived, checks, comments, updated;
    QRect stateRow; // all of the row above: what a new update time can change
    QString checksText; // shortened when the row is too narrow
    QRect activity;
    std::vector<QRect> activityLabels;
  };

  // Outside texts are cut to what a card can show before anything measures them: a card is at
  // most some 500 pixels wide, so two title lines never show 1,000 characters, and the repository
  // line, shortened in its middle, never shows 150 characters from either end of a part. GitHub's
  // own limits (256-character titles, 39-character logins, 100-character repository names) stay
  // below these, so only made-up texts are cut.
  static constexpr qsizetype titleLength = 1000;
  static constexpr qsizetype partLength = 150;
  // The title and the author as the card shows them: on one line, cut as above.
  static QString shownTitle(const PullRequest &pr);
  static QString shownLogin(const PullRequest &pr);

  static Label statusBadge(const PullRequest &pr);
  static std::vector<TextRun> repositoryMetadata(const PullRequest &pr);
  static ZorvaneTheme::Color checksColor(const PullRequestCheckSummary &checks);
  static Content content(const PullRequest &pr, const QDateTime &now);
  // Whether content() makes the same card of both at any one time: it reads only some fields.
  static bool showsTheSame(const PullRequest &a, const PullRequest &b);

  static Layout layout(const Content &content, int width);
  // layout(content, width).height, found without laying out the texts: lists measure every card
  // but lay out only those they show.
  static int height(const Content &content, int width);

  // What decides a card's height besides the width and the fonts. Its update time is not among
  // them: a card keeps its height as time passes, whatever the time reads.
  struct HeightInputs {
    QString title;
    std::optional<QStringList> followingReasons;
    bool activity = false; // whether it has an activity row
    bool operator==(const HeightInputs &) const = default;
  };
  static HeightInputs heightInputs(const PullRequest &pr);
  // height(content(pr, now), width) without making the content: lists make the texts only of the
  // cards they show, and measure a card again only when its inputs change.
  static int height(const HeightInputs &inputs, int width);
  static int height(const PullRequest &pr, int width) { return height(heightInputs(pr), width); }
  // `avatar` may be null: the fallback symbol is drawn then. A non-null `area` (card coordinates)
  // is the part being repainted: what lies wholly outside it is not drawn.
  static void paint(QPainter &painter, const QPoint &origin, const Content &content, const Layout &layout,
                    const QPixmap *avatar, bool hovered, bool focused, const QRect &area = {});
  // The tooltip of the part under `position` (card coordinates), empty where there is none.
  static QString toolTipAt(const Content &content, const Layout &layout, const QPoint &position);

  // "Copy URL", "Copy branch name", "Hide pull request", owned by `parent`.
  static QMenu *contextMenu(const PullRequest &pr, Clipboard &clipboard,
                            std::function<void(const PullRequest &)> onHide, QWidget *parent);

  static constexpr int avatarSize = 30;
};

} // namespace zorvane
