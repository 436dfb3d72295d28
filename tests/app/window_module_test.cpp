// Tests of finding, loading and entering the window's module.
#include "app/window_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/module_path.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowModuleCandidatesTest, BesideTheExecutableFirstThenTheBuildsFolder) {
    const std::string beside = platform::ExecutableDirectory();
    ASSERT_FALSE(beside.empty());
    EXPECT_EQ(WindowModuleCandidates("/opt/game/lib//"),
              (std::vector<std::string>{beside + "updater-gtk.so", "/opt/game/lib/updater-gtk.so"}));
    EXPECT_EQ(WindowModuleCandidates(""), std::vector<std::string>{beside + "updater-gtk.so"});
}

// What stands at the first candidate, and what the failure must say.
struct LoadCase {
    std::string name;
    std::string module;  // a library to copy there, or "" for none
    std::string contents;  // bytes written there when there is no library to copy
    bool secondCandidate;  // the module stands at the second candidate, the first is missing
    std::string failure;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class OpenWindowModuleTest : public testing::TestWithParam<LoadCase> {};

TEST_P(OpenWindowModuleTest, SaysWhyThereIsNoWindow) {
    testing_support::TempDir first;
    testing_support::TempDir second;
    const auto& at = GetParam().secondCandidate ? second : first;
    if (!GetParam().module.empty()) fs::copy_file(GetParam().module, at / "updater-gtk.so");
    if (!GetParam().contents.empty()) at.Write("updater-gtk.so", GetParam().contents);
    const std::vector<std::string> candidates = {(first / "updater-gtk.so").string(),
                                                 (second / "updater-gtk.so").string()};
    std::istringstream in;
    std::ostringstream out;
    std::string failure;
    EXPECT_EQ(OpenWindowModule(candidates, true, in, out, failure), nullptr);
    std::string expected = GetParam().failure;
    for (const auto& [mark, dir] : {std::pair{"FIRST", &first}, std::pair{"SECOND", &second}}) {
        for (auto place = expected.find(mark); place != std::string::npos; place = expected.find(mark)) {
            expected.replace(place, std::string(mark).size(), dir->Path().string());
        }
    }
    EXPECT_EQ(failure.substr(0, expected.size()), expected) << failure;
    EXPECT_EQ(out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenWindowModuleTest,
    testing::Values(
        LoadCase{"missing_everywhere", "", "", false,
                 "its module updater-gtk.so is not installed (looked for: FIRST/updater-gtk.so "
                 "SECOND/updater-gtk.so)"},
        LoadCase{"not_a_library", "", "MZ not a library", false,
                 "its module cannot be loaded: FIRST/updater-gtk.so: "},
        LoadCase{"without_entry_point", NO_ENTRY_PLUGIN, "", false,
                 "FIRST/updater-gtk.so is not the window's module (it has no updater_open_gtk_front_end)"},
        LoadCase{"entry_point_refusing", REFUSING_WINDOW_MODULE, "", false, "no window here (probe on)"},
        LoadCase{"found_in_the_second_place", REFUSING_WINDOW_MODULE, "", true, "no window here (probe on)"}),
    testing_support::CaseName());

}  // namespace
