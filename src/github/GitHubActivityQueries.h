#pragma once

#include "inbox/PullRequest.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zorvane {

// The aliased GraphQL fields of the activity requests. Many fields, each under
// its own alias, are joined by line feeds into one document. Every inserted
// value is written as a JSON string literal, so no outside text can change
// the query's shape.
namespace GitHubActivityQueries {

// "query NotificationActivity { <fields> }"
QString document(const QString &fields);

// A JSON string literal: quoted, with JSON escapes.
QString literal(const QString &text);

// Stands in for a pull request whose repository text is not "owner/name":
// asks for a repository with empty owner and name, so it never yields a pull request.
QString placeholderField(const QString &alias);

// A pull request's fields, the viewer's review count, the head commit's users
// and up to 100 timeline items created after `since` minus one second,
// continuing after `after` when given.
QString activityField(const PullRequest &pullRequest, const QString &alias, const QString &viewer,
                      const QDateTime &since, const std::optional<QString> &after);

// The viewer's latest deciding review, newest page of the viewer's reviews,
// the review-thread count and the newest page of conversation comments; a
// cursor asks for the page before it.
QString viewerActivityField(const PullRequest &pullRequest, const QString &alias, const QString &viewer,
                            const std::optional<QString> &commentCursor, const std::optional<QString> &reviewCursor);

} // namespace GitHubActivityQueries

} // namespace zorvane
