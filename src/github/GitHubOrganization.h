#pragma once

#include "platform/Json.h"

#include <QString>

namespace zorvane {

// An organization as GraphQL reports it (also a team's organization).
struct GitHubOrganization {
  QString login;

  static GitHubOrganization decode(const json::Value &value) { return {value.required<QString>("login")}; }
};

} // namespace zorvane
