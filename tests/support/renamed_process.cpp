// Renamed sleep processes.
#include "tests/support/renamed_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace testing_support {

RenamedProcess::RenamedProcess(const std::filesystem::path& executable) {
    std::filesystem::create_directories(executable.parent_path());
    std::filesystem::copy_file("/bin/sleep", executable);
    std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::execl(executable.c_str(), executable.c_str(), "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
    for (int i = 0; i < 500; ++i) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(link, ignored) == executable) break;
        ::usleep(10000);
    }
}

RenamedProcess::~RenamedProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace testing_support
