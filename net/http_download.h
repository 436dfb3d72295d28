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

// Why a transfer failed, in one line, and where the cause lies.
struct TransferFailure {
    enum class Cause {
        Answer,     // the server's answer does not fit (status, size, range)
        Network,    // no answer, or the connection failed while the body came
        LocalFile,  // the local file could not be opened or written
    };
    Cause cause = Cause::Answer;
    std::string reason;
    std::optional<platform::FileException> file;  // with Cause::LocalFile
};

// What one step of a transfer did.
enum class StepResult {
    Failed,
    Finished,
    More,  // a full buffer was moved and more may follow
};

// One transfer: Open, then Step until it returns other than More (the caller may poll a stop flag
// and post progress between steps). With resume only the bytes beyond the local file's size are
// asked for and appended. A failure is reported to the caller (Failure), never shown. The local
// file and the request are released when the object goes. Worker thread.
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
    StepResult Step();
    // Bytes of the object received so far: the local file's size once they are written, which
    // happens every few steps, at the end, on failure and on Close.
    std::uint64_t GetPosition() const;
    // The local file's size once the transfer is complete.
    std::uint64_t GetTotal() const;
    // The last failure of Open or Step.
    const std::optional<TransferFailure>& Failure() const { return failure_; }

private:
    bool Fail(TransferFailure::Cause cause, std::string reason);
    bool FailLocalFile(const platform::FileException& error);
    // Writes the buffered bytes to the local file; the failure when they cannot be written.
    std::optional<platform::FileException> WriteBuffered();
    // Sends the request (with a Range from `offset` when resuming); false when no answer came.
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
    std::optional<TransferFailure> failure_;
};

}  // namespace net
