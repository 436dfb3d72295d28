// Pack merge by writing the merged pack beside the installed one and swapping the names.
#include "archive/pack_merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/zip_container.h"
#include "archive/zip_directory.h"
#include "archive/zip_entry_spans.h"
#include "pack_password.h"
#include "platform/binary_file.h"
#include "platform/collation.h"
#include "platform/exception.h"
#include "platform/fd_io.h"
#include "platform/file_range_copier.h"
#include "platform/file_system.h"

std::string_view PackPassword() {
    return {reinterpret_cast<const char*>(kPackPassword.data()), kPackPassword.size()};
}

namespace {

constexpr std::size_t kCopyBlockSize = 0x100000;

// Unwinds the merge when the observer asks to stop; never leaves MergePack.
struct MergeStopped {};

// An archive operation answered with a refusal instead of an exception.
class MergeRefused : public std::runtime_error {
public:
    MergeRefused(const std::string& archive, const std::string& what)
        : std::runtime_error(archive + ": " + what) {}
};

// The caller's stop flag, polled before every MiB moved and every entry appended: often enough
// for a prompt stop. No yield: that gives the processor away for a time slice at every poll.
class StopGate {
public:
    explicit StopGate(PackMergeObserver& observer) : observer_(observer) {}
    void Check() const {
        if (observer_.StopRequested()) throw MergeStopped{};
    }

private:
    PackMergeObserver& observer_;
};

// Appends raw entry bytes and, at the end, the central directory and end record of the entries
// written, to an archive file. The raw bytes are copied inside the kernel where it can: on this
// kind of machine that runs three to four times faster than reading and writing.
class RawArchiveWriter {
public:
    RawArchiveWriter(platform::BinaryFile& out, std::uint64_t position, std::uint64_t bytesBefore,
                     std::vector<unsigned char>& block)
        : out_(out), copier_(block.size()), position_(position), bytesBefore_(bytesBefore), block_(block) {}

    // Copies length bytes from in at start; gate (may be null) is checked before every block.
    void CopyRange(platform::BinaryFile& in, std::uint64_t start, std::uint64_t length, const StopGate* gate) {
        std::uint64_t from = start;
        while (length > 0) {
            if (gate != nullptr) gate->Check();
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, block_.size()));
            length -= n;
            const std::uint64_t blockStart = position_;
            const std::size_t blockLength = n;
            while (n > 0) {
                const std::size_t done = copier_.Copy(in, from, out_, position_, n);
                // The source ended before the span its records promise.
                if (done == 0) throw CZipException(CZipException::kBadZipFile, in.Path());
                from += done;
                position_ += done;
                n -= done;
            }
            // Start writing the block to the disk now, so the flush before the swap finds
            // little left to wait for.
            out_.StartWriteBack(blockStart, blockLength);
        }
    }

    // Copies the spans of the given entries in the order given, adjacent spans in one run, and
    // records each entry's new local header offset.
    void CopyEntries(platform::BinaryFile& in, std::vector<CZipEntry>& entries, const std::vector<EntrySpan>& spans,
                     const StopGate* gate) {
        std::uint64_t runStart = 0;
        std::uint64_t runLength = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (runLength > 0 && spans[i].start != runStart + runLength) {
                CopyRange(in, runStart, runLength, gate);
                runLength = 0;
            }
            if (runLength == 0) runStart = spans[i].start;
            entries[i].localHeaderOffset = Offset(position_ + runLength);
            runLength += spans[i].length;
        }
        if (runLength > 0) CopyRange(in, runStart, runLength, gate);
    }

    // Writes the central records of entries and the end record with comment.
    void WriteDirectory(const std::vector<CZipEntry>& entries, const std::string& comment) {
        const std::uint64_t directoryStart = position_;
        out_.Seek(static_cast<std::int64_t>(position_), platform::BinaryFile::Origin::Begin);
        std::string pending;
        for (const CZipEntry& entry : entries) {
            // Entries keep their raw names, so the name is the stored form.
            AppendCentralRecord(entry, entry.name, pending);
            if (pending.size() >= block_.size()) Flush(pending);
        }
        const std::uint64_t directorySize = position_ + pending.size() - directoryStart;
        AppendEndRecord(entries.size(), directorySize, Offset(directoryStart), comment, pending);
        Flush(pending);
    }

