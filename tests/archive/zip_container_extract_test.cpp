// Extracting entries: targets, refusals of escaping names, case resolution, metadata, progress.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <utility>
#include <vector>

#include "archive/zip_container.h"
#include "platform/path_case.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/case_name.h"
#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_testing::BuildZip;
using archive_testing::FixtureArchive;
using archive_testing::FixtureEntry;
using archive_testing::MakeEntry;

// Records every progress call as (bytes done, total).
class RecordingObserver : public ExtractionObserver {
public:
    void OnBytesExtracted(std::uint64_t done, std::uint64_t total) override { calls.emplace_back(done, total); }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
};

// Names an archive may carry that must never write outside the target directory.
struct EscapeCase {
    const char* label;
    std::string name;
    std::string newName;
};

std::ostream& operator<<(std::ostream& out, const EscapeCase& c) { return out << c.label; }

class ExtractEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(ExtractEscapeTest, RefusedAndNothingWritten) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry(GetParam().name, "payload"));
    const auto path = dir.Write("evil.zip", BuildZip(archive));
    std::filesystem::create_directories(dir / "install/inner");
    CZipContainer zip;
    zip.Open(path.string());
    EXPECT_FALSE(zip.ExtractEntry(nullptr, 0, (dir / "install/inner").string(), true, GetParam().newName));
    // Nothing anywhere in the temporary tree but the archive and the empty target.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
        if (entry.is_regular_file()) ++files;
    }
    EXPECT_EQ(files, 1);
    // The container is not left with an open entry.
    EXPECT_TRUE(zip.OpenEntry(0));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExtractEscapeTest,
    testing::Values(EscapeCase{"parent", "../x.txt", ""}, EscapeCase{"parent_backslash", "..\\x.txt", ""},
                    EscapeCase{"deep_parent", "a/../../x.txt", ""}, EscapeCase{"absolute", "/tmp/x.txt", ""},
                    EscapeCase{"drive_letter", "C:\\x.txt", ""}, EscapeCase{"new_name_escapes", "ok.txt", "../../x.txt"},
                    EscapeCase{"new_name_absolute", "ok.txt", "/x.txt"}),
    archive_testing::CaseLabel());

TEST(ExtractEntryTest, InfoZipTraversalEntryIsRefused) {
    testing_support::TempDir dir;
    dir.Write("work/inside.txt", "inside");
    dir.Write("outside.txt", "outside");
    ASSERT_EQ(archive_testing::RunIn(dir / "work", "zip -q ../peer.zip inside.txt ../outside.txt"), 0);
    std::filesystem::remove(dir / "outside.txt");
    CZipContainer zip;
    zip.Open((dir / "peer.zip").string());
    const int traversal = zip.FindEntry("../outside.txt", true);
    ASSERT_GE(traversal, 0);
    std::filesystem::create_directories(dir / "target");
    EXPECT_FALSE(zip.ExtractEntry(nullptr, traversal, (dir / "target").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "outside.txt"));
    EXPECT_TRUE(zip.ExtractEntry(nullptr, zip.FindEntry("inside.txt", true), (dir / "target").string()));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "target/inside.txt"), "inside");
}

TEST(ExtractEntryTest, KeepsPathOrFlattensAndHonoursNewName) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry("1202\\release\\data.pkq", archive_testing::SampleData(100000, 1, true), 8));
    const auto path = dir.Write("1202.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    const std::string root = (dir / "root").string() + "/";
    EXPECT_TRUE(zip.ExtractEntry(nullptr, 0, root, true));
    EXPECT_TRUE(testing_support::ReadFileBytes(dir / "root/1202/release/data.pkq") == archive.entries[0].data);
    EXPECT_TRUE(zip.ExtractEntry(nullptr, 0, root, false));
    EXPECT_TRUE(testing_support::ReadFileBytes(dir / "root/data.pkq") == archive.entries[0].data);
    EXPECT_TRUE(zip.ExtractEntry(nullptr, 0, root, true, "release\\data.pkq.source"));
    EXPECT_TRUE(testing_support::ReadFileBytes(dir / "root/release/data.pkq.source") == archive.entries[0].data);
}

TEST(ExtractEntryTest, ExistingFilesAreMatchedWithoutRegardToCase) {
    testing_support::TempDir dir;
    dir.Write("install/release/data.pkq", "old contents that are longer than the new ones");
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry("Release/Data.PKQ", "new"));
    const auto path = dir.Write("p.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    EXPECT_TRUE(zip.ExtractEntry(nullptr, 0, (dir / "install").string()));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "install/release/data.pkq"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "install/Release"));
}

