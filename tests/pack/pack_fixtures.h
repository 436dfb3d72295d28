// Test packs: made through the container the way patchtool makes them, read back entry by entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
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

// Incompressible bytes, different for every seed.
std::string NoiseBytes(const std::string& seed, std::size_t size);

// Writes a pack of the files in order (names enciphered, data enciphered with the pack password,
// or in the clear when encipherData is false).
void MakePack(const std::filesystem::path& path, const std::vector<PackFile>& files, bool encipherData = true);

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

// Each entry's data as the pack holds it (compressed, deciphered, without the encryption header),
// in directory order.
std::vector<std::string> CompressedDataOf(const std::filesystem::path& path);

// Data by name.
std::map<std::string, std::string> ContentsOf(const std::vector<PackEntryRead>& entries);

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

// Adds a test failure unless unzip -t and 7z t, given the pack password, find the pack intact.
// Their output goes to files in directory.
void ExpectPeersPassPack(const std::filesystem::path& directory, const std::filesystem::path& pack);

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
