// Pack merge: brings every file of a source pack into an installed game pack (".pkq").
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

// The password every pack and source pack is enciphered with (data and names). Never log or
// print it.
std::string_view PackPassword();

// Writes a pack without entries at path (replacing what is there): the start of a pack rebuilt
// by merges. Raises platform::FileException.
void CreateEmptyPack(const std::string& path);

// What a merge asks of its caller and tells it. Implemented by the caller (the update run's
// worker, patchtool, tests); called on the merging thread only, never after MergePack returns.
class PackMergeObserver {
public:
    virtual ~PackMergeObserver() = default;
    // Polled once the entries to merge are chosen, then before every source entry appended and
    // every 1 MiB copied; true stops the merge (MergePack returns false). Cheap: it is not
    // preceded by a yield.
    virtual bool StopRequested() { return false; }
    // Source entry index (of count, the source's entry count) is about to be merged; name is
    // its deciphered name.
    virtual void OnEntryStarted(int /*index*/, int /*count*/, const std::string& /*name*/) {}
    // Source entry index has been merged into the pack.
    virtual void OnEntryMerged(int /*index*/, int /*count*/) {}
    // The archive, file or memory failure that ends the merge; MergePack returns false after it.
    virtual void OnFailure(const std::exception& /*failure*/) {}
};

// Merges the source pack at sourcePath into the pack at packPath: every target entry whose
// deciphered name equals (ASCII letter case ignored) that of a source file entry is dropped, and
// the source's file entries are appended, their compressed data as it is (checked: inflated, CRC
// and sizes) but enciphered anew behind a fresh encryption header, also when the source held it in
// the clear; directory entries of the source are skipped, and of several source entries with one
// name the last wins. The pack is rewritten beside itself as "<pack>.copying" (kept entries
// copied raw, then the new ones) and swapped in: the old pack becomes "<pack>.backup", or, when
// that file exists already (an older original), is simply replaced. The source is only read.
// Returns true when every entry was merged, and also when the source holds no file entries (the
// pack is then left untouched). Returns false when stopped or on a failure (reported to the
// observer first):
// - while deciding or copying the kept entries: the .copying file is deleted and the pack is
//   untouched;
// - while appending (damaged source data, an entry reaching into the next one's bytes): the entry
//   under way is dropped, the old versions of the files not yet merged are put back, and the
//   result is swapped in, so the pack opens and lists every file (merged ones new) and the old
//   pack is the .backup;
// - when the rewritten file cannot be finished or swapped in: it is deleted, the pack untouched.
// wanted, when given, picks the source entries merged by their deciphered name; the others are
// left out as if the source did not hold them.
bool MergePack(const std::string& packPath, const std::string& sourcePath,
               PackMergeObserver& observer, const std::function<bool(const std::string&)>& wanted = {});
