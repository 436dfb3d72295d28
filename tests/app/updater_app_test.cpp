// Tests of the start-up order, the skin-player check, the foreign-process warning and the lock.
#include "app/updater_app.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/skin_player_check.h"
#include "platform/instance_lock.h"
#include "settings/exit_codes.h"
#include "tests/app/fake_process_lister.h"
#include "tests/app/fake_skin_player_registry.h"
#include "tests/settings/installation_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/forked_child.h"
#include "tests/support/test_config.h"

namespace {

using app_testing::FakeProcessLister;
using app_testing::FakeSkinPlayerRegistry;
using testing_support::TestConfig;

constexpr std::int32_t kCurrentPlayer = 0x0B000000;
const std::string kManualNotice = "수동으로 갱신합니다";

std::string Box(unsigned flags, const std::string& text) {
    return "BOX " + std::to_string(flags) + " " + app_testing::kCaption + ": " + text + "\n";
}

// The failure box of `site` with the text of `key`, and `cause` on a line below it when given.
std::string Fatal(int site, const std::string& key, const std::string& cause = "") {
    const std::string text = TestConfig::DefaultValue(key) + (cause.empty() ? "" : "\n" + cause);
    return Box(0x50030, text + " (" + std::to_string(site) + ")") + "EXIT 200\n";
}

const std::string kPlayerCalls = "REGISTRY Initialize\nREGISTRY CreatePlayer\nREGISTRY QueryVersion\n";

class StartupTest : public app_testing::InstallationTest {
protected:
    StartupTest() { TestConfig().WriteTo(install_.Path()); }

    // Runs InitInstance in a forked child; a start-up that returns writes "STARTED <cwd>".
    testing_support::ChildOutcome Start(std::vector<std::string> arguments = {},
                                        FakeSkinPlayerRegistry registry = {true, true, kCurrentPlayer},
                                        FakeProcessLister processes = FakeProcessLister(std::vector<std::string>{})) {
        arguments.push_back("--dir");
        arguments.push_back(install_.Path().string());
        return testing_support::RunInForkedChild([&] {
            CUpdaterApp app;
            app.InitInstance(ParseCommandLine(arguments), {registry, processes});
            std::fprintf(stderr, "STARTED %s\n", std::filesystem::current_path().c_str());
        });
    }

