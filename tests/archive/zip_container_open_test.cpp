// Opening archives: finding the end record, directory consistency, names, unchanged close.
#include <gtest/gtest.h>

#include <ostream>

#include "archive/zip_container.h"
#include "platform/exception.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_testing::BuildZip;
using archive_testing::FixtureArchive;
using archive_testing::FixtureEntry;
using archive_testing::FixtureLayout;

FixtureArchive TwoEntries() {
    FixtureArchive archive;
    archive.entries.push_back(archive_testing::MakeEntry("alpha.txt", "alpha data"));
    archive.entries.push_back(archive_testing::MakeEntry("dir/beta.bin", archive_testing::SampleData(5000, 1, true), 8));
    return archive;
}

// Length of the central record starting at `at`.
std::size_t CentralRecordLength(const std::string& bytes, std::size_t at) {
    return 46u + archive_testing::Le16(bytes, at + 28) + archive_testing::Le16(bytes, at + 30) +
           archive_testing::Le16(bytes, at + 32);
}

// The archive with a copy of its first central record added to the directory: two entries
// reading one local header.
std::string FirstRecordListedTwice(std::string b, const FixtureLayout& l) {
    const std::size_t length = CentralRecordLength(b, l.centralDirectory);
    b.insert(l.endRecord, b.substr(l.centralDirectory, length));
    const std::size_t end = l.endRecord + length;
    archive_testing::PutLe16(b, end + 8, static_cast<std::uint16_t>(archive_testing::Le16(b, end + 8) + 1));
    archive_testing::PutLe16(b, end + 10, static_cast<std::uint16_t>(archive_testing::Le16(b, end + 10) + 1));
    archive_testing::PutLe32(b, end + 12, static_cast<std::uint32_t>(archive_testing::Le32(b, end + 12) + length));
    return b;
}

// Ways to break the records of a valid two-entry archive; each must fail with the cause given.
struct BrokenCase {
    const char* label;
    std::string (*damage)(std::string bytes, const FixtureLayout& layout);
    int cause;
};

std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.label; }

class BrokenArchiveTest : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenArchiveTest, FailsToOpenWithItsCause) {
    testing_support::TempDir dir;
    FixtureLayout layout;
    const std::string bytes = BuildZip(TwoEntries(), &layout);
    const auto path = dir.Write("broken.zip", GetParam().damage(bytes, layout));
    CZipContainer zip;
    try {
        zip.Open(path.string());
        FAIL() << "opened";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.GetCause(), GetParam().cause) << e.what();
        EXPECT_EQ(e.GetArchivePath(), path.string());
    }
    EXPECT_FALSE(zip.IsOpen());
    zip.Close(false);  // what callers do after a failure: harmless
}

