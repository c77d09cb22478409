#include "menubar/InboxListModel.h"

#include "inbox/PullRequestDeduplicator.h"
#include "menubar/RelativeTime.h"

#include <QCoreApplication>

#include <algorithm>

namespace zorvane {

namespace {

// Spacing of the popover's list, in device-independent pixels.
constexpr int listPadding = 16, sectionSpacing = 18, rowSpacing = 9, emptySpacing = 5;

// A new list that takes more steps than this (a new sort order, a section shown in full) is told
// as a reset: the view lays every row out again either way, and a step each is slower. Every row
// that arrives or moves is a step, a run of rows that leave one.
constexpr int maxSteps = 24;

// Which of `values` (all different) make up a longest increasing subsequence.
std::vector<char> longestIncreasing(const std::vector<int> &values) {
  std::vector<int> tails; // per length, the index of the smallest value that ends such a run
  std::vector<int> previous(values.size(), -1);
  for (size_t i = 0; i < values.size(); ++i) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                     [&](int index, int value) { return values[size_t(index)] < value; });
    if (at != tails.begin())
      previous[i] = *(at - 1);
    if (at == tails.end())
      tails.push_back(int(i));
    else
      *at = int(i);
  }
  std::vector<char> in(values.size(), 0);
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
    in[size_t(i)] = 1;
  return in;
}

// Moves the element at `from` to `to`, shifting those between.
template <typename T> void moveElement(std::vector<T> &v, int from, int to) {
  if (from < to)
    std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
  else
    std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
}

} // namespace

bool InboxListModel::Row::sameContents(const Row &o) const {
  if (kind != o.kind || key != o.key || sectionId != o.sectionId || sectionTitle != o.sectionTitle ||
      color != o.color || count != o.count || collapsed != o.collapsed || dimmed != o.dimmed || text != o.text ||
      accessibleText != o.accessibleText || gapBefore != o.gapBefore || gapAfter != o.gapAfter)
    return false;
  return kind != Kind::card || ((pr.sharesRecordWith(o.pr) || InboxPRCard::showsTheSame(pr, o.pr)) &&
                                RelativeTime::sameText(pr->updatedAt, builtAt, o.builtAt));
}

bool InboxListModel::keep(Row &current, Row &incoming) {
  if (!current.sameContents(incoming))
    return false;
  if (current.kind == Kind::card)
    current.pr = std::move(incoming.pr);
  return true;
}

InboxListModel::InboxListModel(QObject *parent) : QAbstractListModel(parent) {}

const QList<int> &InboxListModel::timeRoles() {
  static const QList<int> roles{relativeTimeRole, Qt::AccessibleTextRole};
  return roles;
}

std::vector<InboxListModel::Row> InboxListModel::rowsFor(std::vector<InboxPopoverSection> sections,
                                                         const QSet<QString> &collapsed, bool showMoreRow,
                                                         const QDateTime &now) {
  return rowsFor(std::move(sections), collapsed, showMoreRow, now, {});
}

void InboxListModel::setSections(std::vector<InboxPopoverSection> sections, const QSet<QString> &collapsed,
                                 bool showMoreRow, const QDateTime &now) {
  setRows(rowsFor(std::move(sections), collapsed, showMoreRow, now, m_rows));
}

