#pragma once

#include "inbox/PullRequest.h"

#include <memory>

namespace zorvane {

// A pull request as the lists after a refresh hold it: a plain value to read, whose copies share
// one record. The inbox, its presentation and the popover's rows pass thousands of them at every
// change; a copy of the value itself touches every one of its texts and lists, and freeing it as
// many again. The record never changes while it is shared: edit() first gives this value a record
// of its own.
class SharedPullRequest {
public:
  // Implicit both ways, as the value it stands for: lists of either kind are built and read alike.
  // A value moved in is moved once, straight into the record: a refresh makes thousands of them.
  SharedPullRequest(PullRequest &&pullRequest) : m_record(std::make_shared<PullRequest>(std::move(pullRequest))) {}
  SharedPullRequest(const PullRequest &pullRequest) : m_record(std::make_shared<PullRequest>(pullRequest)) {}

  // An empty record, as PullRequest() is; all of them share one.
  SharedPullRequest() : m_record(empty()) {}

  const PullRequest &operator*() const { return *m_record; }
  const PullRequest *operator->() const { return m_record.get(); }
  operator const PullRequest &() const { return *m_record; }

  // The record to change, this value's alone.
  PullRequest &edit() {
    if (m_record.use_count() != 1)
      m_record = std::make_shared<PullRequest>(*m_record);
    return *m_record;
  }

  // Whether both are one record: then they are equal without comparing a field.
  bool sharesRecordWith(const SharedPullRequest &other) const { return m_record == other.m_record; }

  friend bool operator==(const SharedPullRequest &a, const SharedPullRequest &b) {
    return a.m_record == b.m_record || *a.m_record == *b.m_record;
  }
  friend bool operator==(const SharedPullRequest &a, const PullRequest &b) { return *a.m_record == b; }

private:
  static const std::shared_ptr<PullRequest> &empty() {
    static const std::shared_ptr<PullRequest> record = std::make_shared<PullRequest>();
    return record;
  }

  std::shared_ptr<PullRequest> m_record;
};

} // namespace zorvane