INSTANTIATE_TEST_SUITE_P(
    Records, BrokenArchiveTest,
    testing::Values(
        BrokenCase{"empty_file", [](std::string, const FixtureLayout&) { return std::string(); }, CZipException::noEndRecord},
        BrokenCase{"not_a_zip", [](std::string, const FixtureLayout&) { return archive_testing::SampleData(3000, 7, false); },
                   CZipException::noEndRecord},
        BrokenCase{"end_record_too_far",
                   [](std::string b, const FixtureLayout&) { return b + std::string(65536, 'x'); },
                   CZipException::noEndRecord},
        BrokenCase{"end_record_cut_short",
                   [](std::string b, const FixtureLayout&) { return b.substr(0, b.size() - 5); },
                   CZipException::badZipFile},
        BrokenCase{"comment_cut_short",
                   [](std::string b, const FixtureLayout& l) {
                       archive_testing::PutLe16(b, l.endRecord + 20, 10);
                       return b;
                   },
                   CZipException::badZipFile},
        BrokenCase{"bad_central_signature",
                   [](std::string b, const FixtureLayout& l) {
                       b[l.centralDirectory + 2] = 9;
                       return b;
                   },
                   CZipException::badZipFile},
        BrokenCase{"directory_beyond_end_record",
                   [](std::string b, const FixtureLayout& l) {
                       archive_testing::PutLe32(b, l.endRecord + 16, static_cast<std::uint32_t>(l.endRecord));
                       return b;
                   },
                   CZipException::badZipFile},
        BrokenCase{"zero_records_nonzero_size",
                   [](std::string b, const FixtureLayout& l) {
                       archive_testing::PutLe16(b, l.endRecord + 8, 0);
                       archive_testing::PutLe16(b, l.endRecord + 10, 0);
                       return b;
                   },
                   CZipException::badZipFile},
        BrokenCase{"records_with_zero_size",
                   [](std::string b, const FixtureLayout& l) {
                       archive_testing::PutLe32(b, l.endRecord + 12, 0);
                       return b;
                   },
                   CZipException::badZipFile},
        BrokenCase{"more_records_than_the_size_holds",
                   [](std::string b, const FixtureLayout& l) {
                       archive_testing::PutLe16(b, l.endRecord + 10, 60000);
                       return b;
                   },
                   CZipException::badZipFile},
        BrokenCase{"record_fields_past_the_directory",
                   [](std::string b, const FixtureLayout& l) {
                       archive_testing::PutLe16(b, l.centralDirectory + 32, 0xFFFF);  // comment length
                       return b;
                   },
                   CZipException::badZipFile},
        BrokenCase{"local_header_listed_twice", FirstRecordListedTwice, CZipException::badZipFile},
        BrokenCase{"header_inside_the_data_of_another",
                   [](std::string b, const FixtureLayout& l) {
                       const std::size_t second = l.centralDirectory + CentralRecordLength(b, l.centralDirectory);
                       archive_testing::PutLe32(b, second + 42, static_cast<std::uint32_t>(l.dataStarts[0] + 2));
                       return b;
                   },
                   CZipException::badZipFile},
        BrokenCase{"data_running_into_the_next_header",
                   [](std::string b, const FixtureLayout& l) {
                       const auto reach = static_cast<std::uint32_t>(l.localHeaders[1] - l.dataStarts[0] + 1);
                       archive_testing::PutLe32(b, l.centralDirectory + 20, reach);  // compressed size
                       return b;
                   },
                   CZipException::badZipFile}),
    archive_testing::CaseLabel());

TEST(ZipOpenTest, EmptyArchiveHasNoEntries) {
    testing_support::TempDir dir;
    const auto path = dir.Write("empty.zip", BuildZip(FixtureArchive{}));
    CZipContainer zip;
    zip.Open(path.string());
    EXPECT_TRUE(zip.IsOpen());
    EXPECT_EQ(zip.GetCount(), 0);
    zip.Close();
    EXPECT_EQ(testing_support::ReadFileBytes(path).size(), 22u);
}

TEST(ZipOpenTest, LongestCommentIsFoundAndKept) {
    testing_support::TempDir dir;
    FixtureArchive archive = TwoEntries();
    archive.comment = archive_testing::SampleData(65535, 3, false);
    // A signature inside the comment's bytes would mislead the search; keep the sample clean.
    for (std::size_t i = 0; i + 1 < archive.comment.size(); ++i) {
        if (archive.comment[i] == 'P' && archive.comment[i + 1] == 'K') archive.comment[i] = 'p';
    }
    const std::string bytes = BuildZip(archive);
    const auto path = dir.Write("comment.zip", bytes);
    CZipContainer zip;
    zip.Open(path.string());
    ASSERT_EQ(zip.GetCount(), 2);
    int closeResult = 0;
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 1, 4096, &closeResult), archive.entries[1].data);
    EXPECT_EQ(closeResult, 1);
    // Removing rewrites the directory and must carry the comment over.
    ASSERT_TRUE(zip.RemoveEntry(0));
    zip.Close();
    const std::string after = testing_support::ReadFileBytes(path);
    EXPECT_EQ(after.substr(after.size() - 65535), archive.comment);
}

TEST(ZipOpenTest, EndRecordSignatureAcrossSearchChunksIsFound) {
    // Comment lengths that put the end record's signature across the 0x8000-byte chunk seam.
    for (const std::size_t commentLength : {std::size_t{0x8000 - 24}, std::size_t{0x8000 - 23}, std::size_t{0x8000 - 22},
                                            std::size_t{0x8000 - 21}, std::size_t{0x8000 - 20}}) {
        testing_support::TempDir dir;
        FixtureArchive archive = TwoEntries();
        archive.comment.assign(commentLength, 'c');
        const auto path = dir.Write("seam.zip", BuildZip(archive));
        CZipContainer zip;
        zip.Open(path.string());
        EXPECT_EQ(zip.GetCount(), 2) << commentLength;
    }
}

