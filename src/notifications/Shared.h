#pragma once

#include <memory>
#include <utility>

namespace zorvane {

// A value that copies share instead of duplicating: a copy costs a reference count, whatever the
// value holds. The value never changes once made; a change makes a new one, so a copy handed to
// another thread stays as it was without a lock. Compares, writes and decodes as the value does.
template <class T> class Shared {
public:
  Shared() : m_value(empty()) {}
  Shared(T value) : m_value(std::make_shared<const T>(std::move(value))) {}

  const T &operator*() const { return *m_value; }
  const T *operator->() const { return m_value.get(); }

  // Changes a copy of the value and shares that from now on; other copies keep what they held.
  template <class Edit> void edit(Edit &&edit) {
    T value = *m_value;
    std::forward<Edit>(edit)(value);
    m_value = std::make_shared<const T>(std::move(value));
  }

  bool operator==(const Shared &other) const { return m_value == other.m_value || *m_value == *other.m_value; }

  template <class Writer>
  void write(Writer &writer) const
    requires requires(const T &value) { value.write(writer); }
  {
    m_value->write(writer);
  }
  template <class Value>
  static Shared decode(const Value &value)
    requires requires { T::decode(value); }
  {
    return Shared(T::decode(value));
  }

private:
  // Every empty value is the same one.
  static const std::shared_ptr<const T> &empty() {
    static const std::shared_ptr<const T> value = std::make_shared<const T>();
    return value;
  }

  std::shared_ptr<const T> m_value;
};

} // namespace zorvane
