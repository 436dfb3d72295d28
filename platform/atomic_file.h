// Atomic replacement of a small file: a temporary file beside it, flushed, renamed over it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace platform {

// Writes a new content for `path` so that readers (and a crash at any moment) see either the
// old file or the whole new one, never an empty or half-written file. Owned by one caller on one
// thread. Open reports with false and errno; Write and Commit throw FileException naming `path`.
// A failed Write or Commit removes the temporary file at once, before it throws; a writer
// destroyed without a successful Commit removes it too. A process killed in between leaves its
// temporary file; the next Open for the same path removes it.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file in the target's directory. Fails (false, errno set) when the
    // directory is not writable, or when the target is a regular file this process may not
    // write, as opening the target itself for writing would have failed. Whatever else stands at
    // the target's path is not opened: the rename replaces a FIFO or a symbolic link itself (a
    // link is never followed), and fails on a directory, which Commit reports.
    // A new file gets `permissions` (07777 bits, less the file-creation mask) from its creation
    // on, so a secret is never readable by others, not even for a moment; a replaced file keeps
    // its own.
    bool Open(std::uint32_t permissions = 0666);
    void Write(std::string_view bytes);
    // Flushes the data to disk, renames the temporary file over the target and flushes the
    // directory entry.
    void Commit();
    // As Commit, but only where nothing has the target's name: when something does (a file, a
    // link, even a dangling one), it is left alone and FileException(EEXIST) is thrown.
    void CommitNew();

private:
    void Flush();
    [[noreturn]] void FailWith(int error);

    std::string path_;
    std::string tempPath_;
    UniqueFd fd_;
};

}  // namespace platform
