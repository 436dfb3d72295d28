// The exception family of the platform layer: file failures and, derived elsewhere, archive failures.
#pragma once

#include <exception>
#include <string>

namespace platform {

// Base of every exception the archive layer and the file layer raise, so one handler catches them
// all. Thrown by value and caught by reference; RuntimeClassName tells the kinds apart.
class Exception : public std::exception {
public:
    virtual const char* RuntimeClassName() const noexcept = 0;
};

// A failed file-system call: the system error number (errno) and the path it concerned.
class FileException : public Exception {
public:
    FileException(int osError, std::string path);
    const char* RuntimeClassName() const noexcept override { return "CFileException"; }
    const char* what() const noexcept override { return message_.c_str(); }
    int OsError() const noexcept { return osError_; }
    const std::string& Path() const noexcept { return path_; }

private:
    int osError_;
    std::string path_;
    std::string message_;
};

}  // namespace platform
