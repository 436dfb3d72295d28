// How the walkers and the existence test report a failed system call to their caller.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace files {

// A system call of a walk that failed: the operation it belongs to, as the program names it
// ("CFileFinder::Find()", "CDeleter::OnFindFile()"), and the system error number. The walk
// stops there; the caller decides what the player sees.
class WalkFailure : public std::runtime_error {
public:
    WalkFailure(std::string operation, int error)
        : std::runtime_error(operation + " failed with error " + std::to_string(error)),
          operation_(std::move(operation)), error_(error) {}
    const std::string& Operation() const noexcept { return operation_; }
    int Error() const noexcept { return error_; }

private:
    std::string operation_;
    int error_;
};

// The existence test met an error other than "it is not there" (a folder it may not search, say).
class ExistenceTestFailure : public std::runtime_error {
public:
    explicit ExistenceTestFailure(int error)
        : std::runtime_error("existence test failed with error " + std::to_string(error)), error_(error) {}
    int Error() const noexcept { return error_; }

private:
    int error_;
};

}  // namespace files
