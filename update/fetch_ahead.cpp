// The fetch of the next revision's patch files.
#include "update/fetch_ahead.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "net/http_download.h"
#include "net/url_parts.h"
#include "platform/file_status.h"
#include "platform/file_system.h"
#include "platform/exception.h"
#include "platform/run_log.h"
#include "platform/system_error_text.h"
#include "settings/app_globals.h"
#include "settings/updater_config.h"
#include "update/content_digest.h"
#include "update/patch_download.h"
#include "update/release_check.h"
#include "update/release_refused.h"

namespace update {

using namespace std::chrono_literals;

namespace {

// How often a run waiting for the thread's transfer shows its progress and polls its stop flag.
constexpr auto kAwaitPoll = 50ms;

bool TurnedOff() {
    const char* value = std::getenv("UPDATER_FETCH_AHEAD");
    return value != nullptr && std::string_view(value) == "0";
}

bool Exists(const std::string& path) { return platform::GetLinkStatus(path).has_value(); }

}  // namespace

FetchAhead::FetchAhead(RunState& run, std::vector<AheadFile> files, std::unique_ptr<net::HttpConnection> connection)
    : run_(run), files_(std::move(files)), connection_(std::move(connection)), serverPath_(run.serverPath) {
    // A stalled server must not hold a stop, a failure box or the self-patch hand-over for the
    // stall limit.
    connection_->AbandonWhen(halted_);
    run_.fetchAhead = this;
    thread_ = std::thread([this] { Run(); });
    settleHook_.emplace([this] { Stop(); });
}

FetchAhead::~FetchAhead() {
    // Waits for a settle under way on another thread, which joins the thread itself.
    settleHook_.reset();
    Stop();
    if (run_.fetchAhead == this) run_.fetchAhead = nullptr;
}

void FetchAhead::Run() {
    platform::HeldLogLines held;
    for (const AheadFile& file : files_) {
        {
            const std::lock_guard lock(mutex_);
            if (closed_ || halted_ || run_.stopRequested.Requested()) break;
            current_ = file.name;
            position_ = 0;
            total_ = 0;
            const std::string path = ModuleDir + file.name;
            if (!Exists(path) && !Exists(path + net::kPartialSuffix)) created_.push_back(file.name);
        }
        bool fetched = false;
        try {
            fetched = FetchFile(file);
        } catch (const std::exception& error) {
            // Whatever went wrong is the run's to meet: it fetches the file itself. The thread must
            // still end cleanly, or the run would wait for this file for ever.
            platform::LogLine(file.name + " left to the run: " + error.what());
        }
        {
            const std::lock_guard lock(mutex_);
            current_.clear();
        }
        fileEnded_.notify_all();
        if (!fetched) break;
    }
    // Read by Stop once the thread is joined.
    lines_ = held.Take();
}

bool FetchAhead::FetchFile(const AheadFile& file) {
    ContentDigest digest;
    net::HttpDownload download;
    std::optional<std::uint64_t> sizeLimit;
    if (file.record) {
        sizeLimit = file.record->size;
        download.ObserveContent(&digest);
    }
    bool fetched = download.Open(*connection_, serverPath_ + file.name, ModuleDir + file.name, true,
                                 kTransferBufferSize, sizeLimit);
    total_ = download.GetTotal();
    while (fetched) {
        if (halted_ || run_.stopRequested.Requested()) {
            platform::LogLine(file.name + ": stopped at byte " + std::to_string(download.GetPosition()));
            return false;
        }
        const net::StepResult step = download.Step();
        position_ = download.GetPosition();
        if (step == net::StepResult::Finished) {
            CheckFetched(file, digest);
            return true;
        }
        fetched = step == net::StepResult::More;
    }
    if (download.Failure()) platform::LogLine(file.name + " left to the run: " + download.Failure()->reason);
    return false;
}

void FetchAhead::CheckFetched(const AheadFile& file, ContentDigest& digest) {
    if (!file.record) return;
    const auto status = platform::GetLinkStatus(ModuleDir + file.name);
    if (!status) {
        // The run's own check meets the same file and says why.
        platform::LogLine(file.name + " not checked: " + platform::SystemErrorText(errno));
        return;
    }
    const std::string mismatch = DigestMismatch(*file.record, digest.Take());
    if (!mismatch.empty()) {
        platform::LogLine(file.name + " does not match the release (" + mismatch + "), left to the run's check");
        return;
    }
    platform::LogLine(file.name + " matches the release");
    const std::lock_guard lock(mutex_);
    checked_[file.name] = *status;
}

bool FetchAhead::CheckedWhole(const std::string& name) {
    const auto status = platform::GetLinkStatus(ModuleDir + name);
    const std::lock_guard lock(mutex_);
    const auto it = checked_.find(name);
    return it != checked_.end() && status && status->kind == it->second.kind && status->size == it->second.size &&
           status->modifiedSeconds == it->second.modifiedSeconds;
}

void FetchAhead::AwaitFile(RunState& run, const std::string& name) {
    std::unique_lock lock(mutex_);
    closed_ = true;
    if (current_ != name) return;
    run.events.FilePercent(0);
    run.transferRate = TransferRate{};
    while (current_ == name) {
        lock.unlock();
        PostTransferProgress(run, position_, total_);
        // This poll is where the dialog's pause holds the run; the thread ends at a stop anyway.
        if (run.stopRequested) halted_ = true;
        lock.lock();
        fileEnded_.wait_for(lock, kAwaitPoll, [&] { return current_ != name; });
    }
    lock.unlock();
    PostTransferProgress(run, position_, total_);
}

void FetchAhead::Stop() {
    const std::lock_guard joining(joinMutex_);
    halted_ = true;
    if (!thread_.joinable()) return;
    thread_.join();
    for (const std::string& line : lines_) platform::LogLine("ahead: " + line);
    lines_.clear();
}

void FetchAhead::Discard() {
    Stop();
    for (const std::string& name : created_) {
        const std::string path = ModuleDir + name;
        platform::RemoveFile(path);
        platform::RemoveFile(path + net::kPartialSuffix);
        platform::RemoveFile(path + net::kValidatorSuffix);
    }
}

void StopFetchAhead(RunState& run) {
    if (run.fetchAhead != nullptr) run.fetchAhead->Stop();
}

bool EndsRevision(const PatchVolumeList& volumes, std::size_t index) {
    if (index >= volumes.size()) return false;
    return index + 1 == volumes.size() || volumes[index + 1].revision != volumes[index].revision;
}

std::unique_ptr<FetchAhead> StartFetchAhead(RunState& run, std::size_t index) {
    const PatchVolumeList& volumes = run.revisionVolumes;
    if (index + 1 >= volumes.size() || !EndsRevision(volumes, index)) return nullptr;
    if (ManualMode == 1 || run.stopRequested.Requested() || !run.session || TurnedOff()) return nullptr;
    std::vector<AheadFile> files;
    const std::uint32_t next = volumes[index + 1].revision;
    for (std::size_t i = index + 1; i < volumes.size() && volumes[i].revision == next; ++i) {
        AheadFile file{VolumeFileName(volumes[i]), std::nullopt};
        if (run.release) {
            try {
                file.record = ReleaseRecord(*run.release, file.name);
            } catch (const ReleaseRefused&) {
                break;
            }
        }
        files.push_back(std::move(file));
    }
    const auto parts = net::ParseUrl(UpdaterConfig.Revisions);
    if (files.empty() || !parts) return nullptr;
    std::unique_ptr<net::HttpConnection> connection;
    try {
        connection = run.session->GetHttpConnection(parts->scheme, parts->server, parts->port);
    } catch (const net::InternetException& failure) {
        platform::LogLine(std::string("ahead: no connection: ") + failure.what());
        return nullptr;
    }
    return std::make_unique<FetchAhead>(run, std::move(files), std::move(connection));
}

}  // namespace update
