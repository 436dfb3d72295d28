// One transfer from the patch server into a local file.
#include "net/http_download.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/exception.h"
#include "platform/file_status.h"
#include "platform/file_system.h"

namespace net {
namespace {

// Steps fill the buffer one step's worth at a time and the file is written once per this many
// steps: writing every 8 KiB step on its own costs more system time than the transfer itself.
constexpr std::size_t kStepsPerFileWrite = 8;

// The bytes a resumed transfer reads back at a time to show its observer.
constexpr std::size_t kReadBackStep = 1 << 20;

// A validator file is one line of at most 256 bytes; a longer file is not one of ours.
constexpr std::size_t kValidatorFileLimit = 512;

// Why an entry found at a name the download writes was refused, for the errors that refuse one.
std::string RefusalText(int error) {
    switch (error) {
        case ELOOP: return " (a symbolic link, which is never followed)";
        case EMLINK: return " (a file with a second name, a hard link, which is never written)";
        case EISDIR: return " (a directory)";
        case EINVAL: return " (not a regular file: a FIFO, a socket or a device, which is never opened)";
        default: return "";
    }
}

}  // namespace

HttpDownload::~HttpDownload() {
    response_.reset();
    // Whoever observed a transfer that did not finish makes no use of what it saw.
    observer_ = nullptr;
    // A transfer stopped between steps keeps what it received; if that cannot be written, a
    // later resume simply asks for those bytes again.
    if (localFile_.IsOpen()) WriteBuffered();
}

bool HttpDownload::Fail(TransferFailure::Cause cause, std::string reason) {
    failure_ = TransferFailure{cause, std::move(reason), std::nullopt, 0};
    return false;
}

bool HttpDownload::FailLocalFile(const platform::FileException& error) {
    failure_ = TransferFailure{TransferFailure::Cause::LocalFile, std::string("Could not write ") + error.what(), error, 0};
    return false;
}

bool HttpDownload::FailLocalFile(int error, const std::string& path) {
    FailLocalFile(platform::FileException(error, path));
    failure_->reason += RefusalText(error);
    return false;
}

bool HttpDownload::StartRequest(HttpConnection& connection, const std::string& object, std::uint64_t offset,
                                const std::optional<std::string>& validator) {
    response_.reset();
    std::vector<std::string> headers;
    if (resume_) headers.push_back("Range: bytes=" + std::to_string(offset) + "-");
    // The range holds only while the object is the one the local bytes came from.
    if (resume_ && offset > 0 && validator) headers.push_back("If-Range: " + *validator);
    try {
        response_ = connection.SendGet(object, headers);
        return true;
    } catch (const InternetException& failure) {
        return Fail(TransferFailure::Cause::Network, failure.what());
    }
}

bool HttpDownload::Open(HttpConnection& connection, const std::string& object, const std::string& localPath,
                        bool resume, std::uint32_t bufferSize, std::optional<std::uint64_t> sizeLimit) {
    failure_.reset();
    response_.reset();
    localFile_ = platform::BinaryFile();
    localPath_ = localPath;
    partialPath_ = localPath + kPartialSuffix;
    validatorPath_ = localPath + kValidatorSuffix;
    resume_ = resume;
    commitNeeded_ = false;
    finished_ = false;
    position_ = 0;
    total_ = 0;
    const std::string url = connection.UrlOf(object);
    if (bufferSize == 0) return Fail(TransferFailure::Cause::Answer, "Could not download " + url + ": no transfer buffer");
    if (!CheckLocalNames()) return false;

    Existing existing = Existing::None;
    std::uint64_t offset = 0;
    std::optional<std::string> validator;
    if (resume && !OpenExisting(existing, offset, validator)) return false;
    Outcome outcome = Outcome::FromZero;
    if (!Negotiate(connection, object, offset, std::move(validator), outcome)) return false;
    if (sizeLimit && total_ > *sizeLimit) {
        return Fail(TransferFailure::Cause::Answer, "Could not download " + url + ": the object has " +
                                                        std::to_string(total_) + " bytes, more than the limit of " +
                                                        std::to_string(*sizeLimit));
    }
    if (!PrepareFile(existing, outcome)) return false;
    if (!ShowExistingContent()) return false;
    buffer_.resize(static_cast<std::size_t>(bufferSize) * kStepsPerFileWrite);
    buffered_ = 0;
    bufferSize_ = bufferSize;
    return true;
}

bool HttpDownload::CheckLocalNames() {
    for (const std::string* path : {&localPath_, &partialPath_}) {
        if (const int error = platform::SoleRegularFileError(*path); error != 0) return FailLocalFile(error, *path);
    }
    return true;
}

bool HttpDownload::OpenExisting(Existing& existing, std::uint64_t& offset, std::optional<std::string>& validator) {
    const std::pair<const std::string*, Existing> candidates[] = {{&partialPath_, Existing::Partial},
                                                                  {&localPath_, Existing::Local}};
    for (const auto& [path, kind] : candidates) {
        if (!localFile_.Open(*path, platform::BinaryFile::Mode::WriteSole)) {
            if (localFile_.LastError() == ENOENT) continue;
            return FailLocalFile(localFile_.LastError(), *path);
        }
        existing = kind;
        try {
            offset = localFile_.Seek(0, platform::BinaryFile::Origin::End);
        } catch (const platform::FileException& failure) {
            return FailLocalFile(failure);
        }
        if (kind == Existing::Partial) validator = ReadValidator();
        return true;
    }
    return true;
}

bool HttpDownload::Negotiate(HttpConnection& connection, const std::string& object, std::uint64_t& offset,
                             std::optional<std::string> validator, Outcome& outcome) {
    for (bool firstAnswer = true;; firstAnswer = false) {
        if (!StartRequest(connection, object, offset, validator)) return false;
        const auto objectSize =
            response_->StatusCode() == 416 ? response_->UnsatisfiedRangeSize() : std::nullopt;
        const bool unconfirmed = response_->StatusCode() == 416 && (!objectSize || *objectSize != offset);
        if (resume_ && firstAnswer && offset > 0 && unconfirmed) {
            // The local bytes cannot be a beginning of this object (it was published anew), or the
            // server does not say its size (some servers send no Content-Range with a 416): fetch
            // the whole object instead of taking a wrong file as complete or failing for ever.
            offset = 0;
            validator.reset();
            continue;
        }
        return Judge(offset, outcome);
    }
}

bool HttpDownload::Judge(std::uint64_t offset, Outcome& outcome) {
    const auto fail = [this](const std::string& why) {
        Fail(TransferFailure::Cause::Answer, "Could not download " + response_->Url() + ": " + why);
        failure_->status = response_->StatusCode();
        return false;
    };
    const int status = response_->StatusCode();
    if (status == 416) {
        if (!resume_) return fail("the server answered 416 (range not satisfiable) to a request without a range");
        const auto size = response_->UnsatisfiedRangeSize();
        if (!size) return fail("the server answered 416 (range not satisfiable) without the object's size");
        if (*size != offset) {
            return fail("the server answered 416 (range not satisfiable) for an object of " + std::to_string(*size) +
                        " bytes asked for from " + std::to_string(offset));
        }
        total_ = offset;
        outcome = offset > 0 ? Outcome::Complete : Outcome::FromZero;
        return true;
    }
    if (status < 200 || status > 299) return fail("the server answered with status " + std::to_string(status));
    const auto length = response_->ContentLength();
    if (!length) return fail("the answer announces no size (no Content-Length up to 4 GiB)");
    if (status != 206) {
        // The whole object: asked for, or answered to a range because the object changed since
        // the local bytes came (If-Range) or the server ignores ranges. Appending it would
        // corrupt the file.
        total_ = *length;
        outcome = Outcome::FromZero;
        return true;
    }
    if (!resume_) return fail("the server answered 206 (partial content) to a request for the whole object");
    const auto range = response_->Range();
    if (!range) return fail("the server answered 206 (partial content) without a Content-Range bytes FIRST-LAST/TOTAL");
    if (range->first != offset) {
        return fail("the server sent bytes from " + std::to_string(range->first) + " instead of " +
                    std::to_string(offset));
    }
    if (range->last < range->first || range->last >= range->total || range->last + 1 != range->total ||
        *length != range->last - range->first + 1) {
        return fail("the range " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" +
                    std::to_string(range->total) + " with " + std::to_string(*length) +
                    " bytes does not run to the end of the object");
    }
    total_ = range->total;
    outcome = offset > 0 ? Outcome::Append : Outcome::FromZero;
    return true;
}

bool HttpDownload::PrepareFile(Existing existing, Outcome outcome) {
    if (outcome == Outcome::FromZero) {
        if (!StartFromZero(existing)) return false;
    } else if (outcome == Outcome::Append && existing == Existing::Local) {
        // A local file an earlier version of the program left partial goes on as the partial file.
        if (!platform::RenamePath(localPath_, partialPath_)) return FailLocalFile(errno, partialPath_);
    }
    commitNeeded_ = !(existing == Existing::Local && outcome == Outcome::Complete);
    try {
        position_ = localFile_.Seek(0, platform::BinaryFile::Origin::End);
        return true;
    } catch (const platform::FileException& failure) {
        return FailLocalFile(failure);
    }
}

bool HttpDownload::ShowExistingContent() {
    if (observer_ == nullptr) return true;
    observer_->Begin();
    if (position_ == 0) return true;
    // The partial file, or the local file found complete; read through a handle of its own, as the
    // one the transfer writes through cannot read.
    const std::string& path = commitNeeded_ ? partialPath_ : localPath_;
    platform::BinaryFile file;
    if (!file.Open(path, platform::BinaryFile::Mode::ReadSole)) return FailLocalFile(file.LastError(), path);
    std::vector<char> bytes(std::min<std::uint64_t>(position_, kReadBackStep));
    try {
        for (std::uint64_t at = 0; at < position_;) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), position_ - at));
            const std::size_t got = file.Read(bytes.data(), wanted);
            // The file shrank since it was measured: somebody else writes it.
            if (got != wanted) return FailLocalFile(EIO, path);
            observer_->Add(bytes.data(), got);
            at += got;
        }
    } catch (const platform::FileException& failure) {
        return FailLocalFile(failure);
    }
    return true;
}

