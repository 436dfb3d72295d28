// Moves one object from the patch server into one local file, one buffer at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/http_connection.h"
#include "platform/binary_file.h"
#include "platform/exception.h"

namespace net {

// One transfer: Open, then Step until it returns other than 2 (the caller may poll a stop flag and
// post progress between steps), then Close. With resume only the bytes beyond the local file's
// size are asked for and appended. Failures show an error box (from the calling thread, which it
// blocks) where the reason is the system's; FailureReason tells every failure in one line.
// Worker thread.
class HttpDownload {
public:
    HttpDownload() = default;
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    // True when the server answered, the expected size is known, the local file is open for
    // writing at the right place and the buffer exists.
    bool Open(HttpConnection& connection, const std::string& object, const std::string& localPath,
              bool resume, std::uint32_t bufferSize);
    // 0: failure; 1: finished; 2: a full buffer was moved and more may follow.
    int Step();
    // Bytes of the object received so far: the local file's size once they are written, which
    // happens every few steps, at the end, on failure and on Close.
    std::uint64_t GetPosition() const;
    // The local file's size once the transfer is complete.
    std::uint64_t GetTotal() const;
    // Releases the request, the local file and the buffer. Safe in any state, more than once.
    void Close();

    const std::string& FailureReason() const { return failureReason_; }

private:
    bool Fail(std::string reason);
    // Writes the buffered bytes to the local file; the failure when they cannot be written.
    std::optional<platform::FileException> WriteBuffered();
    // Reports a failed write of the local file (box and reason); returns Step's failure result.
    int FailWrite(const platform::FileException& error);
    // Sends the request (with a Range from `offset` when resuming); false after a box when no
    // answer came.
    bool StartRequest(HttpConnection& connection, const std::string& object, std::uint64_t offset);

    std::unique_ptr<HttpResponse> response_;
    platform::BinaryFile localFile_;
    std::string localPath_;
    bool resume_ = false;
    // Room for several steps; `buffered_` bytes of it have been read and not yet written.
    std::vector<char> buffer_;
    std::size_t buffered_ = 0;
    std::uint32_t bufferSize_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t total_ = 0;
    std::string failureReason_;
};

}  // namespace net
