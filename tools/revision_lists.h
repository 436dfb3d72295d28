// The patch server's revision lists as the publisher reads and extends them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* kRevisionListName = "revisions_v2.txt";
inline constexpr const char* kPrepareListName = "prepare_revision_v2.txt";

// One line of a list file as it stands in the file, and what it names.
struct ListLine {
    std::string text;                 // its bytes, line end included when it has one
    std::uint32_t revision = 0;       // the revision it names; 0 for an empty line
    std::vector<std::string> files;   // the patch files it names, in its order
};

// The lines of the list file at path, in its order (none when the file is missing), read with
// the updater's own line parser. Raises like HighestListedRevision.
std::vector<ListLine> ReadListLines(const std::filesystem::path& path);

// The highest revision named by the list file at path (0 when the file is missing or names
// none), read with the updater's own line parser. Raises std::runtime_error naming the file and
// the line when a line is one the updater would reject (it would then reject the whole list),
// and platform::FileException when the file exists but cannot be read.
std::uint32_t HighestListedRevision(const std::filesystem::path& path);

// The names of the patch files the list file at path names, in its order, each once (none when
// the file is missing). Raises like HighestListedRevision.
std::vector<std::string> PatchFilesNamedBy(const std::filesystem::path& path);

// The list lines naming the patch files of revision R: "R.zip" for one file; "R.z01_NN" and
// "R.zip" for a split archive of NN volumes and its last part (files = NN + 1, at least 3).
std::string ListLinesFor(std::uint32_t revision, int files);

// Adds lines at the end of the list file at path (created when missing), keeping every byte of
// the lines it holds; a last line without its line feed gets one first. The file is replaced
// atomically, so a reader sees the old list or the new one. Raises platform::FileException.
void AppendToList(const std::filesystem::path& path, const std::string& lines);

// Replaces the list file at path by content atomically, so a reader sees the old list or the
// new one. Raises platform::FileException.
void ReplaceList(const std::filesystem::path& path, const std::string& content);

// Creates an empty list file at path when there is none (the updater fetches both lists and
// fails without either).
void EnsureListExists(const std::filesystem::path& path);
