#pragma once

#include <QList>
#include <QString>

// Commands between backticks, as error descriptions write them ("Run `gh auth login` …"), shown in
// the code face without the backticks. One rule for the popover and the settings window alike.
namespace zorvane::CodeSpans {

struct Piece {
  QString text;
  bool code = false;
  bool operator==(const Piece &) const = default;
};

// `text` cut at its code spans. Backticks pair from the left; a pair with nothing between them and
// a last backtick without a partner are text, shown as written. Neighbouring text pieces are one
// piece; an empty text has none.
QList<Piece> split(const QString &text);

// Whether any piece is code.
bool hasCode(const QList<Piece> &pieces);

// The pieces as rich text that shows everything else as written: code in <code>, its spaces
// unbreakable so that a command is not broken across lines.
QString toHtml(const QList<Piece> &pieces);

} // namespace zorvane::CodeSpans
