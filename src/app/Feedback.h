#pragma once

#include "platform/InfoDictionary.h"

#include <QString>
#include <QUrl>

namespace zorvane::Feedback {

// The mail link behind the feedback actions, built anew on every call.
QUrl currentMailURL();

// The link for a given build and system line (e.g. "Debian GNU/Linux 12 (bookworm)").
QUrl mailURL(const InfoDictionary &info, const QString &systemLine, const QString &address);

// The running system as the feedback body names it.
QString systemLine();

} // namespace zorvane::Feedback
