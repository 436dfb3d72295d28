// Tests of starting the game, the option tool and the home page.
#include "ui/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "settings/app_globals.h"
#include "settings/updater_config.h"
#include "settings/updater_options.h"
#include "platform/shell_execute.h"
#include "tests/support/await_file.h"
#include "tests/support/forked_child.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCannotRun = "Cannot run vy.exe. Reinstall Tesmarel!";

// A program that writes its working directory and its arguments to `record`.
std::string RecorderScript(const fs::path& record) {
    return "#!/bin/sh\n{ pwd; printf '<%s>' \"$@\"; echo; } > '" + record.string() + ".part' && mv '" +
           record.string() + ".part' '" + record.string() + "'\n";
}

class LaunchTest : public testing::Test {
protected:
    LaunchTest() {
        ModuleDir = install_.Path().string() + "/";
        UpdaterConfig = {};
        UpdaterConfig.CannotRunVy_exe = kCannotRun;
        UpdaterOptions = {};
        fs::create_directories(install_ / "release");
    }

    void InstallProgram(const std::string& name) {
        const fs::path path = install_.Write("release/" + name, RecorderScript(install_ / "record"));
        fs::permissions(path, fs::perms::owner_all);
    }

    testing_support::TempDir install_;
};

TEST_F(LaunchTest, GameStartsInReleaseWithTheWindowMode) {
    InstallProgram("vy.exe");
    for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(mode);
        fs::remove(install_ / "record");
        UpdaterOptions.WindowMode = mode;
        ui::LaunchGame();
        EXPECT_EQ(testing_support::AwaitFile(install_ / "record"),
                  (install_ / "release").string() + "\n<-SERVICE><-WINDOWMODE><" + std::to_string(mode) + ">\n");
    }
}

TEST_F(LaunchTest, GameFoundWhateverTheCaseOfItsName) {
    fs::remove(install_ / "release");
    const fs::path path = install_.Write("Release/VY.exe", RecorderScript(install_ / "record"));
    fs::permissions(path, fs::perms::owner_all);

    ui::LaunchGame();

    EXPECT_EQ(testing_support::AwaitFile(install_ / "record"), (install_ / "Release").string() + "\n<-SERVICE><-WINDOWMODE><0>\n");
}

TEST_F(LaunchTest, MissingGameEndsWithTheFailureBox) {
    const auto outcome = testing_support::RunInForkedChild([] {
        testing_support::RecordingBoxHost host;
        ui::LaunchGame();
    });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.errorOutput.find(std::string(": ") + kCannotRun + " (311)\nEXIT 0"), std::string::npos)
        << outcome.errorOutput;
}

// Records each launch the way the headless front-end reports it.
class Listener : public platform::LaunchListener {
public:
    Listener() { platform::SetLaunchListener(this); }
    ~Listener() override { platform::SetLaunchListener(nullptr); }
    void Launched(const std::string& target, const std::string& parameters, const std::string& directory,
                  int result) override {
        seen += target + "|" + parameters + "|" + directory + "|" + (result > 32 ? "ok" : "failed") + "\n";
    }
    std::string seen;
};

TEST_F(LaunchTest, OptionToolStartsInReleaseWithoutParameters) {
    InstallProgram("vyConfig.exe");
    Listener listener;
    ui::OpenOptionTool();
    EXPECT_EQ(testing_support::AwaitFile(install_ / "record"), (install_ / "release").string() + "\n<>\n");
    EXPECT_EQ(listener.seen, ModuleDir + "release/vyConfig.exe||" + ModuleDir + "release/|ok\n");
}

TEST_F(LaunchTest, MissingOptionToolChangesNothing) {
    testing_support::RecordingBoxHost host;
    Listener listener;
    ui::OpenOptionTool();
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_FALSE(host.ExitCode());
    EXPECT_EQ(listener.seen, ModuleDir + "release/vyConfig.exe||" + ModuleDir + "release/|failed\n");
}

TEST_F(LaunchTest, HomePageGoesToTheOpenerWithoutADirectory) {
    const fs::path opener = install_.Write("bin/xdg-open", RecorderScript(install_ / "record"));
    fs::permissions(opener, fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((install_ / "bin").string() + ":" + path).c_str(), 1);
    UpdaterConfig.Home = "http://www.tesmarel.example/";
    Listener listener;
    testing_support::RecordingBoxHost host;

    // The opener runs where the updater runs.
    std::error_code error;
    const fs::path here = fs::current_path(error);
    fs::current_path(install_.Path());
    ui::OpenHomePage();
    fs::current_path(error ? fs::path("/") : here, error);
    ::setenv("PATH", path.c_str(), 1);

    EXPECT_EQ(testing_support::AwaitFile(install_ / "record"), install_.Path().string() + "\n<http://www.tesmarel.example/>\n");
    EXPECT_EQ(listener.seen, "http://www.tesmarel.example/|||ok\n");
    EXPECT_TRUE(host.Boxes().empty());
}

}  // namespace
