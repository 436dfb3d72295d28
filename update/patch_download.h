// Fetching the list files and patch files of a run into the installation directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/patch_volume.h"
#include "update/run_state.h"

namespace update {

// Every transfer of a run moves this many bytes per step.
inline constexpr std::uint32_t kTransferBufferSize = 8192;

// A list file larger than this is refused before its body is read: a list line is a dozen bytes,
// so a real list stays far below it.
inline constexpr std::uint64_t kListSizeLimit = 1024 * 1024;

// The failure sites of a patch file that could not be fetched.
inline constexpr int kSiteRevisionDownload = 798;
inline constexpr int kSitePreparedDownload = 870;

// What became of a patch file's download.
enum class DownloadResult {
    Failed,
    Transferred,   // complete, and at least one full buffer came now
    AlreadyThere,  // complete with less than a buffer, or manual mode
};

// Fetches the file `name` (at most `sizeLimit` bytes) from the server into ModuleDir, from the
// start. True at once in manual mode (the copy already there is used). False on failure or stop.
// Downloads are tried up to kDownloadTries times (download_retry.h): a failure that may heal waits
// and tries again (from the start here, from the bytes it has for a patch file), the wait shown on
// the status line and ended by a stop; only the last failure shows its box.
bool DownloadWhole(RunState& run, const std::string& name, std::uint64_t sizeLimit);

// DownloadWhole for a list file: at most kListSizeLimit bytes, and at most the size its record in
// run.release gives (throws ReleaseRefused when there is none).
bool DownloadList(RunState& run, const std::string& name);

// Fetches (resuming) the patch file of list[index] into ModuleDir, shows it on the status line,
// reports per-buffer progress and counts one step. With run.release, never more bytes than its
// record gives are accepted, and the whole file, resumed or placed by hand, must match the record:
// one that does not is deleted and the download Failed. When run.fetchAhead is fetching the file,
// waits for that transfer first (FetchAhead::AwaitFile).
DownloadResult DownloadVolume(RunState& run, const PatchVolumeList& list, int index);

// Shows the progress of the file being fetched: `position` of `total` bytes (percent, amount,
// speed) and the share of the current step.
void PostTransferProgress(RunState& run, std::uint64_t position, std::uint64_t total);

// The most files of the coming revision one run asks the server for while preparing.
inline constexpr std::size_t kMaxPreparedFiles = 128;

// Pre-downloads the coming revision: the files of the first entry's revision in
// run.prepareVolumes, when it is newer than the installed one (else nothing, and the run's steps
// are complete). Passes over files that are already complete or needed less than a buffer, stops
// after the first that needed at least a buffer and after kMaxPreparedFiles files. So one run
// moves at most kMaxPreparedFiles small files (under a buffer each: 1 MiB in all) and one larger
// file, all of the coming revision. Ends the process when a transfer fails.
void PrepareDownload(RunState& run);

// Ends the run after a patch file could not be fetched: closes the connection, shows the failure
// on the status line and in a box naming the file, with the transfer's failure (address, status or
// network reason) on a line of its own, and ends the process (kExitFatalBox). When the player had
// asked the run to stop, ends the run quietly instead (RunStopped), keeping the file.
[[noreturn]] void FailVolumeDownload(RunState& run, const PatchVolume& volume, int site);

// Deletes the local file of every entry (of those whose revision is at most `revision`);
// missing files are fine.
void DeleteVolumes(const PatchVolumeList& list);
void DeleteVolumesUpTo(const PatchVolumeList& list, std::uint32_t revision);

}  // namespace update
