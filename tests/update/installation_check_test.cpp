// The installation check in-process, on several threads: every item of the index is looked at
// once, the damage comes back in index order whatever thread found it, progress ends at the
// whole, and a stop ends the check early.
#include "update/installation_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "signing/file_digest.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/pack/pack_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using update::Damage;

constexpr int kFiles = 200;

std::string FileName(int i) { return "dir" + std::to_string(i % 7) + "/file " + std::to_string(i) + ".dat"; }

class InstallationCheckTest : public testing::Test {
protected:
    InstallationCheckTest() {
        index_.revision = 5;
        for (int i = 0; i < kFiles; ++i) {
            const fs::path path = install_.Write(FileName(i), archive_testing::SampleData(static_cast<std::size_t>(i * 97), static_cast<unsigned>(i), i % 2 == 0));
            const auto digest = signing::DigestFile(path.string());
            index_.files.push_back({FileName(i), digest.size, digest.sha256, 5});
        }
        fs::create_directories(install_ / "release");
        pack_testing::MakePack(install_ / "release/data.pkq", {{"a.txt", "alpha"}, {"b.txt", std::string(3000, 'b')}});
        index_.packs.push_back({"release/data.pkq", fs::file_size(install_ / "release/data.pkq"),
                                {{"a.txt", 5, archive_testing::Crc32("alpha"), 5},
                                 {"B.TXT", 3000, archive_testing::Crc32(std::string(3000, 'b')), 5}}});
    }

    std::vector<Damage> Check(unsigned threads) {
        update::CheckProgress progress;
        const std::vector<Damage> damage =
            update::CheckInstallation(install_.Path().string() + "/", index_, threads, stop_, progress);
        EXPECT_EQ(progress.itemsDone.load(), update::CheckItems(index_));
        EXPECT_EQ(progress.bytesDone.load(), update::CheckBytes(index_));
        return damage;
    }

    testing_support::TempDir install_;
    update::ReleaseIndex index_;
    update::StopFlag stop_;
};

TEST_F(InstallationCheckTest, AnIntactInstallationHasNoDamageOnAnyNumberOfThreads) {
    for (const unsigned threads : {1u, 2u, 8u}) EXPECT_EQ(Check(threads), std::vector<Damage>{}) << threads;
}

TEST_F(InstallationCheckTest, DamageComesBackInIndexOrder) {
    for (int i = kFiles - 1; i >= 0; i -= 40) fs::remove(install_ / FileName(i));
    fs::resize_file(install_ / FileName(1), 3);
    std::vector<Damage> expected = {{FileName(1), "damaged: 3 bytes where it has 97"}};
    for (int i = 39; i < kFiles; i += 40) expected.push_back({FileName(i), "missing"});
    for (const unsigned threads : {1u, 4u}) EXPECT_EQ(Check(threads), expected) << threads;
}

TEST_F(InstallationCheckTest, AStopEndsTheCheckEarly) {
    stop_ = true;
    update::CheckProgress progress;
    EXPECT_EQ(update::CheckInstallation(install_.Path().string() + "/", index_, 2, stop_, progress),
              std::vector<Damage>{});
    EXPECT_EQ(progress.itemsDone.load(), 0u);
}

}  // namespace
