// The directory walker: order of visits, the current directory in hooks, stops, skipped entries,
// failures of the system calls; the existence test.
#include "files/file_finder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/files/file_tree.h"
#include "tests/files/walk_failure.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

fs::path CurrentDirectory() { return fs::current_path(); }

struct Visit {
    char kind;         // 'F' file, 'D' directory
    std::string path;  // relative to the walk's start, "/" separators

    bool operator==(const Visit&) const = default;
};

std::string Parent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// True when path lies inside directory (which is "" for the start).
bool Inside(const std::string& path, const std::string& directory) {
    return directory.empty() || path.rfind(directory + "/", 0) == 0;
}

// Records every hook call with the entry's path, derived from the current directory, so a hook
// that runs in the wrong directory records a wrong path. stopFile and stopDirectory name entries
// whose hook answers false.
class RecordingFinder : public files::CFileFinder {
public:
    explicit RecordingFinder(fs::path root) : root_(std::move(root)) {}

    std::vector<Visit> visits;
    std::set<std::string> stopFiles;
    std::set<std::string> stopDirectories;

protected:
    bool OnFindFile(const files::FoundEntry& entry) override {
        EXPECT_FALSE(entry.isDirectory) << entry.name;
        const std::string path = Record('F', entry.name);
        return stopFiles.count(path) == 0;
    }
    bool OnFindDirectory(const files::FoundEntry& entry) override {
        EXPECT_TRUE(entry.isDirectory) << entry.name;
        const std::string path = Record('D', entry.name);
        return stopDirectories.count(path) == 0;
    }

private:
    std::string Record(char kind, const std::string& name) {
        std::string path = (CurrentDirectory() / name).lexically_relative(root_).generic_string();
        visits.push_back({kind, path});
        return path;
    }
    fs::path root_;
};

// Checks the order the walker promises: the files of a directory before anything in its
// subdirectories, each subdirectory's visits contiguous and closed by its own directory visit.
void ExpectDepthFirstPostOrder(const std::vector<Visit>& visits) {
    for (std::size_t i = 0; i < visits.size(); ++i) {
        const Visit& v = visits[i];
        if (v.kind == 'F') {
            for (std::size_t j = 0; j < i; ++j) {
                const bool deeper = Inside(visits[j].path, Parent(v.path)) &&
                                    (visits[j].kind == 'D' || Parent(visits[j].path) != Parent(v.path));
                EXPECT_FALSE(deeper) << visits[j].path << " came before the file " << v.path;
            }
        } else {
            // Everything inside v comes right before it.
            std::size_t first = i;
            while (first > 0 && Inside(visits[first - 1].path, v.path)) --first;
            for (std::size_t j = 0; j < first; ++j) {
                EXPECT_FALSE(Inside(visits[j].path, v.path)) << visits[j].path << " is apart from " << v.path;
            }
        }
    }
}

std::set<std::string> Paths(const std::vector<Visit>& visits, char kind) {
    std::set<std::string> paths;
    for (const Visit& v : visits) {
        if (v.kind == kind) paths.insert(v.path);
    }
    return paths;
}

class FileFinderTest : public testing::Test {
protected:
    FileFinderTest() : start_(CurrentDirectory()) {}
    ~FileFinderTest() override { fs::current_path(start_); }

    // Walks the temporary directory and checks that the walk left the current directory there.
    bool Walk(RecordingFinder& finder) {
        const bool result = finder.Find(dir_.Path().string(), "*.*");
        EXPECT_EQ(CurrentDirectory(), dir_.Path());
        return result;
    }

    fs::path start_;
    testing_support::TempDir dir_;
};

TEST_F(FileFinderTest, DirectoryWithoutEntriesGivesTrueAndNoHook) {
    RecordingFinder finder(dir_.Path());
    EXPECT_TRUE(Walk(finder));
    EXPECT_TRUE(finder.visits.empty());
}

TEST_F(FileFinderTest, VisitsEveryFileAndDirectoryDepthFirstInTheirDirectories) {
    files_testing::WriteTree(dir_, {{"top1", "1"}, {"top2", "2"}, {".hidden", "h"}, {"x.svn", "s"},
                                    {"a/a1", ""}, {"a/a2", ""}, {"a/deep/d1", ""}, {"a/deep/deeper/e1", ""},
                                    {"b/b1", ""}, {"b/sub/s1", ""}, {"c/c1", ""}});
    fs::create_directories(dir_ / "empty");
    RecordingFinder finder(dir_.Path());
    EXPECT_TRUE(Walk(finder));

    EXPECT_EQ(Paths(finder.visits, 'F'),
              (std::set<std::string>{"top1", "top2", ".hidden", "x.svn", "a/a1", "a/a2", "a/deep/d1",
                                     "a/deep/deeper/e1", "b/b1", "b/sub/s1", "c/c1"}));
    EXPECT_EQ(Paths(finder.visits, 'D'),
              (std::set<std::string>{"a", "a/deep", "a/deep/deeper", "b", "b/sub", "c", "empty"}));
    EXPECT_EQ(finder.visits.size(), 18u);
    ExpectDepthFirstPostOrder(finder.visits);
}

