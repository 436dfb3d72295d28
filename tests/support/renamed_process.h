// A running process with a chosen executable name, for tests of the process list.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace testing_support {

// Copies sleep(1) to `executable`, runs it and waits until /proc shows the new image; kills it
// when the object goes away.
class RenamedProcess {
public:
    explicit RenamedProcess(const std::filesystem::path& executable);
    ~RenamedProcess();
    RenamedProcess(const RenamedProcess&) = delete;
    RenamedProcess& operator=(const RenamedProcess&) = delete;

private:
    pid_t pid_ = -1;
};

}  // namespace testing_support
