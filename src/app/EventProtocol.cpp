/*
 * Builds the requests and messages exchanged with the event service and checks what comes back,
 * without doing any I/O. Both requests pass the base URL through one origin check, which throws
 * before a credential is put into a header. The text that ticket() returns is meant for
 * connectRequest(), so it is tested for header use as soon as it is read. Once the socket is open,
 * subscriptionMessage() gives the text to send and refreshDelivery() reads each incoming text. No
 * state is kept between calls.
 */
#include "app/EventProtocol.h"

#include "platform/CredentialDestination.h"
#include "platform/Json.h"

#include <QSet>

#include <algorithm>

namespace zorvane::EventProtocol {

namespace {

// Expects text already in lower case: "core-2" passes, while "Core", "-core" and an empty piece do
// not.
bool isSlugPiece(const QString &piece) {
  if (piece.isEmpty() || piece.startsWith(u'-') || piece.endsWith(u'-'))
    return false;
  return std::all_of(piece.begin(), piece.end(),
                     [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'; });
}

// The event service's origin; a token or ticket travels in clear only to this machine.
QUrl serviceOrigin(const QUrl &baseURL) {
  const QString scheme = baseURL.scheme().toLower();
  if (!baseURL.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
      !mayCarryCredentials(baseURL))
    throw ClientError(ClientError::invalidEndpoint);
  // Built up from single parts so that a path, query or fragment in the base URL does not reach
  // the request; the callers set their own path.
  QUrl origin;
  origin.setScheme(scheme);
  origin.setUserInfo(baseURL.userInfo());
  origin.setHost(baseURL.host());
  origin.setPort(baseURL.port());
  return origin;
}

HttpRequest bearerRequest(const QByteArray &method, const QUrl &url, const QString &credential) {
  HttpRequest request;
  request.method = method;
  request.url = url;
  request.headers.set("Authorization", "Bearer " + credential.toUtf8());
  request.timeout = std::chrono::seconds(60);
  return request;
}

// Control characters would end the header field that carries the ticket.
bool isHeaderSafe(const QString &text) {
  return std::none_of(text.begin(), text.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F);
  });
}

} // namespace

ClientError::ClientError(Case value)
    : std::runtime_error(value == invalidEndpoint ? "invalid event-service endpoint"
                                                  : "invalid event-service response"),
      m_case(value) {}

// Unusable entries are skipped without an error. For example, " Acme/Core " and "acme/core"
// together give one "acme/core", while "acme", "a/b/c" and "acme/-x" give nothing.
std::vector<QString> normalizedTeams(const std::vector<QString> &teams) {
  std::vector<QString> kept;
  QSet<QString> seen;
  for (const QString &team : teams) {
    const QString slug = team.trimmed().toLower();
    if (slug.size() > maxTeamLength)
      continue;
    // Empty parts must be kept: "acme//core" then has three pieces and is refused, where skipping
    // them would leave two valid ones.
    const QStringList pieces = slug.split(u'/', Qt::KeepEmptyParts);
    if (pieces.size() != 2 || !isSlugPiece(pieces[0]) || !isSlugPiece(pieces[1]) || seen.contains(slug))
      continue;
    seen.insert(slug);
    kept.push_back(slug);
  }
  std::sort(kept.begin(), kept.end());
  // Cutting after the sort makes the kept slugs independent of the input order, and duplicates,
  // already gone, use up no places.
  if (qsizetype(kept.size()) > maxTeams)
    kept.resize(maxTeams);
  return kept;
}

HttpRequest sessionRequest(const QUrl &baseURL, const QString &githubToken) {
  QUrl url = serviceOrigin(baseURL);
  url.setPath(QStringLiteral("/session"));
  return bearerRequest("POST", url, githubToken);
}

HttpRequest connectRequest(const QUrl &baseURL, const QString &ticket) {
  QUrl url = serviceOrigin(baseURL);
  // serviceOrigin() lets through only "https" and "http", in lower case, so whatever is not
  // "https" here is "http".
  url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  url.setPath(QStringLiteral("/connect"));
  return bearerRequest("GET", url, ticket);
}

QString ticket(const HttpResponse &response) {
  if (!response.isSuccess())
    throw ClientError(ClientError::invalidResponse);
  const json::Value body = json::Value::parse(response.body);
  const QString ticket = body.required<QString>("ticket");
  if (ticket.isEmpty() || !isHeaderSafe(ticket))
    throw ClientError(ClientError::invalidResponse);
  return ticket;
}

QString subscriptionMessage(const std::vector<QString> &teams) {
  // Written by hand for the key order; slugs hold only [a-z0-9-/], and "/" is
  // escaped as the service's other clients write it.
  QString message = QStringLiteral(R"({"version":1,"type":"subscribe","teams":[)");
  bool first = true;
  // Normalizes the teams itself, so callers may pass raw entries; when none is usable the message
  // carries an empty "teams" list.
  for (const QString &slug : normalizedTeams(teams)) {
    if (!first)
      message += u',';
    first = false;
    message += u'"' + QString(slug).replace(u'/', QStringLiteral("\\/")) + u'"';
  }
  message += QStringLiteral("]}");
  return message;
}

// Text that does not decode and a message of another version or type both end as no value, so the
// caller need not tell them apart.
std::optional<QString> refreshDelivery(const QString &text) {
  try {
    const json::Value message = json::Value::parse(text.toUtf8());
    const qint64 version = message.required<qint64>("version");
    const QString type = message.required<QString>("type");
    const QString delivery = message.required<QString>("delivery");
    if (version != 1 || type != QLatin1String("refresh") || delivery.isEmpty())
      return std::nullopt;
    return delivery;
  } catch (const json::DecodingError &) {
    return std::nullopt;
  }
}

} // namespace zorvane::EventProtocol
