// Address splitting: default ports per scheme, explicit ports, IPv6 literals, and the addresses a
// connection cannot be made from.
#include "net/url_parts.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using net::Scheme;
using net::UrlParts;

TEST(ParseUrlTest, SplitsValidAddresses) {
    struct Case {
        const char* url;
        Scheme scheme;
        const char* server;
        std::uint16_t port;
        const char* object;
    };
    const Case cases[] = {
        {"http://patch.example.com/a/b.bin", Scheme::Http, "patch.example.com", 80, "/a/b.bin"},
        {"https://patch.example.com/a/b.bin", Scheme::Https, "patch.example.com", 443, "/a/b.bin"},
        {"http://patch.example.com:8080/p/", Scheme::Http, "patch.example.com", 8080, "/p/"},
        {"https://patch.example.com:8443/p", Scheme::Https, "patch.example.com", 8443, "/p"},
        {"http://patch.example.com", Scheme::Http, "patch.example.com", 80, "/"},
        {"http://patch.example.com:81", Scheme::Http, "patch.example.com", 81, "/"},
        {"http://user:secret@patch.example.com/x", Scheme::Http, "patch.example.com", 80, "/x"},
        {"http://user@patch.example.com:9000/x", Scheme::Http, "patch.example.com", 9000, "/x"},
        {"http://[::1]:8080/x", Scheme::Http, "[::1]", 8080, "/x"},
        {"https://[2001:db8::7]/x", Scheme::Https, "[2001:db8::7]", 443, "/x"},
        {"HTTP://Patch.Example.com/X", Scheme::Http, "Patch.Example.com", 80, "/X"},
        {"HtTpS://h/", Scheme::Https, "h", 443, "/"},
        {"http://h/p?rev=3&x=y", Scheme::Http, "h", 80, "/p?rev=3&x=y"},
        {"http://h/p?rev=3#part", Scheme::Http, "h", 80, "/p?rev=3"},
        {"http://h/p#part", Scheme::Http, "h", 80, "/p"},
        {"http://h?rev=3", Scheme::Http, "h", 80, "/?rev=3"},
        {"http://h#part", Scheme::Http, "h", 80, "/"},
        {"http://h:65535/", Scheme::Http, "h", 65535, "/"},
        {"http://h:1/", Scheme::Http, "h", 1, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<UrlParts> parts = net::ParseUrl(c.url);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->scheme, c.scheme);
        EXPECT_EQ(parts->server, c.server);
        EXPECT_EQ(parts->port, c.port);
        EXPECT_EQ(parts->object, c.object);
    }
}

TEST(ParseUrlTest, RejectsAddressesWithoutAServerToConnectTo) {
    const char* const urls[] = {
        "ftp://patch.example.com/a.bin",
        "file:///etc/passwd",
        "patch.example.com/a.bin",
        "//patch.example.com/a.bin",
        "",
        "http://",
        "http:///a.bin",
        "http://:8080/a.bin",
        "http://user@/a.bin",
        "http://h:0/",
        "http://h:65536/",
        "http://h:4294967376/",
        "http://h:80x/",
        "http://h:/",
        "http://h:-80/",
        "http://h:+80/",
        "http://[::1/",
        "http://[::1]x/",
    };
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(net::ParseUrl(url).has_value());
    }
}

}  // namespace
