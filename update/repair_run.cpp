// updater --repair: verify, then fetch each damaged or missing file's entry from the archive of
// the revision that holds it, in ranges, and put it in place as an update would.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "archive/extraction_observer.h"
#include "archive/pack_merge.h"
#include "archive/zip_container.h"
#include "archive/zip_exception.h"
#include "files/staging_walkers.h"
#include "platform/collation.h"
#include "platform/directory_handle.h"
#include "platform/exception.h"
#include "platform/exit_process.h"
#include "platform/file_status.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "platform/path_case.h"
#include "platform/system_error_text.h"
#include "platform/temporary_directory.h"
#include "rules/counted.h"
#include "settings/app_globals.h"
#include "settings/exit_codes.h"
#include "settings/updater_config.h"
#include "signing/sha256.h"
#include "update/containment.h"
#include "update/patch_application.h"
#include "update/remote_archive.h"
#include "update/staging_passes.h"
#include "update/update_run.h"
#include "update/verify_steps.h"

namespace update {
namespace {

constexpr std::size_t kExtractBufferSize = 0xFFFF;
constexpr const char* kSourceSuffix = ".source";
constexpr const char* kReplaced = "the server's archive is not the published one (replaced): not repaired";

// What one holder revision's archive has to give: files by index position, and per pack the
// (lower-cased) names of the entries.
struct HolderWork {
    std::vector<std::size_t> files;
    std::map<std::size_t, std::set<std::string>> packEntries;
};

// The data written checked against the index before the file takes its name.
class ContentCheck : public ExtractionObserver {
public:
    explicit ContentCheck(const IndexFile& record) : record_(record) {}
    void OnBytesExtracted(std::uint64_t, std::uint64_t) override {}
    void OnDataExtracted(const unsigned char* data, std::size_t size) override {
        hash_.Update({reinterpret_cast<const char*>(data), size});
        size_ += size;
    }
    bool AcceptExtracted() override {
        differs_ = size_ != record_.size || hash_.HexDigest() != record_.sha256;
        return !differs_;
    }
    bool Differs() const { return differs_; }

private:
    const IndexFile& record_;
    signing::Sha256 hash_;
    std::uint64_t size_ = 0;
    bool differs_ = false;
};

// The scratch folder of the archives' sparse copies, removed with them.
class Scratch {
public:
    Scratch() : path_(platform::MakeTemporaryDirectory("updater-repair-").value_or(std::string())) {}
    ~Scratch() { Remove(); }
    const std::string& Path() const { return path_; }
    void Keep(const std::vector<std::string>& files) { files_.insert(files_.end(), files.begin(), files.end()); }
    void Remove() {
        for (const std::string& file : files_) platform::RemoveFile(file);
        files_.clear();
        if (!path_.empty()) platform::RemoveEmptyDirectory(path_);
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

class Repairer {
public:
    Repairer(RunState& run, const ReleaseIndex& index) : run_(run), index_(index), containment_(ResolvedPath(ModuleDir)) {}

    // Repairs what damage names; the items that could not be repaired, with why.
    std::vector<Damage> Run(const std::vector<Damage>& damage) {
        Plan(damage);
        for (auto& [holder, work] : work_) {
            if (run_.stopRequested.Requested()) break;
            if (holder == 0) {
                FailAll(work, "no archive on the server holds it");
                continue;
            }
            RepairFromHolder(holder, work);
        }
        scratch_.Remove();
        return failures_;
    }

    std::size_t Repaired() const { return repaired_; }

private:
    void Plan(const std::vector<Damage>& damage) {
        std::unordered_map<std::string, std::size_t> files;
        std::unordered_map<std::string, std::size_t> packs;
        for (std::size_t i = 0; i < index_.files.size(); ++i) files.emplace(index_.files[i].path, i);
        for (std::size_t i = 0; i < index_.packs.size(); ++i) packs.emplace(index_.packs[i].path, i);
        for (const Damage& item : damage) {
            if (const auto file = files.find(item.path); file != files.end()) {
                work_[index_.files[file->second].holder].files.push_back(file->second);
            } else if (const auto pack = packs.find(item.path); pack != packs.end()) {
                // The pack is missing or does not open: it is built anew, entry by entry.
                rebuilt_.insert(pack->second);
                for (const IndexEntry& entry : index_.packs[pack->second].entries) {
                    work_[entry.holder].packEntries[pack->second].insert(platform::LowerAscii(entry.name));
                }
            } else {
                PlanEntry(packs, item.path);
            }
        }
    }

    void PlanEntry(const std::unordered_map<std::string, std::size_t>& packs, const std::string& path) {
        const auto colon = path.find(": ");
        if (colon == std::string::npos) return;
        const auto pack = packs.find(path.substr(0, colon));
        if (pack == packs.end()) return;
        const std::string name = platform::LowerAscii(path.substr(colon + 2));
        for (const IndexEntry& entry : index_.packs[pack->second].entries) {
            if (platform::LowerAscii(entry.name) == name) work_[entry.holder].packEntries[pack->second].insert(name);
        }
    }

    void Fail(const std::string& path, const std::string& reason) {
        SetStatus(run_, "Not repaired", path + ": " + reason);
        failures_.push_back({path, reason});
    }

    void Repaired(const std::string& path) {
        SetStatus(run_, "Repaired", path);
        ++repaired_;
    }

    void FailAll(const HolderWork& work, const std::string& reason) {
        for (const std::size_t file : work.files) Fail(index_.files[file].path, reason);
        for (const auto& [pack, names] : work.packEntries) {
            for (const std::string& name : names) Fail(index_.packs[pack].path + ": " + name, reason);
        }
    }

    std::vector<IndexPatchFile> VolumesOf(std::uint32_t holder) const {
        const std::string stem = std::to_string(holder) + ".";
        std::vector<IndexPatchFile> volumes;
        for (const IndexPatchFile& file : index_.patchFiles) {
            if (file.name.starts_with(stem)) volumes.push_back(file);
        }
        return volumes;
    }

    void RepairFromHolder(std::uint32_t holder, const HolderWork& work) {
        if (scratch_.Path().empty()) return FailAll(work, "no scratch folder: " + platform::SystemErrorText(errno));
        RemoteArchive remote(*run_.connection, run_.serverPath, scratch_.Path(), VolumesOf(holder));
        scratch_.Keep(remote.Files());
        try {
            CZipContainer& archive = remote.Open();
            for (const std::size_t file : work.files) {
                if (run_.stopRequested.Requested()) return;
                RepairFile(remote, archive, holder, index_.files[file]);
            }
            for (const auto& [pack, names] : work.packEntries) {
                if (run_.stopRequested.Requested()) return;
                RepairPack(remote, archive, holder, pack, names);
            }
        } catch (const net::RangeFailure& failure) {
            FailAll(work, failure.replaced ? std::string(kReplaced) + " (" + failure.what() + ")" : failure.what());
        } catch (const std::exception& failure) {
            FailAll(work, std::string("the server's archive cannot be read: ") + failure.what());
        }
    }

    // The entry "<holder>/<path>" of the archive, or -1.
    static int FindHeld(CZipContainer& archive, std::uint32_t holder, const std::string& path) {
        return archive.FindEntry(std::to_string(holder) + "/" + path, false);
    }

    // Makes room at the installed path of a file: an empty folder standing there goes. False
    // (with the failure noted) when the file cannot be written there.
    bool Clear(const std::string& path, const std::string& target) {
        if (!containment_.LandsInside(target)) {
            Fail(path, "it would be written outside the installation");
            return false;
        }
        const auto status = platform::GetLinkStatus(target);
        if (status && status->kind == platform::FileKind::Directory && !platform::RemoveEmptyDirectory(target)) {
            Fail(path, "a folder that is not empty stands where the file belongs");
            return false;
        }
        if (status && status->kind == platform::FileKind::Directory) paths_.NoteRemoved(target);
        return true;
    }

    void RepairFile(RemoteArchive& remote, CZipContainer& archive, std::uint32_t holder, const IndexFile& record) {
        SetStatus(run_, "Repairing", record.path);
        const int entryIndex = FindHeld(archive, holder, record.path);
        CZipEntry entry;
        if (entryIndex < 0 || !archive.GetEntryInfo(entry, entryIndex)) {
            return Fail(record.path, "the archive of revision " + std::to_string(holder) + " does not hold it");
        }
        // Its size is known before any of its bytes come.
        if (entry.uncompressedSize != record.size) return Fail(record.path, kReplaced);
        const std::string target = paths_.Resolve(ModuleDir, record.path);
        if (!Clear(record.path, target)) return;
        try {
            remote.FetchEntry(entryIndex);
            ContentCheck check(record);
            if (archive.ExtractEntry(&check, entryIndex, ModuleDir, true, record.path, kExtractBufferSize, &paths_)) {
                return Repaired(record.path);
            }
            Fail(record.path, check.Differs() ? kReplaced : "it could not be written");
        } catch (const net::RangeFailure& failure) {
            Fail(record.path, failure.replaced ? std::string(kReplaced) + " (" + failure.what() + ")" : failure.what());
        } catch (const CZipException& failure) {
            Fail(record.path, std::string("the server's archive is damaged: ") + failure.what());
        } catch (const platform::FileException& failure) {
            Fail(record.path, failure.what());
        }
    }

    // The entries of the source pack that are as the index says; the others are noted as failures.
    std::set<std::string> CheckedEntries(const std::string& sourcePath, const IndexPack& pack,
                                         const std::set<std::string>& names) {
        CZipContainer source;
        source.KeepRawNames();
        source.Open(sourcePath, CZipContainer::zipOpenReadOnly);
        source.SetPassword(PackPassword());
        source.DecodeEntryNames();
        std::map<std::string, CZipEntry> byName;
        for (int i = 0; i < source.GetCount(); ++i) {
            CZipEntry entry;
            source.GetEntryInfo(entry, i);
            if (!entry.IsDirectory()) byName[platform::LowerAscii(entry.decodedName)] = entry;
        }
        std::set<std::string> checked;
        for (const IndexEntry& expected : pack.entries) {
            const std::string name = platform::LowerAscii(expected.name);
            if (!names.contains(name)) continue;
            const auto found = byName.find(name);
            if (found == byName.end()) {
                Fail(pack.path + ": " + expected.name, "the server's pack does not hold it");
            } else if (found->second.uncompressedSize != expected.size || found->second.crc32 != expected.crc32) {
                Fail(pack.path + ": " + expected.name, kReplaced);
            } else {
                checked.insert(name);
            }
        }
        return checked;
    }

    void RepairPack(RemoteArchive& remote, CZipContainer& archive, std::uint32_t holder, std::size_t packIndex,
                    const std::set<std::string>& names) {
        const IndexPack& pack = index_.packs[packIndex];
        SetStatus(run_, "Repairing", pack.path);
        const auto failAll = [&](const std::string& reason) {
            for (const std::string& name : names) Fail(pack.path + ": " + name, reason);
        };
        const int entryIndex = FindHeld(archive, holder, pack.path);
        if (entryIndex < 0) return failAll("the archive of revision " + std::to_string(holder) + " does not hold its pack");
        const std::string installed = paths_.Resolve(ModuleDir, pack.path);
        if (!containment_.LandsInside(installed)) return failAll("it would be written outside the installation");
        const std::string relative = installed.substr(ModuleDir.size());
        try {
            if (rebuilt_.erase(packIndex) != 0 && !StartRebuilt(installed, relative)) {
                return failAll("the pack cannot be made anew");
            }
            remote.FetchEntry(entryIndex);
            if (!archive.ExtractEntry(nullptr, entryIndex, ModuleDir, true, relative + kSourceSuffix, kExtractBufferSize,
                                      &paths_)) {
                return failAll("its pack could not be written");
            }
            paths_.Forget();
            const std::set<std::string> wanted = CheckedEntries(installed + kSourceSuffix, pack, names);
            const ApplyResult merged =
                wanted.empty() ? ApplyResult::Applied
                               : MergeInstalledPack(run_, installed, "", [&wanted](const std::string& name) {
                                     return wanted.contains(platform::LowerAscii(name));
                                 });
            // The merge leaves the old pack as its backup, and the source: both go now.
            files::RenameBackupsForDiscard();
            ArrangeStaging(run_);
            if (merged != ApplyResult::Applied) {
                for (const std::string& name : wanted) Fail(pack.path + ": " + name, "the merge into the pack failed");
                return;
            }
            for (const std::string& name : wanted) Repaired(pack.path + ": " + name);
        } catch (const net::RangeFailure& failure) {
            failAll(failure.replaced ? std::string(kReplaced) + " (" + failure.what() + ")" : failure.what());
        } catch (const std::exception& failure) {
            failAll(failure.what());
        }
    }

    // A pack missing or not opening starts empty; the old file stays as the backup until the
    // merges are committed, so a kill meanwhile puts it back.
    bool StartRebuilt(const std::string& installed, const std::string& relative) {
        const auto status = platform::GetLinkStatus(installed);
        if (status && status->kind != platform::FileKind::Regular) return false;
        if (status && !platform::RenamePath(installed, installed + ".backup")) return false;
        const auto slash = relative.find_last_of('/');
        const auto root = platform::DirectoryHandle::Open(ModuleDir);
        if (!root || !platform::OpenDirectoryBelow(*root, slash == std::string::npos ? "" : relative.substr(0, slash), true, {})) {
            return false;
        }
        CreateEmptyPack(installed);
        paths_.Forget();
        return true;
    }

    RunState& run_;
    const ReleaseIndex& index_;
    Containment containment_;
    platform::PathCaseResolver paths_;
    Scratch scratch_;
    std::map<std::uint32_t, HolderWork> work_;
    std::set<std::size_t> rebuilt_;
    std::vector<Damage> failures_;
    std::size_t repaired_ = 0;
};

std::string RepairText(std::size_t repaired, const std::vector<Damage>& failures) {
    std::string text = std::to_string(repaired) + (repaired == 1 ? " file was" : " files were") + " repaired.";
    if (failures.empty()) return text;
    return text + "\n" + Counted(failures.size(), "file", "files") +
           " could not be repaired:" + NamedInBox(failures);
}

// Verifies, then repairs what is damaged (after the player said yes, with askFirst), ending with
// a box (one saying why when the index cannot be had). The exit code of the outcome; nothing when
// the player stopped it or declined.
std::optional<int> VerifyAndRepair(RunState& run, bool askFirst) {
    const std::optional<ReleaseIndex> installed = InstalledIndex(run, "repaired");
    if (!installed) return kExitNoIndex;
    const ReleaseIndex& index = *installed;

    const std::optional<std::vector<Damage>> damage = CheckWithProgress(run, index);
    if (!damage) return std::nullopt;
    const std::string found = DamageText(*damage, CheckItems(index));
    if (damage->empty()) {
        SetStatus(run, "Verified", "nothing to repair");
        platform::MessageBox(found, platform::ApplicationName(), platform::kNoticeBoxFlags);
        return kExitSuccess;
    }
    if (askFirst && platform::MessageBox(found + "\n\n" + TextOrBuiltIn(UpdaterConfig.RepairQuestion, kRepairQuestionText),
                                         platform::ApplicationName(), platform::kQuestionBoxFlags) != platform::IDYES) {
        return std::nullopt;
    }
    Connect(run);
    Repairer repairer(run, index);
    const std::vector<Damage> failures = repairer.Run(*damage);
    CloseConnection(run);
    // A repair the player stopped leaves what it did in place; the next one does the rest.
    if (run.stopRequested.Requested()) return std::nullopt;
    run.events.TotalPercent(100);
    SetStatus(run, failures.empty() ? "Repaired" : "Not repaired",
              std::to_string(repairer.Repaired()) + " repaired, " + std::to_string(failures.size()) + " not repaired");
    platform::MessageBox(RepairText(repairer.Repaired(), failures), platform::ApplicationName(),
                         failures.empty() ? platform::kNoticeBoxFlags : platform::kFailureBoxFlags);
    return failures.empty() ? kExitSuccess : kExitDamaged;
}

}  // namespace

void RunRepair(RunState& run) {
    if (const std::optional<int> code = VerifyAndRepair(run, false)) platform::ExitProcess(*code);
}

void RunPlayerRepair(RunState& run) { VerifyAndRepair(run, true); }

}  // namespace update
