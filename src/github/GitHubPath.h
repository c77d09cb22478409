#pragma once

#include <QString>

#include <optional>

namespace zorvane {

// Outside text enters REST paths only through here: validated, then
// percent-encoded. Validation matters beyond encoding, since the URL layer
// resolves "." and ".." segments.
namespace GitHubPath {

// A login, organization, team slug or repository name that may stand as one
// path segment: 1 to 100 ASCII letters, digits, "-", "_" or ".", and not "." or "..".
bool isName(const QString &piece);

// One validated piece, percent-encoded.
QString segment(const QString &piece);

// "/repos/<owner>/<name>" for a repository text of two non-empty pieces
// ("owner/name"; empty pieces are dropped) that both pass isName; none otherwise.
std::optional<QString> repository(const QString &repo);

} // namespace GitHubPath

} // namespace zorvane
