// A fixture for start-up tests: a temporary installation directory and a private lock directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/module_path.h"
#include "settings/app_globals.h"
#include "settings/updater_config.h"
#include "settings/updater_options.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/temp_dir.h"

namespace app_testing {

// Caption of every box in these tests: the test executable's name.
inline const std::string kCaption = platform::ApplicationName();

// Gives each test its own installation directory (ModuleDir) and its own XDG_RUNTIME_DIR, so
// tests that take the instance lock never meet; resets the process-wide records; records boxes.
class InstallationTest : public testing::Test {
protected:
    InstallationTest() {
        ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        ModuleDir = install_.Path().string() + "/";
        ManualMode = 0;
        UpdaterConfig = {};
        UpdaterOptions = {};
    }

    // The box pattern a death test's child writes for FatalExit at `site` with `text`.
    static std::string FatalPattern(int site, const std::string& text) {
        return testing_support::BoxPattern(0x50030, kCaption, text + " (" + std::to_string(site) + ")");
    }

    testing_support::TempDir runtime_;
    testing_support::TempDir install_;
    testing_support::RecordingBoxHost boxes_;
};

}  // namespace app_testing