TEST(ExtractEntryTest, DirectoryEntriesCreateDirectories) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    FixtureEntry folder = MakeEntry("a/b/c/", "");
    folder.externalAttributes = 0x11;  // read-only folder: means nothing to Windows either
    archive.entries.push_back(folder);
    archive.entries.push_back(MakeEntry("a/b/c/inside.txt", "inside"));
    const auto path = dir.Write("d.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    EXPECT_TRUE(zip.IsDirectory(0));
    EXPECT_TRUE(zip.ExtractEntry(nullptr, 0, (dir / "t").string()));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "t/a/b/c"));
    struct stat info {};
    ASSERT_EQ(stat((dir / "t/a/b/c").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);  // root could write anyway: check the mode itself
    EXPECT_TRUE(zip.ExtractEntry(nullptr, 1, (dir / "t").string()));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "t/a/b/c/inside.txt"), "inside");
}

TEST(ExtractEntryTest, TimeAndReadOnlyAttributeAreApplied) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    FixtureEntry readOnly = MakeEntry("ro.txt", "read only");
    readOnly.externalAttributes = 0x21;
    readOnly.modDate = static_cast<std::uint16_t>(((2020 - 1980) << 9) | (6 << 5) | 15);
    readOnly.modTime = static_cast<std::uint16_t>((12 << 11) | (30 << 5) | (10 / 2));
    archive.entries.push_back(readOnly);
    archive.entries.push_back(MakeEntry("rw.txt", "writable"));
    const auto path = dir.Write("t.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    ASSERT_TRUE(zip.ExtractEntry(nullptr, 0, (dir / "t").string()));
    ASSERT_TRUE(zip.ExtractEntry(nullptr, 1, (dir / "t").string()));
    struct stat info {};
    ASSERT_EQ(stat((dir / "t/ro.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    std::tm expected{};
    expected.tm_year = 120;
    expected.tm_mon = 5;
    expected.tm_mday = 15;
    expected.tm_hour = 12;
    expected.tm_min = 30;
    expected.tm_sec = 10;
    expected.tm_isdst = -1;
    EXPECT_EQ(info.st_mtime, std::mktime(&expected));
    ASSERT_EQ(stat((dir / "t/rw.txt").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);
}

// A DOS date naming no day (zero, as some tools write) leaves the file its own time; the data
// is extracted as usual. So does such an entry of a pack made without source files.
TEST(ExtractEntryTest, DateThatNamesNoDayKeepsTheFilesOwnTime) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    for (const std::uint16_t date : {std::uint16_t{0}, std::uint16_t((40 << 9) | (13 << 5) | 1)}) {
        FixtureEntry entry = MakeEntry("d" + std::to_string(date) + ".txt", "dated nowhere");
        entry.modDate = date;
        entry.modTime = 0;
        archive.entries.push_back(entry);
    }
    const auto path = dir.Write("t.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    const std::time_t before = std::time(nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(zip.ExtractEntry(nullptr, i, (dir / "t").string())) << i;
        CZipEntry entry;
        zip.GetEntryInfo(entry, i);
        const auto file = dir / "t" / entry.GetName();
        EXPECT_EQ(testing_support::ReadFileBytes(file), "dated nowhere");
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_GE(info.st_mtime, before - 1);
    }
}

// Execute bits: those of an entry zipped on Unix, and those of the installed file an entry made
// on Windows replaces, so a patched program can still be started.
struct ExecuteCase {
    const char* name;
    bool zippedOnUnix;
    mode_t zippedMode;     // mode of the file Info-ZIP packed (zippedOnUnix)
    bool replaces;         // a file of that name is installed already
    mode_t installedMode;  // its mode
    bool executable;       // the extracted file may be run by its owner
};

std::ostream& operator<<(std::ostream& out, const ExecuteCase& c) { return out << c.name; }

class ExtractExecuteTest : public testing::TestWithParam<ExecuteCase> {};

TEST_P(ExtractExecuteTest, ProgramsStayRunnable) {
    const ExecuteCase& c = GetParam();
    testing_support::TempDir dir;
    std::filesystem::path archivePath;
    if (c.zippedOnUnix) {
        const auto packed = dir.Write("src/release/vy.exe", "#!/bin/sh\n");
        ASSERT_EQ(chmod(packed.c_str(), c.zippedMode), 0);
        ASSERT_EQ(archive_testing::RunIn(dir / "src", "zip -q ../patch.zip release/vy.exe"), 0);
        archivePath = dir / "patch.zip";
    } else {
        FixtureArchive archive;
        archive.entries.push_back(MakeEntry("release/vy.exe", "#!/bin/sh\n"));
        archivePath = dir.Write("patch.zip", BuildZip(archive));
    }
    if (c.replaces) {
        const auto installed = dir.Write("install/release/vy.exe", "old");
        ASSERT_EQ(chmod(installed.c_str(), c.installedMode), 0);
    }
    CZipContainer zip;
    zip.Open(archivePath.string());
    ASSERT_TRUE(zip.ExtractEntry(nullptr, 0, (dir / "install").string()));
    struct stat info {};
    ASSERT_EQ(stat((dir / "install/release/vy.exe").c_str(), &info), 0);
    EXPECT_EQ((info.st_mode & S_IXUSR) != 0, c.executable) << std::oct << info.st_mode;
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "install/release/vy.exe"), "#!/bin/sh\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractExecuteTest,
    testing::Values(ExecuteCase{"unix_program_new", true, 0755, false, 0, true},
                    ExecuteCase{"unix_plain_file_new", true, 0644, false, 0, false},
                    ExecuteCase{"unix_plain_file_over_a_program", true, 0644, true, 0755, true},
                    ExecuteCase{"windows_entry_over_a_program", false, 0, true, 0755, true},
                    ExecuteCase{"windows_entry_over_a_plain_file", false, 0, true, 0644, false},
                    ExecuteCase{"windows_entry_new", false, 0, false, 0, false}),
    testing_support::CaseName());

TEST(ExtractEntryTest, ProgressIsToldPerBlock) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry("big.bin", archive_testing::SampleData(150000, 5, false), 8));
    archive.entries.push_back(MakeEntry("empty.txt", ""));
    const auto path = dir.Write("p.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    RecordingObserver observer;
    ASSERT_TRUE(zip.ExtractEntry(&observer, 0, (dir / "t").string(), true, "", 65535));
    // 65535 + 65535 + 18930 bytes, each block told with the entry's whole size.
    using Call = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(observer.calls, (std::vector<Call>{{65535, 150000}, {131070, 150000}, {150000, 150000}}));
    observer.calls.clear();
    ASSERT_TRUE(zip.ExtractEntry(&observer, 1, (dir / "t").string()));
    EXPECT_TRUE(observer.calls.empty());  // no block with data
    EXPECT_TRUE(std::filesystem::exists(dir / "t/empty.txt"));
    EXPECT_TRUE(testing_support::ReadFileBytes(dir / "t/big.bin") == archive.entries[0].data);
}

TEST(ExtractEntryTest, DamagedDataRaisesTheCrcError) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    FixtureEntry bad = MakeEntry("bad.txt", "stored data");
    bad.crcOverride = 1;
    archive.entries.push_back(bad);
    const auto path = dir.Write("b.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    try {
        zip.ExtractEntry(nullptr, 0, (dir / "t").string());
        FAIL() << "extracted";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.GetCause(), CZipException::badCrc);
    }
    EXPECT_TRUE(zip.OpenEntry(0));  // nothing left open
}

