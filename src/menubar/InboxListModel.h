#pragma once

#include "menubar/InboxPRCard.h"
#include "menubar/InboxPopoverContent.h"

#include <QAbstractListModel>
#include <QMultiHash>

#include <vector>

namespace zorvane {

// The popover's sections flattened into one list: section headers, cards, "Nothing here" lines
// and show-more rows. A new content that keeps the same rows only reports the rows that changed,
// so a refresh that touches one card repaints one row.
class InboxListModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum class Kind { header, card, placeholder, showMore };

  struct Row {
    Kind kind = Kind::card;
    QString sectionId;
    QString sectionTitle;
    ZorvaneTheme::Color color = ZorvaneTheme::Color::primary;
    // Header: all rows of the section, whether it is collapsed, whether it shows any row.
    qsizetype count = 0;
    bool collapsed = false;
    bool dimmed = false; // a section without visible rows is drawn faded
    // Card: the pull request, when the content was built and the update time as of then. The card's
    // texts are made when it is first shown (InboxListModel::card), then kept.
    PullRequest pr;
    QDateTime builtAt;
    QString updated;
    // Show-more row: its text and what a screen reader says.
    QString text;
    QString accessibleText;
    // Space above and below the row, part of its height.
    int gapBefore = 0;
    int gapAfter = 0;

    // Rows with equal keys (and, for cards, equal addresses) are the same row of the list, perhaps
    // with other contents: the kind and the section. Set by rowsFor().
    QString key;
    bool sameContents(const Row &other) const;

  private:
    friend class InboxListModel;
    mutable std::optional<InboxPRCard::Content> m_card;
  };

  explicit InboxListModel(QObject *parent = nullptr);

  // The rows for the sections, as the popover shows them.
  static std::vector<Row> rowsFor(const std::vector<InboxPopoverSection> &sections, const QSet<QString> &collapsed,
                                  bool showMoreRow, const QDateTime &now);

  void setRows(std::vector<Row> rows);
  const Row &row(int index) const { return m_rows[size_t(index)]; }
  // The texts of the card in `index`, made on first use.
  const InboxPRCard::Content &card(int index) const;
  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

  // The rows whose card shows this avatar.
  QList<int> rowsWithAvatar(const QUrl &url) const { return m_avatarRows.values(url); }

private:
  void indexAvatars();

  std::vector<Row> m_rows;
  QMultiHash<QUrl, int> m_avatarRows;
};

} // namespace zorvane
