// The window's module end to end: the updater maps GTK only from updater-gtk.so, says clearly when
// `--ui gtk` cannot have it, and falls back from it by default as it does without a display.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/exit_codes.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;

// What stands beside the copied updater under the module's name.
enum class ModuleFile { None, NotALibrary, WithoutEntry };

struct ModuleCase {
    std::string name;
    ModuleFile file;
    std::string saysWhy;  // what stderr must hold besides the module's path or name
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `argv` with stdin empty and stdout and stderr each into a file of `dir`.
Finished RunCaptured(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     const testing_support::TempDir& dir) {
    const std::string outPath = (dir / "stdout").string();
    const std::string errPath = (dir / "stderr").string();
    const pid_t pid = testing_support::StartProgram(argv, environment, [&] {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
    });
    Finished finished;
    int status = 0;
    if (!testing_support::AwaitExit(pid, status, 30000)) {
        ::kill(pid, SIGKILL);
        testing_support::AwaitExit(pid, status, 30000);
    } else if (WIFEXITED(status)) {
        finished.exitCode = WEXITSTATUS(status);
    }
    finished.out = ReadFileBytes(outPath);
    finished.err = ReadFileBytes(errPath);
    return finished;
}

// A copy of the updater alone in a folder, so that what lies beside it is the test's choice.
class WindowModuleTest : public testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override {
        if (fs::exists(fs::path(UPDATER_MODULE_DIR) / "updater-gtk.so")) {
            GTEST_SKIP() << "a window module is installed in " << UPDATER_MODULE_DIR;
        }
        fs::copy_file(UPDATER_BINARY, updater_);
        fs::permissions(updater_, fs::perms::owner_all);
        const fs::path module = folder_ / "updater-gtk.so";
        if (GetParam().file == ModuleFile::NotALibrary) folder_.Write("updater-gtk.so", "not a shared library\n");
        if (GetParam().file == ModuleFile::WithoutEntry) fs::copy_file(NO_ENTRY_PLUGIN, module);
    }

    Finished Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {updater_.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunCaptured(argv, {"DISPLAY=" + display_.Name(), "XDG_RUNTIME_DIR=" + runtime_.Path().string()},
                           output_);
    }

    testing_support::TempDir folder_;
    testing_support::TempDir runtime_;
    testing_support::TempDir output_;
    testing_support::VirtualDisplay display_;
    fs::path updater_ = folder_ / "updater";
};

TEST_P(WindowModuleTest, GtkAskedForSaysWhyAndEndsAsAnUnusableCommandLine) {
    const Finished finished = Run({"--ui", "gtk", "--dir", "/nonexistent/updater-e2e"});
    EXPECT_EQ(finished.exitCode, kExitBadCommandLine);
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err.rfind("updater: the gtk front-end: ", 0), 0u) << finished.err;
    EXPECT_NE(finished.err.find("updater-gtk.so"), std::string::npos) << finished.err;
    EXPECT_NE(finished.err.find(GetParam().saysWhy), std::string::npos) << finished.err;
}

TEST_P(WindowModuleTest, DefaultWithADisplayFallsBackAsWithoutOne) {
    const Finished finished = Run({"--dir", "/nonexistent/updater-e2e"});
    EXPECT_EQ(finished.exitCode, kExitFatalBox);
    EXPECT_EQ(finished.out.rfind("{\"ev\":\"box\",\"flags\":327728,\"caption\":\"updater\",\"text\":\"There is not", 0),
              0u)
        << finished.out;
    // The fallback is silent: only the missing installation's run log is complained about.
    EXPECT_EQ(finished.err.find("gtk"), std::string::npos) << finished.err;
}

INSTANTIATE_TEST_SUITE_P(
    Modules, WindowModuleTest,
    testing::Values(ModuleCase{"missing", ModuleFile::None, "is not installed"},
                    ModuleCase{"not_a_library", ModuleFile::NotALibrary, "cannot be loaded"},
                    ModuleCase{"without_entry_point", ModuleFile::WithoutEntry, "is not the window's module"}),
    testing_support::CaseName());

// The updater itself needs neither GTK nor WebKitGTK: the dynamic loader, asked what it would
// load for it, names neither.
TEST(WindowModuleLinkTest, UpdaterLoadsNoWindowLibrary) {
    testing_support::TempDir output;
    const Finished finished = RunCaptured({UPDATER_BINARY}, {"LD_TRACE_LOADED_OBJECTS=1"}, output);
    ASSERT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_NE(finished.out.find("libc.so"), std::string::npos) << finished.out;
    for (const char* library : {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk"}) {
        EXPECT_EQ(finished.out.find(library), std::string::npos) << library << " in\n" << finished.out;
    }
}

}  // namespace