TEST_F(FileFinderTest, SvnEntriesAreSkippedInAnyLetterCaseAtEveryLevel) {
    files_testing::WriteTree(dir_, {{".svn/entries", ""}, {"a/.SVN/entries", ""}, {"a/.Svn", "a file"},
                                    {"a/b/.sVn/deep/x", ""}, {"a/kept", ""}, {"a/b/x.svn", ""}});
    RecordingFinder finder(dir_.Path());
    EXPECT_TRUE(Walk(finder));
    EXPECT_EQ(Paths(finder.visits, 'F'), (std::set<std::string>{"a/kept", "a/b/x.svn"}));
    EXPECT_EQ(Paths(finder.visits, 'D'), (std::set<std::string>{"a", "a/b"}));
}

TEST_F(FileFinderTest, SymbolicLinksAreFilesAndNeverFollowed) {
    testing_support::TempDir outside;
    outside.Write("sub/secret", "");
    files_testing::WriteTree(dir_, {{"a/file", ""}});
    fs::create_directory_symlink(outside.Path(), dir_ / "a" / "linked");
    fs::create_symlink("missing", dir_ / "dangling");
    RecordingFinder finder(dir_.Path());
    EXPECT_TRUE(Walk(finder));
    EXPECT_EQ(Paths(finder.visits, 'F'), (std::set<std::string>{"a/file", "a/linked", "dangling"}));
    EXPECT_EQ(Paths(finder.visits, 'D'), (std::set<std::string>{"a"}));
}

