// An open directory, and the names below it made, opened and renamed through its descriptor.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_status.h"
#include "platform/unique_fd.h"

namespace platform {

// One directory held open: every call names an entry directly in it (one component, no "/") and
// acts on the directory opened, whatever its path names by then, so a folder swapped for a link
// after a check cannot redirect what follows. Links in the entry's place are not followed unless
// a call says so. Owned by one caller; movable; one thread at a time. Failures return false or
// nothing with errno set.
class DirectoryHandle {
public:
    // Opens the directory at path (links on the way followed, as the caller gave the path).
    static std::optional<DirectoryHandle> Open(const std::string& path);

    // Opens the subdirectory name; a link there is followed only with followLink (else ELOOP).
    std::optional<DirectoryHandle> OpenChild(const std::string& name, bool followLink) const;
    // Makes the subdirectory name (default mode); EEXIST when something is there already.
    bool MakeChild(const std::string& name) const;
    // Creates the file name afresh for writing (default mode): fails with EEXIST when anything,
    // a link included, is there already.
    std::optional<UniqueFd> CreateFile(const std::string& name) const;
    // Creates a file without a name in this directory (O_TMPFILE), for writing; nothing where
    // the file system cannot (the caller then makes a named one).
    std::optional<UniqueFd> CreateUnnamedFile() const;
    // Gives the file open as file (made by CreateUnnamedFile) the name name; EEXIST when
    // anything is there already.
    bool LinkFile(const UniqueFd& file, const std::string& name) const;
    // Opens the regular file name for reading: a link there fails with ELOOP, a folder with
    // EISDIR, anything else that is not a regular file (a FIFO, a device) with EINVAL, without
    // blocking on it.
    std::optional<UniqueFd> OpenFileForReading(const std::string& name) const;
    // Removes the entry name (not a directory); a link is removed, not its target.
    bool RemoveChild(const std::string& name) const;
    // Renames the entry from to to, both in this directory, replacing what to names.
    bool RenameChild(const std::string& from, const std::string& to) const;
    // Status of the entry name itself (a link reported as one).
    std::optional<FileStatus> ChildStatus(const std::string& name) const;
    // Where the directory lies now, links resolved, as the system tracks the open descriptor.
    std::optional<std::string> RealPath() const;

private:
    explicit DirectoryHandle(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

// Opens the directory at relative ("/"-separated components) below root, one component at a
// time through its parent's descriptor, making missing ones when create is set (created is told
// the relative path of each made). A link on the way is followed only when the directory it
// opens lies within root's real path; otherwise fails with EXDEV. "." and ".." components fail
// with EINVAL.
std::optional<DirectoryHandle> OpenDirectoryBelow(const DirectoryHandle& root, std::string_view relative, bool create,
                                                  const std::function<void(const std::string&)>& created);

}  // namespace platform
