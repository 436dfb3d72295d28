// libcurl plumbing shared by a connection and its responses (internal to net/).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/http_connection.h"

namespace net {

// The multi handle keeps the connection cache, so a connection survives between requests as long
// as the same multi handle and easy handle are used.
struct HttpConnection::Transport {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    HttpResponse::State* active = nullptr;  // the request in flight, if any
};

struct HttpResponse::State {
    HttpConnection::Transport* transport = nullptr;
    TransferLimits limits;
    std::string url;
    std::string range;  // the Range header sent, empty without one (for the run log)
    std::chrono::steady_clock::time_point started;
    curl_slist* headerList = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    // Headers of the final answer (a 1xx block starts over).
    int status = 0;
    std::optional<std::string> contentLength;
    std::optional<std::string> contentRange;
    std::optional<std::string> etag;
    std::optional<std::string> lastModified;
    bool headersDone = false;

    // Body bytes handed over by libcurl and not yet read (bounded; see the body callback).
    std::vector<char> pending;
    std::size_t pendingRead = 0;
    std::uint64_t bodyRead = 0;  // body bytes handed to the reader so far
    bool paused = false;

    bool done = false;
    std::optional<std::string> failure;
    std::uint64_t arrivals = 0;  // header lines and body blocks received so far
    std::chrono::steady_clock::time_point lastArrival;
    // The low-speed window: time spent waiting on the server, and body bytes received, since the
    // window began.
    std::chrono::steady_clock::duration paceWaited{};
    std::uint64_t paceBytes = 0;

    bool HasUnread() const { return pendingRead < pending.size(); }
    // Lets libcurl work once; when nothing arrived, waits briefly for the socket and fails the
    // transfer once nothing has arrived for the stall limit since `waitStart` or the last byte,
    // or once too few body bytes came in the low-speed window.
    void Drive(std::chrono::steady_clock::time_point waitStart);
    // Adds one Drive's waiting to the low-speed window; fails the transfer when the window is
    // full with fewer bytes than the limit, else starts the next window.
    void CheckPace(std::chrono::steady_clock::duration waited);
    // Takes the request off the connection and writes its line in the run log (address, status,
    // bytes, time, failure); unless it was complete, libcurl closes the connection rather than
    // reuse one with unread data on it.
    void Detach();
};

}  // namespace net
