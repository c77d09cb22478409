#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

namespace zorvane {

// Keeps a second copy of the application from running beside the first: both would write the same
// configuration and history files over each other. The lock is a file in the application folder,
// held for the life of this object; a lock left behind by a process that died is taken over.
class InstanceLock {
public:
  // `files`: what the application writes elsewhere than the lock's folder, or through links.
  explicit InstanceLock(QString path, QStringList files = {});
  ~InstanceLock();

  // The lock file in the application folder.
  static QString defaultPath();

  // True when this process now holds the lock (or already did). Taking it makes the folder the
  // user's alone and removes the temporaries that killed writes left there and beside `files`.
  bool tryLock();
  // Why the last tryLock failed, for the user, with the system's reason where there is one.
  QString errorText() const { return m_error; }
  // Whether the last tryLock failed because another copy holds the lock.
  bool isHeldByAnotherCopy() const { return m_heldByAnotherCopy; }

private:
  std::unique_ptr<QLockFile> m_file;
  QString m_path;
  QStringList m_files;
  QString m_error;
  bool m_heldByAnotherCopy = false;
};

} // namespace zorvane
