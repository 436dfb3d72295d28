// A tiny scripted HTTP/1.1 server on 127.0.0.1 for faults a real server does not produce:
// connections dropped mid-body, 200 answers to Range requests, stalls, chunked bodies, bodies
// longer than announced, odd statuses.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

struct HttpRequestSeen {
    std::string method;  // "GET"
    std::string target;  // "/file.bin"
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    int connectionNumber = 0;  // 1 for the first accepted connection, 2 for the next...
    int requestNumber = 0;     // 1 for the first request the server received, 2 for the next...

    // The value of the first header with this name (compared case-insensitively).
    std::optional<std::string> Header(std::string_view name) const;
};

// The accepted socket, handed to the handler.
class FaultConnection {
public:
    FaultConnection(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}
    FaultConnection(const FaultConnection&) = delete;
    FaultConnection& operator=(const FaultConnection&) = delete;

    // Writes all of `bytes`; false when the client went away, the connection was closed or the
    // server is stopping (a client that does not read cannot block the server's shutdown).
    bool Send(std::string_view bytes);
    // "HTTP/1.1 <status> <reason>\r\n", each line followed by "\r\n", then "\r\n".
    bool SendHead(int status, const std::vector<std::string>& headerLines);
    // Closes the socket now: the client sees the connection drop.
    void Close();
    bool Closed() const { return fd_ < 0; }
    // Sleeps for up to `duration`, ending early when the server is stopping; true when it is.
    // Handlers stall with this, never with a plain sleep, so the destructor does not hang.
    bool WaitForShutdown(std::chrono::milliseconds duration) const;

private:
    int fd_;
    int stopFd_;
};

// Answers one request. True keeps the connection open for the next request on it (keep-alive),
// false closes it. Each connection has its own thread, so calls for different connections may
// run at the same time: keep shared state in atomics or behind a mutex, or branch on
// connectionNumber / requestNumber.
using FaultHandler = std::function<bool(const HttpRequestSeen&, FaultConnection&)>;

class FaultHttpServer {
public:
    explicit FaultHttpServer(FaultHandler handler);
    // Stops accepting, wakes stalled handlers and joins every thread.
    ~FaultHttpServer();
    FaultHttpServer(const FaultHttpServer&) = delete;
    FaultHttpServer& operator=(const FaultHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    std::string BaseUrl() const;
    // Every request received so far, in the order received.
    std::vector<HttpRequestSeen> Requests() const;
    int ConnectionsAccepted() const { return connectionsAccepted_; }

private:
    void AcceptLoop();
    void Serve(int fd, int connectionNumber);

    FaultHandler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    // Becomes readable (and stays so) when the server stops: every wait polls it.
    int stopPipe_[2] = {-1, -1};
    std::atomic<int> connectionsAccepted_{0};
    mutable std::mutex mutex_;
    std::vector<HttpRequestSeen> requests_;
    std::list<std::thread> connectionThreads_;
    std::thread acceptThread_;
};

}  // namespace testing_support
