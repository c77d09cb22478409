#pragma once

#include "menubar/CodeSpans.h"
#include "menubar/TextFitting.h"
#include "menubar/ZorvaneTheme.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

namespace zorvane {

// Plain text in a theme colour, wrapped to at most `maxLines` lines and cut with an ellipsis;
// the whole text is its tooltip when cut. Never reads markup; only setTextWithCodeSpans shows
// commands between backticks in the code face.
class ElidedLabel : public QWidget {
  Q_OBJECT

public:
  ElidedLabel(const QFont &font, ZorvaneTheme::Color color, int maxLines, QWidget *parent = nullptr);

  void setText(const QString &text);
  // Shows `text` as written, except that its code spans (CodeSpans) show in the code face without
  // their backticks.
  void setTextWithCodeSpans(const QString &text);
  // What the label shows, without the backticks of code spans.
  QString text() const { return m_text; }
  // The lines as painted at the label's width, with the ranges in the code face.
  TextFitting::Lines lines() const;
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
  void setShownText(const QString &text, QList<CodeSpans::Piece> pieces);
  // The ranges of m_laidOut in the code face.
  QList<QTextLayout::FormatRange> codeFormats() const;
  // The whole text as a tooltip, commands in the code face.
  QString wholeText() const;

  QString m_text;
  // The pieces of m_text when it has code spans, and m_text as laid out: a command keeps its
  // words on one line.
  QList<CodeSpans::Piece> m_pieces;
  QString m_laidOut;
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