// Extractions that fail after data was written: the installed file keeps its old bytes and no
// staging file is left beside it.
struct FailedExtractCase {
    const char* label;
    FixtureEntry entry;
    bool raises;  // an archive exception, else a false result
};

std::ostream& operator<<(std::ostream& out, const FailedExtractCase& c) { return out << c.label; }

FixtureEntry Damaged(FixtureEntry entry, void (*damage)(FixtureEntry&)) {
    damage(entry);
    return entry;
}

class FailedExtractTest : public testing::TestWithParam<FailedExtractCase> {};

TEST_P(FailedExtractTest, OldTargetStaysAndNoStagingFileIsLeft) {
    const FailedExtractCase& c = GetParam();
    testing_support::TempDir dir;
    dir.Write("t/data.pkq", "old installed pack");
    FixtureArchive archive;
    archive.entries.push_back(c.entry);
    const auto path = dir.Write("b.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    bool raised = false;
    try {
        EXPECT_FALSE(zip.ExtractEntry(nullptr, 0, (dir / "t").string(), true, "", 16));
    } catch (const CZipException&) {
        raised = true;
    }
    EXPECT_EQ(raised, c.raises);
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "t/data.pkq"), "old installed pack");
    EXPECT_FALSE(std::filesystem::exists(dir / "t/data.pkq.copying"));
    EXPECT_TRUE(zip.OpenEntry(0));  // nothing left open
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedExtractTest,
    testing::Values(
        FailedExtractCase{"crc_mismatch",
                          Damaged(MakeEntry("DATA.pkq", archive_testing::SampleData(100, 2, false)),
                                  [](FixtureEntry& e) { e.crcOverride = 1; }),
                          true},
        FailedExtractCase{"crc_mismatch_deflated",
                          Damaged(MakeEntry("data.pkq", archive_testing::SampleData(5000, 3, true), 8),
                                  [](FixtureEntry& e) { e.crcOverride = 7; }),
                          true},
        FailedExtractCase{"declared_size_beyond_the_data",
                          Damaged(MakeEntry("data.pkq", archive_testing::SampleData(100, 4, false)),
                                  [](FixtureEntry& e) { e.uncompressedOverride = 200; }),
                          true}),
    archive_testing::CaseLabel());

