#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace zorvane::test {

// A stand-in for a program the application starts (gh, xdg-open): `script` written to `path`, which
// only its owner may run. False when it could not be written.
inline bool writeFakeCommand(const QString &path, const QByteArray &script) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
    return false;
  file.close();
  return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// `gh` as far as the application uses it: `gh auth token` prints `token`; anything else fails and
// says so.
inline bool writeFakeGh(const QString &path, const QString &token) {
  return writeFakeCommand(path, "#!/bin/sh\n"
                                "if [ \"$1\" = auth ] && [ \"$2\" = token ]; then echo " +
                                    token.toUtf8() +
                                    "; exit 0; fi\n"
                                    "echo \"gh: unsupported: $*\" >&2; exit 1\n");
}

} // namespace zorvane::test
