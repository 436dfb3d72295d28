// Tests of the removal of patch files of installed revisions.
#include "update/stale_patch_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/app_globals.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct StaleCase {
    const char* name;
    int installedRevision;
    std::vector<std::string> present;
    std::vector<std::string> left;  // sorted
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class StalePatchFilesTest : public testing::TestWithParam<StaleCase> {
protected:
    std::vector<std::string> Left() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(install_.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing_support::TempDir install_;
};

TEST_P(StalePatchFilesTest, RemovesPatchFilesOfInstalledRevisionsOnly) {
    for (const std::string& name : GetParam().present) install_.Write(name, "bytes of " + name);
    ModuleDir = install_.Path().string() + "/";
    update::RemoveStalePatchFiles(GetParam().installedRevision);
    EXPECT_EQ(Left(), GetParam().left);
}

const std::vector<std::string> kLeftovers = {"1201.zip", "1201.zip.part", "1201.zip.part.validator",
                                             "1202.z01", "1202.z02.part", "1202.z02.part.validator",
                                             "1203.zip", "1203.zip.part"};

INSTANTIATE_TEST_SUITE_P(
    Cases, StalePatchFilesTest,
    testing::Values(
        StaleCase{"installed_and_older_revisions_go_with_their_partial_downloads", 1202, kLeftovers,
                  {"1203.zip", "1203.zip.part"}},
        StaleCase{"nothing_installed_yet_keeps_everything", 1200, kLeftovers, kLeftovers},
        StaleCase{"prepared_revision_above_the_installed_one_stays", 1203,
                  {"1203.zip", "1204.z01", "1204.zip.part", "1204.zip.part.validator"},
                  {"1204.z01", "1204.zip.part", "1204.zip.part.validator"}},
        StaleCase{"other_files_stay", 5000,
                  {"updater.config.xml", "revisions_v2.txt", "01201.zip", "1201.z1", "1201.ZIP", "1201.zip.bak",
                   "1201.zip.part.old", "notes.txt.part"},
                  {"01201.zip", "1201.ZIP", "1201.z1", "1201.zip.bak", "1201.zip.part.old", "notes.txt.part",
                   "revisions_v2.txt", "updater.config.xml"}},
        StaleCase{"damaged_negative_revision_removes_nothing", -5, {"1.zip", "0.zip"}, {"0.zip", "1.zip"}},
        StaleCase{"revision_zero_is_installed", 0, {"0.zip", "1.zip"}, {"1.zip"}}),
    testing_support::CaseName());

TEST(StalePatchFilesDirectoryTest, AFolderNamedLikeAPatchFileStays) {
    testing_support::TempDir install;
    fs::create_directory(install / "1201.zip");
    install.Write("1201.zip/inside", "kept");
    ModuleDir = install.Path().string() + "/";
    update::RemoveStalePatchFiles(1300);
    EXPECT_TRUE(fs::exists(install / "1201.zip/inside"));
}

TEST(StalePatchFilesDirectoryTest, ALinkNamedLikeAPatchFileGoesButNotWhatItLeadsTo) {
    testing_support::TempDir install;
    testing_support::TempDir elsewhere;
    const fs::path target = elsewhere.Write("1201.zip", "not ours");
    fs::create_symlink(target, install / "1201.zip");
    ModuleDir = install.Path().string() + "/";
    update::RemoveStalePatchFiles(1300);
    EXPECT_FALSE(fs::is_symlink(install / "1201.zip"));
    EXPECT_TRUE(fs::exists(target));
}

}  // namespace
