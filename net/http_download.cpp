// One transfer from the patch server into a local file.
#include "net/http_download.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/file_status.h"

namespace net {
namespace {

// Steps fill the buffer one step's worth at a time and the file is written once per this many
// steps: writing every 8 KiB step on its own costs more system time than the transfer itself.
constexpr std::size_t kStepsPerFileWrite = 8;

// The size of the file at `path` when it can be opened for reading; 0 otherwise (a missing file
// simply starts the transfer from the beginning).
std::uint64_t ExistingSize(const std::string& path) { return platform::RegularFileSize(path).value_or(0); }

// Opens the local file for writing at its end; the failure when it cannot be.
std::optional<platform::FileException> OpenAtEnd(platform::BinaryFile& file, const std::string& path, bool keep,
                                                 std::uint64_t& end) {
    if (!file.Open(path, keep ? platform::BinaryFile::Mode::WriteKeep : platform::BinaryFile::Mode::WriteTruncate)) {
        return platform::FileException(file.LastError(), path);
    }
    try {
        end = file.Seek(0, platform::BinaryFile::Origin::End);
        return std::nullopt;
    } catch (const platform::FileException& failure) {
        return failure;
    }
}

}  // namespace

HttpDownload::~HttpDownload() {
    response_.reset();
    // A transfer stopped between steps keeps what it received; if that cannot be written, a
    // later resume simply asks for those bytes again.
    if (localFile_.IsOpen()) WriteBuffered();
}

bool HttpDownload::Fail(TransferFailure::Cause cause, std::string reason) {
    failure_ = TransferFailure{cause, std::move(reason), std::nullopt};
    return false;
}

bool HttpDownload::FailLocalFile(const platform::FileException& error) {
    failure_ = TransferFailure{TransferFailure::Cause::LocalFile, std::string("Could not write ") + error.what(), error};
    return false;
}

bool HttpDownload::StartRequest(HttpConnection& connection, const std::string& object,
                                std::uint64_t offset) {
    response_.reset();
    std::vector<std::string> headers;
    if (resume_) headers.push_back("Range: bytes=" + std::to_string(offset) + "-");
    try {
        response_ = connection.SendGet(object, headers);
        return true;
    } catch (const InternetException& failure) {
        return Fail(TransferFailure::Cause::Network, failure.what());
    }
}

bool HttpDownload::Open(HttpConnection& connection, const std::string& object,
                        const std::string& localPath, bool resume, std::uint32_t bufferSize) {
    failure_.reset();
    localPath_ = localPath;
    resume_ = resume;
    const std::string url = connection.UrlOf(object);
    if (bufferSize == 0) return Fail(TransferFailure::Cause::Answer, "Could not download " + url + ": no transfer buffer");

    std::uint64_t offset = resume ? ExistingSize(localPath) : 0;
    bool restart = false;
    for (bool firstAnswer = true;; firstAnswer = false) {
        if (!StartRequest(connection, object, offset)) return false;
        const int status = response_->StatusCode();
        if (status == 416) {
            const auto objectSize = response_->UnsatisfiedRangeSize();
            if (resume && firstAnswer && objectSize && *objectSize != offset) {
                // The local file cannot be a beginning of this object (it was published anew):
                // fetch the whole object instead of taking a wrong file as complete.
                offset = 0;
                restart = true;
                continue;
            }
            total_ = offset;
            break;
        }
        if (status < 200 || status > 299) {
            return Fail(TransferFailure::Cause::Answer,
                        "Could not download " + url + ": the server answered with status " + std::to_string(status));
        }
        const auto length = response_->ContentLength();
        if (!length) {
            return Fail(TransferFailure::Cause::Answer,
                        "Could not download " + url + ": the answer announces no size (no Content-Length up to 4 GiB)");
        }
        if (resume && status != 206) {
            // The whole object came instead of the range: appending it would corrupt the file.
            offset = 0;
            restart = true;
        } else if (resume) {
            const auto start = response_->ContentRangeStart();
            if (start && *start != offset) {
                return Fail(TransferFailure::Cause::Answer, "Could not download " + url + ": the server sent bytes from " +
                                                                std::to_string(*start) + " instead of " +
                                                                std::to_string(offset));
            }
        }
        total_ = offset + *length;
        break;
    }

    std::uint64_t end = 0;
    if (const auto failure = OpenAtEnd(localFile_, localPath, resume && !restart, end)) return FailLocalFile(*failure);
    position_ = end;
    buffer_.resize(static_cast<std::size_t>(bufferSize) * kStepsPerFileWrite);
    buffered_ = 0;
    bufferSize_ = bufferSize;
    return true;
}

StepResult HttpDownload::Step() {
    if (!response_ || !localFile_.IsOpen()) {
        Fail(TransferFailure::Cause::Answer, "Could not download: the transfer is not open");
        return StepResult::Failed;
    }
    if (position_ == total_) {
        if (const auto failure = WriteBuffered()) {
            FailLocalFile(*failure);
            return StepResult::Failed;
        }
        return StepResult::Finished;
    }
    if (position_ > total_) {
        Fail(TransferFailure::Cause::Answer,
             "Could not download " + response_->Url() + ": " + localPath_ + " is larger than the object");
        return StepResult::Failed;
    }
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize_, total_ - position_));
    const ReadResult read = response_->Read(buffer_.data() + buffered_, wanted);
    buffered_ += read.count;
    position_ += read.count;
    const bool more = read.count == bufferSize_ && !read.failure;
    // The bytes that arrived are written even when the transfer failed, so a resume goes on
    // after them.
    if (!more || buffered_ + bufferSize_ > buffer_.size()) {
        if (const auto failure = WriteBuffered()) {
            FailLocalFile(*failure);
            return StepResult::Failed;
        }
    }
    if (read.failure) {
        Fail(TransferFailure::Cause::Network, *read.failure);
        return StepResult::Failed;
    }
    if (more) return StepResult::More;
    if (position_ != total_) {
        Fail(TransferFailure::Cause::Network, "Could not download " + response_->Url() + ": the answer ended " +
                                                  std::to_string(total_ - position_) + " bytes early");
        return StepResult::Failed;
    }
    return StepResult::Finished;
}

std::uint64_t HttpDownload::GetPosition() const { return position_; }

std::uint64_t HttpDownload::GetTotal() const { return total_; }

std::optional<platform::FileException> HttpDownload::WriteBuffered() {
    const std::size_t pending = buffered_;
    buffered_ = 0;
    if (pending == 0) return std::nullopt;
    try {
        localFile_.Write(buffer_.data(), pending);
        return std::nullopt;
    } catch (const platform::FileException& failure) {
        return failure;
    }
}


}  // namespace net
