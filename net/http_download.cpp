// One transfer from the patch server into a local file.
#include "net/http_download.h"

#include <algorithm>

#include "net/internet_error_box.h"
#include "platform/exception.h"
#include "platform/file_error_box.h"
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

HttpDownload::~HttpDownload() { Close(); }

bool HttpDownload::Fail(std::string reason) {
    failureReason_ = std::move(reason);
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
        ShowInternetErrorBox(failure.what());
        return Fail(failure.what());
    }
}

bool HttpDownload::Open(HttpConnection& connection, const std::string& object,
                        const std::string& localPath, bool resume, std::uint32_t bufferSize) {
    failureReason_.clear();
    localPath_ = localPath;
    resume_ = resume;
    const std::string url = connection.UrlOf(object);
    if (bufferSize == 0) return Fail("Could not download " + url + ": no transfer buffer");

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
            return Fail("Could not download " + url + ": the server answered with status " +
                        std::to_string(status));
        }
        const auto length = response_->ContentLength();
        if (!length) {
            return Fail("Could not download " + url +
                        ": the answer announces no size (no Content-Length up to 4 GiB)");
        }
        if (resume && status != 206) {
            // The whole object came instead of the range: appending it would corrupt the file.
            offset = 0;
            restart = true;
        } else if (resume) {
            const auto start = response_->ContentRangeStart();
            if (start && *start != offset) {
                return Fail("Could not download " + url + ": the server sent bytes from " +
                            std::to_string(*start) + " instead of " + std::to_string(offset));
            }
        }
        total_ = offset + *length;
        break;
    }

    std::uint64_t end = 0;
    if (const auto failure = OpenAtEnd(localFile_, localPath, resume && !restart, end)) {
        platform::ShowFileErrorBox(*failure);
        return Fail(std::string("Could not write ") + failure->what());
    }
    position_ = end;
    buffer_.resize(static_cast<std::size_t>(bufferSize) * kStepsPerFileWrite);
    buffered_ = 0;
    bufferSize_ = bufferSize;
    return true;
}

int HttpDownload::Step() {
    if (!response_ || !localFile_.IsOpen()) {
        Fail("Could not download: the transfer is not open");
        return 0;
    }
    if (position_ == total_) {
        const auto failure = WriteBuffered();
        return failure ? FailWrite(*failure) : 1;
    }
    if (position_ > total_) {
        Fail("Could not download " + response_->Url() + ": " + localPath_ +
             " is larger than the object");
        return 0;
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
        if (const auto failure = WriteBuffered()) return FailWrite(*failure);
    }
    if (read.failure) {
        ShowInternetErrorBox(*read.failure);
        Fail(*read.failure);
        return 0;
    }
    if (more) return 2;
    if (position_ != total_) {
        const std::string reason = "Could not download " + response_->Url() + ": the answer ended " +
                                   std::to_string(total_ - position_) + " bytes early";
        ShowInternetErrorBox(reason);
        Fail(reason);
        return 0;
    }
    return 1;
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

int HttpDownload::FailWrite(const platform::FileException& error) {
    platform::ShowFileErrorBox(error);
    Fail(std::string("Could not write ") + error.what());
    return 0;
}

void HttpDownload::Close() {
    response_.reset();
    // A transfer stopped between steps keeps what it received; if that cannot be written, a
    // later resume simply asks for those bytes again.
    if (localFile_.IsOpen()) WriteBuffered();
    localFile_ = platform::BinaryFile();
    buffer_.clear();
    buffer_.shrink_to_fit();
    bufferSize_ = 0;
    total_ = 0;
}

}  // namespace net
