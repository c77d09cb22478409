#include "menubar/InboxListModel.h"

#include <QCoreApplication>

namespace zorvane {

namespace {

// Spacing of the popover's list, in device-independent pixels.
constexpr int listPadding = 16, sectionSpacing = 18, rowSpacing = 9, emptySpacing = 5;

} // namespace

bool InboxListModel::Row::sameContents(const Row &o) const {
  return kind == o.kind && key == o.key && sectionId == o.sectionId && sectionTitle == o.sectionTitle &&
         color == o.color && count == o.count && collapsed == o.collapsed && dimmed == o.dimmed &&
         updated == o.updated && pr == o.pr && text == o.text && accessibleText == o.accessibleText &&
         gapBefore == o.gapBefore && gapAfter == o.gapAfter;
}

InboxListModel::InboxListModel(QObject *parent) : QAbstractListModel(parent) {}

std::vector<InboxListModel::Row> InboxListModel::rowsFor(const std::vector<InboxPopoverSection> &sections,
                                                         const QSet<QString> &collapsed, bool showMoreRow,
                                                         const QDateTime &now) {
  std::vector<Row> rows;
  size_t expected = 0;
  for (const InboxPopoverSection &section : sections)
    expected += size_t(section.rows.visibleCount()) + 2;
  rows.reserve(expected);
  for (const InboxPopoverSection &section : sections) {
    const qsizetype visible = section.rows.visibleCount();
    Row header;
    header.kind = Kind::header;
    header.sectionId = section.id;
    header.sectionTitle = section.title;
    header.color = section.color;
    header.count = qsizetype(section.rows.pullRequests.size());
    header.collapsed = collapsed.contains(section.id);
    header.dimmed = visible == 0;
    header.gapBefore = rows.empty() ? listPadding : sectionSpacing;
    header.key = QStringLiteral("h:") + section.id;
    rows.push_back(header);
    if (header.collapsed)
      continue;
    auto start = [&](Kind kind) {
      Row row;
      row.kind = kind;
      row.sectionId = section.id;
      row.sectionTitle = section.title;
      row.color = section.color;
      row.dimmed = header.dimmed;
      row.gapBefore = visible > 0 ? rowSpacing : emptySpacing;
      return row;
    };
    if (visible == 0) {
      Row row = start(Kind::placeholder);
      row.key = QStringLiteral("p:") + section.id;
      row.text = tr("Nothing here");
      rows.push_back(row);
      continue;
    }
    for (qsizetype i = 0; i < visible; ++i) {
      Row row = start(Kind::card);
      row.pr = section.rows.pullRequests[size_t(i)];
      row.key = QStringLiteral("c:") + section.id; // with the address, compared apart
      row.builtAt = now;
      row.updated = InboxPRCard::updatedText(row.pr, now);
      rows.push_back(std::move(row));
    }
    if (section.rows.offersShowMore(showMoreRow)) {
      Row row = start(Kind::showMore);
      row.key = QStringLiteral("m:") + section.id;
      if (section.rows.expanded) {
        row.text = tr("Show fewer");
        row.accessibleText = tr("Show fewer in ") + section.title;
      } else {
        const QString hidden = QString::number(section.rows.hiddenCount());
        row.text = tr("Show ") + hidden + tr(" more");
        row.accessibleText = tr("Show ") + hidden + tr(" more in ") + section.title;
      }
      rows.push_back(row);
    }
  }
  if (!rows.empty())
    rows.back().gapAfter = listPadding;
  return rows;
}

void InboxListModel::setRows(std::vector<Row> rows) {
  bool sameRows = rows.size() == m_rows.size();
  for (size_t i = 0; sameRows && i < rows.size(); ++i)
    sameRows = rows[i].kind == m_rows[i].kind && rows[i].key == m_rows[i].key &&
               (rows[i].kind != Kind::card || rows[i].pr.url == m_rows[i].pr.url);
  if (!sameRows) {
    beginResetModel();
    m_rows = std::move(rows);
    indexAvatars();
    endResetModel();
    return;
  }
  bool avatarsMoved = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].sameContents(m_rows[i]))
      continue;
    avatarsMoved = avatarsMoved || rows[i].pr.authorAvatarURL != m_rows[i].pr.authorAvatarURL;
    m_rows[i] = std::move(rows[i]);
    const QModelIndex changed = index(int(i));
    Q_EMIT dataChanged(changed, changed);
  }
  if (avatarsMoved)
    indexAvatars();
}

void InboxListModel::indexAvatars() {
  m_avatarRows.clear();
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i].kind == Kind::card && m_rows[i].pr.authorAvatarURL)
      m_avatarRows.insert(*m_rows[i].pr.authorAvatarURL, int(i));
  }
}

const InboxPRCard::Content &InboxListModel::card(int index) const {
  const Row &r = row(index);
  if (!r.m_card)
    r.m_card = InboxPRCard::content(r.pr, r.builtAt);
  return *r.m_card;
}

int InboxListModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InboxListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rowCount())
    return {};
  const Row &r = row(index.row());
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
    return {};
  switch (r.kind) {
  case Kind::header:
    return r.sectionTitle + QStringLiteral(", ") + QString::number(r.count);
  case Kind::card:
    return role == Qt::DisplayRole ? card(index.row()).title : card(index.row()).accessibleText();
  case Kind::placeholder:
    return r.text;
  case Kind::showMore:
    return role == Qt::DisplayRole ? r.text : r.accessibleText;
  }
  return {};
}

} // namespace zorvane
