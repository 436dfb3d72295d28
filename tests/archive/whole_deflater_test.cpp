// Whole-buffer deflate: a raw deflate stream that inflates back, or a refusal when it would not shrink.
#include <gtest/gtest.h>
#include <zlib.h>

#include <new>

#include "archive/raw_inflater.h"
#include "archive/whole_deflater.h"
#include "tests/archive/archive_fixtures.h"

namespace {

std::string Inflate(const std::vector<unsigned char>& deflated, std::size_t size) {
    CRawInflater inflater(CRawInflater::Engine::zlib);
    std::string out(size, '\0');
    const CRawInflater::Step step =
        inflater.Run(deflated.data(), deflated.size(), reinterpret_cast<unsigned char*>(out.data()), out.size());
    EXPECT_EQ(step.result, Z_STREAM_END);
    EXPECT_EQ(step.consumed, deflated.size());
    out.resize(step.produced);
    return out;
}

TEST(WholeDeflaterTest, TextShrinksAndInflatesBack) {
    const std::string text = archive_testing::SampleData(300000, 41, true);
    for (const int level : {1, 6, 7, 12}) {
        CWholeDeflater deflater(level);
        std::vector<unsigned char> out;
        ASSERT_TRUE(deflater.Compress(text.data(), text.size(), out)) << level;
        EXPECT_LT(out.size(), text.size() / 2) << level;
        EXPECT_TRUE(Inflate(out, text.size()) == text) << level;
    }
}

TEST(WholeDeflaterTest, DataThatDoesNotShrinkIsRefused) {
    CWholeDeflater deflater(7);
    std::vector<unsigned char> out{1, 2, 3};
    const std::string noise = archive_testing::SampleData(100000, 42, false);
    EXPECT_FALSE(deflater.Compress(noise.data(), noise.size(), out));
    EXPECT_TRUE(out.empty());
    for (const std::string& tiny : {std::string(), std::string("x")}) {
        EXPECT_FALSE(deflater.Compress(tiny.data(), tiny.size(), out)) << tiny.size();
        EXPECT_TRUE(out.empty());
    }
}

TEST(WholeDeflaterTest, LevelOutsideTheRangeIsRefused) {
    EXPECT_THROW(CWholeDeflater(13), std::bad_alloc);
    EXPECT_THROW(CWholeDeflater(-1), std::bad_alloc);
}

}  // namespace