TEST(ZipOpenTest, PrependedBytesAreTolerated) {
    testing_support::TempDir dir;
    FixtureArchive archive = TwoEntries();
    archive.prefix = std::string(1234, '\x7f');
    const auto path = dir.Write("prefixed.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    ASSERT_EQ(zip.GetCount(), 2);
    int closeResult = 0;
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 0, 100, &closeResult), "alpha data");
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 1, 100, &closeResult), archive.entries[1].data);
    EXPECT_EQ(closeResult, 1);
    // Changes keep the prefix and place offsets relative to the archive data.
    ASSERT_TRUE(zip.RemoveEntry(0));
    zip.Close();
    zip.Open(path.string());
    ASSERT_EQ(zip.GetCount(), 1);
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 0, 100, &closeResult), archive.entries[1].data);
    EXPECT_EQ(testing_support::ReadFileBytes(path).substr(0, 1234), archive.prefix);
}

TEST(ZipOpenTest, MissingFileRaisesFileException) {
    testing_support::TempDir dir;
    CZipContainer zip;
    try {
        zip.Open((dir / "missing.zip").string());
        FAIL() << "opened";
    } catch (const platform::FileException& e) {
        EXPECT_EQ(e.OsError(), ENOENT);
        EXPECT_STREQ(e.RuntimeClassName(), "CFileException");
    }
}

TEST(ZipOpenTest, ExceptionNamesCauseAndArchive) {
    testing_support::TempDir dir;
    const auto path = dir.Write("junk.zip", "no archive here");
    CZipContainer zip;
    try {
        zip.Open(path.string());
        FAIL() << "opened";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.RuntimeClassName(), "CZipException");
        const std::string text = e.what();
        EXPECT_NE(text.find(path.string()), std::string::npos) << text;
        EXPECT_NE(text.find("no end record"), std::string::npos) << text;
        EXPECT_NE(text.find("-109"), std::string::npos) << text;
    }
}

TEST(ZipOpenTest, OpenOnOpenContainerKeepsStateAndPassword) {
    testing_support::TempDir dir;
    const auto first = dir.Write("first.zip", BuildZip(TwoEntries()));
    const auto second = dir.Write("second.zip", BuildZip(FixtureArchive{}));
    CZipContainer zip;
    zip.Open(first.string());
    ASSERT_TRUE(zip.SetPassword("secret"));
    zip.Open(second.string());
    EXPECT_EQ(zip.GetCount(), 2);
    EXPECT_EQ(zip.GetArchiveTitle(), "first");
    // The password survived: an unenciphered entry still opens, and a new one is enciphered.
    zip.Close();
    zip.Open(first.string());
    CZipEntry entry;
    entry.name = "new.txt";
    ASSERT_TRUE(zip.SetPassword("secret"));
    zip.Open(second.string());
    ASSERT_TRUE(zip.OpenNewEntry(entry));
    EXPECT_TRUE(zip.CloseNewEntry());
    ASSERT_TRUE(zip.GetEntryInfo(entry, 2));
    EXPECT_TRUE(entry.IsEncrypted());
}

TEST(ZipOpenTest, OpenClearsThePassword) {
    testing_support::TempDir dir;
    const auto path = dir.Write("a.zip", BuildZip(TwoEntries()));
    CZipContainer zip;
    ASSERT_TRUE(zip.SetPassword("secret"));
    zip.Open(path.string());
    CZipEntry entry;
    entry.name = "new.txt";
    ASSERT_TRUE(zip.OpenNewEntry(entry));
    ASSERT_TRUE(zip.CloseNewEntry());
    ASSERT_TRUE(zip.GetEntryInfo(entry, 2));
    EXPECT_FALSE(entry.IsEncrypted());
}

TEST(ZipOpenTest, RefusalsWhenClosedOrOutOfRange) {
    CZipContainer zip;
    CZipEntry entry;
    EXPECT_EQ(zip.GetCount(), 0);
    EXPECT_FALSE(zip.IsDirectory(0));
    EXPECT_FALSE(zip.GetEntryInfo(entry, 0));
    EXPECT_EQ(zip.FindEntry("x", true), -1);
    EXPECT_FALSE(zip.OpenEntry(0));
    EXPECT_EQ(zip.ReadEntry(&entry, 1), 0u);
    EXPECT_EQ(zip.CloseEntry(), 0);
    EXPECT_FALSE(zip.OpenNewEntry(entry));
    EXPECT_FALSE(zip.WriteNewEntry("x", 1));
    EXPECT_FALSE(zip.CloseNewEntry());
    EXPECT_FALSE(zip.RemoveEntry(0));
    EXPECT_EQ(zip.GetArchiveTitle(), "");
    zip.Close();

    testing_support::TempDir dir;
    const auto path = dir.Write("a.zip", BuildZip(TwoEntries()));
    zip.Open(path.string());
    for (const int index : {-1, 2, 65535}) {
        EXPECT_FALSE(zip.IsDirectory(index)) << index;
        EXPECT_FALSE(zip.GetEntryInfo(entry, index)) << index;
        EXPECT_FALSE(zip.OpenEntry(index)) << index;
        EXPECT_FALSE(zip.RemoveEntry(index)) << index;
    }
}

