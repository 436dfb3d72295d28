// Tests of patch file names and their order.
#include "rules/patch_volume.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"

namespace {

using update::PatchVolume;

struct NameCase {
    const char* name;
    PatchVolume volume;
    std::string fileName;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class VolumeFileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(VolumeFileNameTest, NamesThePatchFile) {
    EXPECT_EQ(update::VolumeFileName(GetParam().volume), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeFileNameTest,
    testing::Values(NameCase{"zip", {true, 1202, 0}, "1202.zip"},
                    NameCase{"volume_gets_two_digits", {false, 1202, 3}, "1202.z03"},
                    NameCase{"two_digit_volume", {false, 1202, 10}, "1202.z10"},
                    NameCase{"three_digit_volume", {false, 1202, 100}, "1202.z100"},
                    NameCase{"volume_zero", {false, 7, 0}, "7.z00"},
                    NameCase{"revision_zero", {true, 0, 0}, "0.zip"},
                    // Names are formatted signed, as the server's files are named.
                    NameCase{"revision_past_int_max_prints_signed", {true, 4294967291u, 0}, "-5.zip"},
                    NameCase{"largest_signed_numbers", {false, 2147483647u, 2147483647u},
                             "2147483647.z2147483647"}),
    testing_support::CaseName());

struct NamedCase {
    const char* name;
    std::string fileName;
    std::optional<PatchVolume> volume;
};

void PrintTo(const NamedCase& c, std::ostream* os) { *os << c.name; }

class PatchVolumeNamedTest : public testing::TestWithParam<NamedCase> {};

TEST_P(PatchVolumeNamedTest, ReadsBackExactlyTheNamesVolumeFileNameGives) {
    const auto volume = update::PatchVolumeNamed(GetParam().fileName);
    ASSERT_EQ(volume.has_value(), GetParam().volume.has_value());
    if (!volume) return;
    EXPECT_EQ(volume->isZip, GetParam().volume->isZip);
    EXPECT_EQ(volume->revision, GetParam().volume->revision);
    EXPECT_EQ(volume->volume, GetParam().volume->volume);
    EXPECT_EQ(update::VolumeFileName(*volume), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchVolumeNamedTest,
    testing::Values(NamedCase{"zip", "1202.zip", PatchVolume{true, 1202, 0}},
                    NamedCase{"volume", "1202.z03", PatchVolume{false, 1202, 3}},
                    NamedCase{"three_digit_volume", "1202.z100", PatchVolume{false, 1202, 100}},
                    NamedCase{"revision_zero", "0.zip", PatchVolume{true, 0, 0}},
                    NamedCase{"largest_numbers", "2147483647.z2147483647",
                              PatchVolume{false, 2147483647u, 2147483647u}},
                    NamedCase{"revision_past_int_max", "2147483648.zip", std::nullopt},
                    NamedCase{"negative_name", "-5.zip", std::nullopt},
                    NamedCase{"leading_zero", "01202.zip", std::nullopt},
                    NamedCase{"one_digit_volume", "1202.z3", std::nullopt},
                    NamedCase{"capitals", "1202.ZIP", std::nullopt},
                    NamedCase{"partial_download", "1202.zip.part", std::nullopt},
                    NamedCase{"no_number", ".zip", std::nullopt},
                    NamedCase{"no_volume_number", "1202.z", std::nullopt},
                    NamedCase{"other_extension", "1202.txt", std::nullopt},
                    NamedCase{"list_file", "revisions_v2.txt", std::nullopt},
                    NamedCase{"trailing_text", "1202.z03x", std::nullopt},
                    NamedCase{"title", "game.zip", std::nullopt},
                    NamedCase{"suffix_after_zip", "1202.zip.tmp", std::nullopt},
                    NamedCase{"past_32_bits", "4294967296.zip", std::nullopt}),
    testing_support::CaseName());

struct OrderCase {
    const char* name;
    PatchVolume a;
    PatchVolume b;
    bool aBeforeB;
    bool bBeforeA;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class PatchVolumeBeforeTest : public testing::TestWithParam<OrderCase> {};

TEST_P(PatchVolumeBeforeTest, OrdersBothWays) {
    EXPECT_EQ(update::PatchVolumeBefore(GetParam().a, GetParam().b), GetParam().aBeforeB);
    EXPECT_EQ(update::PatchVolumeBefore(GetParam().b, GetParam().a), GetParam().bBeforeA);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchVolumeBeforeTest,
    testing::Values(
        OrderCase{"lower_revision_zip_before_higher_volume", {true, 1201, 0}, {false, 1202, 1}, true, false},
        OrderCase{"lower_revision_volume_before_higher_zip", {false, 1201, 9}, {true, 1202, 0}, true, false},
        OrderCase{"volumes_ascending", {false, 1202, 1}, {false, 1202, 2}, true, false},
        OrderCase{"volume_before_zip", {false, 1202, 99}, {true, 1202, 0}, true, false},
        OrderCase{"same_zip_neither", {true, 1202, 0}, {true, 1202, 0}, false, false},
        OrderCase{"same_volume_neither", {false, 1202, 3}, {false, 1202, 3}, false, false},
        OrderCase{"revisions_compare_unsigned", {true, 1, 0}, {true, 0x80000000u, 0}, true, false},
        OrderCase{"volumes_compare_unsigned", {false, 5, 1}, {false, 5, 0x80000000u}, true, false}),
    testing_support::CaseName());

}  // namespace
