/*
 * Builds the shared look of settings pages from nested Qt layouts. A form is a scroll area whose
 * column holds sections, and a section stacks an optional header, a painted box of rows and an
 * optional footer. The addRow overloads and addLabeledRow all end in one function that wraps the
 * content in a SectionRow. Separators are worked out at paint time from the rows then showing, so
 * nothing has to be updated when a row is hidden.
 */
#include "settings/SettingsForm.h"

#include "menubar/ZorvaneTheme.h"
#include "settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zorvane {

namespace {

// The rounded box behind a section's rows.
class SectionBox final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ZorvaneTheme::borderColor(), 1));
    p.setBrush(ZorvaneTheme::surfaceColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

// One row; it draws the line that separates it from a visible row above.
class SectionRow final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    if (!hasVisibleRowAbove())
      return;
    QPainter p(this);
    p.setPen(QPen(ZorvaneTheme::borderColor(), 1));
    p.drawLine(QPointF(12, 0.5), QPointF(width() - 12, 0.5));
  }

private:
  // Children are listed in the order they were added, which is also the rows' order from top to
  // bottom, so the search can stop on reaching this row. With rows A, B, C and B hidden, C still
  // finds A and draws its line; with only A hidden, B finds nothing and draws none.
  bool hasVisibleRowAbove() const {
    for (QObject *sibling : parentWidget()->children()) {
      if (sibling == this)
        return false;
      if (auto *row = dynamic_cast<SectionRow *>(sibling); row && !row->isHidden())
        return true;
    }
    return false;
  }
};

} // namespace

// An empty header or footer creates no label, so headerLabel or footerLabel then returns null.
SettingsSection::SettingsSection(const QString &header, const QString &footer, QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  if (!header.isEmpty()) {
    m_header = SettingsStyle::plainLabel(header, this);
    QFont font = SettingsStyle::calloutFont();
    font.setWeight(QFont::DemiBold);
    m_header->setFont(font);
    m_header->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(m_header);
  }
  m_box = new SectionBox(this);
  m_rows = new QVBoxLayout(m_box);
  m_rows->setContentsMargins(0, 2, 0, 2);
  m_rows->setSpacing(0);
  layout->addWidget(m_box);
  if (!footer.isEmpty()) {
    m_footer = SettingsStyle::captionLabel(footer, this);
    m_footer->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_footer);
  }
}

QWidget *SettingsSection::addRow(QWidget *content) {
  auto *row = new SectionRow(m_box);
  auto *layout = new QVBoxLayout(row);
  layout->setContentsMargins(12, 8, 12, 8);
  // Adding the content to the layout makes it a child of the row, so Qt deletes it together with
  // the row.
  layout->addWidget(content);
  m_rows->addWidget(row);
  return row;
}

QWidget *SettingsSection::addRow(std::initializer_list<QWidget *> widgets, bool stretchAfterLast) {
  // Has no parent yet; addRow(content) gives it one.
  auto *content = new QWidget;
  auto *layout = new QHBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget *widget : widgets)
    layout->addWidget(widget, 0, Qt::AlignVCenter);
  if (stretchAfterLast)
    layout->addStretch(1);
  return addRow(content);
}

QWidget *SettingsSection::addLabeledRow(const QString &label, QWidget *control) {
  auto *content = new QWidget;
  auto *layout = new QHBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  QLabel *text = SettingsStyle::plainLabel(label, content);
  // With a buddy set, an ampersand in the label text marks a shortcut key that focuses the
  // control.
  text->setBuddy(control);
  layout->addWidget(text, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  layout->addWidget(control, 0, Qt::AlignVCenter);
  return addRow(content);
}

SettingsForm::SettingsForm(QWidget *parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // Lets the content follow the viewport's width, so captions wrap; horizontal scrolling is
  // switched off.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The window's backdrop shows through.
  viewport()->setAutoFillBackground(false);
  auto *content = new QWidget;
  m_layout = new QVBoxLayout(content);
  m_layout->setContentsMargins(28, 12, 28, 24);
  m_layout->setSpacing(18);
  // This stretch must remain the last item: it takes up spare height and keeps the sections at the
  // top.
  m_layout->addStretch(1);
  setWidget(content);
  content->setAutoFillBackground(false); // setWidget turned it on
}

void SettingsForm::addWidget(QWidget *widget) {
  // Inserts just before the closing stretch. With two widgets present the count is 3, so the new
  // one goes in at index 2.
  m_layout->insertWidget(m_layout->count() - 1, widget);
}

SettingsSection *SettingsForm::addSection(const QString &header, const QString &footer) {
  auto *section = new SettingsSection(header, footer);
  addWidget(section);
  return section;
}

} // namespace zorvane
