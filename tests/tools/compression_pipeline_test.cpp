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

// Large files are sampled before they are deflated whole: one that shrinks nowhere it is sampled
// is stored, one with compressible data anywhere a sample falls is deflated.
TEST(CompressionPipelineProbeTest, LargeIncompressibleFilesAreStoredOthersDeflated) {
    const std::string noise = archive_testing::SampleData(3 << 20, 70, false);
    const std::string text = archive_testing::SampleData(3 << 20, 71, true);
    std::string noiseWithTextInside = noise;  // the text covers the middle sample and its neighbours
    noiseWithTextInside.replace(noise.size() / 4, noise.size() / 2, text, 0, noise.size() / 2);
    std::string noiseWithTextAtTheEnd = noise;  // only the last sample meets text
    noiseWithTextAtTheEnd.replace(noise.size() - 40000, 40000, text, 0, 40000);
    // Text between the first two samples only: the price of sampling, stored though it would shrink.
    std::string noiseWithTextUnsampled = noise;
    noiseWithTextUnsampled.replace(100000, 300000, text, 0, 300000);
    struct Case {
        const char* name;
        std::string data;
        bool deflated;
    };
    const Case cases[] = {
        {"noise", noise, false},
        {"noise under the probed size", noise.substr(0, 400 << 10), false},
        {"text", text, true},
        {"noise with text inside", noiseWithTextInside, true},
        {"noise with text at the end", noiseWithTextAtTheEnd, true},
        {"noise with text where no sample falls", noiseWithTextUnsampled, false},
        {"text of the probed size", text.substr(0, 512 << 10), true},
    };
    testing_support::TempDir dir;
    std::vector<std::filesystem::path> sources;
    for (const Case& c : cases) sources.push_back(dir.Write(std::to_string(sources.size()), c.data));
    CompressionPipeline pipeline(sources, 7, 2, 64 << 20);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const CompressionPipeline::Result result = pipeline.Take(i);
        EXPECT_EQ(result.deflated, cases[i].deflated);
        EXPECT_EQ(result.crc32, archive_testing::Crc32(cases[i].data));
        EXPECT_TRUE(DataOf(result) == cases[i].data);
        if (result.deflated) {
            EXPECT_LT(result.bytes.size(), cases[i].data.size());
        }
    }
}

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
