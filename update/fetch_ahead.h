// Fetching the next revision's patch files while the run applies the one before.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/http_connection.h"
#include "platform/file_status.h"
#include "platform/process_end_hook.h"
#include "signing/release_manifest.h"
#include "update/content_digest.h"
#include "update/run_state.h"

namespace update {

// One patch file fetched ahead, and with a signed release its record: the most bytes it may have,
// and the digest the fetched file is checked against on the thread.
struct AheadFile {
    std::string name;
    std::optional<signing::ManifestFile> record;
};

// Fetches patch files in list order on a thread and a connection of its own, as a run's download
// writes them (NAME.part, then NAME), each tried once: the first that fails ends the thread, its
// failure left for the run's own download of the file to meet. It posts nothing to the dialog and
// its log lines wait until it is joined, then appear prefixed "ahead: ". Owned by the run thread
// (UpdateRevisions), which joins it on every way out; while it lives, run.fetchAhead points to
// it, and a failure box that ends the process stops it first.
class FetchAhead {
public:
    FetchAhead(RunState& run, std::vector<AheadFile> files, std::unique_ptr<net::HttpConnection> connection);
    ~FetchAhead();
    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;

    // The run has reached the file `name`: no file is begun from now on, and when `name` is being
    // fetched, waits until that transfer ends, posting its progress and polling the stop flag
    // (which holds the wait while the dialog pauses the run). Run thread.
    void AwaitFile(RunState& run, const std::string& name);

    // Ends the thread after its current buffer, joins it and writes its log lines; a partial file
    // stays for a later run to continue. Any thread; once only has effect.
    void Stop();

    // Whether the thread fetched `name` whole and found it matching its release record, and the
    // file has not changed since (size and time): the run need not read it again to check it.
    // Run thread, after AwaitFile for that name.
    bool CheckedWhole(const std::string& name);

    // Stop, then removes what the thread created: the files it fetched or began that were not
    // there, whole or partial, before it. Run thread.
    void Discard();

private:
    void Run();
    bool FetchFile(const AheadFile& file);
    // Checks a fetched file, hashed as it arrived, against its release record, off the run's
    // path; a mismatch is left for the run's own check to refuse.
    void CheckFetched(const AheadFile& file, ContentDigest& digest);

    RunState& run_;
    const std::vector<AheadFile> files_;
    // Before the connection, which reads it while a request waits: a stop ends the wait at once.
    std::atomic<bool> halted_{false};
    const std::unique_ptr<net::HttpConnection> connection_;
    const std::string serverPath_;

    std::mutex mutex_;
    std::condition_variable fileEnded_;
    bool closed_ = false;       // the run has reached the files: none is begun any more
    std::string current_;       // the file being fetched, empty between files
    std::vector<std::string> created_;
    std::map<std::string, platform::FileStatus> checked_;  // as each was when its check passed
    std::atomic<std::uint64_t> position_{0};
    std::atomic<std::uint64_t> total_{0};

    std::mutex joinMutex_;
    std::vector<std::string> lines_;  // the thread's log lines, handed over as it ends
    std::thread thread_;
    std::optional<platform::ProcessEndHook> settleHook_;
};

// Stops run.fetchAhead, if any (FetchAhead::Stop): a failed application ends the process, and
// nothing may be fetched while its boxes show.
void StopFetchAhead(RunState& run);

// Whether volumes[index] is the last file of its revision, the one whose application applies it.
bool EndsRevision(const PatchVolumeList& volumes, std::size_t index);

// Starts fetching the files of the revision after run.revisionVolumes[index] when `index` ends its
// revision, there is a next one, and the run may fetch ahead: not in manual mode, no stop requested,
// not turned off with UPDATER_FETCH_AHEAD=0. Files a signed release has no record of are left to
// the run. Null when nothing is fetched ahead.
std::unique_ptr<FetchAhead> StartFetchAhead(RunState& run, std::size_t index);

}  // namespace update