private:
    std::uint64_t Offset(std::uint64_t position) const { return position - bytesBefore_; }

    void Flush(std::string& pending) {
        out_.Write(pending.data(), pending.size());
        position_ += pending.size();
        pending.clear();
    }

    platform::BinaryFile& out_;
    platform::FileRangeCopier copier_;
    std::uint64_t position_;
    std::uint64_t bytesBefore_;
    std::vector<unsigned char>& block_;
};

// The unfinished ".copying" file: deleted when the merge leaves without swapping it in.
class CopyingFile {
public:
    explicit CopyingFile(std::string path) : path_(std::move(path)) {}
    ~CopyingFile() {
        if (!swapped_) platform::RemoveFile(path_);
    }
    CopyingFile(const CopyingFile&) = delete;
    CopyingFile& operator=(const CopyingFile&) = delete;
    const std::string& Path() const { return path_; }
    void MarkSwapped() { swapped_ = true; }

private:
    std::string path_;
    bool swapped_ = false;
};

// Flushes a file's (or directory's) data and metadata to the disk.
void SyncPath(const std::string& path) {
    if (!platform::SyncToDisk(path)) throw platform::FileException(errno, path);
}

// Puts the finished file in place of the pack, keeping the pack as "<pack>.backup" unless an
// older backup exists already. Durable before it returns.
void SwapIn(CopyingFile& copying, const std::string& packPath) {
    SyncPath(copying.Path());
    const std::string backupPath = packPath + ".backup";
    std::error_code ignored;
    const bool madeBackup = !std::filesystem::exists(backupPath, ignored);
    if (madeBackup && !platform::RenamePath(packPath, backupPath)) {
        throw platform::FileException(errno, packPath);
    }
    if (!platform::RenamePath(copying.Path(), packPath)) {
        const int error = errno;
        if (madeBackup) platform::RenamePath(backupPath, packPath);
        throw platform::FileException(error, packPath);
    }
    copying.MarkSwapped();
    std::string directory = std::filesystem::path(packPath).parent_path().string();
    SyncPath(directory.empty() ? "." : directory);
}

// One merge: the open packs, the decisions taken up front and the progress of appending.
class PackMerger {
public:
    PackMerger(const std::string& packPath, const std::string& sourcePath, PackMergeObserver& observer,
               const std::function<bool(const std::string&)>& wanted)
        : packPath_(packPath), sourcePath_(sourcePath), observer_(observer), wanted_(wanted), gate_(observer),
          copying_(packPath + ".copying"), block_(kCopyBlockSize) {}

    bool Run() {
        OpenPacks();
        if (!DecideEntries()) return true;  // nothing to merge: the pack stays as it is
        gate_.Check();
        WriteKeptEntries();
        AppendSourceEntries();
        SwapIn(copying_, packPath_);
        return true;
    }

private:
    static CZipContainer& OpenPack(CZipContainer& pack, const std::string& path) {
        pack.KeepRawNames();
        pack.Open(path, CZipContainer::zipOpenReadOnly);
        pack.SetPassword(PackPassword());
        pack.DecodeEntryNames();
        return pack;
    }

    void OpenPacks() {
        {
            CZipContainer target;
            targetEntries_ = EntriesOf(OpenPack(target, packPath_));
            packLayout_ = target.GetLayout();
        }
        // Packs are never split; the raw copies below rely on one file.
        if (packLayout_.split) throw CZipException(CZipException::kBadZipFile, packPath_);
        // The merged pack is one file, so its records name volume 0 whatever the pack's say.
        for (CZipEntry& entry : targetEntries_) entry.volumeNumber = 0;
        packCopy_ = platform::OpenBinaryFile(packPath_, platform::BinaryFile::Mode::Read);
        targetSpans_ = EntrySpans(targetEntries_, packLayout_, packPath_);
        OpenPack(source_, sourcePath_);
        const ArchiveLayout sourceLayout = source_.GetLayout();
        if (sourceLayout.split) throw CZipException(CZipException::kBadZipFile, sourcePath_);
        sourceSpans_ = EntrySpans(EntriesOf(source_), sourceLayout, sourcePath_);
    }

