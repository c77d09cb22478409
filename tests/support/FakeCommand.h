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

} // namespace zorvane::test
