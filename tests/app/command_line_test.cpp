// Tests of the command line.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

namespace {

struct LineCase {
    const char* name;
    std::vector<std::string> arguments;
    bool manualMode;
    std::optional<std::string> directory;
    FrontEndKind frontEnd;
    bool help;
    bool version;
    bool error;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, ReadsTheArguments) {
    const CommandLine line = ParseCommandLine(GetParam().arguments);
    EXPECT_EQ(line.manualMode, GetParam().manualMode);
    EXPECT_EQ(line.directory, GetParam().directory);
    EXPECT_EQ(line.frontEnd, GetParam().frontEnd);
    EXPECT_EQ(line.help, GetParam().help);
    EXPECT_EQ(line.version, GetParam().version);
    EXPECT_EQ(!line.error.empty(), GetParam().error);
}

constexpr auto kDefault = FrontEndKind::Default;

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        LineCase{"nothing", {}, false, std::nullopt, kDefault, false, false, false},
        LineCase{"manualy", {"manualy"}, true, std::nullopt, kDefault, false, false, false},
        LineCase{"capitals", {"MANUALY"}, true, std::nullopt, kDefault, false, false, false},
        LineCase{"mixed_case", {"ManuAly"}, true, std::nullopt, kDefault, false, false, false},
        LineCase{"after_slash", {"/manualy"}, true, std::nullopt, kDefault, false, false, false},
        LineCase{"after_hyphen", {"-Manualy"}, true, std::nullopt, kDefault, false, false, false},
        LineCase{"two_hyphens_is_another_word", {"--manualy"}, false, std::nullopt, kDefault, false,
                 false, false},
        LineCase{"correct_spelling_is_another_word", {"manually"}, false, std::nullopt, kDefault,
                 false, false, false},
        LineCase{"other_arguments_change_nothing", {"/p", "file.txt", "-x"}, false, std::nullopt,
                 kDefault, false, false, false},
        LineCase{"manual_among_others", {"x", "manualy", "y"}, true, std::nullopt, kDefault, false,
                 false, false},
        LineCase{"dir", {"--dir", "/opt/game"}, false, "/opt/game", kDefault, false, false, false},
        LineCase{"dir_value_is_not_a_switch", {"--dir", "manualy"}, false, "manualy", kDefault,
                 false, false, false},
        LineCase{"dir_without_value", {"--dir"}, false, std::nullopt, kDefault, false, false, true},
        LineCase{"ui_headless", {"--ui", "headless"}, false, std::nullopt, FrontEndKind::Headless,
                 false, false, false},
        LineCase{"ui_console", {"--ui", "console"}, false, std::nullopt, FrontEndKind::Console,
                 false, false, false},
        LineCase{"ui_gtk", {"--ui", "gtk"}, false, std::nullopt, FrontEndKind::Gtk, false, false,
                 false},
        LineCase{"ui_unknown", {"--ui", "qt"}, false, std::nullopt, kDefault, false, false, true},
        LineCase{"ui_without_value", {"--ui"}, false, std::nullopt, kDefault, false, false, true},
        LineCase{"help", {"--help"}, false, std::nullopt, kDefault, true, false, false},
        LineCase{"version", {"--version"}, false, std::nullopt, kDefault, false, true, false},
        LineCase{"everything", {"-MANUALY", "--ui", "headless", "--dir", "d"}, true, "d",
                 FrontEndKind::Headless, false, false, false}),
    testing_support::CaseName());

}  // namespace
