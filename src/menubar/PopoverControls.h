#pragma once

#include "menubar/ZorvaneTheme.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

namespace zorvane {

// Plain text in a theme colour, wrapped to at most `maxLines` lines and cut with an ellipsis;
// the whole text is its tooltip when cut. Never reads markup.
class ElidedLabel : public QWidget {
  Q_OBJECT

public:
  ElidedLabel(const QFont &font, ZorvaneTheme::Color color, int maxLines, QWidget *parent = nullptr);

  void setText(const QString &text);
  QString text() const { return m_text; }
  // Whether the text is shown cut.
  bool isElided() const;
  void setAlignment(Qt::Alignment alignment);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return m_maxLines > 1; }
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent *) override;
  bool event(QEvent *event) override;

private:
  QString m_text;
  ZorvaneTheme::Color m_color;
  int m_maxLines;
  Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
};

// A symbol drawn at a fixed size in a theme colour.
class SymbolView : public QWidget {
  Q_OBJECT

public:
  SymbolView(const QString &symbol, int size, ZorvaneTheme::Color color, QWidget *parent = nullptr);
  void setSymbol(const QString &symbol);
  QString symbol() const { return m_symbol; }
  QSize sizeHint() const override { return {m_size, m_size}; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString m_symbol;
  int m_size;
  ZorvaneTheme::Color m_color;
};

// An indeterminate circular progress indicator.
class ProgressSpinner : public QWidget {
  Q_OBJECT

public:
  explicit ProgressSpinner(int size, QWidget *parent = nullptr);
  QSize sizeHint() const override { return {m_size, m_size}; }

protected:
  void paintEvent(QPaintEvent *) override;
  void showEvent(QShowEvent *) override;
  void hideEvent(QHideEvent *) override;

private:
  int m_size;
  int m_step = 0;
  QTimer m_timer;
};

// A toolbar button of the popover header: a symbol and an optional title on a raised rounded
// rectangle. Its help text is its tooltip and its accessible name.
class ToolbarButton : public QAbstractButton {
  Q_OBJECT

public:
  ToolbarButton(const QString &symbol, const QString &help, const QString &title = {}, QWidget *parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void focusInEvent(QFocusEvent *event) override;

private:
  QString m_symbol;
  bool m_keyboardFocus = false;
};

// A one-pixel line in the border colour.
class Divider : public QWidget {
  Q_OBJECT

public:
  explicit Divider(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *) override;
};

} // namespace zorvane