bool HttpDownload::StartFromZero(Existing existing) {
    try {
        if (existing == Existing::Partial) {
            localFile_.Truncate(0);
        } else {
            // A complete local file of an older object stays until the new one replaces it.
            localFile_ = platform::BinaryFile();
            // Without resume nothing is continued: the partial file of an earlier transfer goes.
            if (!resume_ && !platform::RemoveFile(partialPath_) && errno != ENOENT) {
                return FailLocalFile(errno, partialPath_);
            }
            if (!localFile_.Open(partialPath_, platform::BinaryFile::Mode::CreateExclusive)) {
                return FailLocalFile(localFile_.LastError(), partialPath_);
            }
        }
    } catch (const platform::FileException& failure) {
        return FailLocalFile(failure);
    }
    return !resume_ || KeepValidator();
}

std::optional<std::string> HttpDownload::ReadValidator() const {
    platform::BinaryFile file;
    if (!file.Open(validatorPath_, platform::BinaryFile::Mode::ReadSole)) return std::nullopt;
    char bytes[kValidatorFileLimit];
    std::size_t count = 0;
    try {
        count = file.Read(bytes, sizeof bytes);
    } catch (const platform::FileException&) {
        return std::nullopt;
    }
    // One whole line as it was written: a file cut short by a kill, or not ours, is passed over
    // and the resume goes on without a validator.
    if (count == 0 || count == sizeof bytes || bytes[count - 1] != '\n') return std::nullopt;
    std::string value(bytes, count - 1);
    if (!IsValidatorText(value)) return std::nullopt;
    return value;
}

