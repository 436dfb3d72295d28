// Moves one object from the patch server into one local file, one buffer at a time.
#pragma once

#include <cstddef>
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
    int status = 0;  // with Cause::Answer: the HTTP status of the answer that did not fit
};

// What one step of a transfer did.
enum class StepResult {
    Failed,
    Finished,
    More,  // a full buffer was moved and more may follow
};

// Sees the bytes of a download's local file in order from its first, as the transfer makes them:
// a caller that hashes the file this way need not read it again once it is complete.
class ContentObserver {
public:
    // The content starts again from nothing (each Open calls it before any Add).
    virtual void Begin() = 0;
    virtual void Add(const char* bytes, std::size_t count) = 0;

protected:
    ~ContentObserver() = default;
};

// A partial download of LOCAL lies in LOCAL + kPartialSuffix until it is complete, then takes the
// name LOCAL; the validator of the object it began with lies in LOCAL + kValidatorSuffix.
inline constexpr const char* kPartialSuffix = ".part";
inline constexpr const char* kValidatorSuffix = ".part.validator";

// One transfer: Open, then Step until it returns other than More (the caller may poll a stop flag
// and post progress between steps). The bytes go into a partial file created afresh beside the
// local file, which is renamed over the local file once complete, so the local name only ever
// shows a whole object. With resume the partial file (or a local file left by an earlier
// version) is continued: only the bytes beyond its size are asked for, with If-Range and the
// validator of the first answer, and a whole object answered instead starts it again from zero.
// Whatever stands at the local or partial name other than a regular file with one name (a
// symbolic or hard link, a FIFO, a directory) is refused and never opened. A failure is reported
// to the caller (Failure), never shown. The local file and the request are released when the
// object goes; a partial file stays for a later resume (a transfer without resume starts it
// again). Worker thread.
class HttpDownload {
public:
    HttpDownload() = default;
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    // True when the server answered, the expected size is known (and at most `sizeLimit`), the
    // partial file is open for writing at the right place and the buffer exists. A 206 answer
    // must carry a Content-Range from the partial file's size to the end of the object, and a
    // 416 one ("bytes */SIZE") counts as complete only when SIZE is the partial file's size.
    bool Open(HttpConnection& connection, const std::string& object, const std::string& localPath,
              bool resume, std::uint32_t bufferSize, std::optional<std::uint64_t> sizeLimit = std::nullopt);
    StepResult Step();
    // From the next Open on, `observer` (which must outlive the download, or be set back to
    // nullptr) sees the local file's content: on Open, the bytes a resumed transfer continues or
    // finds complete (read back once), then every byte as it is written. So after Finished it has
    // seen the whole file exactly; after a failure or a stop, no use should be made of it.
    void ObserveContent(ContentObserver* observer) { observer_ = observer; }
    // Bytes of the object received so far: the local file's size once they are written, which
    // happens every few steps, at the end, on failure and on Close.
    std::uint64_t GetPosition() const;
    // The object's size, which the local file has once the transfer is complete.
    std::uint64_t GetTotal() const;
    // The last failure of Open or Step.
    const std::optional<TransferFailure>& Failure() const { return failure_; }

private:
    // Where the bytes of a resumed transfer continue.
    enum class Existing { None, Partial, Local };
    // What the answer means for the local bytes.
    enum class Outcome { Complete, Append, FromZero };

    bool Fail(TransferFailure::Cause cause, std::string reason);
    bool FailLocalFile(const platform::FileException& error);
    // As above for an error number, saying why an entry found at `path` was refused.
    bool FailLocalFile(int error, const std::string& path);
    // Refuses what stands at the local or partial name unless it is a regular file with one name.
    bool CheckLocalNames();
    // Opens the partial file, else the local file, to continue it; its size in `offset`.
    bool OpenExisting(Existing& existing, std::uint64_t& offset, std::optional<std::string>& validator);
    // Sends requests until an answer fits the local bytes; sets total_.
    bool Negotiate(HttpConnection& connection, const std::string& object, std::uint64_t& offset,
                   std::optional<std::string> validator, Outcome& outcome);
    // Reads the answer to a request from `offset`; false (with the failure) when it does not fit.
    bool Judge(std::uint64_t offset, Outcome& outcome);
    // Leaves localFile_ open at the end of the partial file (or the local file already complete).
    bool PrepareFile(Existing existing, Outcome outcome);
    // Replaces the partial file's content with nothing and keeps the new answer's validator.
    bool StartFromZero(Existing existing);
    // The validator kept beside the partial file; nullopt when there is none fit to send.
    std::optional<std::string> ReadValidator() const;
    // Replaces the validator file with the current answer's validator, if it has one.
    bool KeepValidator();
    // Writes what is buffered, closes the file and gives the partial file the local name.
    StepResult Finish();
    // Shows the observer the bytes the local file holds now (its first position_ bytes).
    bool ShowExistingContent();
    // Writes the buffered bytes to the local file; the failure when they cannot be written.
    std::optional<platform::FileException> WriteBuffered();
    // Sends the request (with a Range from `offset` when resuming, and If-Range with
    // `validator`); false when no answer came.
    bool StartRequest(HttpConnection& connection, const std::string& object, std::uint64_t offset,
                      const std::optional<std::string>& validator);

    std::unique_ptr<HttpResponse> response_;
    platform::BinaryFile localFile_;
    std::string localPath_;
    std::string partialPath_;
    std::string validatorPath_;
    bool resume_ = false;
    bool commitNeeded_ = false;  // the partial file still has to take the local name
    bool finished_ = false;
    // Room for several steps; `buffered_` bytes of it have been read and not yet written.
    std::vector<char> buffer_;
    std::size_t buffered_ = 0;
    std::uint32_t bufferSize_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t total_ = 0;
    std::optional<TransferFailure> failure_;
    ContentObserver* observer_ = nullptr;
};

}  // namespace net
