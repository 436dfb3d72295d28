// Text files as the program reads and writes them (the C runtime's text mode on Windows).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What ReadRegularFile does with a symbolic link that is the path's last component.
enum class FinalLink {
    Follow,  // read the file it leads to
    Refuse,  // fail with ELOOP: a file the program owns is never read through a planted link
};

// Whole content of the regular file at `path`; nullopt with errno set when it cannot be opened
// or read. Anything but a regular file (a directory, a FIFO, a device) is refused with EINVAL
// or EISDIR, so reading never blocks or runs without end.
std::optional<std::string> ReadRegularFile(const std::string& path,
                                           FinalLink link = FinalLink::Follow);

// As ReadRegularFile, for a file the program bounds: one larger than maxBytes is refused with
// EFBIG before any of it is read, and so is one that grows past maxBytes while it is read.
std::optional<std::string> ReadRegularFileAtMost(const std::string& path, std::uint64_t maxBytes,
                                                 FinalLink link = FinalLink::Follow);

// The lines of `bytes` joined without separators: lines end at LF, and a CR right before an LF
// belongs to the line end (text mode). Other CRs stay.
std::string JoinTextLines(std::string_view bytes);

// The first line of `bytes` without its line end.
std::string FirstTextLine(std::string_view bytes);

// `text` as a text-mode stream writes it: every LF becomes CR LF.
std::string ToTextMode(std::string_view text);

}  // namespace platform
