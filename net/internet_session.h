// The HTTP session of a run and its connections to the patch server.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "net/url_parts.h"

namespace net {

class HttpConnection;

// Limits that keep a dead, stalled or dripping server from holding the updater for ever.
struct TransferLimits {
    std::chrono::milliseconds connectTimeout{30000};
    // A request fails when no byte arrives for this long while the updater waits for one.
    std::chrono::milliseconds stallTimeout{60000};
    // A request fails when fewer than lowSpeedBytes body bytes arrive in lowSpeedTime of waiting
    // for them (connecting and the headers included), so a server that drips its answer, or
    // sends interim answers and header lines without end, cannot hold the run either. Only the
    // time spent waiting on the server counts, not the time the reader takes between reads.
    std::uint64_t lowSpeedBytes = 1024;
    std::chrono::milliseconds lowSpeedTime{60000};
    // Body bytes a second a request receives at most (the player's rate limit); 0: no limit.
    std::uint64_t maxReceiveRate = 0;
    // Certificate authorities for HTTPS; empty: the system's store.
    std::string caFile;
    // When set and true, a request waiting for the server fails within one poll instead of
    // waiting out the limits above: its owner is stopping. Null: never.
    const std::atomic<bool>* abandon = nullptr;
};

// One session per run. Requests carry `agent` as their User-Agent; proxies come from the usual
// environment variables (http_proxy, https_proxy, no_proxy). Worker thread.
class InternetSession {
public:
    explicit InternetSession(std::string agent, TransferLimits limits = {});
    InternetSession(const InternetSession&) = delete;
    InternetSession& operator=(const InternetSession&) = delete;

    // A connection to one server; no network traffic happens until its first request.
    std::unique_ptr<HttpConnection> GetHttpConnection(Scheme scheme, const std::string& server,
                                                      std::uint16_t port);

private:
    std::string agent_;
    TransferLimits limits_;
};

}  // namespace net
