// Tests of range copies between files: the kernel's copy, the fallback through a block, failures.
#include "platform/file_range_copier.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/exception.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::BinaryFile;
using platform::FileRangeCopier;

// Copies all length bytes, as callers loop over short copies.
void CopyAll(FileRangeCopier& copier, BinaryFile& from, std::uint64_t fromOffset, BinaryFile& to,
             std::uint64_t toOffset, std::uint64_t length) {
    while (length > 0) {
        const std::size_t done = copier.Copy(from, fromOffset, to, toOffset, static_cast<std::size_t>(length));
        ASSERT_GT(done, 0u);
        fromOffset += done;
        toOffset += done;
        length -= done;
    }
}

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

TEST(FileRangeCopierTest, CopiesARangeBetweenRegularFilesAndLeavesPositionsAlone) {
    testing_support::TempDir dir;
    const std::string data = Pattern(300000);
    BinaryFile from;
    ASSERT_TRUE(from.Open(dir.Write("from", data).string(), BinaryFile::Mode::Read));
    BinaryFile to;
    ASSERT_TRUE(to.Open((dir / "to").string(), BinaryFile::Mode::Create));
    to.Write("head", 4);
    FileRangeCopier copier(4096);
    CopyAll(copier, from, 1000, to, 4, 250000);
    EXPECT_EQ(from.Seek(0, BinaryFile::Origin::Current), 0u);
    EXPECT_EQ(to.Seek(0, BinaryFile::Origin::Current), 4u);
    to.Close();
    EXPECT_TRUE(testing_support::ReadFileBytes(dir / "to") == "head" + data.substr(1000, 250000));
}

TEST(FileRangeCopierTest, NothingIsCopiedFromTheEndOfTheSource) {
    testing_support::TempDir dir;
    BinaryFile from;
    ASSERT_TRUE(from.Open(dir.Write("from", "abc").string(), BinaryFile::Mode::Read));
    BinaryFile to;
    ASSERT_TRUE(to.Open((dir / "to").string(), BinaryFile::Mode::Create));
    FileRangeCopier copier(16);
    EXPECT_EQ(copier.Copy(from, 3, to, 0, 10), 0u);
    EXPECT_EQ(copier.Copy(from, 1, to, 0, 10), 2u);  // a range past the end stops there
    EXPECT_EQ(to.Size(), 2u);
}

TEST(FileRangeCopierTest, CopiesAtOffsetsPastFourGibibytes) {
    constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
    testing_support::TempDir dir;
    const std::string data = Pattern(70000);
    BinaryFile from;
    ASSERT_TRUE(from.Open((dir / "from").string(), BinaryFile::Mode::Create));
    from.WriteAt(data.data(), data.size(), 5 * kGiB);
    BinaryFile to;
    ASSERT_TRUE(to.Open((dir / "to").string(), BinaryFile::Mode::Create));
    FileRangeCopier copier(4096);
    CopyAll(copier, from, 5 * kGiB, to, 6 * kGiB + 1, data.size());
    EXPECT_EQ(to.Size(), 6 * kGiB + 1 + data.size());
    std::string back(data.size(), '\0');
    EXPECT_EQ(to.ReadAt(back.data(), back.size(), 6 * kGiB + 1), data.size());
    EXPECT_TRUE(back == data);
}

