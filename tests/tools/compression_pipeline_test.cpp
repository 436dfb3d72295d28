// The publisher's compression pipeline: results in order, each entry's data intact, failures
// handed to the writer at their entry, memory held within the budget.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "archive/raw_inflater.h"
#include "platform/exception.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/compression_pipeline.h"

namespace {

std::string DataOf(const CompressionPipeline::Result& result) {
    if (!result.deflated) return {result.bytes.begin(), result.bytes.end()};
    CRawInflater inflater(CRawInflater::Engine::zlib);
    std::string out(static_cast<std::size_t>(result.size), '\0');
    const CRawInflater::Step step =
        inflater.Run(result.bytes.data(), result.bytes.size(), reinterpret_cast<unsigned char*>(out.data()), out.size());
    EXPECT_EQ(step.result, Z_STREAM_END);
    out.resize(step.produced);
    return out;
}

struct PipelineCase {
    const char* label;
    unsigned workers;
    std::uint64_t budget;
};

std::ostream& operator<<(std::ostream& out, const PipelineCase& c) { return out << c.label; }

class CompressionPipelineTest : public testing::TestWithParam<PipelineCase> {};

TEST_P(CompressionPipelineTest, DeliversEveryEntryInOrder) {
    testing_support::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"text.txt", archive_testing::SampleData(300000, 51, true)},
        {"noise.bin", archive_testing::SampleData(100000, 52, false)},
        {"empty.txt", ""},
        {"more.txt", archive_testing::SampleData(200000, 53, true)}};
    std::vector<std::filesystem::path> sources;
    std::vector<std::string> expected;
    std::size_t largest = 0;
    for (const auto& [name, data] : files) {
        sources.push_back(dir.Write(name, data));
        expected.push_back(data);
        largest = std::max(largest, data.size());
        sources.emplace_back();  // an entry the writer makes itself
        expected.emplace_back();
    }
    sources.insert(sources.begin() + 3, dir / "missing.txt");
    expected.insert(expected.begin() + 3, "(missing)");

    CompressionPipeline pipeline(sources, 7, GetParam().workers, GetParam().budget);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].empty()) continue;
        if (expected[i] == "(missing)") {
            EXPECT_THROW(pipeline.Take(i), platform::FileException);
            continue;
        }
        const CompressionPipeline::Result result = pipeline.Take(i);
        EXPECT_EQ(result.size, expected[i].size()) << i;
        EXPECT_EQ(result.crc32, archive_testing::Crc32(expected[i])) << i;
        EXPECT_EQ(result.deflated, expected[i].size() > 1000 && sources[i].filename() != "noise.bin") << i;
        if (result.deflated) {
            EXPECT_LT(result.bytes.size(), expected[i].size()) << i;
        }
        EXPECT_TRUE(DataOf(result) == expected[i]) << i;
    }
    if (GetParam().budget == 0) {
        // Only the entry the writer waits for is let in: one at a time.
        EXPECT_LE(pipeline.PeakHeld(), 2 * largest);
    }
}

INSTANTIATE_TEST_SUITE_P(Budgets, CompressionPipelineTest,
                         testing::Values(PipelineCase{"one_at_a_time", 3, 0}, PipelineCase{"one_worker", 1, 1 << 20},
                                         PipelineCase{"many_workers", 4, 64 << 20}),
                         archive_testing::CaseLabel());

TEST(CompressionPipelineStopTest, EntriesNotTakenAreDroppedOnDestruction) {
    testing_support::TempDir dir;
    std::vector<std::filesystem::path> sources;
    for (int i = 0; i < 20; ++i) {
        sources.push_back(dir.Write("f" + std::to_string(i), archive_testing::SampleData(100000, 60 + i, true)));
    }
    CompressionPipeline pipeline(sources, 7, 2, 1 << 20);
    EXPECT_EQ(DataOf(pipeline.Take(0)), archive_testing::SampleData(100000, 60, true));
    // Leaving here with 19 entries untaken must stop and join the workers.
}

}  // namespace
