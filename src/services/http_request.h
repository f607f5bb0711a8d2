#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace zd {

// A reply of the online service as it came: its status, its body decoded to UTF-8, and its type.
struct HttpResponse {
    int statusCode = 0;
    std::string body;
    std::string contentType;
};

// The largest reply body read; a longer one fails the request as a transport error.
inline constexpr int64_t kMaxReplyBytes = 1 << 20;

// One request to the online service: the method ("GET", "POST", "PUT" or "DELETE"), the whole
// address, exactly the headers to send, and the JSON body, if any.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<nlohmann::ordered_json> body;
};

// Sends the request and awaits its reply, whatever its status. Redirects are not followed, so
// the headers (a bearer, a key) go to the given address only. Throws std::runtime_error when no
// reply came (the transport's own text), when the request was cancelled, or when the reply is
// longer than kMaxReplyBytes ("Reply too large"). Nothing is logged: the headers may hold secrets.
QCoro::Task<HttpResponse> sendHttpRequest(QNetworkAccessManager& network, HttpRequest request);

// Decodes a reply body by its content type: UTF-8 for "application/json" without a charset, the
// named charset otherwise, Latin-1 when there is none or the charset is unknown.
std::string decodeReplyBody(const QByteArray& body, const std::string& contentType);

} // namespace zd
