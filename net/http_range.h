// Byte ranges of one object on the patch server, all of the same version of it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "net/http_connection.h"

namespace net {

// A range that could not be had: no answer, an answer other than 206 with the asked range, or
// an object that is no longer the one the first range came from. The text says which.
class RangeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // True when the object changed on the server between two ranges (or it ignores ranges).
    bool replaced = false;
};

// Reads ranges of `object` over `connection`, one request each. The first answer's validator
// (ETag, else Last-Modified) and size are kept: later requests send it as If-Range, and an
// answer with another validator, another size or the whole object (200) means the object was
// replaced meanwhile. Only 206 with exactly the asked range is accepted. Worker thread.
class RangeReader {
public:
    // Requests carry at most this many bytes.
    static constexpr std::uint64_t kMaxRangeBytes = 64ull * 1024 * 1024;

    RangeReader(HttpConnection& connection, std::string object) : connection_(connection), object_(std::move(object)) {}

    // The `length` bytes from `first` on (1 to kMaxRangeBytes of them). Throws RangeFailure.
    std::string Read(std::uint64_t first, std::uint64_t length);
    // The object's size as the first answer gave it; nothing before one.
    std::optional<std::uint64_t> Size() const { return size_; }

private:
    [[noreturn]] void Fail(const std::string& reason, bool replaced) const;

    HttpConnection& connection_;
    std::string object_;
    std::optional<std::string> validator_;
    std::optional<std::uint64_t> size_;
    bool first_ = true;
};

}  // namespace net