// Sources the kernel's copy refuses: the copier falls back to reading and writing, for good.
struct FallbackCase {
    const char* name;
    std::string source;      // an absolute path
    std::string targetHome;  // folder of the target: "" for the test's own directory
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class FileRangeCopierFallbackTest : public testing::TestWithParam<FallbackCase> {};

TEST_P(FileRangeCopierFallbackTest, CopiesThroughItsBlock) {
    const FallbackCase& c = GetParam();
    testing_support::TempDir dir;
    std::string source = c.source;
    std::string expected(100000, '\0');
    if (source.empty()) {
        expected = Pattern(100000);
        source = dir.Write("source", expected).string();
    }
    std::string targetPath = (dir / "target").string();
    if (!c.targetHome.empty()) {
        struct stat home {};
        struct stat here {};
        if (::stat(c.targetHome.c_str(), &home) != 0 || ::stat(dir.Path().c_str(), &here) != 0 ||
            home.st_dev == here.st_dev) {
            GTEST_SKIP() << c.targetHome << " is not another file system here";
        }
        targetPath = c.targetHome + "/file_range_copier_test." + std::to_string(::getpid());
    }
    BinaryFile from;
    ASSERT_TRUE(from.Open(source, BinaryFile::Mode::Read));
    BinaryFile to;
    ASSERT_TRUE(to.Open(targetPath, BinaryFile::Mode::Create));
    FileRangeCopier copier(4096);
    ASSERT_TRUE(copier.UsesKernelCopy());
    CopyAll(copier, from, 0, to, 10, expected.size());
    EXPECT_FALSE(copier.UsesKernelCopy());
    EXPECT_EQ(to.Size(), 10 + expected.size());
    to.Close();
    const std::string written = testing_support::ReadFileBytes(targetPath);
    if (!c.targetHome.empty()) std::filesystem::remove(targetPath);
    EXPECT_TRUE(written == std::string(10, '\0') + expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileRangeCopierFallbackTest,
    testing::Values(FallbackCase{"device_source", "/dev/zero", ""},
                    FallbackCase{"target_on_another_file_system", "", "/dev/shm"}),
    testing_support::CaseName());

// Failures: a failed read names the source, a failed write or kernel copy the target.
TEST(FileRangeCopierTest, KernelCopyIntoAFileOpenedForReadingNamesTheTarget) {
    testing_support::TempDir dir;
    BinaryFile from;
    ASSERT_TRUE(from.Open(dir.Write("from", "abc").string(), BinaryFile::Mode::Read));
    BinaryFile to;
    ASSERT_TRUE(to.Open(dir.Write("to", "").string(), BinaryFile::Mode::Read));
    FileRangeCopier copier(16);
    try {
        copier.Copy(from, 0, to, 0, 3);
        FAIL() << "copied";
    } catch (const platform::FileException& failure) {
        EXPECT_EQ(failure.OsError(), EBADF);
        EXPECT_EQ(failure.Path(), (dir / "to").string());
    }
    EXPECT_TRUE(copier.UsesKernelCopy());  // a real failure is no reason to give the kernel up
}

TEST(FileRangeCopierTest, FallbackWriteFailureNamesTheTarget) {
    testing_support::TempDir dir;
    BinaryFile from;
    ASSERT_TRUE(from.Open("/dev/zero", BinaryFile::Mode::Read));
    BinaryFile to;
    ASSERT_TRUE(to.Open(dir.Write("to", "").string(), BinaryFile::Mode::Read));
    FileRangeCopier copier(16);
    try {
        copier.Copy(from, 0, to, 0, 3);
        FAIL() << "copied";
    } catch (const platform::FileException& failure) {
        EXPECT_EQ(failure.OsError(), EBADF);
        EXPECT_EQ(failure.Path(), (dir / "to").string());
    }
}

TEST(FileRangeCopierTest, FallbackReadFailureNamesTheSource) {
    testing_support::TempDir dir;
    BinaryFile from;
    ASSERT_TRUE(from.Open(dir.Write("from", "abc").string(), BinaryFile::Mode::WriteKeep));
    BinaryFile device;
    ASSERT_TRUE(device.Open("/dev/null", BinaryFile::Mode::WriteKeep));
    FileRangeCopier copier(16);
    // A device target makes the kernel refuse first, so the read below is the block's own.
    try {
        copier.Copy(from, 0, device, 0, 3);
        FAIL() << "copied";
    } catch (const platform::FileException& failure) {
        EXPECT_FALSE(copier.UsesKernelCopy());
        EXPECT_EQ(failure.OsError(), EBADF);
        EXPECT_EQ(failure.Path(), (dir / "from").string());
    }
}

}  // namespace
