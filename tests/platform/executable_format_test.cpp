// Tests of telling Windows programs from native ones, and of finding programs in PATH.
#include "platform/executable_format.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/program_search.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A DOS header of `size` bytes (at least 0x40, to hold the PE offset field) whose PE offset field
// holds `offset`, with `signature` there.
std::string DosImage(std::size_t size, unsigned offset, const std::string& signature) {
    std::string bytes(size, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    if (offset + signature.size() <= size) bytes.replace(offset, signature.size(), signature);
    return bytes;
}

const std::string kPe("PE\0\0", 4);

struct FormatCase {
    const char* name;
    std::string bytes;
    bool windows;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class ExecutableFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(ExecutableFormatTest, TellsAWindowsProgramByItsSignatures) {
    const testing_support::TempDir dir;
    EXPECT_EQ(platform::IsWindowsExecutable(dir.Write("program", GetParam().bytes).string()), GetParam().windows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecutableFormatTest,
    testing::Values(FormatCase{"pe_right_after_the_dos_header", DosImage(0x80, 0x40, kPe), true},
                    FormatCase{"pe_far_into_the_file", DosImage(0x2000, 0x1000, kPe), true},
                    FormatCase{"dos_program_without_pe", DosImage(0x80, 0x40, std::string("NE\0\0", 4)), false},
                    FormatCase{"pe_offset_past_the_end", DosImage(0x80, 0x100, kPe), false},
                    FormatCase{"pe_offset_inside_the_offset_field", DosImage(0x80, 0x3C, kPe), false},
                    FormatCase{"pe_offset_beyond_64_kib", DosImage(0x40, 0x7FFFFFF0, kPe), false},
                    FormatCase{"only_mz", "MZ", false},
                    FormatCase{"shell_script", "#!/bin/sh\necho hi\n", false},
                    FormatCase{"empty", "", false}),
    testing_support::CaseName());

TEST(ExecutableFormatOtherTest, MissingFolderAndFifoAreNotWindowsPrograms) {
    const testing_support::TempDir dir;
    EXPECT_FALSE(platform::IsWindowsExecutable((dir / "missing").string()));
    EXPECT_FALSE(platform::IsWindowsExecutable(dir.Path().string()));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::IsWindowsExecutable((dir / "fifo").string()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));  // never waits for a writer
}

TEST(ProgramSearchTest, FindsTheFirstExecutableFileInAbsoluteFolders) {
    const testing_support::TempDir dir;
    for (const char* folder : {"a", "b", "c"}) fs::create_directories(dir / folder);
    dir.Write("a/tool", "not executable");
    const fs::path second = dir.Write("b/tool", "#!/bin/sh\n");
    fs::permissions(second, fs::perms::owner_all);
    fs::permissions(dir.Write("c/tool", "#!/bin/sh\n"), fs::perms::owner_all);
    fs::create_directories(dir / "b/dir-tool");
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    // An empty entry and a relative one would name the current folder: both are passed over.
    ::setenv("PATH", (":relative:" + (dir / "a").string() + ":" + (dir / "b").string() + ":" + (dir / "c").string()).c_str(), 1);
    const auto found = platform::FindProgramOnPath("tool");
    const auto folder = platform::FindProgramOnPath("dir-tool");
    const auto missing = platform::FindProgramOnPath("no-such-tool");
    const auto withSlash = platform::FindProgramOnPath("b/tool");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(found, second.string());
    EXPECT_FALSE(folder);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(withSlash);
}

}  // namespace