bool HttpDownload::KeepValidator() {
    // Written only once the partial file is empty: a kill in between must never leave the new
    // object's validator beside bytes of the old one.
    if (!platform::RemoveFile(validatorPath_) && errno != ENOENT) return FailLocalFile(errno, validatorPath_);
    const auto validator = response_->Validator();
    if (!validator) return true;
    platform::BinaryFile file;
    if (!file.Open(validatorPath_, platform::BinaryFile::Mode::CreateExclusive)) {
        return FailLocalFile(file.LastError(), validatorPath_);
    }
    try {
        const std::string line = *validator + "\n";
        file.Write(line.data(), line.size());
        file.Close();
        return true;
    } catch (const platform::FileException& failure) {
        return FailLocalFile(failure);
    }
}

StepResult HttpDownload::Finish() {
    if (const auto failure = WriteBuffered()) {
        FailLocalFile(*failure);
        return StepResult::Failed;
    }
    try {
        localFile_.Close();
    } catch (const platform::FileException& failure) {
        FailLocalFile(failure);
        return StepResult::Failed;
    }
    if (commitNeeded_) {
        // The validator goes first: a kill in between leaves a partial file a resume finds complete.
        if (resume_ && !platform::RemoveFile(validatorPath_) && errno != ENOENT) {
            FailLocalFile(errno, validatorPath_);
            return StepResult::Failed;
        }
        if (!platform::RenamePath(partialPath_, localPath_)) {
            FailLocalFile(errno, localPath_);
            return StepResult::Failed;
        }
        commitNeeded_ = false;
    }
    finished_ = true;
    return StepResult::Finished;
}

StepResult HttpDownload::Step() {
    if (finished_) return StepResult::Finished;
    if (!response_ || !localFile_.IsOpen()) {
        Fail(TransferFailure::Cause::Answer, "Could not download: the transfer is not open");
        return StepResult::Failed;
    }
    if (position_ == total_) return Finish();
    if (position_ > total_) {
        Fail(TransferFailure::Cause::Answer,
             "Could not download " + response_->Url() + ": " + partialPath_ + " is larger than the object");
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
    return Finish();
}

std::uint64_t HttpDownload::GetPosition() const { return position_; }

std::uint64_t HttpDownload::GetTotal() const { return total_; }

std::optional<platform::FileException> HttpDownload::WriteBuffered() {
    const std::size_t pending = buffered_;
    buffered_ = 0;
    if (pending == 0) return std::nullopt;
    try {
        localFile_.Write(buffer_.data(), pending);
        if (observer_ != nullptr) observer_->Add(buffer_.data(), pending);
        return std::nullopt;
    } catch (const platform::FileException& failure) {
        return failure;
    }
}

}  // namespace net
