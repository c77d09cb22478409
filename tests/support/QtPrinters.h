#pragma once

#include <QString>

#include <ostream>

// Readable QString values in GoogleTest failure messages. Must live in the
// namespace of QString (the global one) to be found.
inline void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}
