// The Zip64 limits and the walk over an extra field's blocks.
#include "archive/zip64_fields.h"

#include <atomic>
#include <optional>

#include "archive/zip_records.h"

namespace zip64 {

namespace {

// The limits are process-wide and start at the classic fields' limits; LimitsForTests lowers them.
// They are atomic so that reading them on other threads is no data race.
std::atomic<std::uint64_t> sizeLimit{Limits{}.size};
std::atomic<std::uint64_t> countLimit{Limits{}.count};

// The Zip64 block's data, nothing when there is none or the blocks do not add up.
std::optional<std::string_view> FindBlock(std::string_view extra, bool* malformed) {
    // Each block is a 2-byte id, a 2-byte length and that many data bytes. For example, an extra
    // of id 0x0001 with length 16 followed by 16 bytes gives back the 16 data bytes.
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(extra.data() + at);
        const std::uint16_t id = zip_records::Get16(p);
        const std::size_t length = zip_records::Get16(p + 2);
        if (at + 4 + length > extra.size()) break;
        if (id == kExtraId) return extra.substr(at + 4, length);
        at += 4 + length;
    }
    // The walk stops at the first block running past the end, or with 1 to 3 bytes left. Example:
    // 10 bytes holding one block of length 4 stop at 8, and 8 is not 10, so it is malformed.
    if (malformed != nullptr) *malformed = at != extra.size();
    return std::nullopt;
}

}  // namespace

LimitsForTests::LimitsForTests(const Limits& lowered) {
    sizeLimit = lowered.size;
    countLimit = lowered.count;
}

// This restores the defaults, not the limits in force before, so nested instances do not stack.
LimitsForTests::~LimitsForTests() {
    sizeLimit = Limits{}.size;
    countLimit = Limits{}.count;
}

// The comparison is >=, so 0xFFFFFFFF itself needs Zip64: in a classic field that value means
// "look in the Zip64 record".
bool SizeNeedsZip64(std::uint64_t value) { return value >= sizeLimit; }
bool CountNeedsZip64(std::uint64_t value) { return value >= countLimit; }

bool ReadExtra(std::string_view extra, const WantedFields& wanted) {
    if (wanted.uncompressed == nullptr && wanted.compressed == nullptr && wanted.localHeaderOffset == nullptr &&
        wanted.volume == nullptr) {
        // When nothing is wanted, extra is not looked at, so even a malformed one passes.
        return true;
    }
    const std::optional<std::string_view> block = FindBlock(extra, nullptr);
    if (!block) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(block->data());
    std::size_t at = 0;
    // Only the wanted fields are present, so each one's offset depends on those before it. With
    // only compressed wanted, it is read at offset 0.
    for (std::uint64_t* field : {wanted.uncompressed, wanted.compressed, wanted.localHeaderOffset}) {
        if (field == nullptr) continue;
        // Fields read before this point have already been stored when false is returned.
        if (at + 8 > block->size()) return false;
        *field = zip_records::Get64(p + at);
        at += 8;
    }
    if (wanted.volume != nullptr) {
        if (at + 4 > block->size()) return false;
        *wanted.volume = zip_records::Get32(p + at);
    }
    return true;
}

bool HasExtra(std::string_view extra) { return FindBlock(extra, nullptr).has_value(); }

std::string WithoutExtra(std::string_view extra) {
    bool malformed = false;
    const std::optional<std::string_view> block = FindBlock(extra, &malformed);
    // Nothing to drop, or blocks that do not add up: kept byte for byte.
    if (!block) return std::string(extra);
    // The block's data starts 4 bytes after its header, so the header's start is the data offset
    // minus 4.
    const std::size_t start = static_cast<std::size_t>(block->data() - extra.data()) - 4;
    std::string rest(extra.substr(0, start));
    // Only the first Zip64 block is removed; every block after it is kept.
    rest += extra.substr(start + 4 + block->size());
    return rest;
}

void AppendExtra(std::string& out, const std::vector<std::uint64_t>& values) {
    unsigned char header[4];
    zip_records::Put16(header, kExtraId);
    // Each value takes 8 bytes and no volume field is written.
    zip_records::Put16(header + 2, static_cast<std::uint16_t>(8 * values.size()));
    out.append(reinterpret_cast<const char*>(header), sizeof header);
    for (const std::uint64_t value : values) {
        unsigned char bytes[8];
        zip_records::Put64(bytes, value);
        out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
}

}  // namespace zip64