std::vector<InboxListModel::Row> InboxListModel::rowsFor(std::vector<InboxPopoverSection> sections,
                                                         const QSet<QString> &collapsed, bool showMoreRow,
                                                         const QDateTime &now, const std::vector<Row> &current) {
  // The first card of each record in `current`, the one whose key has no suffix for a repeat: from
  // the last, so that the first is left.
  QHash<const PullRequest *, const Row *> shown;
  shown.reserve(qsizetype(current.size()));
  for (auto row = current.rbegin(); row != current.rend(); ++row) {
    if (row->kind == Kind::card)
      shown.insert(&*row->pr, &*row);
  }
  std::vector<Row> rows;
  size_t expected = 0;
  for (const InboxPopoverSection &section : sections)
    expected += size_t(section.rows.visibleCount()) + 2;
  rows.reserve(expected);
  for (InboxPopoverSection &section : sections) {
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
      row.pr = std::move(section.rows.pullRequests[size_t(i)]);
      if (const Row *before = shown.value(&*row.pr); before && before->sectionId == section.id) {
        row.key = before->key;
      } else {
        row.key.reserve(section.id.size() + row.pr->repo.size() + 24);
        row.key += QLatin1String("c:") + section.id + QLatin1Char(':');
        PullRequestDeduplicator::appendIdentity(row.key, row.pr);
      }
      row.builtAt = now;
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

QHash<QString, int> InboxListModel::uniqueKeys(std::vector<Row> &rows) {
  QHash<QString, int> at;
  at.reserve(qsizetype(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    // A pull request listed twice in a section makes two rows all the same.
    for (int repeat = 2; at.contains(rows[i].key); ++repeat)
      rows[i].key += QLatin1Char(':') + QString::number(repeat);
    at.insert(rows[i].key, int(i));
  }
  return at;
}

void InboxListModel::setRows(std::vector<Row> rows) {
  if (m_rows.empty() || rows.empty()) {
    uniqueKeys(rows);
    replaceAll(std::move(rows));
    return;
  }
  // Most refreshes leave every row where it was.
  if (std::equal(rows.begin(), rows.end(), m_rows.begin(), m_rows.end(),
                 [](const Row &a, const Row &b) { return a.key == b.key; })) {
    takeContents(rows, std::vector<char>(rows.size(), 1));
    return;
  }
  if (!moveRowsInto(rows))
    replaceAll(std::move(rows));
}

bool InboxListModel::moveRowsInto(std::vector<Row> &rows) {
  const QHash<QString, int> target = uniqueKeys(rows); // where each row goes
  std::vector<int> to(m_rows.size());                  // per current row: its new index, -1 when it leaves
  std::vector<char> stays(rows.size(), 0);             // per new row: whether it is a current one
  std::vector<int> kept;                               // the new indexes of the rows that stay, in today's order
  kept.reserve(m_rows.size());
  int steps = 0;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    to[i] = target.value(m_rows[i].key, -1);
    if (to[i] < 0) {
      steps += i == 0 || to[i - 1] >= 0;
      continue;
    }
    stays[size_t(to[i])] = 1;
    kept.push_back(to[i]);
  }
  for (size_t t = 0; t < rows.size(); ++t)
    steps += !stays[t];
  // The longest run of rows already in order stays put; the others move.
  std::vector<char> placed = longestIncreasing(kept);
  std::vector<int> movers;
  for (size_t k = 0; k < kept.size(); ++k)
    if (!placed[k])
      movers.push_back(kept[k]);
  if (steps + qsizetype(movers.size()) > maxSteps)
    return false;

  // Rows that leave, the last first so that the indexes before them hold.
  for (int last = int(m_rows.size()) - 1; last >= 0; --last) {
    if (to[size_t(last)] >= 0)
      continue;
    int first = last;
    while (first > 0 && to[size_t(first - 1)] < 0)
      --first;
    beginRemoveRows({}, first, last);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    to.erase(to.begin() + first, to.begin() + last + 1);
    endRemoveRows();
    last = first;
  }
  // Rows that move, each to just after the last placed row that comes before it; the placed rows
  // are in their new order all along.
  std::sort(movers.begin(), movers.end());
  for (const int mover : movers) {
    const int from = int(std::find(to.begin(), to.end(), mover) - to.begin());
    int before = 0;
    for (size_t i = 0; i < to.size(); ++i) {
      if (!placed[i])
        continue;
      if (to[i] > mover)
        break;
      before = int(i) + 1;
    }
    int at = from;
    if (before != from && before != from + 1) {
      beginMoveRows({}, from, from, {}, before);
      at = before > from ? before - 1 : before;
      moveElement(m_rows, from, at);
      moveElement(to, from, at);
      moveElement(placed, from, at);
      endMoveRows();
    }
    placed[size_t(at)] = 1;
  }
  // Rows that arrive: every row before them is in its place by now.
  for (size_t t = 0; t < rows.size();) {
    if (stays[t]) {
      ++t;
      continue;
    }
    size_t end = t;
    while (end < rows.size() && !stays[end])
      adopt(rows[end++]);
    beginInsertRows({}, int(t), int(end) - 1);
    m_rows.insert(m_rows.begin() + qsizetype(t), std::make_move_iterator(rows.begin() + qsizetype(t)),
                  std::make_move_iterator(rows.begin() + qsizetype(end)));
    endInsertRows();
    t = end;
  }
  takeContents(rows, stays);
  if (steps > 0 || !movers.empty())
    m_avatarRowsStale = true;
  return true;
}

template <typename Changes> void InboxListModel::changeRows(Changes changes, const QList<int> &roles) {
  int first = -1; // of the run of changed rows being gathered
  auto report = [&](size_t end) {
    if (first < 0)
      return;
    m_avatarRowsStale = true;
    Q_EMIT dataChanged(index(first), index(int(end) - 1), roles);
    first = -1;
  };
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (!changes(i)) {
      report(i);
      continue;
    }
    if (first < 0)
      first = int(i);
  }
  report(m_rows.size());
}

void InboxListModel::takeContents(std::vector<Row> &rows, const std::vector<char> &stays) {
  changeRows([&](size_t i) {
    if (!stays[i] || keep(m_rows[i], rows[i]))
      return false;
    m_rows[i] = std::move(adopt(rows[i]));
    return true;
  });
}

void InboxListModel::setTime(const QDateTime &now) {
  changeRows(
      [&](size_t i) {
        Row &row = m_rows[i];
        if (row.kind != Kind::card || RelativeTime::sameText(row.pr->updatedAt, row.builtAt, now))
          return false;
        row.builtAt = now;
        row.m_card.reset();
        adopt(row);
        return true;
      },
      timeRoles());
}

void InboxListModel::replaceAll(std::vector<Row> rows) {
  beginResetModel();
  // A row that stays as it was keeps what was made for it.
  QHash<QString, Row *> current;
  current.reserve(qsizetype(m_rows.size()));
  for (Row &row : m_rows)
    current.insert(row.key, &row);
  for (Row &row : rows) {
    const auto found = current.find(row.key);
    if (found != current.end() && keep(**found, row)) {
      row = std::move(**found);
      current.erase(found);
    } else {
      adopt(row);
    }
  }
  m_rows = std::move(rows);
  m_avatarRowsStale = true;
  endResetModel();
}

QList<int> InboxListModel::rowsWithAvatar(const QUrl &url) const {
  if (m_avatarRowsStale) {
    m_avatarRows.clear();
    for (size_t i = 0; i < m_rows.size(); ++i) {
      if (m_rows[i].kind == Kind::card && m_rows[i].pr->authorAvatarURL)
        m_avatarRows.insert(*m_rows[i].pr->authorAvatarURL, int(i));
    }
    m_avatarRowsStale = false;
  }
  return m_avatarRows.values(url);
}

const InboxPRCard::Content &InboxListModel::card(int index) const {
  const Row &r = row(index);
  if (!r.m_card)
    r.m_card = std::make_shared<const InboxPRCard::Content>(InboxPRCard::content(r.pr, r.builtAt));
  return *r.m_card;
}

int InboxListModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InboxListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rowCount())
    return {};
  const Row &r = row(index.row());
  if (role == relativeTimeRole)
    return r.kind == Kind::card ? QVariant(card(index.row()).updated) : QVariant();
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