    // Which source entries are appended (files; of one name the last) and which target entries
    // are kept (no source file of that name). False when the source has no files.
    bool DecideEntries() {
        const int count = source_.GetCount();
        std::unordered_map<std::string, int> lastOfName;
        for (int i = 0; i < count; ++i) {
            if (source_.IsDirectory(i)) continue;
            CZipEntry entry;
            source_.GetEntryInfo(entry, i);
            if (wanted_ && !wanted_(entry.decodedName)) continue;
            lastOfName[platform::LowerAscii(entry.decodedName)] = i;
        }
        if (lastOfName.empty()) return false;
        appended_.assign(static_cast<std::size_t>(count), false);
        for (const auto& [name, index] : lastOfName) appended_[static_cast<std::size_t>(index)] = true;
        for (std::size_t i = 0; i < targetEntries_.size(); ++i) {
            const bool replaced = lastOfName.count(platform::LowerAscii(targetEntries_[i].decodedName)) != 0;
            (replaced ? replacedTargets_ : keptTargets_).push_back(i);
        }
        return true;
    }

    // The pack's bytes in front of the archive data and its kept entries, raw, then their
    // directory: a complete archive that the container opens to append to.
    void WriteKeptEntries() {
        platform::BinaryFile out = platform::OpenBinaryFile(copying_.Path(), platform::BinaryFile::Mode::Create);
        std::vector<CZipEntry> kept;
        std::vector<EntrySpan> spans;
        std::uint64_t keptBytes = packLayout_.bytesBefore;
        for (const std::size_t i : keptTargets_) {
            kept.push_back(targetEntries_[i]);
            spans.push_back(targetSpans_[i]);
            keptBytes += targetSpans_[i].length;
        }
        // Only what is written for certain: blocks reserved past the final end would stay taken.
        out.ReserveSpace(keptBytes);
        RawArchiveWriter writer(out, 0, packLayout_.bytesBefore, block_);
        writer.CopyRange(packCopy_, 0, packLayout_.bytesBefore, &gate_);
        writer.CopyEntries(packCopy_, kept, spans, &gate_);
        writer.WriteDirectory(kept, packLayout_.comment);
        out.Close();
    }

    void AppendSourceEntries() {
        CZipContainer merged;
        merged.KeepRawNames();
        merged.Open(copying_.Path(), CZipContainer::zipOpen);
        merged.SetPassword(PackPassword());
        bool writing = false;
        try {
            const int count = source_.GetCount();
            for (int i = 0; i < count; ++i) {
                gate_.Check();
                if (!appended_[static_cast<std::size_t>(i)]) continue;
                AppendEntry(merged, i, count, writing);
            }
            merged.Close(false);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            KeepWhatWasMerged(merged, writing);
            std::rethrow_exception(failure);
        }
    }

    void AppendEntry(CZipContainer& merged, int index, int count, bool& writing) {
        if (!source_.OpenEntry(index)) throw MergeRefused(sourcePath_, "entry " + std::to_string(index) + " cannot be opened");
        CZipEntry entry;
        source_.GetEntryInfo(entry, index);
        observer_.OnEntryStarted(index, count, entry.decodedName);
        // The compressed data goes in as it is, checked on the way and enciphered anew behind a
        // fresh encryption header: deflating it again would cost far more and gain nothing.
        CZipEntry record = entry;
        record.uncompressedSize = std::max(entry.uncompressedSize, entry.compressedSize);
        if (!merged.OpenPreparedEntry(record)) throw MergeRefused(packPath_, "cannot add an entry");
        writing = true;
        std::size_t got = 0;
        do {
            gate_.Check();
            got = source_.ReadEntryCompressed(block_.data(), block_.size());
            if (!merged.WritePreparedEntry(block_.data(), got)) throw MergeRefused(packPath_, "cannot write an entry");
        } while (got == block_.size());
        // The source's CRC is checked before the new entry is finished, so damaged data never
        // becomes a complete entry of the pack.
        if (source_.CloseEntry() != 1) throw MergeRefused(sourcePath_, "entry " + std::to_string(index) + " ends early");
        // Entries sharing bytes would each be copied whole: a small source could make a huge pack.
        const EntrySpan& span = sourceSpans_[static_cast<std::size_t>(index)];
        if (source_.LastEntryEnd() > span.start + span.length) {
            throw CZipException(CZipException::kBadZipFile, sourcePath_);
        }
        if (!merged.ClosePreparedEntry(entry.crc32, entry.uncompressedSize)) {
            throw MergeRefused(packPath_, "cannot finish an entry");
        }
        writing = false;
        mergedNames_.insert(platform::LowerAscii(entry.decodedName));
        observer_.OnEntryMerged(index, count);
    }

