// Test helpers of the archive layer: hand-made zip bytes, peer tool runs, whole-entry reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/zip_container.h"

namespace archive_testing {

// Test names of a case table: each case type carries a `label`.
struct CaseLabel {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& row) const {
        return row.param.label;
    }
};

// One entry of a hand-made archive. Sizes, CRC and flags are computed unless overridden.
struct FixtureEntry {
    std::string name;
    std::string data;
    std::uint16_t method = 0;  // 0 stored, 8 deflated here; anything else is written as given
    std::uint16_t extraFlags = 0;
    bool descriptor = false;
    bool descriptorSignature = true;
    std::string password;  // enciphers the data (with our own cipher) when not empty
    std::uint32_t externalAttributes = 0x20;
    std::uint16_t modTime = 0x6C2A;  // 13:33:20
    std::uint16_t modDate = 0x5B8C;  // 2025-12-12
    std::string extra;
    std::string comment;
    std::optional<std::string> storedOverride;  // the data as stored (before the cipher), instead of data's
    std::optional<std::uint32_t> crcOverride;
    std::optional<std::uint32_t> compressedOverride;
    std::optional<std::uint32_t> uncompressedOverride;
    std::optional<std::uint16_t> localMethodOverride;
    std::optional<std::uint16_t> localFlagsOverride;
};

FixtureEntry MakeEntry(std::string name, std::string data, std::uint16_t method = 0);

struct FixtureArchive {
    std::vector<FixtureEntry> entries;
    std::string comment;
    std::string prefix;  // bytes in front of the archive (offsets stay relative to the archive)
};

// Offsets of the parts of a built archive, for tests that damage one of them.
struct FixtureLayout {
    std::vector<std::size_t> localHeaders;  // positions in the built bytes
    std::vector<std::size_t> dataStarts;
    std::size_t centralDirectory = 0;
    std::size_t endRecord = 0;
};

std::string BuildZip(const FixtureArchive& archive, FixtureLayout* layout = nullptr);
std::string RawDeflate(const std::string& data, int level = 6);
std::uint32_t Crc32(const std::string& data);
std::uint16_t Le16(const std::string& bytes, std::size_t at);
std::uint32_t Le32(const std::string& bytes, std::size_t at);
void PutLe16(std::string& bytes, std::size_t at, std::uint16_t value);
void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value);

// Whether archive bytes end with a Zip64 end record and its locator in front of a comment-less
// end record.
bool EndsWithZip64Records(const std::string& bytes);

// Deterministic bytes: text-like when compressible, else noise.
std::string SampleData(std::size_t size, unsigned seed, bool compressible);

// The inflate engines this build has, for tests that run with each.
std::vector<CRawInflater::Engine> InflateEngines();
const char* EngineName(CRawInflater::Engine engine);

// Reads the whole open-able entry in blocks of blockSize; closeResult gets CloseEntry's result.
std::string ReadWholeEntry(CZipContainer& zip, int index, std::size_t blockSize, int* closeResult);

// Runs a shell command inside directory (quiet); returns its exit status.
int RunIn(const std::filesystem::path& directory, const std::string& command);

// Writes the volumes of a split archive: title.z01, title.z02, ... and title.zip (the last).
std::filesystem::path WriteVolumes(const std::filesystem::path& directory, const std::string& title,
                                   const std::vector<std::string>& volumes);

}  // namespace archive_testing
