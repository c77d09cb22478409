#pragma once

#include <QPoint>
#include <QString>

#include <ostream>

// Readable Qt values in GoogleTest failure messages. Must live in the
// namespace of the Qt types (the global one) to be found.
inline void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QPoint &point, std::ostream *os) {
  *os << '(' << point.x() << ", " << point.y() << ')';
}
