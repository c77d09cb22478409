#include "platform/Clipboard.h"
#include "platform/UrlOpener.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>

namespace zorvane {

bool DesktopUrlOpener::open(const QUrl &url) {
  return QDesktopServices::openUrl(url);
}

DesktopUrlOpener &DesktopUrlOpener::shared() {
  static DesktopUrlOpener opener;
  return opener;
}

void DesktopClipboard::setPlainText(const QString &text) {
  // A mime object with the one format, so nothing richer is offered beside it.
  auto *data = new QMimeData;
  data->setText(text);
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

DesktopClipboard &DesktopClipboard::shared() {
  static DesktopClipboard clipboard;
  return clipboard;
}

} // namespace zorvane
