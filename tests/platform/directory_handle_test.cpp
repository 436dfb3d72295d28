// Tests of directory descriptors: folders opened and made below a root, links followed only
// within it, files created afresh and renamed through the descriptor.
#include "platform/directory_handle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fd_io.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// root/ holds folder "real/inner", a link "inside" to real, a link "out" to ../outside, a file
// "file"; outside/ lies beside root.
class DirectoryTree {
public:
    DirectoryTree() {
        fs::create_directories(dir_ / "root/real/inner");
        fs::create_directories(dir_ / "outside");
        fs::create_directory_symlink(dir_ / "root/real", dir_ / "root/inside");
        fs::create_directory_symlink(dir_ / "outside", dir_ / "root/out");
        dir_.Write("root/file", "x");
    }
    fs::path Root() const { return dir_ / "root"; }
    fs::path Outside() const { return dir_ / "outside"; }

private:
    testing_support::TempDir dir_;
};

struct BelowCase {
    const char* name;
    std::string relative;
    bool create;
    int error;                          // 0: opened
    std::vector<std::string> created;   // relative paths told as made
};

void PrintTo(const BelowCase& c, std::ostream* os) { *os << c.name; }

class OpenDirectoryBelowTest : public testing::TestWithParam<BelowCase> {};

TEST_P(OpenDirectoryBelowTest, OpensMakesOrRefuses) {
    const BelowCase& c = GetParam();
    DirectoryTree tree;
    const auto root = platform::DirectoryHandle::Open(tree.Root().string());
    ASSERT_TRUE(root.has_value());
    std::vector<std::string> created;
    errno = 0;
    const auto opened = platform::OpenDirectoryBelow(*root, c.relative, c.create,
                                                     [&created](const std::string& made) { created.push_back(made); });
    const int error = opened ? 0 : errno;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(created, c.created);
    EXPECT_TRUE(fs::is_empty(tree.Outside()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenDirectoryBelowTest,
    testing::Values(BelowCase{"existing", "real/inner", false, 0, {}},
                    BelowCase{"root_itself", "", false, 0, {}},
                    BelowCase{"missing_made", "new/deeper", true, 0, {"new", "new/deeper"}},
                    BelowCase{"missing_not_made", "new/deeper", false, ENOENT, {}},
                    BelowCase{"link_within_followed", "inside/inner", false, 0, {}},
                    BelowCase{"link_within_then_made", "inside/made", true, 0, {"inside/made"}},
                    BelowCase{"link_out_refused", "out/x", true, EXDEV, {}},
                    BelowCase{"parent_refused", "real/../../outside", true, EINVAL, {}},
                    BelowCase{"file_in_the_way", "file/x", true, ENOTDIR, {}}),
    testing_support::CaseName());

TEST(DirectoryHandleTest, CreateFileRefusesWhatIsThereAndRenameStaysInTheFolder) {
    DirectoryTree tree;
    const auto root = platform::DirectoryHandle::Open(tree.Root().string());
    ASSERT_TRUE(root.has_value());
    fs::create_symlink(tree.Outside() / "victim", tree.Root() / "planted");
    EXPECT_FALSE(root->CreateFile("planted").has_value());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(root->CreateFile("file").has_value());

    auto fresh = root->CreateFile("fresh");
    ASSERT_TRUE(fresh.has_value());
    ASSERT_TRUE(platform::WriteAll(fresh->Get(), "abc", 3));
    // The folder moves away: the rename follows the descriptor, not the old path.
    fs::rename(tree.Root(), tree.Root().string() + ".moved");
    EXPECT_TRUE(root->RenameChild("fresh", "renamed"));
    EXPECT_TRUE(fs::exists(tree.Root().string() + ".moved/renamed"));
    EXPECT_TRUE(fs::is_empty(tree.Outside()));
}

}  // namespace
