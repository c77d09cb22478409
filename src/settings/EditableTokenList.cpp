#include "settings/EditableTokenList.h"

#include "menubar/InboxPRCard.h"
#include "menubar/ZorvaneTheme.h"
#include "settings/ElidedLabel.h"
#include "settings/SettingsIcons.h"
#include "settings/TokenInput.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zorvane {

namespace {

constexpr int rowHeight = 26;
constexpr int listPadding = 8;
constexpr int listMaxHeight = 130;

class TokenRow final : public QWidget {
public:
  TokenRow(const QString &text, bool divider, const EditableTokenList::Action &remove, QWidget *parent)
      : QWidget(parent), m_divider(divider) {
    setFixedHeight(rowHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 3, 2, 3);
    layout->setSpacing(8);
    layout->addWidget(new ElidedLabel(text, Qt::ElideMiddle, this), 1, Qt::AlignVCenter);
    button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setIcon(SettingsIcons::icon(QStringLiteral("minus.circle.fill"), ZorvaneTheme::Color::secondaryForeground));
    button->setIconSize(QSize(14, 14));
    button->setToolTip(plainToolTip(QStringLiteral("Remove ") + text));
    button->setAccessibleName(QStringLiteral("Remove ") + text);
    button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    QObject::connect(button, &QToolButton::clicked, this, [remove, text] {
      if (remove)
        remove(text);
    });
  }

  bool hasDivider() const { return m_divider; }
  QToolButton *button = nullptr;

protected:
  void paintEvent(QPaintEvent *) override {
    if (!m_divider)
      return;
    QPainter p(this);
    p.setPen(QPen(ZorvaneTheme::borderColor(), 1));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
  }

private:
  bool m_divider;
};

} // namespace

EditableTokenList::EditableTokenList(const QString &placeholder, Action add, Action remove, QWidget *parent)
    : QWidget(parent), m_add(std::move(add)), m_remove(std::move(remove)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  m_area = new QScrollArea(this);
  m_area->setFrameShape(QFrame::NoFrame);
  m_area->setWidgetResizable(true);
  m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_area->viewport()->setAutoFillBackground(false);
  auto *rows = new QWidget;
  m_rows = new QVBoxLayout(rows);
  m_rows->setContentsMargins(0, listPadding / 2, 0, listPadding / 2);
  m_rows->setSpacing(0);
  m_rows->addStretch(1);
  m_area->setWidget(rows);
  rows->setAutoFillBackground(false); // setWidget turned it on
  m_area->hide();
  layout->addWidget(m_area);

  auto *entry = new QHBoxLayout;
  m_field = new QLineEdit(this);
  m_field->setPlaceholderText(placeholder);
  m_field->setClearButtonEnabled(false);
  m_addButton = new QPushButton(QStringLiteral("Add"), this);
  m_addButton->setEnabled(false);
  entry->addWidget(m_field, 1);
  entry->addWidget(m_addButton);
  layout->addLayout(entry);

  connect(m_field, &QLineEdit::textChanged, this,
          [this](const QString &text) { m_addButton->setEnabled(TokenInput::normalize(text).has_value()); });
  // Return is not gated like the button: blank text still reaches the caller, which ignores it.
  connect(m_field, &QLineEdit::returnPressed, this, &EditableTokenList::submit);
  connect(m_addButton, &QPushButton::clicked, this, &EditableTokenList::submit);
}

void EditableTokenList::submit() {
  const QString typed = m_field->text();
  // Emptied whether or not the caller takes the text.
  m_field->clear();
  if (m_add)
    m_add(typed);
}

void EditableTokenList::setItems(const std::vector<QString> &items) {
  if (items == m_items)
    return;
  m_items = items;
  rebuildRows();
}

void EditableTokenList::rebuildRows() {
  while (m_rows->count() > 1) {
    QLayoutItem *item = m_rows->takeAt(0);
    // Later: the row's own remove button may be what changed the list.
    item->widget()->hide();
    item->widget()->deleteLater();
    delete item;
  }
  const int count = static_cast<int>(m_items.size());
  for (int i = 0; i < count; ++i) {
    const bool last = m_items[static_cast<size_t>(i)] == m_items.back();
    m_rows->insertWidget(i, new TokenRow(m_items[static_cast<size_t>(i)], !last, m_remove, m_rows->parentWidget()));
  }
  m_area->setVisible(count > 0);
  m_area->setFixedHeight(std::min(rowHeight * count + listPadding, listMaxHeight));
}

QToolButton *EditableTokenList::removeButton(int index) const {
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
