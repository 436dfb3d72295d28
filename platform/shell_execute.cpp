// Starting programs and handing addresses to the desktop's handler, without waiting for them.
#include "platform/shell_execute.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/command_line_words.h"
#include "platform/program_search.h"

extern char** environ;

namespace platform {
namespace {

constexpr int kStarted = 42;
constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kNoProgram = 31;

std::atomic<LaunchListener*> launchListener{nullptr};

int ResultOfError(int error) {
    switch (error) {
        case 0: return kStarted;
        case ENOENT:
        case ENOTDIR: return kFileNotFound;
        case EACCES:
        case EPERM: return kAccessDenied;
        default: return kNoProgram;
    }
}

// Spawn attributes and file actions, made before the fork so the intermediate child only spawns.
class SpawnSetup {
public:
    explicit SpawnSetup(const std::string& directory) {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
        // The program gets its own session and the default signal handling, like a program the
        // desktop starts, and none of the updater's files: no inherited lock, socket or
        // terminal input and output (the headless front-end's stdout would stay open).
        sigset_t none;
        sigset_t all;
        ::sigemptyset(&none);
        ::sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setflags(&attributes_,
                                   POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
        if (!directory.empty()) ::posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str());
        ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// Starts program (searched in PATH when searchPath) with arguments and returns the errno of the
// start, 0 when it started. The program is spawned by a short-lived intermediate child that
// exits at once, so it is nobody's child here and leaves no zombie, and no other child of this
// process is waited for.
int SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& directory, bool searchPath, char* const* environment = environ) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const SpawnSetup setup(directory);

    int reportFds[2];
    if (::pipe2(reportFds, O_CLOEXEC) != 0) return errno;
    const pid_t intermediate = ::fork();
    if (intermediate < 0) {
        const int error = errno;
        ::close(reportFds[0]);
        ::close(reportFds[1]);
        return error;
    }
    if (intermediate == 0) {
        pid_t started = 0;
        const int error = searchPath ? ::posix_spawnp(&started, program.c_str(), setup.Actions(),
                                                      setup.Attributes(), argv.data(), environment)
                                     : ::posix_spawn(&started, program.c_str(), setup.Actions(),
                                                     setup.Attributes(), argv.data(), environment);
        [[maybe_unused]] const ssize_t written = ::write(reportFds[1], &error, sizeof error);
        ::_exit(0);
    }
    ::close(reportFds[1]);
    int error = 0;
    std::size_t got = 0;
    while (got < sizeof error) {
        const ssize_t n = ::read(reportFds[0], reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(reportFds[0]);
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    return got == sizeof error ? error : EIO;
}

bool IsAddress(const std::string& target) { return target.find("://") != std::string::npos; }

// Whatever keeps the desktop's opener from starting means nothing is associated with the target.
int HandToOpener(const std::string& target, const std::string& directory) {
    return SpawnDetached("xdg-open", {target}, directory, true) == 0 ? kStarted : kNoProgram;
}

int Open(const std::string& target, const std::string& parameters, const std::string& directory) {
    if (target.empty()) return kFileNotFound;
    if (IsAddress(target)) return HandToOpener(target, directory);
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return ResultOfError(errno);
    if (S_ISDIR(info.st_mode)) return HandToOpener(target, directory);
    if (!S_ISREG(info.st_mode)) return kNoProgram;
    if (::access(target.c_str(), X_OK) != 0) return ResultOfError(errno);
    // A relative file names one from here, not from the program's working directory.
    std::string program = target;
    if (program.front() != '/') {
        char* here = ::getcwd(nullptr, 0);
        if (here == nullptr) return ResultOfError(errno);
        program = std::string(here) + "/" + program;
        ::free(here);
    }
    return ResultOfError(SpawnDetached(program, SplitCommandLine(parameters), directory, false));
}

// This process's environment with the runner's variables set over it.
std::vector<std::string> EnvironmentFor(const Runner& runner) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(runner.environment.begin(), runner.environment.end(),
                                          [&](const auto& variable) { return variable.first == name; });
        if (!replaced) entries.push_back(text);
    }
    for (const auto& [name, value] : runner.environment) entries.push_back(name + "=" + value);
    return entries;
}

int OpenThrough(const Runner& runner, const std::string& target, const std::string& parameters,
                const std::string& directory) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return ResultOfError(errno);
    if (!S_ISREG(info.st_mode)) return kNoProgram;
    std::vector<std::string> arguments(runner.words.begin() + 1, runner.words.end());
    arguments.push_back(target);
    for (std::string& word : SplitCommandLine(parameters)) arguments.push_back(std::move(word));
    std::vector<std::string> environment = EnvironmentFor(runner);
    std::vector<char*> pointers;
    for (std::string& entry : environment) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    // A runner named without a folder is looked up as FindProgramOnPath does (absolute folders of
    // PATH only), so a relative PATH entry cannot make a file of the current folder the runner.
    std::string program = runner.words.front();
    if (program.find('/') == std::string::npos) {
        const auto found = FindProgramOnPath(program);
        if (!found) return kFileNotFound;
        program = *found;
    }
    return ResultOfError(SpawnDetached(program, arguments, directory, false, pointers.data()));
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

}  // namespace

int ShellExecute(const std::string& target, const std::string& parameters, const std::string& directory,
                 const Runner& runner) {
    const int result = runner.words.empty() ? Open(target, parameters, directory)
                                            : OpenThrough(runner, target, parameters, directory);
    if (LaunchListener* listener = launchListener.load()) {
        listener->Launched({target, parameters, directory, Joined(runner.words), result});
    }
    return result;
}

void SetLaunchListener(LaunchListener* listener) { launchListener.store(listener); }

}  // namespace platform
