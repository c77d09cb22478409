#pragma once

#include <QIcon>
#include <QImage>

#include <optional>

namespace zorvane::StatusIcon {

// What the tray shows. Linux trays show pictures, not text, so the count is drawn into the icon.
struct Appearance {
  bool showsMark = true;           // the brand mark on its tile
  std::optional<qint64> count;     // a count badge (with the mark) or the count alone
  bool warning = false;            // the last refresh failed: a warning sign instead of the count
  std::optional<int> loadingFrame; // the first load: a turning arc, frame 0 to frameCount - 1

  bool operator==(const Appearance &) const = default;
};

constexpr int frameCount = 8;

// The count as the icon can hold it: up to 99, then "99+".
QString countText(qint64 count);

// The brand mark from the "zorvane-mark.svg" resource, drawn in one colour; null when the
// resource cannot be read.
QImage mark(int size, const QColor &color);

// One picture of the icon at `size` pixels, legible on light and dark panels alike.
QImage render(const Appearance &appearance, int size);
// The icon at the sizes trays ask for.
QIcon icon(const Appearance &appearance);

} // namespace zorvane::StatusIcon