// An observer that kills its process at the first progress call: the extraction dies half-way.
class KillingObserver : public ExtractionObserver {
public:
    void OnBytesExtracted(std::uint64_t /*done*/, std::uint64_t /*total*/) override { raise(SIGKILL); }
};

// Extracts the one entry `name` of 200,000 bytes into dir/t in a child process killed by the
// first progress report; the child's exit code.
int ExitOfKilledExtraction(const testing_support::TempDir& dir, const std::string& name) {
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry(name, archive_testing::SampleData(200000, 9, false), 8));
    const auto path = dir.Write("k.zip", BuildZip(archive));
    return testing_support::RunInForkedChild([&] {
               CZipContainer zip;
               zip.Open(path.string());
               KillingObserver observer;
               zip.ExtractEntry(&observer, 0, (dir / "t").string(), true, "", 65535);
           }).exitCode;
}

TEST(ExtractEntryTest, ProcessKilledHalfWayLeavesTheOldTargetUnderItsName) {
    testing_support::TempDir dir;
    dir.Write("t/data.pkq", "old installed pack");
    EXPECT_EQ(ExitOfKilledExtraction(dir, "data.pkq"), -1);
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "t/data.pkq"), "old installed pack");
    // What the killed process wrote waits under the staging name for the next run to delete.
    EXPECT_TRUE(std::filesystem::exists(dir / "t/data.pkq.copying"));
}

TEST(ExtractEntryTest, ProcessKilledHalfWayThroughANewFileLeavesNothing) {
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir / "t");
    EXPECT_EQ(ExitOfKilledExtraction(dir, "new.pkq"), -1);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "t"));
}

// A name taken by something else after the folder was read is replaced, not written through.
TEST(ExtractEntryTest, NewFileWhoseNameIsTakenMeanwhileReplacesIt) {
    testing_support::TempDir dir;
    dir.Write("outside/victim.txt", "outside");
    std::filesystem::create_directories(dir / "t");
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry("file.txt", "new"));
    const auto path = dir.Write("l.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    platform::PathCaseResolver paths;
    paths.Resolve((dir / "t").string(), "file.txt");  // read while the name is free
    std::filesystem::create_symlink(dir / "outside/victim.txt", dir / "t/file.txt");
    EXPECT_TRUE(zip.ExtractEntry(nullptr, 0, (dir / "t").string(), true, "", 65535, &paths));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "outside/victim.txt"), "outside");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "t/file.txt"));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "t/file.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "t/file.txt.copying"));
}

TEST(ExtractEntryTest, ReplacesALinkInsteadOfWritingThroughIt) {
    testing_support::TempDir dir;
    dir.Write("outside/victim.txt", "outside");
    std::filesystem::create_directories(dir / "t");
    std::filesystem::create_symlink(dir / "outside/victim.txt", dir / "t/file.txt");
    std::filesystem::create_symlink(dir / "outside/victim.txt", dir / "t/file.txt.copying");
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry("file.txt", "new"));
    const auto path = dir.Write("l.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    EXPECT_TRUE(zip.ExtractEntry(nullptr, 0, (dir / "t").string()));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "outside/victim.txt"), "outside");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "t/file.txt"));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "t/file.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "t/file.txt.copying"));
}

