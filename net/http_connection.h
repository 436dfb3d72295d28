// A connection to the patch server and the GET requests sent over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "net/internet_session.h"

namespace net {

// A request that could not be sent or answered (refused connection, unknown host, time-out,
// certificate rejected, a transfer cut short). The text names the address and the reason.
class InternetException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpResponse;

// Keeps one TCP (or TLS) connection alive across the requests of a run: a request that was read
// to its end leaves the connection open for the next one. One request at a time.
class HttpConnection {
public:
    HttpConnection(Scheme scheme, std::string server, std::uint16_t port, std::string agent,
                   TransferLimits limits);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Sends a GET for `object` (a server path starting with "/") with `extraHeaders` (each
    // "Name: value", without line end) and returns once the status line and headers are in.
    // Redirects are not followed. Throws InternetException when no answer arrives.
    std::unique_ptr<HttpResponse> SendGet(const std::string& object,
                                          const std::vector<std::string>& extraHeaders);

    // The full address of `object` on this server, as requests and reports name it.
    std::string UrlOf(const std::string& object) const;

    // Requests of this connection fail within one poll once `flag` is true (TransferLimits::
    // abandon), whoever waits on them. The flag must outlive the connection.
    void AbandonWhen(const std::atomic<bool>& flag) { limits_.abandon = &flag; }

    void Close();

    struct Transport;  // defined inside net/ only

private:
    std::unique_ptr<Transport> transport_;
    Scheme scheme_;
    std::string server_;
    std::uint16_t port_;
    std::string agent_;
    TransferLimits limits_;
};

// What one Read call moved: `count` bytes, then either more may follow, the body ended, or the
// transfer failed (`failure` holds the reason; the bytes before it are still valid).
struct ReadResult {
    std::size_t count = 0;
    std::optional<std::string> failure;
};

// True for text that may go back to the server as a validator (If-Range): 1 to 256 bytes of
// visible ASCII and blanks.
bool IsValidatorText(std::string_view text);

// A "Content-Range: bytes FIRST-LAST/TOTAL" header as the server sent it, not yet checked for
// consistency.
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
};

// The answer to one request: status, headers, and the body read piece by piece. At most one body
// buffer of the transport is held in memory; the server is read only as fast as Read is called.
class HttpResponse {
public:
    ~HttpResponse();
    HttpResponse(const HttpResponse&) = delete;
    HttpResponse& operator=(const HttpResponse&) = delete;

    int StatusCode() const;
    // The Content-Length header as the 32-bit query reads it: nullopt when it is missing, not a
    // number, or above 4294967295.
    std::optional<std::uint32_t> ContentLength() const;
    // A "Content-Range: bytes FIRST-LAST/TOTAL" header of three decimal numbers; nullopt when
    // it is missing or has another form.
    std::optional<ContentRange> Range() const;
    // The SIZE of a "Content-Range: bytes */SIZE" header (the answer to an unsatisfiable range).
    std::optional<std::uint64_t> UnsatisfiedRangeSize() const;
    // What identifies this version of the object for an If-Range request: the ETag unless it is
    // weak, else Last-Modified; nullopt without either, or when the value is longer than 256
    // bytes or holds bytes other than visible ASCII and blanks.
    std::optional<std::string> Validator() const;
    const std::string& Url() const;

    // Fills `buffer` with up to `size` body bytes, blocking until it is full, the body ends or the
    // transfer fails. A count below `size` without failure means the body has ended.
    ReadResult Read(void* buffer, std::size_t size);

    // Ends the request. A body not read to its end closes the connection instead of reusing it.
    void Close();

    struct State;  // defined inside net/ only

private:
    friend class HttpConnection;
    explicit HttpResponse(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace net
