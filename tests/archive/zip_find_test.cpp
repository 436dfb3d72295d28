// Looking entries up by name, and deciphering pack names.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "archive/zip_cipher.h"
#include "archive/zip_container.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_testing::BuildZip;
using archive_testing::FixtureArchive;
using archive_testing::MakeEntry;

struct FindCase {
    const char* label;
    std::string name;
    bool caseSensitive;
    int expected;
};

std::ostream& operator<<(std::ostream& out, const FindCase& c) { return out << c.label; }

class FindEntryTest : public testing::TestWithParam<FindCase> {
protected:
    // Each entry's data is its own name, and the insertion order sets the expected indices 0 to 5.
    void SetUp() override {
        FixtureArchive archive;
        for (const char* name : {"release/Data.pkq", "release/sound.pkq", "readme.txt", "Zeta", "alpha", "release/"}) {
            archive.entries.push_back(MakeEntry(name, name));
        }
        path_ = dir_.Write("find.zip", BuildZip(archive));
    }
    testing_support::TempDir dir_;
    std::filesystem::path path_;
};

TEST_P(FindEntryTest, FindsByStoredNameWithOrWithoutCase) {
    // Each lookup runs once with the plain scan and once with the fast index, and both must give
    // the same index.
    for (const bool findFastFirst : {false, true}) {
        CZipContainer zip;
        zip.Open(path_.string());
        if (findFastFirst) zip.EnableFindFast(true);
        EXPECT_EQ(zip.FindEntry(GetParam().name, GetParam().caseSensitive), GetParam().expected);
    }
}

// Expected values are positions in the archive, not in sorted order. "prefix_only" shows that
// "release" does not match the entry "release/".
INSTANTIATE_TEST_SUITE_P(
    Lookups, FindEntryTest,
    testing::Values(FindCase{"exact", "release/Data.pkq", true, 0}, FindCase{"exact_insensitive", "release/Data.pkq", false, 0},
                    FindCase{"other_case_sensitive_misses", "Release/data.PKQ", true, -1},
                    FindCase{"other_case_insensitive_finds", "Release/data.PKQ", false, 0},
                    FindCase{"last_in_order", "Zeta", true, 3}, FindCase{"last_in_order_folded", "zeta", false, 3},
                    FindCase{"first_in_order", "alpha", true, 4}, FindCase{"directory", "release/", true, 5},
                    FindCase{"missing", "release/none.pkq", false, -1}, FindCase{"prefix_only", "release", false, -1},
                    FindCase{"empty", "", false, -1}),
    archive_testing::CaseLabel());

TEST(FindEntryIndexTest, NewEntriesAreFound) {
    testing_support::TempDir dir;
    CZipContainer zip;
    zip.Open((dir / "f.zip").string(), CZipContainer::zipCreate);
    zip.EnableFindFast(true);
    // The names are added out of sorted order, after the index is enabled, so the index must take
    // each new entry at its archive position.
    for (const char* name : {"m", "c", "x", "a"}) {
        CZipEntry entry;
        entry.name = name;
        ASSERT_TRUE(zip.OpenNewEntry(entry));
        ASSERT_TRUE(zip.CloseNewEntry());
    }
    EXPECT_EQ(zip.FindEntry("m", true), 0);
    EXPECT_EQ(zip.FindEntry("c", true), 1);
    EXPECT_EQ(zip.FindEntry("X", false), 2);
    EXPECT_EQ(zip.FindEntry("a", true), 3);
    zip.EnableFindFast(false);
    EXPECT_EQ(zip.FindEntry("a", true), 3);  // builds the index again
}

// Encrypted pack names: the stored name is the enciphered plain name, each name from fresh keys.
std::string EncipherName(const std::string& password, const std::string& plain) {
    return CZipCipher::EncodeText(password, plain);
}

// A plain name whose enciphered bytes hold a zero byte (about one name in 256 / length).
std::string NameWithZeroInCipherText(const std::string& password, std::size_t& zeroAt) {
    // Plain names are tried in turn until a zero byte appears before the last byte of the cipher
    // text. The loop has no other exit.
    for (int i = 0;; ++i) {
        const std::string plain = "data/file_" + std::to_string(i) + ".dds";
        const std::string cipher = EncipherName(password, plain);
        zeroAt = cipher.find('\0');
        if (zeroAt != std::string::npos && zeroAt + 1 < cipher.size()) return plain;
    }
}

// Opens a pack-like archive: names kept raw, the password set, names deciphered.
void OpenAsPack(CZipContainer& zip, const std::filesystem::path& path, const std::string& password) {
    // Raw names are kept at Open, and names are deciphered only after the password is set. The
    // second DecodeEntryNames test repeats this order when it reopens.
    zip.KeepRawNames();
    zip.Open(path.string());
    ASSERT_TRUE(zip.SetPassword(password));
    zip.DecodeEntryNames();
}

