// An owned file descriptor, closed when the owner goes away.
#pragma once

#include <utility>

namespace platform {

// Owns one file descriptor (or none, -1). Movable, not copyable; closes on destruction.
// Usable from any thread that owns the object; close errors are not reported.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    // Closes now and reports the result (0 or -1 with errno), for callers that must know.
    int Close();
    void Reset();

private:
    int fd_ = -1;
};

}  // namespace platform
