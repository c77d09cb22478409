#pragma once

#include <QString>

namespace zorvane::InlineMarkdown {

// The visible text of Markdown read with inline syntax only: emphasis, strikethrough, code spans,
// links, images and autolinks reduce to their text; backslash escapes and entities are resolved;
// whitespace and everything else (block syntax, raw HTML) stay as written.
QString plainText(const QString &markdown);

} // namespace zorvane::InlineMarkdown
