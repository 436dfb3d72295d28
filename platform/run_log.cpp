// The run log's file: trimmed to its newest runs at opening, appended to by every thread.
#include "platform/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/fd_io.h"
#include "platform/local_time.h"
#include "platform/text_file.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// A log beyond this is not one of ours to keep: it is read no further and begins again.
constexpr std::uint64_t kReadLimit = 16 * 1024 * 1024;
// "YYYY-MM-DD HH:MM:SS "
constexpr std::size_t kTimestampWidth = 20;

struct OpenLog {
    std::mutex mutex;
    UniqueFd fd;
    std::uint64_t written = 0;
    RunLogLimits limits;
};

OpenLog& TheLog() {
    static OpenLog log;
    return log;
}

std::string Timestamp() {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const auto local = SecondsToLocalTime(static_cast<std::int64_t>(now));
    if (!local) return "0000-00-00 00:00:00";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local->year, local->month, local->day,
                  local->hour, local->minute, local->second);
    return text;
}

std::string TimestampedLine(std::string_view text) {
    std::string line = Timestamp() + " ";
    bool lineStart = false;
    for (const char c : text) {
        // Continuation lines are indented; empty ones stay empty.
        if (lineStart && c != '\n') line += "    ";
        line += c;
        lineStart = c == '\n';
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
    return line + "\n";
}

bool IsRunStart(std::string_view line) {
    return line.size() > kTimestampWidth && line.substr(kTimestampWidth).starts_with(kRunLogStart);
}

// The newest whole runs of `bytes` that fit in `room` bytes (nothing when even the newest does not).
std::string_view NewestRuns(std::string_view bytes, std::uint64_t room) {
    if (bytes.size() <= room) return bytes;
    std::size_t lineStart = bytes.size() - static_cast<std::size_t>(room);
    while (lineStart < bytes.size()) {
        if (lineStart == 0 || bytes[lineStart - 1] == '\n') {
            const std::size_t end = bytes.find('\n', lineStart);
            if (IsRunStart(bytes.substr(lineStart, end - lineStart))) return bytes.substr(lineStart);
        }
        const std::size_t next = bytes.find('\n', lineStart);
        if (next == std::string_view::npos) break;
        lineStart = next + 1;
    }
    return {};
}

// Drops the older runs of the log at `path` when one more run might not fit under the limit.
// A missing log needs nothing; what is not a regular file is refused (errno) and left alone.
bool TrimOlderRuns(const std::string& path, const RunLogLimits& limits) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT;
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISLNK(status.st_mode) ? ELOOP : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (status.st_nlink != 1) {
        errno = EMLINK;
        return false;
    }
    const std::uint64_t room = limits.keptBytes > limits.runBytes ? limits.keptBytes - limits.runBytes : 0;
    if (static_cast<std::uint64_t>(status.st_size) <= room) return true;
    const auto bytes = ReadRegularFileAtMost(path, kReadLimit, FinalLink::Refuse);
    if (!bytes && errno != EFBIG) return false;
    try {
        AtomicFileWriter writer(path);
        if (!writer.Open(0644)) return false;
        if (bytes) writer.Write(NewestRuns(*bytes, room));
        writer.Commit();
        return true;
    } catch (const FileException& failure) {
        errno = failure.OsError();
        return false;
    }
}

}  // namespace

bool OpenRunLog(const std::string& path, RunLogLimits limits) {
    OpenLog& log = TheLog();
    std::lock_guard lock(log.mutex);
    log.fd.Reset();
    if (!TrimOlderRuns(path, limits)) return false;
    // O_NOFOLLOW and O_NONBLOCK hold should the entry be swapped after the look.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                       0644));
    if (!fd.Valid()) return false;
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
        errno = S_ISREG(status.st_mode) ? EMLINK : EINVAL;
        return false;
    }
    const std::string first = TimestampedLine(kRunLogStart);
    if (!WriteAll(fd.Get(), first.data(), first.size())) return false;
    log.fd = std::move(fd);
    log.written = first.size();
    log.limits = limits;
    return true;
}

namespace {
thread_local HeldLogLines* heldLines = nullptr;
}  // namespace

HeldLogLines::HeldLogLines() : outer_(heldLines) { heldLines = this; }

HeldLogLines::~HeldLogLines() { heldLines = outer_; }

std::vector<std::string> HeldLogLines::Take() { return std::exchange(lines_, {}); }

bool HeldLogLines::Hold(std::string_view text) {
    if (heldLines == nullptr) return false;
    heldLines->lines_.emplace_back(text);
    return true;
}

void LogLine(std::string_view text) {
    if (HeldLogLines::Hold(text)) return;
    OpenLog& log = TheLog();
    const std::string line = TimestampedLine(text);
    std::lock_guard lock(log.mutex);
    if (!log.fd.Valid()) return;
    const std::string last = TimestampedLine(kRunLogTruncated);
    const bool fits = log.written + line.size() + last.size() <= log.limits.runBytes;
    const std::string& bytes = fits ? line : last;
    if (!WriteAll(log.fd.Get(), bytes.data(), bytes.size()) || !fits) {
        log.fd.Reset();
        return;
    }
    log.written += bytes.size();
}

void CloseRunLog() {
    OpenLog& log = TheLog();
    std::lock_guard lock(log.mutex);
    log.fd.Reset();
}

}  // namespace platform
