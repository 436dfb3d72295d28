// A scripted HTTP/1.1 server for fault tests.
#include "tests/support/fault_http_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iostream>
#include <stdexcept>

#include "tests/support/loopback.h"

namespace testing_support {
namespace {

// A request head larger than this closes the connection: nothing grows without bound.
constexpr size_t kMaxHeadBytes = 64 * 1024;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// Parses a request head (without the blank line); false when it has no valid request line.
bool ParseHead(std::string_view head, HttpRequestSeen& request) {
    size_t lineEnd = head.find('\n');
    const std::string_view requestLine = Trimmed(head.substr(0, lineEnd));
    const size_t firstSpace = requestLine.find(' ');
    const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return false;
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    while (lineEnd != std::string_view::npos) {
        const size_t start = lineEnd + 1;
        lineEnd = head.find('\n', start);
        const std::string_view line = head.substr(start, lineEnd == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(Trimmed(line.substr(0, colon))),
                                     std::string(Trimmed(line.substr(colon + 1))));
    }
    return true;
}

// Waits until `fd` is ready for `events` or the server stops; false when it stops.
bool WaitReady(int fd, short events, int stopFd) {
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[1].revents != 0) return false;
        return true;
    }
}

}  // namespace

std::optional<std::string> HttpRequestSeen::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

bool FaultConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fd_ < 0 || !WaitReady(fd_, POLLOUT, stopFd_)) return false;
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

bool FaultConnection::SendHead(int status, const std::vector<std::string>& headerLines) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
    for (const auto& line : headerLines) head += line + "\r\n";
    head += "\r\n";
    return Send(head);
}

void FaultConnection::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool FaultConnection::WaitForShutdown(std::chrono::milliseconds duration) const {
    pollfd stop{stopFd_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&stop, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

FaultHttpServer::FaultHttpServer(FaultHandler handler) : handler_(std::move(handler)) {
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const LoopbackListener listener = ListenOnLoopback();
    listenFd_ = listener.fd;
    port_ = listener.port;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

FaultHttpServer::~FaultHttpServer() {
    [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], "x", 1);
    acceptThread_.join();
    // The accept thread has ended, so no thread is added any more.
    for (auto& thread : connectionThreads_) thread.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::string FaultHttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<HttpRequestSeen> FaultHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FaultHttpServer::AcceptLoop() {
    while (WaitReady(listenFd_, POLLIN, stopPipe_[0])) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        const int number = ++connectionsAccepted_;
        connectionThreads_.emplace_back([this, fd, number] { Serve(fd, number); });
    }
}

void FaultHttpServer::Serve(int fd, int connectionNumber) {
    FaultConnection connection(fd, stopPipe_[0]);
    std::string buffered;
    for (;;) {
        size_t headEnd;
        while ((headEnd = buffered.find("\r\n\r\n")) == std::string::npos) {
            if (buffered.size() > kMaxHeadBytes || !WaitReady(fd, POLLIN, stopPipe_[0])) {
                connection.Close();
                return;
            }
            char chunk[4096];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (got <= 0) {
                connection.Close();
                return;
            }
            buffered.append(chunk, static_cast<size_t>(got));
        }
        HttpRequestSeen request;
        if (headEnd > kMaxHeadBytes || !ParseHead(std::string_view(buffered).substr(0, headEnd),
                                                  request)) {
            connection.Close();
            return;
        }
        // GET requests carry no body: what follows the head is the next request.
        buffered.erase(0, headEnd + 4);
        request.connectionNumber = connectionNumber;
        {
            std::lock_guard lock(mutex_);
            request.requestNumber = static_cast<int>(requests_.size()) + 1;
            requests_.push_back(request);
        }
        bool keepOpen = false;
        try {
            keepOpen = handler_(request, connection);
        } catch (const std::exception& error) {
            std::cerr << "FaultHttpServer: the handler threw: " << error.what() << "\n";
        }
        if (!keepOpen || connection.Closed()) {
            connection.Close();
            return;
        }
    }
}

}  // namespace testing_support
