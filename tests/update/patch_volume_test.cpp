// Tests of patch file names and their order.
#include "rules/patch_volume.h"

#include <gtest/gtest.h>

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
