// The run's HTTP session.
#include "net/internet_session.h"

#include <curl/curl.h>

#include <mutex>

#include "net/http_connection.h"

namespace net {

InternetSession::InternetSession(std::string agent, TransferLimits limits)
    : agent_(std::move(agent)), limits_(std::move(limits)) {
    // libcurl's global set-up is not thread-safe; it runs once for the process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::unique_ptr<HttpConnection> InternetSession::GetHttpConnection(Scheme scheme,
                                                                   const std::string& server,
                                                                   std::uint16_t port) {
    return std::make_unique<HttpConnection>(scheme, server, port, agent_, limits_);
}

}  // namespace net
