// The pack merge across the Zip64 limits: a pack grown past 65535 entries or the size limit gets
// Zip64 records, and loses them again when a merge shrinks it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/pack_merge.h"
#include "archive/zip64_fields.h"
#include "archive/zip_container.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/pack/pack_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pack_testing::MakePack;
using pack_testing::PackFile;
using testing_support::ReadFileBytes;

// Whether the pack ends with a Zip64 end record and its locator in front of its end record.
bool HasZip64End(const fs::path& path) { return archive_testing::EndsWithZip64Records(ReadFileBytes(path)); }

int CountOf(const fs::path& path) {
    CZipContainer pack;
    pack.Open(path.string(), CZipContainer::zipOpenReadOnly);
    return pack.GetCount();
}

bool Merge(const fs::path& pack, const fs::path& source) {
    pack_testing::RecordingObserver observer;
    const bool merged = MergePack(pack.string(), source.string(), observer);
    for (const std::string& failure : observer.failures) ADD_FAILURE() << "reported failure: " << failure;
    return merged;
}

// Whether unzip tests the pack (with the pack password) without an error.
bool UnzipPasses(const fs::path& directory, const fs::path& pack) {
    pack_testing::WritePasswordFile(directory / "password");
    const std::string password = "\"$(cat '" + (directory / "password").string() + "')\"";
    return testing_support::RunShell("unzip -tqq -P " + password + " '" + pack.string() + "' >/dev/null 2>&1") == 0;
}

// 65,530 entries (ten names twice) grow by ten to 65,540, past the classic count; merging the
// ten doubled names drops both copies of each and brings the pack back under it.
TEST(PackMergeZip64Test, CrossesThe65535EntryLimitBothWays) {
    testing_support::TempDir dir;
    const fs::path pack = dir / "data.pkq";
    std::vector<PackFile> files;
    for (int i = 0; i < 65510; ++i) files.push_back({"f" + std::to_string(i), "", 0});
    for (int i = 0; i < 20; ++i) files.push_back({"twice" + std::to_string(i % 10), "old", 0});
    MakePack(pack, files);
    ASSERT_FALSE(HasZip64End(pack));

    std::vector<PackFile> added;
    for (int i = 0; i < 10; ++i) added.push_back({"new" + std::to_string(i), "new data " + std::to_string(i)});
    MakePack(dir / "grow.source", added);
    ASSERT_TRUE(Merge(pack, dir / "grow.source"));
    EXPECT_EQ(CountOf(pack), 65540);
    EXPECT_TRUE(HasZip64End(pack));
    EXPECT_TRUE(UnzipPasses(dir.Path(), pack));

    std::vector<PackFile> doubled;
    for (int i = 0; i < 10; ++i) doubled.push_back({"TWICE" + std::to_string(i), "once"});
    MakePack(dir / "shrink.source", doubled);
    ASSERT_TRUE(Merge(pack, dir / "shrink.source"));
    EXPECT_EQ(CountOf(pack), 65530);
    EXPECT_FALSE(HasZip64End(pack));
    const std::vector<pack_testing::PackEntryRead> entries = pack_testing::ReadPack(pack);
    ASSERT_EQ(entries.size(), 65530u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(entries[65510 + i].name, "new" + std::to_string(i));
        EXPECT_EQ(entries[65510 + i].data, "new data " + std::to_string(i));
        EXPECT_EQ(entries[65520 + i].name, "TWICE" + std::to_string(i));
        EXPECT_EQ(entries[65520 + i].data, "once");
    }
}

// With the size limit lowered to 4 KiB: a large entry merged in puts sizes and offsets past it
// (Zip64 extra fields and end records); merging a small version of it in their place drops them.
TEST(PackMergeZip64Test, GrowsPastTheSizeLimitAndShrinksBack) {
    testing_support::TempDir dir;
    const zip64::LimitsForTests limits({4096, 0xFFFF});
    const fs::path pack = dir / "data.pkq";
    MakePack(pack, {{"small.txt", "small"}, {"other.txt", "other"}});
    ASSERT_FALSE(HasZip64End(pack));

    std::string large(6000, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 2654435761u) >> 13);
    MakePack(dir / "grow.source", {{"large.bin", large, 0}});
    ASSERT_TRUE(Merge(pack, dir / "grow.source"));
    EXPECT_TRUE(HasZip64End(pack));
    EXPECT_TRUE(UnzipPasses(dir.Path(), pack));
    std::vector<pack_testing::PackEntryRead> entries = pack_testing::ReadPack(pack);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].data, large);

    MakePack(dir / "shrink.source", {{"LARGE.BIN", "now small"}});
    ASSERT_TRUE(Merge(pack, dir / "shrink.source"));
    EXPECT_FALSE(HasZip64End(pack));
    EXPECT_TRUE(UnzipPasses(dir.Path(), pack));
    entries = pack_testing::ReadPack(pack);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].data, "now small");
}

}  // namespace
