// Zip64: the limits past which records need it, and the extended-information extra field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zip64 {

// A classic field holding this value says the real one is in a Zip64 record.
inline constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;
inline constexpr std::uint16_t kSaturated16 = 0xFFFF;
inline constexpr std::uint16_t kExtraId = 0x0001;
inline constexpr std::uint16_t kVersionNeeded = 45;
// No archive value (size, offset, count) beyond this is believed: sums of a few stay exact.
inline constexpr std::uint64_t kMaxValue = std::uint64_t{1} << 62;

// Values at or above which a record is written with Zip64: the classic fields' limits.
struct Limits {
    std::uint64_t size = kSaturated32;   // sizes and offsets
    std::uint64_t count = kSaturated16;  // entry counts
};
// Lowers the limits for the whole process while it lives, so tests of Zip64 stay small.
class LimitsForTests {
public:
    explicit LimitsForTests(const Limits& lowered);
    ~LimitsForTests();
    LimitsForTests(const LimitsForTests&) = delete;
    LimitsForTests& operator=(const LimitsForTests&) = delete;
};
bool SizeNeedsZip64(std::uint64_t value);
bool CountNeedsZip64(std::uint64_t value);

// The fields of an entry that a Zip64 extra field may carry, each asked for by pointing at where
// it goes (null: its classic field holds it).
struct WantedFields {
    std::uint64_t* uncompressed = nullptr;
    std::uint64_t* compressed = nullptr;
    std::uint64_t* localHeaderOffset = nullptr;
    std::uint32_t* volume = nullptr;
};
// Fills the wanted fields from the Zip64 block of extra, which holds exactly those, in this
// order. False when the block is missing or too short, or a block of extra runs past its end.
bool ReadExtra(std::string_view extra, const WantedFields& wanted);
// True when extra holds a Zip64 block.
bool HasExtra(std::string_view extra);
// extra without its Zip64 block (the writers make their own).
std::string WithoutExtra(std::string_view extra);
// Appends a Zip64 block holding the given values in order (each 8 bytes) to out.
void AppendExtra(std::string& out, const std::vector<std::uint64_t>& values);

}  // namespace zip64
