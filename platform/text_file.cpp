// Text-mode reading and writing.
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, FinalLink link) {
    return ReadRegularFileAtMost(path, UINT64_MAX, link);
}

std::optional<std::string> ReadRegularFileAtMost(const std::string& path, std::uint64_t maxBytes,
                                                 FinalLink link) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                      (link == FinalLink::Refuse ? O_NOFOLLOW : 0);
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd.Valid()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return std::nullopt;
    if (const int error = NotRegularFileError(info.st_mode); error != 0) {
        errno = error;
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        errno = EFBIG;
        return std::nullopt;
    }
    std::string content;
    content.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got == 0) return content;
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        content.append(buffer, static_cast<size_t>(got));
        if (content.size() > maxBytes) {
            errno = EFBIG;
            return std::nullopt;
        }
    }
}

std::string JoinTextLines(std::string_view bytes) {
    std::string joined;
    joined.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            joined.append(bytes);
            break;
        }
        joined.append(WithoutLineEnd(bytes.substr(0, lf)));
        bytes.remove_prefix(lf + 1);
    }
    return joined;
}

TextPosition JoinedTextPosition(std::string_view bytes, std::size_t offset) {
    for (std::size_t line = 1;; ++line) {
        const auto lf = bytes.find('\n');
        const std::string_view content = WithoutLineEnd(bytes.substr(0, lf));
        if (offset < content.size()) return {line, offset + 1};
        if (lf == std::string_view::npos) return {line, content.size() + 1};
        offset -= content.size();
        bytes.remove_prefix(lf + 1);
    }
}

bool ForEachLfLine(std::string_view bytes, const std::function<void(std::string_view)>& line) {
    if (!bytes.empty() && bytes.back() != '\n') return false;
    while (!bytes.empty()) {
        const auto lf = bytes.find('\n');
        line(bytes.substr(0, lf));
        bytes.remove_prefix(lf + 1);
    }
    return true;
}

std::string FirstTextLine(std::string_view bytes) {
    const auto lf = bytes.find('\n');
    if (lf == std::string_view::npos) return std::string(bytes);
    return std::string(WithoutLineEnd(bytes.substr(0, lf)));
}

std::string ToTextMode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

}  // namespace platform
