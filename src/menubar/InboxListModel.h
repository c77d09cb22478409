#pragma once

#include "menubar/InboxPRCard.h"
#include "menubar/InboxPopoverContent.h"

#include <QAbstractListModel>
#include <QMultiHash>

#include <memory>
#include <vector>

namespace zorvane {

// The popover's sections flattened into one list: section headers, cards, "Nothing here" lines
// and show-more rows. A new content keeps the rows that stay: it reports the rows that left,
// moved, arrived or changed, so a refresh that touches one card repaints one row and one that
// moves a card keeps every other row, its measurements and the indexes held on it. A first
// list, and one that would take more than a few such steps, comes whole, as a reset.
class InboxListModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum class Kind { header, card, placeholder, showMore };
  // A card's relative time, "Updated 5 minutes ago".
  static constexpr int relativeTimeRole = Qt::UserRole + 1;
  // What a card's relative time changes: the time and what a screen reader reads, the roles
  // setTime() reports. None of them moves a card's height.
  static const QList<int> &timeRoles();

  struct Row {
    Kind kind = Kind::card;
    QString sectionId;
    QString sectionTitle;
    ZorvaneTheme::Color color = ZorvaneTheme::Color::primary;
    // Header: all rows of the section, whether it is collapsed, whether it shows any row.
    qsizetype count = 0;
    bool collapsed = false;
    bool dimmed = false; // a section without visible rows is drawn faded
    // Card: the pull request and when the content was built. The card's texts are made when it is
    // first shown (InboxListModel::card), then kept.
    SharedPullRequest pr;
    QDateTime builtAt;
    // Show-more row: its text and what a screen reader says.
    QString text;
    QString accessibleText;
    // Space above and below the row, part of its height.
    int gapBefore = 0;
    int gapAfter = 0;

    // Rows with equal keys are the same row of the list, perhaps with other contents: the kind, the
    // section and, for cards, the pull request's identity. Set by rowsFor(); the model keeps them
    // unique (a pull request listed twice in a section gets a suffix the second time).
    QString key;
    // Whether the row shows what `other` shows; for a card, what the card says, its relative time too.
    bool sameContents(const Row &other) const;
    // Changes whenever the row's contents do: with the key, what a measurement of the row is valid for.
    quint64 revision() const { return m_revision; }

  private:
    friend class InboxListModel;
    mutable std::shared_ptr<const InboxPRCard::Content> m_card; // apart: rows are moved and copied whole
    quint64 m_revision = 0;
  };

  explicit InboxListModel(QObject *parent = nullptr);

  // The rows for the sections, as the popover shows them; the cards take the sections' pull requests.
  static std::vector<Row> rowsFor(std::vector<InboxPopoverSection> sections, const QSet<QString> &collapsed,
                                  bool showMoreRow, const QDateTime &now);

  void setRows(std::vector<Row> rows);
  // The cards' relative times as at `now`, all else as it is: the cards whose time reads otherwise
  // change, the others stay as they are.
  void setTime(const QDateTime &now);
  // setRows(rowsFor(...)), where a card that shows the record a current one shows in its section
  // takes that card's key as it is rather than working it out again.
  void setSections(std::vector<InboxPopoverSection> sections, const QSet<QString> &collapsed, bool showMoreRow,
                   const QDateTime &now);
  const Row &row(int index) const { return m_rows[size_t(index)]; }
  // The texts of the card in `index`, made on first use.
  const InboxPRCard::Content &card(int index) const;
  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

  // The rows whose card shows this avatar.
  QList<int> rowsWithAvatar(const QUrl &url) const;

private:
  static std::vector<Row> rowsFor(std::vector<InboxPopoverSection> sections, const QSet<QString> &collapsed,
                                  bool showMoreRow, const QDateTime &now, const std::vector<Row> &current);
  // Takes `rows` in place of the current ones by removing, moving and inserting rows; false, with
  // nothing changed, when that would take more steps than starting again.
  bool moveRowsInto(std::vector<Row> &rows);
  // Makes the keys of `rows` unique; the index of each row by its key.
  static QHash<QString, int> uniqueKeys(std::vector<Row> &rows);
  void replaceAll(std::vector<Row> rows);
  // The contents of the rows marked in `stays`, each already in its place; reports those that changed.
  void takeContents(std::vector<Row> &rows, const std::vector<char> &stays);
  // Calls `changes` with each row; reports those for which it says it changed them, with `roles`.
  template <typename Changes> void changeRows(Changes changes, const QList<int> &roles = {});
  // Whether `current` shows what `incoming` does; if so it takes the fields no card shows, so that
  // what the card's actions use is new, and keeps what was made for it.
  static bool keep(Row &current, Row &incoming);
  // Marks `row` as new contents.
  Row &adopt(Row &row) {
    row.m_revision = ++m_lastRevision;
    return row;
  }

  std::vector<Row> m_rows;
  quint64 m_lastRevision = 0;
  // Made when first asked for after the rows changed.
  mutable QMultiHash<QUrl, int> m_avatarRows;
  mutable bool m_avatarRowsStale = true;
};

} // namespace zorvane
