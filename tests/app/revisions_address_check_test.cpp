// Tests of the start-up check of the Revisions address.
#include "app/revisions_address_check.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/exit_codes.h"
#include "settings/updater_config.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_box_host.h"

namespace {

struct AddressCase {
    const char* name;
    std::string address;
    std::string problem;  // after "The Revisions address \"ADDRESS\" "; "" when usable
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class RevisionsAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(RevisionsAddressTest, SaysWhatIsWrong) {
    const std::string expected =
        GetParam().problem.empty() ? "" : "The Revisions address \"" + GetParam().address + "\" " + GetParam().problem;
    EXPECT_EQ(RevisionsAddressProblem(GetParam().address), expected);
}

const std::string kHttpOnly = "must begin with http:// or https://";
const std::string kNoServer = "names no server, or a port that is not a number from 1 to 65535";
const std::string kNoSlash = "must end with \"/\": the lists are asked for as its path followed by their names";

INSTANTIATE_TEST_SUITE_P(
    Cases, RevisionsAddressTest,
    testing::Values(AddressCase{"http_folder", "http://patch.example/tesmarel/", ""},
                    AddressCase{"https_with_port", "https://patch.example:8443/a/b/", ""},
                    AddressCase{"scheme_in_capitals", "HTTP://patch.example/", ""},
                    AddressCase{"server_alone_is_its_root", "http://patch.example", ""},
                    AddressCase{"ipv6_literal", "http://[::1]:8080/patch/", ""},
                    AddressCase{"no_scheme", "patch.example/tesmarel/", kHttpOnly},
                    AddressCase{"other_scheme", "ftp://patch.example/tesmarel/", kHttpOnly + ", not ftp://"},
                    AddressCase{"no_server", "http:///tesmarel/", kNoServer},
                    AddressCase{"port_out_of_range", "http://patch.example:70000/tesmarel/", kNoServer},
                    AddressCase{"port_not_a_number", "http://patch.example:web/tesmarel/", kNoServer},
                    AddressCase{"no_trailing_slash", "http://patch.example/tesmarel", kNoSlash},
                    AddressCase{"list_file_given", "http://patch.example/tesmarel/revisions_v2.txt", kNoSlash},
                    AddressCase{"query_after_the_slash", "http://patch.example/tesmarel/?x=1", kNoSlash}),
    testing_support::CaseName());

[[noreturn]] void CheckInChild(const std::string& address) {
    testing_support::RecordingBoxHost host;
    UpdaterConfig.Revisions = address;
    UpdaterConfig.UpdaterConfigXMLError = "wrong version";
    CheckRevisionsAddress();
    std::exit(100);
}

TEST(CheckRevisionsAddressDeathTest, WrongAddressEndsAtTheRevisionsSiteWithTheProblem) {
    EXPECT_EXIT(CheckInChild("http://patch.example/tesmarel"), testing::ExitedWithCode(kExitFatalBox),
                testing_support::BoxPattern(0x50030, "app_test",
                                            "wrong version\nThe Revisions address \"http://patch.example/tesmarel\" " +
                                                kNoSlash + " (143)"));
}

TEST(CheckRevisionsAddressDeathTest, UsableAddressGoesOn) {
    EXPECT_EXIT(CheckInChild("http://patch.example/tesmarel/"), testing::ExitedWithCode(100), "");
}

}  // namespace
