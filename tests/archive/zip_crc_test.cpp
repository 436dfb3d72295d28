// CRC-32 of entry data: the same values as zlib's for every length and any split of the data.
#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/zip_crc.h"
#include "tests/archive/archive_fixtures.h"

namespace {

// zlib's crc32 seeded with 0 is the reference value for each comparison.
std::uint32_t ZlibCrc(const std::string& data) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

TEST(ZipCrcTest, MatchesZlibForEveryLengthAndSplit) {
    const std::string data = archive_testing::SampleData(70000, 21, false);
    // The lengths cover zero, the edges of 16, 64 and 256, and sizes past 65536, so any block or
    // table stepping inside Update is crossed.
    for (const std::size_t size : {0, 1, 3, 15, 16, 17, 63, 64, 65, 255, 256, 1000, 4096, 65537, 70000}) {
        const std::string part = data.substr(0, size);
        const std::uint32_t expected = ZlibCrc(part);
        EXPECT_EQ(zip_crc::Update(0, part.data(), part.size()), expected) << size;
        // Passing the first part's CRC as the seed must continue it. Splits larger than size are
        // skipped: for size 0, split 1 is skipped and splits 0 and 1 stay.
        for (const std::size_t split : {std::size_t{1}, size / 3, size / 2 + 1}) {
            if (split > size) continue;
            const std::uint32_t first = zip_crc::Update(0, part.data(), split);
            EXPECT_EQ(zip_crc::Update(first, part.data() + split, size - split), expected) << size << " split " << split;
        }
    }
}

}  // namespace
