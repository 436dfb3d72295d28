// A virtual X display (Xvfb) for tests of windows, with the X tools that act on it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace testing_support {

// Starts Xvfb on a free display number with one 1024×768 screen and stops it at destruction.
// Throws when Xvfb cannot be started (scripts/setup.sh installs it).
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", the value for DISPLAY.
    const std::string& Name() const { return name_; }

    // Runs an X tool's command line (e.g. "xdotool mousemove 10 10 click 1") on this display;
    // its exit code.
    int Run(const std::string& commandLine) const;
    // Saves the screen's rectangle at 0,0 with this size as a PNG; true on success.
    bool SaveScreenshot(const std::filesystem::path& png, int width, int height) const;

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

}  // namespace testing_support