// A folder on the entry's way that is a link: followed to a folder within the target directory,
// refused (nothing written anywhere) when it leads out of it.
struct FolderLinkCase {
    const char* label;
    const char* linkTarget;   // relative to the test's directory
    bool extracted;
    const char* landsAt;      // where the file is expected, relative to the test's directory
};

std::ostream& operator<<(std::ostream& out, const FolderLinkCase& c) { return out << c.label; }

class ExtractFolderLinkTest : public testing::TestWithParam<FolderLinkCase> {};

TEST_P(ExtractFolderLinkTest, FollowedOnlyWithinTheDirectory) {
    const FolderLinkCase& c = GetParam();
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir / "t/real");
    std::filesystem::create_directories(dir / "outside");
    std::filesystem::create_directory_symlink(dir / c.linkTarget, dir / "t/link");
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry("link/sub/file.txt", "new"));
    const auto path = dir.Write("l.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    EXPECT_EQ(zip.ExtractEntry(nullptr, 0, (dir / "t").string()), c.extracted);
    EXPECT_EQ(std::filesystem::exists(dir / c.landsAt), c.extracted);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
}

INSTANTIATE_TEST_SUITE_P(Links, ExtractFolderLinkTest,
                         testing::Values(FolderLinkCase{"within", "t/real", true, "t/real/sub/file.txt"},
                                         FolderLinkCase{"outside", "outside", false, "outside/sub/file.txt"},
                                         FolderLinkCase{"to_the_parent", ".", false, "sub/file.txt"}),
                         archive_testing::CaseLabel());

// Swaps a folder for a link to an outside directory while the first entry's data is written, after
// the second entry's folder was made and checked by the first: the second entry must not follow.
class FolderSwappingObserver : public ExtractionObserver {
public:
    FolderSwappingObserver(std::filesystem::path folder, std::filesystem::path outside)
        : folder_(std::move(folder)), outside_(std::move(outside)) {}
    void OnBytesExtracted(std::uint64_t, std::uint64_t) override {
        if (swapped_) return;
        swapped_ = true;
        std::filesystem::rename(folder_, folder_.string() + ".moved");
        std::filesystem::create_directory_symlink(outside_, folder_);
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path outside_;
    bool swapped_ = false;
};

TEST(ExtractEntryTest, FolderSwappedForALinkDuringTheExtractionIsNotFollowedOut) {
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir / "outside");
    FixtureArchive archive;
    archive.entries.push_back(MakeEntry("game/first.txt", "first"));
    archive.entries.push_back(MakeEntry("game/second.txt", "second"));
    const auto path = dir.Write("s.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    FolderSwappingObserver swap(dir / "t/game", dir / "outside");
    EXPECT_TRUE(zip.ExtractEntry(&swap, 0, (dir / "t").string()));
    EXPECT_FALSE(zip.ExtractEntry(nullptr, 1, (dir / "t").string()));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "t/game.moved/first.txt"), "first");
}

TEST(ExtractEntryTest, EncipheredEntryNeedsThePassword) {
    testing_support::TempDir dir;
    FixtureArchive archive;
    FixtureEntry secret = MakeEntry("s.txt", "secret", 8);
    secret.password = "pw";
    archive.entries.push_back(secret);
    const auto path = dir.Write("s.zip", BuildZip(archive));
    CZipContainer zip;
    zip.Open(path.string());
    EXPECT_FALSE(zip.ExtractEntry(nullptr, 0, (dir / "t").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "t/s.txt"));
    ASSERT_TRUE(zip.SetPassword("pw"));
    EXPECT_TRUE(zip.ExtractEntry(nullptr, 0, (dir / "t").string()));
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "t/s.txt"), "secret");
}

TEST(ExtractEntryTest, InfoZipUtf8NamesAndSplitDataExtract) {
    testing_support::TempDir dir;
    const std::string name = "\xED\x95\x9C\xEA\xB8\x80.bin";
    const std::string data = archive_testing::SampleData(200000, 8, false);
    dir.Write("src/" + name, data);
    ASSERT_EQ(archive_testing::RunIn(dir.Path(), "zip -q -r -s 64k split.zip src"), 0);
    CZipContainer zip;
    zip.Open((dir / "split.zip").string());
    const int index = zip.FindEntry("src/" + name, true);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(zip.ExtractEntry(nullptr, index, (dir / "out").string()));
    EXPECT_TRUE(testing_support::ReadFileBytes(dir / "out/src" / name) == data);
}

}  // namespace