TEST(ZipOpenTest, EntryRecordIsCopiedWhole) {
    testing_support::TempDir dir;
    FixtureArchive archive = TwoEntries();
    archive.entries[1].comment = "a comment";
    archive.entries[1].extra = std::string("\x0A\x00\x02\x00zz", 6);
    archive.entries[1].externalAttributes = 0x21;
    const auto path = dir.Write("a.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    CZipEntry entry;
    ASSERT_TRUE(zip.GetEntryInfo(entry, 1));
    EXPECT_EQ(entry.GetName(), "dir/beta.bin");
    EXPECT_EQ(entry.method, 8);
    EXPECT_EQ(entry.crc32, archive_testing::Crc32(archive.entries[1].data));
    EXPECT_EQ(entry.uncompressedSize, 5000u);
    EXPECT_EQ(entry.comment, "a comment");
    EXPECT_EQ(entry.extraField, archive.entries[1].extra);
    EXPECT_EQ(entry.externalAttributes, 0x21u);
    EXPECT_EQ(entry.modTime, archive.entries[1].modTime);
    EXPECT_EQ(entry.modDate, archive.entries[1].modDate);
    EXPECT_FALSE(entry.rawName);
    EXPECT_TRUE(entry.decodedName.empty());
}

TEST(ZipOpenTest, NamesComeInNativeFormOrRawWhenKept) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    const std::string cp949 = "\xC7\xD1\xB1\xDB";
    archive.entries.push_back(archive_testing::MakeEntry("dir\\win.txt", "1"));
    archive.entries.push_back(archive_testing::MakeEntry("dir/" + cp949 + ".txt", "2"));
    const auto path = dir.Write("names.zip", BuildZip(archive));
    {
        CZipContainer zip;
        zip.Open(path.string());
        CZipEntry entry;
        ASSERT_TRUE(zip.GetEntryInfo(entry, 0));
        EXPECT_EQ(entry.GetName(), "dir/win.txt");
        ASSERT_TRUE(zip.GetEntryInfo(entry, 1));
        EXPECT_EQ(entry.GetName(), "dir/\xED\x95\x9C\xEA\xB8\x80.txt");
    }
    CZipContainer raw;
    raw.KeepRawNames();
    raw.Open(path.string());
    CZipEntry entry;
    ASSERT_TRUE(raw.GetEntryInfo(entry, 0));
    EXPECT_EQ(entry.GetName(), "dir\\win.txt");
    EXPECT_TRUE(entry.rawName);
    ASSERT_TRUE(raw.GetEntryInfo(entry, 1));
    EXPECT_EQ(entry.GetName(), "dir/" + cp949 + ".txt");
}

TEST(ZipOpenTest, CloseOfUnchangedArchiveLeavesBytesIdentical) {
    testing_support::TempDir dir;
    dir.Write("src/a.txt", archive_testing::SampleData(20000, 2, true));
    dir.Write("src/b.bin", archive_testing::SampleData(3000, 3, false));
    ASSERT_EQ(archive_testing::RunIn(dir.Path(), "echo 'archive comment' | zip -q -r -z peer.zip src"), 0);
    const auto path = dir / "peer.zip";
    const std::string before = testing_support::ReadFileBytes(path);
    CZipContainer zip;
    zip.Open(path.string());
    ASSERT_EQ(zip.GetCount(), 3);
    ASSERT_TRUE(zip.SetPassword("unused"));
    zip.EnableFindFast(true);
    EXPECT_GE(zip.FindEntry("src/a.txt", true), 0);
    int closeResult = 0;
    archive_testing::ReadWholeEntry(zip, zip.FindEntry("src/b.bin", true), 1000, &closeResult);
    EXPECT_EQ(closeResult, 1);
    zip.Close();
    EXPECT_EQ(testing_support::ReadFileBytes(path), before);
}

