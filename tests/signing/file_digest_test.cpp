// SHA-256 of bytes and of files, against the published test vectors and sha256sum.
#include "signing/file_digest.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exception.h"
#include "signing/sha256.h"
#include "tests/support/temp_dir.h"

namespace {

// FIPS 180-2's examples.
const std::string kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kAbcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Sha256Test, MatchesThePublishedVectors) {
    EXPECT_EQ(signing::Sha256().HexDigest(), kEmptyHash);
    signing::Sha256 pieces;
    pieces.Update("a");
    pieces.Update("");
    pieces.Update("bc");
    EXPECT_EQ(pieces.HexDigest(), kAbcHash);
}

TEST(FileDigestTest, SizeAndHashOfAFileLargerThanOneRead) {
    testing_support::TempDir dir;
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    dir.Write("f", bytes);
    const signing::FileDigest digest = signing::DigestFile((dir / "f").string());
    EXPECT_EQ(digest.size, bytes.size());
    signing::Sha256 whole;
    whole.Update(bytes);
    EXPECT_EQ(digest.sha256, whole.HexDigest());
    // The referee: coreutils' sha256sum.
    ASSERT_EQ(testing_support::RunShell("sha256sum " + (dir / "f").string() + " >" + (dir / "sum").string()), 0);
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "sum").substr(0, 64), digest.sha256);
}

TEST(FileDigestTest, EmptyFile) {
    testing_support::TempDir dir;
    dir.Write("f", "");
    const signing::FileDigest digest = signing::DigestFile((dir / "f").string());
    EXPECT_EQ(digest.size, 0u);
    EXPECT_EQ(digest.sha256, kEmptyHash);
}

TEST(FileDigestTest, RefusesWhatIsNotARegularFile) {
    testing_support::TempDir dir;
    dir.Write("f", "abc");
    std::filesystem::create_directory(dir / "d");
    std::filesystem::create_symlink(dir / "f", dir / "link");
    ASSERT_EQ(testing_support::RunShell("mkfifo " + (dir / "fifo").string()), 0);
    for (const char* name : {"missing", "d", "link", "fifo"}) {
        EXPECT_THROW(signing::DigestFile((dir / name).string()), platform::FileException) << name;
    }
}

}  // namespace
