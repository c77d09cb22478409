/*
 * Shows a column of texts with a remove button each, above an entry field. Typed text goes
 * straight to the add callback, and a click on a row's button goes to the remove callback; neither
 * changes the rows. They change when the caller answers with setItems, which rebuilds them from
 * m_items. The rows' layout ends in a stretch, so its item count is one more than the number of
 * rows.
 */
#include "settings/EditableTokenList.h"

#include "menubar/ZorvaneTheme.h"
#include "settings/ElidedLineLabel.h"
#include "settings/ListEditorParts.h"
#include "settings/TokenInput.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvane {

namespace {

constexpr int rowHeight = 26;
constexpr int listPadding = 8;
// Four rows need 26 * 4 + 8 = 112 pixels and fit; five would need 138, so the area stays at 130
// and scrolls.
constexpr int listMaxHeight = 130;

class TokenRow final : public QWidget {
public:
  TokenRow(const QString &text, bool divider, const EditableTokenList::Action &remove, QWidget *parent)
      : QWidget(parent), m_divider(divider) {
    setFixedHeight(rowHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 3, 2, 3);
    layout->setSpacing(8);
    layout->addWidget(new ElidedLineLabel(text, Qt::ElideMiddle, this), 1, Qt::AlignVCenter);
    button =
        ListEditorParts::symbolButton(QStringLiteral("minus.circle.fill"), ZorvaneTheme::Color::secondaryForeground, 14,
                                      QStringLiteral("Remove ") + text, this);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    // Text and callback are copied into the connection, and an empty callback is skipped because
    // calling it would throw.
    QObject::connect(button, &QToolButton::clicked, this, [remove, text] {
      if (remove)
        remove(text);
    });
  }

  bool hasDivider() const { return m_divider; }
  QToolButton *button = nullptr;

protected:
  void paintEvent(QPaintEvent *) override {
    if (m_divider)
      ListEditorParts::paintRowDivider(this);
  }

private:
  bool m_divider;
};

} // namespace

EditableTokenList::EditableTokenList(const QString &placeholder, Action add, Action remove, QWidget *parent)
    : QWidget(parent), m_remove(std::move(remove)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  m_area = new QScrollArea(this);
  m_rows = ListEditorParts::makeRowArea(m_area, new QWidget, listPadding);
  layout->addWidget(m_area);

  // Blank text still reaches the caller on Return, which ignores it.
  const ListEditorParts::Entry entry = ListEditorParts::addEntryRow(
      layout, placeholder, this, [](const QString &text) { return TokenInput::normalize(text).has_value(); },
      std::move(add));
  m_field = entry.field;
  m_addButton = entry.add;
}

void EditableTokenList::setItems(const std::vector<QString> &items) {
  // An unchanged list keeps its widgets, so a refresh for some other setting does not rebuild the
  // rows.
  if (items == m_items)
    return;
  m_items = items;
  rebuildRows();
}

void EditableTokenList::rebuildRows() {
  ListEditorParts::clearRows(m_rows);
  const int count = static_cast<int>(m_items.size());
  for (int i = 0; i < count; ++i) {
    const bool last = m_items[static_cast<size_t>(i)] == m_items.back();
    // Inserting at i keeps the stretch behind the rows.
    m_rows->insertWidget(i, new TokenRow(m_items[static_cast<size_t>(i)], !last, m_remove, m_rows->parentWidget()));
  }
  ListEditorParts::fitRowArea(m_area, count, rowHeight, listPadding, listMaxHeight);
}

QToolButton *EditableTokenList::removeButton(int index) const {
  // The stretch is the last item and has no widget, so the highest valid index is count() - 2.
  if (index < 0 || index >= m_rows->count() - 1)
    return nullptr;
  return static_cast<TokenRow *>(m_rows->itemAt(index)->widget())->button;
}

int EditableTokenList::dividerCount() const {
  int dividers = 0;
  for (int i = 0; i < m_rows->count() - 1; ++i)
    dividers += static_cast<TokenRow *>(m_rows->itemAt(i)->widget())->hasDivider() ? 1 : 0;
  return dividers;
}

} // namespace zorvane
