// Address splitting.
#include "net/url_parts.h"

#include <charconv>

#include "platform/collation.h"

namespace net {

std::optional<UrlParts> ParseUrl(const std::string& url) {
    UrlParts parts;
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    const std::string scheme = platform::LowerAscii(url.substr(0, schemeEnd));
    if (scheme == "http") {
        parts.scheme = Scheme::Http;
        parts.port = 80;
    } else if (scheme == "https") {
        parts.scheme = Scheme::Https;
        parts.port = 443;
    } else {
        return std::nullopt;
    }

    const std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) authorityEnd = url.size();
    std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);
    }

    // An IPv6 literal carries colons of its own; the port colon comes after its bracket.
    std::size_t hostEnd = authority.size();
    std::size_t portColon = std::string::npos;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        hostEnd = close + 1;
        if (hostEnd < authority.size()) {
            if (authority[hostEnd] != ':') return std::nullopt;
            portColon = hostEnd;
        }
    } else if (const std::size_t colon = authority.find(':'); colon != std::string::npos) {
        hostEnd = colon;
        portColon = colon;
    }
    parts.server = authority.substr(0, hostEnd);
    if (parts.server.empty()) return std::nullopt;
    if (portColon != std::string::npos) {
        const char* first = authority.data() + portColon + 1;
        const char* last = authority.data() + authority.size();
        unsigned port = 0;
        const auto [end, error] = std::from_chars(first, last, port);
        if (first == last || error != std::errc() || end != last || port == 0 || port > 65535) {
            return std::nullopt;
        }
        parts.port = static_cast<std::uint16_t>(port);
    }

    parts.object = url.substr(authorityEnd);
    if (const std::size_t hash = parts.object.find('#'); hash != std::string::npos) {
        parts.object.erase(hash);
    }
    if (parts.object.empty() || parts.object[0] != '/') parts.object = "/" + parts.object;
    return parts;
}

}  // namespace net