    std::string Started() const { return "STARTED " + install_.Path().string() + "\n"; }
};

TEST_F(StartupTest, CleanStartShowsNoBoxAndEndsInTheInstallation) {
    const auto outcome = Start();
    EXPECT_EQ(outcome.exitCode, 100);
    EXPECT_EQ(outcome.errorOutput, kPlayerCalls + Started());
    EXPECT_TRUE(std::filesystem::exists(install_ / "zaduvav.option.xml"));
}

TEST_F(StartupTest, RelativeDirectoryIsMadeAbsolute) {
    ASSERT_EQ(::chdir(install_.Path().parent_path().c_str()), 0);
    const auto outcome = testing_support::RunInForkedChild([&] {
        FakeSkinPlayerRegistry registry(true, true, kCurrentPlayer);
        FakeProcessLister processes(std::vector<std::string>{});
        CUpdaterApp app;
        app.InitInstance(ParseCommandLine({"--dir", install_.Path().filename().string()}),
                         {registry, processes});
        std::fprintf(stderr, "MODULEDIR %s\n", ModuleDir.c_str());
    });
    EXPECT_EQ(outcome.exitCode, 100);
    EXPECT_NE(outcome.errorOutput.find("MODULEDIR " + install_.Path().string() + "/\n"),
              std::string::npos)
        << outcome.errorOutput;
}

struct PlayerCase {
    const char* name;
    bool initializes;
    bool creates;
    std::int32_t version;
    const char* plugin;  // file placed as flash.ocx: nullptr none, else a path or "garbage"
    std::string expectedOutput;
    bool registered;
};

void PrintTo(const PlayerCase& c, std::ostream* os) { *os << c.name; }

class SkinPlayerCheckTest : public StartupTest, public testing::WithParamInterface<PlayerCase> {};

TEST_P(SkinPlayerCheckTest, EndsWhereTheCheckFailsOrRegistersTheOldPlayer) {
    const PlayerCase& c = GetParam();
    if (c.plugin != nullptr && std::string(c.plugin) == "garbage") {
        install_.Write("flash.ocx", "MZ this is not a library");
    } else if (c.plugin != nullptr) {
        std::filesystem::copy_file(c.plugin, install_ / "flash.ocx");
    }
    const auto outcome = Start({}, FakeSkinPlayerRegistry(c.initializes, c.creates, c.version));
    const std::string expected =
        c.expectedOutput == "started" ? kPlayerCalls + Started()
        : c.expectedOutput == "registered" ? kPlayerCalls + "REGISTRY Uninitialize\n" + Started()
                                           : c.expectedOutput;
    EXPECT_EQ(outcome.errorOutput, expected);
    EXPECT_EQ(std::filesystem::exists(install_ / "plugin.registered"), c.registered);
}

const std::string kInitialize = "REGISTRY Initialize\n";
const std::string kCreate = "REGISTRY CreatePlayer\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SkinPlayerCheckTest,
    testing::Values(
        PlayerCase{"initialize_fails_at_56", false, true, kCurrentPlayer, nullptr,
                   kInitialize + Fatal(56, "FailedFlashPlayerInit"), false},
        PlayerCase{"no_player_fails_at_62", true, false, kCurrentPlayer, REGISTER_MARKER_PLUGIN,
                   kInitialize + kCreate + Fatal(62, "FailedFlashPlayerInit"), false},
        PlayerCase{"old_player_without_plugin_fails_at_73", true, true, 0x70000, nullptr,
                   kPlayerCalls + Fatal(73, "CannotOpenFlashOCX"), false},
        PlayerCase{"plugin_that_is_no_library_fails_at_73", true, true, 0x70000, "garbage",
                   kPlayerCalls + Fatal(73, "CannotOpenFlashOCX"), false},
        PlayerCase{"plugin_without_entry_fails_at_77", true, true, 0x70000, NO_ENTRY_PLUGIN,
                   kPlayerCalls + Fatal(77, "FailedFlashPlayerInit"), false},
        PlayerCase{"exactly_the_limit_registers_the_plugin", true, true, 0x70000,
                   REGISTER_MARKER_PLUGIN, "registered", true},
        PlayerCase{"version_zero_registers", true, true, 0, REGISTER_MARKER_PLUGIN, "registered", true},
        PlayerCase{"negative_version_registers", true, true, -1, REGISTER_MARKER_PLUGIN, "registered",
                   true},
        PlayerCase{"one_above_the_limit_does_not_register", true, true, 0x70001,
                   REGISTER_MARKER_PLUGIN, "started", false},
        PlayerCase{"built_in_player_does_not_register", true, true, kCurrentPlayer,
                   REGISTER_MARKER_PLUGIN, "started", false}),
    testing_support::CaseName());

struct ForeignCase {
    const char* name;
    std::optional<std::vector<std::string>> processes;
    int warnings;
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

class ForeignProcessTest : public StartupTest, public testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignProcessTest, OneWarningPerMatchingProcess) {
    const auto outcome = Start({}, {true, true, kCurrentPlayer}, FakeProcessLister(GetParam().processes));
    std::string expected = kPlayerCalls;
    for (int i = 0; i < GetParam().warnings; ++i) {
        expected += Box(0x50030, TestConfig::DefaultValue("Notice_msnshell"));
    }
    EXPECT_EQ(outcome.errorOutput, expected + Started());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignProcessTest,
    testing::Values(
        ForeignCase{"list_cannot_be_taken", std::nullopt, 0},
        ForeignCase{"no_processes", std::vector<std::string>{}, 0},
        ForeignCase{"no_match", std::vector<std::string>{"bash", "msnshell", "msnshell.exe.bak"}, 0},
        ForeignCase{"one_match", std::vector<std::string>{"bash", "msnshell.exe"}, 1},
        ForeignCase{"two_matches_in_mixed_case",
                    std::vector<std::string>{"MsnShell.EXE", "init", "MSNSHELL.exe"}, 2}),
    testing_support::CaseName());

struct ManualCase {
    const char* name;
    std::vector<std::string> arguments;
    bool notice;
};

void PrintTo(const ManualCase& c, std::ostream* os) { *os << c.name; }

class ManualModeTest : public StartupTest, public testing::WithParamInterface<ManualCase> {};