TEST(ZipOpenTest, ReadOnlyModeRefusesChanges) {
    testing_support::TempDir dir;
    const auto path = dir.Write("a.zip", BuildZip(TwoEntries()));
    const std::string before = testing_support::ReadFileBytes(path);
    CZipContainer zip;
    zip.Open(path.string(), CZipContainer::zipOpenReadOnly);
    CZipEntry entry;
    entry.name = "x";
    EXPECT_FALSE(zip.OpenNewEntry(entry));
    EXPECT_FALSE(zip.RemoveEntry(0));
    int closeResult = 0;
    EXPECT_EQ(archive_testing::ReadWholeEntry(zip, 0, 64, &closeResult), "alpha data");
    zip.Close();
    EXPECT_EQ(testing_support::ReadFileBytes(path), before);
}

TEST(ZipOpenTest, ArchiveTitleIsFileNameWithoutExtension) {
    testing_support::TempDir dir;
    const auto path = dir.Write("1202.zip", BuildZip(FixtureArchive{}));
    CZipContainer zip;
    EXPECT_EQ(zip.GetArchiveTitle(), "");
    zip.Open(path.string());
    EXPECT_EQ(zip.GetArchiveTitle(), "1202");
    zip.Close();
    EXPECT_EQ(zip.GetArchiveTitle(), "");
}

}  // namespace

namespace {

// A split archive (zip -s 64k) of a 100,000-byte file running from the first volume into the
// second and a small one after it; returns the last volume.
std::filesystem::path SplitArchiveOfTwoFiles(const testing_support::TempDir& dir) {
    dir.Write("src/a.bin", archive_testing::SampleData(100000, 3, false));
    dir.Write("src/b.bin", "the small one");
    EXPECT_EQ(archive_testing::RunIn(dir.Path(), "zip -q -0 -s 64k split.zip src/a.bin src/b.bin"), 0);
    return dir.Path() / "split.zip";
}

// Position of the central record named name in bytes.
std::size_t CentralRecordNamed(const std::string& bytes, const std::string& name) {
    for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 1)) {
        if (bytes.compare(at + 46, archive_testing::Le16(bytes, at + 28), name) == 0) return at;
    }
    ADD_FAILURE() << "no central record of " << name;
    return 0;
}

TEST(ZipOpenTest, SplitArchiveWithDataRunningOnIntoTheNextVolumeOpens) {
    testing_support::TempDir dir;
    const auto path = SplitArchiveOfTwoFiles(dir);
    const std::string last = testing_support::ReadFileBytes(path);
    const std::size_t b = CentralRecordNamed(last, "src/b.bin");
    ASSERT_EQ(archive_testing::Le16(last, b + 34), 1) << "the small file must start on the second volume";
    CZipContainer zip;
    zip.Open(path.string());
    EXPECT_EQ(zip.GetCount(), 2);
}

TEST(ZipOpenTest, SplitArchiveWithAHeaderInsideDataFromTheVolumeBeforeIsRefused) {
    testing_support::TempDir dir;
    const auto path = SplitArchiveOfTwoFiles(dir);
    std::string last = testing_support::ReadFileBytes(path);
    // The second volume starts with the rest of the large file's data.
    archive_testing::PutLe32(last, CentralRecordNamed(last, "src/b.bin") + 42, 100);
    dir.Write("split.zip", last);
    CZipContainer zip;
    try {
        zip.Open(path.string());
        FAIL() << "opened";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.GetCause(), CZipException::badZipFile) << e.what();
    }
}

TEST(ZipOpenTest, SplitArchiveListingOneHeaderOfAnotherVolumeTwiceIsRefused) {
    testing_support::TempDir dir;
    const auto path = SplitArchiveOfTwoFiles(dir);
    std::string last = testing_support::ReadFileBytes(path);
    const std::size_t a = CentralRecordNamed(last, "src/a.bin");
    const std::size_t b = CentralRecordNamed(last, "src/b.bin");
    // The small file's record names the large file's header; its sizes are made the same so
    // only the shared header tells them apart.
    last.replace(b + 16, 12, last.substr(a + 16, 12));
    last.replace(b + 34, 2, last.substr(a + 34, 2));
    last.replace(b + 42, 4, last.substr(a + 42, 4));
    dir.Write("split.zip", last);
    CZipContainer zip;
    EXPECT_THROW(zip.Open(path.string()), CZipException);
}

}  // namespace