struct StopCase {
    const char* name;
    std::set<std::string> stopFiles;
    std::set<std::string> stopDirectories;
    bool expected;
    std::set<std::string> files;  // visited
    std::set<std::string> directories;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class FileFinderStopTest : public FileFinderTest, public testing::WithParamInterface<StopCase> {};

// One file per directory, so the order within a directory does not matter.
TEST_P(FileFinderStopTest, AStopEndsOnlyTheWalkOfItsDirectory) {
    const StopCase& c = GetParam();
    files_testing::WriteTree(dir_, {{"top", ""}, {"a/fa", ""}, {"a/inner/fi", ""}, {"b/fb", ""}});
    RecordingFinder finder(dir_.Path());
    finder.stopFiles = c.stopFiles;
    finder.stopDirectories = c.stopDirectories;
    EXPECT_EQ(Walk(finder), c.expected);
    EXPECT_EQ(Paths(finder.visits, 'F'), c.files);
    EXPECT_EQ(Paths(finder.visits, 'D'), c.directories);
    ExpectDepthFirstPostOrder(finder.visits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFinderStopTest,
    testing::Values(
        StopCase{"no_stop", {}, {}, true, {"top", "a/fa", "a/inner/fi", "b/fb"}, {"a", "a/inner", "b"}},
        // The subdirectories of a directory stopped at a file are not visited, its own directory
        // visit still happens and the walk goes on with its siblings.
        StopCase{"file_in_a_subdirectory", {"a/fa"}, {}, true, {"top", "a/fa", "b/fb"}, {"a", "b"}},
        StopCase{"file_at_the_start", {"top"}, {}, false, {"top"}, {}},
        StopCase{"file_deepest", {"a/inner/fi"}, {}, true, {"top", "a/fa", "a/inner/fi", "b/fb"},
                 {"a", "a/inner", "b"}},
        // A directory visit answering false ends the walk of the directory that holds it.
        StopCase{"inner_directory", {}, {"a/inner"}, true, {"top", "a/fa", "a/inner/fi", "b/fb"},
                 {"a", "a/inner", "b"}}),
    testing_support::CaseName());

TEST_F(FileFinderTest, StopAtATopDirectoryLeavesItsSiblingsUnvisited) {
    files_testing::WriteTree(dir_, {{"a/fa", ""}, {"b/fb", ""}});
    RecordingFinder finder(dir_.Path());
    finder.stopDirectories = {"a", "b"};
    EXPECT_FALSE(Walk(finder));
    ASSERT_EQ(Paths(finder.visits, 'D').size(), 1u);
    EXPECT_EQ(finder.visits.size(), 2u);
}

TEST_F(FileFinderTest, PatternSelectsEntriesAndNothingMatchingGivesFalse) {
    files_testing::WriteTree(dir_, {{"one.TXT", ""}, {"two.dat", ""}});
    RecordingFinder finder(dir_.Path());
    EXPECT_TRUE(finder.Find(dir_.Path().string(), "*.txt"));
    EXPECT_EQ(Paths(finder.visits, 'F'), (std::set<std::string>{"one.TXT"}));
    finder.visits.clear();
    EXPECT_FALSE(finder.Find(dir_.Path().string(), "*.none"));
    EXPECT_TRUE(finder.visits.empty());
}

TEST_F(FileFinderTest, RelativeStartAndASecondWalkWithTheSameWalker) {
    files_testing::WriteTree(dir_, {{"game/release/data.pkq", ""}});
    fs::current_path(dir_.Path());
    RecordingFinder finder(dir_.Path());
    EXPECT_TRUE(finder.Find("game", "*.*"));
    EXPECT_EQ(CurrentDirectory(), dir_ / "game");
    EXPECT_TRUE(finder.Find(dir_.Path().string(), "*.*"));
    EXPECT_EQ(finder.visits, (std::vector<Visit>{{'F', "game/release/data.pkq"},
                                                 {'D', "game/release"},
                                                 {'F', "game/release/data.pkq"},
                                                 {'D', "game/release"},
                                                 {'D', "game"}}));
}

struct FailureCase {
    const char* name;
    const char* start;         // relative to the temporary directory
    const char* lockedDir;     // made inaccessible to the walking user; "" for none
    unsigned lockedMode;
    const char* operation;
    int error;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FileFinderFailureTest : public FileFinderTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FileFinderFailureTest, EndsTheProcessWithTheSystemError) {
    const FailureCase& c = GetParam();
    files_testing::WriteTree(dir_, {{"a/locked/f", ""}});
    testing_support::GiveToUnprivilegedUser(dir_.Path());
    for (const char* name : {"a", "a/locked", "a/locked/f"}) testing_support::GiveToUnprivilegedUser(dir_ / name);
    if (*c.lockedDir) {
        ASSERT_EQ(::chmod((dir_ / c.lockedDir).c_str(), c.lockedMode), 0);
    }
    ::chmod(dir_.Path().c_str(), 0755);

    const auto outcome = files_testing::RunUnprivilegedWalk([this, &c] {
        RecordingFinder finder(dir_.Path());
        finder.Find((dir_ / c.start).string(), "*.*");
    });
    EXPECT_EQ(outcome.errorOutput, files_testing::FailedOutput(c.operation, c.error));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFinderFailureTest,
    testing::Values(
        FailureCase{"start_missing", "missing", "", 0, "CFileFinder::Find()", ENOENT},
        FailureCase{"start_is_a_file", "a/locked/f", "", 0, "CFileFinder::Find()", ENOTDIR},
        // Readable without search permission: cannot be entered.
        FailureCase{"subdirectory_not_enterable", "", "a/locked", 0600, "CFileFinder::Find()", EACCES},
        // Enterable without read permission: cannot be listed.
        FailureCase{"subdirectory_not_listable", "", "a/locked", 0300, "CFindFile::FindNextFile()", EACCES}),
    testing_support::CaseName());

// ---- FileExists ----

struct ExistsCase {
    const char* name;
    const char* path;  // relative to the temporary directory
    bool expected;
};

void PrintTo(const ExistsCase& c, std::ostream* os) { *os << c.name; }

class FileExistsTest : public FileFinderTest, public testing::WithParamInterface<ExistsCase> {};

TEST_P(FileExistsTest, AbsoluteAndRelativeNames) {
    const ExistsCase& c = GetParam();
    files_testing::WriteTree(dir_, {{"release/Data.pkq", ""}});
    fs::create_symlink("missing", dir_ / "dangling");
    EXPECT_EQ(files::FileExists((dir_ / c.path).string()), c.expected);
    fs::current_path(dir_.Path());
    EXPECT_EQ(files::FileExists(c.path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileExistsTest,
    testing::Values(ExistsCase{"file", "release/Data.pkq", true},
                    ExistsCase{"file_in_other_letter_case", "RELEASE/data.PKQ", true},
                    ExistsCase{"directory", "Release", true},
                    ExistsCase{"link_to_nothing", "dangling", true},
                    ExistsCase{"missing_file", "release/other.pkq", false},
                    ExistsCase{"missing_directory", "patch/patch.ini", false},
                    ExistsCase{"below_a_file", "release/Data.pkq/x", false}),
    testing_support::CaseName());

TEST_F(FileFinderTest, FileExistsReportsAnyOtherFailure) {
    files_testing::WriteTree(dir_, {{"locked/f", ""}});
    ::chmod(dir_.Path().c_str(), 0755);
    ASSERT_EQ(::chmod((dir_ / "locked").c_str(), 0600), 0);
    const auto outcome =
        files_testing::RunUnprivilegedWalk([this] { files::FileExists((dir_ / "locked" / "f").string()); });
    EXPECT_EQ(outcome.errorOutput, files_testing::FailedOutput("existence", EACCES));
}

}  // namespace