TEST_P(ManualModeTest, NoticeOnlyInManualMode) {
    const auto outcome = Start(GetParam().arguments);
    EXPECT_EQ(outcome.errorOutput,
              kPlayerCalls + (GetParam().notice ? Box(0x50040, kManualNotice) : "") + Started());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManualModeTest,
    testing::Values(ManualCase{"none", {}, false}, ManualCase{"lower", {"manualy"}, true},
                    ManualCase{"capitals", {"MANUALY"}, true},
                    ManualCase{"slash", {"/Manualy"}, true},
                    ManualCase{"hyphen", {"-manualy"}, true},
                    ManualCase{"other_arguments", {"/auto", "manual", "x"}, false}),
    testing_support::CaseName());

TEST_F(StartupTest, WarningsComeBeforeTheManualNotice) {
    const auto outcome = Start({"manualy"}, {true, true, kCurrentPlayer},
                               FakeProcessLister(std::vector<std::string>{"msnshell.exe", "MSNSHELL.EXE"}));
    const std::string warning = Box(0x50030, TestConfig::DefaultValue("Notice_msnshell"));
    EXPECT_EQ(outcome.errorOutput,
              kPlayerCalls + warning + warning + Box(0x50040, kManualNotice) + Started());
}

TEST_F(StartupTest, ConfigurationFailsBeforeOptionsAreCreated) {
    std::filesystem::remove(install_ / "updater.config.xml");
    const auto outcome = Start({"manualy"});
    EXPECT_EQ(outcome.errorOutput, Box(0x50030, std::string(kConfigMissingText) + "\n" + install_.Path().string() +
                                                    "/updater.config.xml: No such file or directory (76)") +
                                       "EXIT 200\n");
    EXPECT_FALSE(std::filesystem::exists(install_ / "zaduvav.option.xml"));
}

TEST_F(StartupTest, BrokenOptionsFailBeforeTheLockIsTaken) {
    install_.Write("zaduvav.option.xml", "<Option></Other>");
    const auto outcome = Start();
    EXPECT_EQ(outcome.errorOutput,
              Fatal(34, "UpdaterOptionXMLError",
                    (install_ / "zaduvav.option.xml").string() +
                        ": line 1, column 17: '<Option> ... </Other>' is not wel-formed."));
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Acquire(platform::InstanceLock::DefaultDirectory(), CUpdaterApp::kInstanceLockName),
              platform::InstanceLock::Result::Acquired);
}

TEST_F(StartupTest, SecondInstanceEndsAt214AfterLoadingOptionsAndBeforeThePlayerCheck) {
    platform::InstanceLock first;
    ASSERT_EQ(first.Acquire(platform::InstanceLock::DefaultDirectory(), CUpdaterApp::kInstanceLockName),
              platform::InstanceLock::Result::Acquired);
    const auto outcome = Start({"manualy"});
    EXPECT_EQ(outcome.errorOutput, Fatal(214, "DuplicatedRunImpossible"));
    EXPECT_TRUE(std::filesystem::exists(install_ / "zaduvav.option.xml"));
    EXPECT_TRUE(first.Held());
}

TEST_F(StartupTest, LockThatCannotBeCreatedEndsAt217) {
    ::setenv("XDG_RUNTIME_DIR", (runtime_ / "missing").c_str(), 1);
    const auto outcome = Start();
    EXPECT_EQ(outcome.errorOutput, Fatal(217, "DuplicatedRunImpossible"));
}

TEST_F(StartupTest, ExitInstanceReleasesTheLock) {
    const auto outcome = testing_support::RunInForkedChild([&] {
        FakeSkinPlayerRegistry registry(true, true, kCurrentPlayer);
        FakeProcessLister processes(std::vector<std::string>{});
        CUpdaterApp app;
        app.InitInstance(ParseCommandLine({"--dir", install_.Path().string()}), {registry, processes});
        platform::InstanceLock probe;
        const auto dir = platform::InstanceLock::DefaultDirectory();
        const bool heldDuring = probe.Acquire(dir, CUpdaterApp::kInstanceLockName) ==
                                platform::InstanceLock::Result::HeldElsewhere;
        const bool outcomeKept = app.ExitInstance(kExitClosedBeforeComplete) == kExitClosedBeforeComplete;
        const bool freeAfter = probe.Acquire(dir, CUpdaterApp::kInstanceLockName) ==
                               platform::InstanceLock::Result::Acquired;
        std::exit(heldDuring && freeAfter && outcomeKept ? 0 : 1);
    });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errorOutput;
}

}  // namespace
