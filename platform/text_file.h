// Text files as the program reads and writes them (the C runtime's text mode on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// A place in a text file, both counted from 1; the column in bytes.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

// Where byte `offset` of JoinTextLines(bytes) came from in `bytes`. An offset where one line's
// bytes end and the next one's begin lies at the start of the next line with bytes; one at (or
// past) the end of the joined text just after the last line's last byte.
TextPosition JoinedTextPosition(std::string_view bytes, std::size_t offset);

// For a file of records, one a line, each ended by LF: calls `line` with each line, without its
// LF, in order. False, calling nothing, when the last line has no LF.
bool ForEachLfLine(std::string_view bytes, const std::function<void(std::string_view)>& line);

// The first line of `bytes` without its line end.
std::string FirstTextLine(std::string_view bytes);

// `text` as a text-mode stream writes it: every LF becomes CR LF.
std::string ToTextMode(std::string_view text);

}  // namespace platform
