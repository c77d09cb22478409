/*
 * Builds a heading as a column of three rows: an accent bar beside the brand name, the title and
 * the subtitle. The constructor does all the assembling, taking fonts and colours from
 * SettingsStyle, and afterwards the bar paints itself. The title and subtitle labels stay
 * reachable through the header's accessors.
 */
#include "settings/SettingsTabHeader.h"

#include "menubar/ZorvaneTheme.h"
#include "settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zorvane {

namespace {

// The short accent bar before the brand name.
class Capsule final : public QWidget {
public:
  explicit Capsule(QWidget *parent) : QWidget(parent) { setFixedSize(24, 3); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Asked for at each paint rather than stored, so a repaint shows whatever colour the theme
    // then gives.
    p.setBrush(ZorvaneTheme::primaryColor());
    // The radius is half the fixed height of 3, which makes both ends full half circles.
    p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
  }
};

} // namespace

SettingsTabHeader::SettingsTabHeader(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(4);

  auto *brand = new QHBoxLayout;
  brand->setSpacing(8);
  brand->addWidget(new Capsule(this), 0, Qt::AlignVCenter);
  QLabel *name = SettingsStyle::plainLabel(QStringLiteral("ZORVANE"), this);
  QFont font = SettingsStyle::caption2Font();
  font.setWeight(QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  name->setFont(font);
  SettingsStyle::setThemeColor(name, ZorvaneTheme::Color::primary);
  brand->addWidget(name, 0, Qt::AlignVCenter);
  // Takes up the spare width, so the bar and the name stay together at the leading edge.
  brand->addStretch(1);
  column->addLayout(brand);

  m_title = SettingsStyle::plainLabel(title, this);
  QFont titleFont = SettingsStyle::title2Font();
  titleFont.setWeight(QFont::DemiBold);
  m_title->setFont(titleFont);
  column->addWidget(m_title);

  m_subtitle = SettingsStyle::plainLabel(subtitle, this);
  m_subtitle->setFont(SettingsStyle::calloutFont());
  m_subtitle->setWordWrap(true);
  SettingsStyle::setThemeColor(m_subtitle, ZorvaneTheme::Color::secondaryForeground);
  column->addWidget(m_subtitle);
}

} // namespace zorvane
