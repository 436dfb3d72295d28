// Fuzz target of the whole update run: the run, in this process, against a scripted server on
// loopback whose answers (status lines, headers and bodies, sent verbatim) come from the input, in
// a fresh installation for every input. A failure box that would end the process ends the input
// instead; nothing may land outside the installation.
//
// Input: answers separated by the line "~~~" ("\n~~~\n"). The n-th request of the run gets the
// n-th answer, after which the server closes the connection; a request past the last answer gets
// a 404. The server never waits, so every input ends as soon as its answers are read.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/message_box.h"
#include "settings/app_globals.h"
#include "settings/updater_config.h"
#include "settings/updater_options.h"
#include "tests/support/fault_http_server.h"
#include "tests/support/recording_run_events.h"
#include "tests/support/test_config.h"
#include "update/run_state.h"
#include "update/update_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kAnswerSeparator = "\n~~~\n";
constexpr const char* kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

// What ends the process in the updater ends one input here.
struct ProcessEnded {
    int code;
};

// With RUN_FUZZ_VERBOSE=1 in the environment the boxes, the exits and the run's events are
// written to stderr, to see what an input (a crash found) makes the run do.
bool Verbose() {
    static const bool verbose = std::getenv("RUN_FUZZ_VERBOSE") != nullptr;
    return verbose;
}

// Answers every box at once (OK, No to a question) and turns the process's end into ProcessEnded,
// thrown from the exit hook every road out of the program passes (FatalExit, SystemErrorExit,
// the self-patch restart, the direct start of the game).
class EndingBoxHost : public platform::BoxHost {
public:
    int ShowBox(const std::string& text, const std::string& /*caption*/, unsigned flags) override {
        if (Verbose()) std::fprintf(stderr, "box %u: %s\n", flags, text.c_str());
        return platform::IsQuestion(flags) ? platform::IDNO : platform::IDOK;
    }
    void BeforeExit(int code) override {
        if (Verbose()) std::fprintf(stderr, "exit %d\n", code);
        throw ProcessEnded{code};
    }
};

// A memory-backed folder holding only the installation and an empty "outside" folder, made once
// per process; the run's current directory is the installation, as in the updater.
struct Workplace {
    fs::path base;
    fs::path install;
    fs::path outside;
};

void RemoveWorkplace();

const Workplace& TheWorkplace() {
    static const Workplace workplace = [] {
        const fs::path root = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (root / "run_fuzz_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        const Workplace made{pattern, fs::path(pattern) / "install", fs::path(pattern) / "outside"};
        fs::create_directory(made.install);
        fs::create_directory(made.outside);
        return made;
    }();
    return workplace;
}

void RemoveWorkplace() {
    std::error_code ignored;
    fs::remove_all(TheWorkplace().base, ignored);
}

// The process-wide settings a run reads, set once: the English test texts, both options off,
// no fixed pauses.
void SetUpProcess() {
    ::setenv("UPDATER_NO_PAUSES", "1", 1);
    static EndingBoxHost host;
    platform::SetBoxHost(&host);
    const Workplace& workplace = TheWorkplace();
    std::atexit(RemoveWorkplace);
    ModuleDir = workplace.install.string() + "/";
    ManualMode = 0;
    testing_support::TestConfig().WriteTo(workplace.install);
    LoadConfig();
    UpdaterOptions.DirectlyRun = 0;
    UpdaterOptions.WindowMode = 0;
}

// The run works in the installation, as the updater does; the fuzzer's own paths (corpus,
// artifacts) may be relative to the folder it was started in.
class InstallationAsCurrentDirectory {
public:
    InstallationAsCurrentDirectory() : previous_(fs::current_path()) { fs::current_path(TheWorkplace().install); }
    ~InstallationAsCurrentDirectory() { fs::current_path(previous_); }
    InstallationAsCurrentDirectory(const InstallationAsCurrentDirectory&) = delete;
    InstallationAsCurrentDirectory& operator=(const InstallationAsCurrentDirectory&) = delete;

private:
    fs::path previous_;
};

// An installation of revision 1200 with one game file, and nothing else.
void ResetInstallation() {
    const fs::path& install = TheWorkplace().install;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(install)) fs::remove_all(entry.path(), ignored);
    std::ofstream(install / "updater.revision.txt", std::ios::binary) << "1200";
    fs::create_directory(install / "release");
    std::ofstream(install / "release" / "data.txt", std::ios::binary) << "game data";
}

std::vector<std::string> SplitAnswers(std::string_view input) {
    std::vector<std::string> answers;
    for (;;) {
        const auto separator = input.find(kAnswerSeparator);
        answers.emplace_back(input.substr(0, separator));
        if (separator == std::string_view::npos) return answers;
        input.remove_prefix(separator + kAnswerSeparator.size());
    }
}

// Nothing but the installation and the empty outside folder may stand in the workplace.
void CheckNothingLandedOutside() {
    const Workplace& workplace = TheWorkplace();
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(workplace.base)) {
        if (entry.path() != workplace.install && entry.path() != workplace.outside) std::abort();
        ++entries;
    }
    if (entries != 2 || !fs::is_empty(workplace.outside)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (SetUpProcess(), true);
    (void)ready;

    const std::vector<std::string> answers =
        SplitAnswers(std::string_view(reinterpret_cast<const char*>(data), size));
    ResetInstallation();
    {
        const InstallationAsCurrentDirectory workingThere;
        std::atomic<std::size_t> next{0};
        testing_support::FaultHttpServer server(
            [&answers, &next](const testing_support::HttpRequestSeen&, testing_support::FaultConnection& connection) {
                const std::size_t index = next++;
                connection.Send(index < answers.size() ? std::string_view(answers[index]) : kNotFound);
                return false;
            });
        UpdaterConfig.Revisions = server.BaseUrl() + "patch/";

        testing_support::RecordingRunEvents events;
        update::RunState run(events);
        // The server never stalls; short limits only keep a fault of the client from hanging. A
        // failed download is tried again at once, taking the input's next answers.
        run.transferLimits.connectTimeout = 2000ms;
        run.transferLimits.stallTimeout = 1000ms;
        run.retryBase = 0ms;
        try {
            update::RunUpdate(run);
        } catch (const ProcessEnded&) {
            // A failure box, the self-patch restart: the end of this input.
        }
        if (Verbose()) {
            for (const std::string& call : events.Calls()) std::fprintf(stderr, "  %s\n", call.c_str());
        }
    }
    CheckNothingLandedOutside();
    return 0;
}
