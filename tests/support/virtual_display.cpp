// Xvfb for tests.
#include "tests/support/virtual_display.h"

#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

VirtualDisplay::VirtualDisplay() {
    // Xvfb picks a free display itself and tells its number once it accepts clients.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"},
        std::vector<std::string>{});
    const auto number = server_->ReadLine(20000);
    if (!number || number->empty()) throw std::runtime_error("Xvfb did not start (is the package xvfb installed?)");
    name_ = ":" + *number;
}

VirtualDisplay::~VirtualDisplay() = default;

int VirtualDisplay::Run(const std::string& commandLine) const {
    const int status = std::system(("DISPLAY=" + name_ + " " + commandLine + " >/dev/null 2>&1").c_str());
    return status == -1 ? -1 : WEXITSTATUS(status);
}

bool VirtualDisplay::SaveScreenshot(const std::filesystem::path& png, int width, int height) const {
    return Run("import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+0+0 '" +
               png.string() + "'") == 0;
}

}  // namespace testing_support