    // After a stop or a failure while appending: drops the entry under way, writes the directory,
    // puts back the old versions of the files not merged yet and swaps the result in. When
    // nothing was merged, or the file cannot be finished, the pack is left untouched instead.
    void KeepWhatWasMerged(CZipContainer& merged, bool writing) noexcept {
        try {
            if (writing) {
                merged.CloseNewEntry();
                merged.RemoveEntry(merged.GetCount() - 1);
            }
            merged.Close(false);
            if (mergedNames_.empty()) return;
            PutBackUnmergedOldVersions();
            SwapIn(copying_, packPath_);
        } catch (...) {
            merged.Close(true);
        }
    }

    void PutBackUnmergedOldVersions() {
        std::vector<CZipEntry> entries;
        ArchiveLayout layout;
        {
            CZipContainer finished;
            finished.KeepRawNames();
            finished.Open(copying_.Path(), CZipContainer::zipOpenReadOnly);
            entries = EntriesOf(finished);
            layout = finished.GetLayout();
        }
        std::vector<CZipEntry> putBack;
        std::vector<EntrySpan> spans;
        for (const std::size_t i : replacedTargets_) {
            if (mergedNames_.count(platform::LowerAscii(targetEntries_[i].decodedName)) != 0) continue;
            putBack.push_back(targetEntries_[i]);
            spans.push_back(targetSpans_[i]);
        }
        if (putBack.empty()) return;
        platform::BinaryFile out = platform::OpenBinaryFile(copying_.Path(), platform::BinaryFile::Mode::ReadWrite);
        out.Truncate(layout.directoryStart);
        RawArchiveWriter writer(out, layout.directoryStart, layout.bytesBefore, block_);
        writer.CopyEntries(packCopy_, putBack, spans, nullptr);
        entries.insert(entries.end(), putBack.begin(), putBack.end());
        writer.WriteDirectory(entries, layout.comment);
        out.Close();
    }

    const std::string packPath_;
    const std::string sourcePath_;
    PackMergeObserver& observer_;
    const std::function<bool(const std::string&)>& wanted_;
    StopGate gate_;
    CopyingFile copying_;
    std::vector<unsigned char> block_;

    CZipContainer source_;
    platform::BinaryFile packCopy_;  // the pack, read for the raw copies
    ArchiveLayout packLayout_;
    std::vector<CZipEntry> targetEntries_;
    std::vector<EntrySpan> targetSpans_;
    std::vector<EntrySpan> sourceSpans_;  // per source entry
    std::vector<bool> appended_;            // per source entry
    std::vector<std::size_t> keptTargets_;  // target indices, directory order
    std::vector<std::size_t> replacedTargets_;
    std::unordered_set<std::string> mergedNames_;  // folded names appended completely
};

}  // namespace

void CreateEmptyPack(const std::string& path) {
    std::string records;
    AppendEndRecord(0, 0, 0, {}, records);
    platform::BinaryFile out = platform::OpenBinaryFile(path, platform::BinaryFile::Mode::Create);
    out.Write(records.data(), records.size());
    out.Close();
}

bool MergePack(const std::string& packPath, const std::string& sourcePath, PackMergeObserver& observer,
               const std::function<bool(const std::string&)>& wanted) {
    try {
        return PackMerger(packPath, sourcePath, observer, wanted).Run();
    } catch (const MergeStopped&) {
        return false;
    } catch (const std::exception& failure) {
        observer.OnFailure(failure);
        return false;
    }
}
