/*
 * Carries a failure's kind and its text, which `what()` returns as UTF-8.
 */
#include "platform/HttpTransportError.h"

namespace zorvane {

HttpTransportError::HttpTransportError(Kind kind, const QString &detail)
    : std::runtime_error(detail.toStdString()), m_kind(kind), m_detail(detail) {}

} // namespace zorvane
