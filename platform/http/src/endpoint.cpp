/*
 * Turns the host text a caller types into an Endpoint and an Endpoint back into the base of a URL;
 * IPv6 brackets are dropped on the way in and put back on the way out.
 */
#include "plat/http/http.h"
#include "plat/text.h"

namespace plat::http {

Handle::~Handle() = default;

std::string Endpoint::baseUrl() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return std::string(secure ? "https://" : "http://") + h + ":" + std::to_string(port);
}

// On kInvalidUrl, out may already hold part of the result, so callers must check the error before
// using it.
Error parseHost(const std::string& textIn, Endpoint& out) {
  out = Endpoint{};
  std::string text = textIn;
  if (plat::startsWithIgnoreCase(text, "https://")) {
    out.secure = true;
    out.port = 443;
    text = text.substr(8);
  } else if (plat::startsWithIgnoreCase(text, "http://")) {
    text = text.substr(7);
  }
  std::string portText;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return kInvalidUrl;
    out.host = text.substr(1, close - 1);
    std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return kInvalidUrl;
      portText = rest.substr(1);
    }
  } else {
    // The first colon splits name and port, so IPv6 needs brackets: a bare "::1" gives an empty
    // host and is refused.
    size_t colon = text.find(':');
    out.host = text.substr(0, colon);
    if (colon != std::string::npos) portText = text.substr(colon + 1);
  }
  if (out.host.empty()) return kInvalidUrl;
  for (char c : out.host)
    if (!(plat::isAsciiLetterOrDigit(c) || c == '.' || c == '-' || c == '_' || c == ':')) return kInvalidUrl;
  // No port text, as in "host:", keeps the scheme's default.
  if (!portText.empty()) {
    std::optional<int> port = plat::parseDecimal<int>(portText);
    if (!port || *port < 1 || *port > 65535) return kInvalidUrl;
    out.port = *port;
  }
  return kOk;
}

}  // namespace plat::http
