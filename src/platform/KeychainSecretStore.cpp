/*
 * Each call creates a fresh QtKeychain job, suspends until it finishes, then turns its error code
 * into a result or a SecretStoreError. The coroutine owns the job across the wait, since the error
 * and data are read from it afterwards.
 */
#include "platform/KeychainSecretStore.h"

#include "platform/DeleteLater.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

#include <memory>

namespace zorvane {

namespace {

template <class Job> std::unique_ptr<Job, DeleteLater> makeJob(const QString &service, const QString &account) {
  std::unique_ptr<Job, DeleteLater> job(new Job(service));
  // Ownership stays with the returned pointer; a job that also deleted itself would be deleted
  // twice.
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(account);
  return job;
}

// Starts the job and waits for it to finish; the job is deleted later, as finished() may still be
// on the stack when this resumes.
QCoro::Task<void> runJob(QKeychain::Job *job) {
  // Taken before start(), as a signal emitted before anyone listens would be missed.
  auto finished = qCoro(job, &QKeychain::Job::finished);
  job->start();
  co_await finished;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> KeychainSecretStore::read(QString service, QString account) {
  auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
  co_await runJob(job.get());
  // Tested ahead of the general error check, so that a missing entry gives an empty optional, not
  // an exception.
  if (job->error() == QKeychain::EntryNotFound)
    co_return std::nullopt;
  if (job->error() != QKeychain::NoError)
    throw SecretStoreError(job->error(), job->errorString());
  co_return job->binaryData();
}

QCoro::Task<void> KeychainSecretStore::write(QString service, QString account, QByteArray secret) {
  auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
  job->setBinaryData(secret);
  co_await runJob(job.get());
  if (job->error() != QKeychain::NoError)
    throw SecretStoreError(job->error(), job->errorString());
}

QCoro::Task<void> KeychainSecretStore::remove(QString service, QString account) {
  auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
  co_await runJob(job.get());
  // Removing an entry that does not exist counts as success.
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
    throw SecretStoreError(job->error(), job->errorString());
}

} // namespace zorvane