std::string DecodedNameAt(const CZipContainer& zip, int index) {
    CZipEntry entry;
    // A missing index gives a marker string, so a failed comparison shows which index was absent.
    return zip.GetEntryInfo(entry, index) ? entry.decodedName : "<no entry " + std::to_string(index) + ">";
}

TEST(DecodeEntryNamesTest, WholeStoredNameIsDeciphered) {
    const std::string password = std::string("pack password") + std::string(3, '\xFF');
    std::size_t zeroAt = 0;
    const std::string tricky = NameWithZeroInCipherText(password, zeroAt);
    ASSERT_LT(zeroAt, tricky.size());
    testing_support::TempDir dir;
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry(EncipherName(password, "Interface/Icon.dds"), "icon"));
    archive.entries.push_back(MakeEntry(EncipherName(password, tricky), "tricky"));
    // A 9000-byte plain name checks deciphering beyond small name lengths.
    archive.entries.push_back(MakeEntry(EncipherName(password, std::string(9000, 'n')), "long"));
    // The entry data is also enciphered with the same password, so reading it back needs the
    // password that DecodeEntryNames used.
    for (auto& e : archive.entries) e.password = password;
    const auto path = dir.Write("pack.pkq", BuildZip(archive));

    CZipContainer zip;
    OpenAsPack(zip, path, password);
    EXPECT_EQ(DecodedNameAt(zip, 0), "Interface/Icon.dds");
    CZipEntry entry;
    ASSERT_TRUE(zip.GetEntryInfo(entry, 0));
    EXPECT_EQ(entry.GetName(), EncipherName(password, "Interface/Icon.dds"));
    // The stored name holds a zero byte before its end, and the whole name must still be
    // deciphered.
    EXPECT_EQ(DecodedNameAt(zip, 1), tricky) << "zero byte of the cipher text at " << zeroAt;
    EXPECT_EQ(DecodedNameAt(zip, 2), std::string(9000, 'n'));

    // FindEntry compares stored names only.
    EXPECT_EQ(zip.FindEntry("Interface/Icon.dds", false), -1);
    EXPECT_EQ(zip.FindEntry(EncipherName(password, "Interface/Icon.dds"), true), 0);
    int closeResult = 0;
    // The entry with the tricky name reads back as well, so the name's content has no effect on
    // finding its data.
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 1, 100, &closeResult), "tricky");
    EXPECT_EQ(closeResult, 1);
}

TEST(DecodeEntryNamesTest, DecodedNamesFollowAdditionsAndRemovals) {
    const std::string password = "pw";
    testing_support::TempDir dir;
    FixtureArchive archive;
    for (const char* name : {"b.txt", "a.txt", "c.txt"}) {
        archive.entries.push_back(MakeEntry(EncipherName(password, name), name));
        archive.entries.back().password = password;
    }
    const auto path = dir.Write("pack.pkq", BuildZip(archive));
    CZipContainer zip;
    OpenAsPack(zip, path, password);
    EXPECT_EQ(DecodedNameAt(zip, 1), "a.txt");
    // After entry 1 is removed, the decoded names shift with the entries, so c.txt's plain name is
    // now at index 1.
    ASSERT_TRUE(zip.RemoveEntry(1));
    ASSERT_EQ(zip.GetCount(), 2);
    EXPECT_EQ(DecodedNameAt(zip, 1), "c.txt");
    CZipEntry added;
    added.rawName = true;
    added.name = EncipherName(password, "a.txt");
    // A raw new entry carries both its enciphered stored name and its plain name, so the decoded
    // name is available before any reopen.
    added.decodedName = "a.txt";
    ASSERT_TRUE(zip.OpenNewEntry(added));
    ASSERT_TRUE(zip.WriteNewEntry("new a", 5));
    ASSERT_TRUE(zip.CloseNewEntry());
    EXPECT_EQ(DecodedNameAt(zip, 2), "a.txt");
    zip.Close();

    // The test reopens without calling KeepRawNames again, and the decoded name must still be read
    // back from the file.
    zip.Open(path.string());
    ASSERT_TRUE(zip.SetPassword(password));
    zip.DecodeEntryNames();
    ASSERT_EQ(zip.GetCount(), 3);
    EXPECT_EQ(DecodedNameAt(zip, 2), "a.txt");
    CZipEntry entry;
    ASSERT_TRUE(zip.GetEntryInfo(entry, 2));
    // 0x9 is the encryption and data-descriptor bits, the same value the round trips expect for
    // enciphered entries.
    EXPECT_EQ(entry.flags, 0x9);
    int closeResult = 0;
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 2, 100, &closeResult), "new a");
    EXPECT_EQ(closeResult, 1);
}

}  // namespace
