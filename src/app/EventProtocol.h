#pragma once

#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <vector>

// The conversation with the event service, which turns GitHub webhook
// deliveries into refresh hints for subscribed teams: a ticket bought with the
// GitHub token over HTTPS, a WebSocket opened with the ticket, one subscribe
// message from the client and refresh messages from the service. Pure
// operations; EventClient runs them.
namespace zorvane::EventProtocol {

// The protocol's own failures, reported by domain and code.
class ClientError : public std::runtime_error {
public:
  enum Case { invalidEndpoint = 0, invalidResponse = 1 };

  explicit ClientError(Case value);

  Case value() const { return m_case; }
  static QString domain() { return QStringLiteral("Zorvane.EventClient.ClientError"); }

  bool operator==(const ClientError &other) const { return m_case == other.m_case; }

private:
  Case m_case;
};

constexpr qsizetype maxTeams = 64;
constexpr qsizetype maxTeamLength = 100;

// The slugs to subscribe: "organization/team" in lower case, each piece of
// ASCII letters, digits and inner "-", at most 100 long; sorted, without
// duplicates, the first 64.
std::vector<QString> normalizedTeams(const std::vector<QString> &teams);

// POST "/session" on the base URL's origin, with the GitHub token as bearer credential.
// Throws invalidEndpoint unless the base URL is https, or http on a loopback host.
HttpRequest sessionRequest(const QUrl &baseURL, const QString &githubToken);

// The WebSocket request for "/connect" ("wss", or "ws" on a loopback host) with the ticket
// as bearer credential. Throws invalidEndpoint like sessionRequest.
HttpRequest connectRequest(const QUrl &baseURL, const QString &ticket);

// The ticket of a ticket answer. Throws invalidResponse for a status outside
// 200 to 299 and for an empty ticket or one that could not travel in a header
// field; the decoder's error for a body that is not {"ticket": text}.
QString ticket(const HttpResponse &response);

// {"version":1,"type":"subscribe","teams":[...]} with the normalized slugs, compact.
QString subscriptionMessage(const std::vector<QString> &teams);

// The delivery name of an acceptable refresh message, or none.
std::optional<QString> refreshDelivery(const QString &text);

} // namespace zorvane::EventProtocol
