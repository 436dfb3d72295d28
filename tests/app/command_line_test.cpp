// Tests of the command line.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "settings/exit_codes.h"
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
    std::vector<std::string> unknown = {};  // ignored, each warned about
    bool verify = false;
    bool repair = false;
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
    EXPECT_EQ(line.unknown, GetParam().unknown);
    EXPECT_EQ(line.verify, GetParam().verify);
    EXPECT_EQ(line.repair, GetParam().repair);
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
                 false, false, {"--manualy"}},
        LineCase{"correct_spelling_is_another_word", {"manually"}, false, std::nullopt, kDefault,
                 false, false, false, {"manually"}},
        LineCase{"other_arguments_change_nothing", {"/p", "file.txt", "-x"}, false, std::nullopt,
                 kDefault, false, false, false, {"/p", "file.txt", "-x"}},
        LineCase{"manual_among_others", {"x", "manualy", "y"}, true, std::nullopt, kDefault, false,
                 false, false, {"x", "y"}},
        LineCase{"mistyped_dir_and_manual", {"--dri", "/opt/game", "manual"}, false, std::nullopt,
                 kDefault, false, false, false, {"--dri", "/opt/game", "manual"}},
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
        LineCase{"verify", {"--verify"}, false, std::nullopt, kDefault, false, false, false, {}, true},
        LineCase{"verify_with_dir", {"--dir", "d", "--verify"}, false, "d", kDefault, false, false, false, {}, true},
        LineCase{"verify_misspelt_is_another_word", {"-verify"}, false, std::nullopt, kDefault, false, false, false,
                 {"-verify"}},
        LineCase{"repair", {"--repair"}, false, std::nullopt, kDefault, false, false, false, {}, false, true},
        LineCase{"repair_with_dir_and_ui", {"--repair", "--dir", "d", "--ui", "console"}, false, "d",
                 FrontEndKind::Console, false, false, false, {}, false, true},
        LineCase{"everything", {"-MANUALY", "--ui", "headless", "--dir", "d"}, true, "d",
                 FrontEndKind::Headless, false, false, false}),
    testing_support::CaseName());

TEST(UnknownArgumentWarningTest, NamesTheArgumentAndSaysItIsIgnored) {
    EXPECT_EQ(UnknownArgumentWarning("--dri"), "updater: ignoring the unknown argument '--dri' (see --help)");
}

struct ExitCodeLine {
    const char* name;
    std::string codes;    // as the help writes them
    const char* meaning;  // words the help gives them
};

void PrintTo(const ExitCodeLine& c, std::ostream* os) { *os << c.name; }

class HelpExitCodeTest : public testing::TestWithParam<ExitCodeLine> {};

TEST_P(HelpExitCodeTest, HelpListsTheCodeWithItsMeaning) {
    for (const bool gtk : {false, true}) {
        const std::string help = CommandLineHelp(gtk);
        const std::string start = "\n  " + GetParam().codes + " ";
        const auto at = help.find(start);
        ASSERT_NE(at, std::string::npos) << help;
        EXPECT_NE(help.find(GetParam().meaning, at), std::string::npos) << help;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, HelpExitCodeTest,
    testing::Values(
        ExitCodeLine{"success", std::to_string(kExitSuccess), "the game was started"},
        ExitCodeLine{"system_error", "1-" + std::to_string(kExitFatalBox - 1), "errno"},
        ExitCodeLine{"fatal_box", std::to_string(kExitFatalBox), "a failure box ended the updater"},
        ExitCodeLine{"closed_before_complete", std::to_string(kExitClosedBeforeComplete), "before the run completed"},
        ExitCodeLine{"bad_command_line", std::to_string(kExitBadCommandLine), "the command line cannot be used"}),
    testing_support::CaseName());

}  // namespace

namespace {

TEST(LimitRateTest, OptionTakesARateOrMakesTheLineUnusable) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::uint64_t> limitRate;
        bool error;
    };
    const Case cases[] = {
        {{}, std::nullopt, false},
        {{"--limit-rate", "500K"}, 500 * 1024, false},
        {{"--limit-rate", "2M", "manualy"}, 2 * 1024 * 1024, false},
        {{"--limit-rate", "0"}, 0, false},
        {{"--limit-rate", "fast"}, std::nullopt, true},
        {{"--limit-rate", "100"}, std::nullopt, true},
        {{"--limit-rate"}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.limitRate, c.limitRate);
        EXPECT_EQ(!line.error.empty(), c.error) << line.error;
        EXPECT_EQ(line.words, c.arguments);
    }
    EXPECT_NE(CommandLineHelp(false).find("--limit-rate RATE"), std::string::npos);
}

}  // namespace
