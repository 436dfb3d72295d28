// One transfer from the patch server into a local file.
#include "net/http_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "net/internet_error_box.h"
#include "platform/exception.h"
#include "platform/fd_io.h"
#include "platform/file_error_box.h"

namespace net {
namespace {

// Steps fill the buffer one step's worth at a time and the file is written once per this many
// steps: writing every 8 KiB step on its own costs more system time than the transfer itself.
constexpr std::size_t kStepsPerFileWrite = 8;

// The size of the file at `path` when it can be opened for reading; 0 otherwise (a missing file
// simply starts the transfer from the beginning).
std::uint64_t ExistingSize(const std::string& path) {
    const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<std::uint64_t>(info.st_size);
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

    const int truncate = resume && !restart ? 0 : O_TRUNC;
    localFile_ = platform::UniqueFd(
        ::open(localPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | truncate, 0666));
    const off_t end = localFile_.Valid() ? ::lseek(localFile_.Get(), 0, SEEK_END) : -1;
    if (end < 0) {
        const int error = errno;
        platform::ShowFileErrorBox(platform::FileException(error, localPath));
        return Fail(std::string("Could not write ") + platform::FileException(error, localPath).what());
    }
    position_ = static_cast<std::uint64_t>(end);
    buffer_.resize(static_cast<std::size_t>(bufferSize) * kStepsPerFileWrite);
    buffered_ = 0;
    bufferSize_ = bufferSize;
    return true;
}

int HttpDownload::Step() {
    if (!response_ || !localFile_.Valid()) {
        Fail("Could not download: the transfer is not open");
        return 0;
    }
    if (position_ == total_) return WriteBuffered() ? 1 : FailWrite();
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
    if ((!more || buffered_ + bufferSize_ > buffer_.size()) && !WriteBuffered()) {
        return FailWrite();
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

bool HttpDownload::WriteBuffered() {
    const bool written =
        buffered_ == 0 || platform::WriteAll(localFile_.Get(), buffer_.data(), buffered_);
    buffered_ = 0;
    return written;
}

int HttpDownload::FailWrite() {
    const platform::FileException error(errno, localPath_);
    platform::ShowFileErrorBox(error);
    Fail(std::string("Could not write ") + error.what());
    return 0;
}

void HttpDownload::Close() {
    response_.reset();
    // A transfer stopped between steps keeps what it received; if that cannot be written, a
    // later resume simply asks for those bytes again.
    if (localFile_.Valid()) WriteBuffered();
    localFile_.Reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
    bufferSize_ = 0;
    total_ = 0;
}

}  // namespace net
