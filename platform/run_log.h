// The run log: timestamped lines telling what each run of the updater did, appended to a file
// whose size stays bounded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RunLogLimits {
    // At its opening the file keeps only its newest whole runs that leave room for one more run
    // below this size.
    std::uint64_t keptBytes = 256 * 1024;
    // One run writes at most this many bytes; a run that would write more ends its lines with
    // kRunLogTruncated.
    std::uint64_t runBytes = 64 * 1024;
};

// The text of the line that begins every run, and of the last line of a run cut short.
inline constexpr std::string_view kRunLogStart = "=== updater run";
inline constexpr std::string_view kRunLogTruncated = "log truncated";

// Opens the log at `path` for this run and writes its first line (kRunLogStart): the file is
// created (0644, less the file-creation mask) or appended to, after its older runs were dropped
// as the limits say. Whatever stands at `path` other than a regular file with one name (a
// symbolic link, a hard link, a FIFO, a directory) is left alone and never opened. False with
// errno set when the log cannot be opened; the run goes on without it. Any thread.
bool OpenRunLog(const std::string& path, RunLogLimits limits = {});

// Appends "YYYY-MM-DD HH:MM:SS text" in local time; the lines of a text of several lines after
// the first are indented. Does nothing while no log is open; a write that fails closes the log.
// Any thread: lines of different threads never mix.
void LogLine(std::string_view text);

// Closes the log; later lines are dropped until it is opened again.
void CloseRunLog();

// While it lives, the LogLine calls of the thread that made it are kept here instead of being
// written, so that a helper thread's lines land in the log where the thread that owns the work
// writes them, not in the middle of its lines. Holders nest: the newest keeps the lines. Lines
// keep their text only; their time is that of their writing.
class HeldLogLines {
public:
    HeldLogLines();
    ~HeldLogLines();
    HeldLogLines(const HeldLogLines&) = delete;
    HeldLogLines& operator=(const HeldLogLines&) = delete;

    // The lines held so far, in order; the holder is empty afterwards.
    std::vector<std::string> Take();

    // Keeps `text` when a holder lives on this thread; false (nothing kept) otherwise.
    static bool Hold(std::string_view text);

private:
    std::vector<std::string> lines_;
    HeldLogLines* outer_;
};

}  // namespace platform
