// Splitting a server address into the parts a connection and its requests need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace net {

enum class Scheme { Http, Https };

struct UrlParts {
    Scheme scheme = Scheme::Http;
    std::string server;      // host name or address; an IPv6 literal keeps its brackets
    std::uint16_t port = 0;  // the explicit port, else 80 or 443
    std::string object;      // path and query, starting with "/" ("/" when the address has none)
};

// Splits "http://server[:port][/object]" (or https). User information before "@" is dropped.
// nullopt for another scheme, an empty server or a port that is not a number in 1..65535.
std::optional<UrlParts> ParseUrl(const std::string& url);

}  // namespace net
