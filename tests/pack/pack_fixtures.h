// Test packs: made through the container the way patchtool makes them, read back entry by entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/pack_merge.h"

namespace pack_testing {

// One entry of a test pack: a file (deflated, or stored with level 0) or a directory.
struct PackFile {
    std::string name;
    std::string data;
    int level = -1;
    bool directory = false;
};

// Writes a pack of the files in order (names enciphered, data enciphered with the pack password).
void MakePack(const std::filesystem::path& path, const std::vector<PackFile>& files);

// One entry as read back: deciphered name, data (CRC checked), record fields and raw bytes.
struct PackEntryRead {
    std::string name;
    std::string data;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    bool directory = false;
};

// Every entry of the pack in directory order; raises like the container on damaged packs.
std::vector<PackEntryRead> ReadPack(const std::filesystem::path& path);

// Names of the entries in directory order.
std::vector<std::string> NamesOf(const std::vector<PackEntryRead>& entries);

// Position and size of the central directory and the comment, from the end record.
struct PackTail {
    std::uint64_t directoryStart = 0;
    std::uint32_t directorySize = 0;
    std::string comment;
};
PackTail ReadTail(const std::filesystem::path& path);

// Writes the pack password's bytes to a file (for unzip -P "$(cat FILE)").
void WritePasswordFile(const std::filesystem::path& path);

// An observer that stops at its n-th poll (never when n is 0) and records what it is told.
class RecordingObserver : public PackMergeObserver {
public:
    explicit RecordingObserver(int stopAtPoll = 0) : stopAtPoll_(stopAtPoll) {}
    bool StopRequested() override { return ++polls_ == stopAtPoll_; }
    void OnEntryStarted(int index, int count, const std::string& name) override;
    void OnEntryMerged(int index, int count) override {
        merged.push_back(index);
        mergedCount = count;
    }
    void OnFailure(const std::exception& failure) override { failures.push_back(failure.what()); }
    int Polls() const { return polls_; }

    std::vector<std::string> started;  // "index/count name"
    std::vector<int> merged;
    int mergedCount = 0;
    std::vector<std::string> failures;

private:
    int stopAtPoll_;
    int polls_ = 0;
};

}  // namespace pack_testing
