#pragma once

#include <QString>

namespace zorvane {

// Text that comes from GitHub (titles, logins, repository names, comments), made safe to show on
// screen and in notifications.
namespace OutsideText {

// `text` without the bidirectional embedding, override and isolate controls (U+202A to U+202E,
// U+2066 to U+2069): they would let a title show in another order than it was written
// ("Fix \u202Egnp.exe" reads "Fix exe.png") or reorder what follows it. NUL, which cuts a text
// short on its way to the notification service, becomes U+FFFD. The marks U+200E, U+200F and
// U+061C stay: right-to-left text needs them, and they cannot reverse a run of letters.
// Text with none of these is returned shared, not copied.
QString neutralized(const QString &text);

} // namespace OutsideText

} // namespace zorvane
