// patchtool verify: a signed patch server directory or address checked as an installation would
// check it.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/exception.h"
#include "platform/temporary_directory.h"
#include "signing/utc_time.h"
#include "tools/commands.h"
#include "rules/counted.h"
#include "tools/failure_report.h"
#include "tools/release_download.h"
#include "tools/release_keys.h"
#include "tools/release_verifier.h"

namespace {

// The scratch directory a server address is fetched into, removed with all it holds.
class ScratchDirectory {
public:
    ScratchDirectory() {
        const auto path = platform::MakeTemporaryDirectory("patchtool-verify-");
        if (!path) throw platform::FileException(errno, "a temporary directory");
        path_ = *path;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The problems of the release at `server`: a directory, or an address fetched first.
std::vector<std::string> Problems(const std::string& server, const signing::PublicKey& key) {
    if (!IsServerAddress(server)) return ReleaseProblems(server, {&key, 1}, signing::UtcNow());
    const ScratchDirectory scratch;
    std::vector<std::string> problems = DownloadRelease(server, scratch.Path(), {&key, 1});
    for (std::string& problem : ReleaseProblems(scratch.Path(), {&key, 1}, signing::UtcNow())) {
        problems.push_back(std::move(problem));
    }
    return problems;
}

}  // namespace

int VerifyCommand(const CommandArguments& args) {
    if (args.server.empty() || args.publicKey.empty()) return UsageError("verify needs --server and --public-key");
    return RunReportingFailures("verify", [&] {
        const signing::PublicKey key = LoadPublicKey(args.publicKey);
        const auto problems = Problems(args.server, key);
        for (const std::string& problem : problems) ReportFailure(args.server, problem);
        if (!problems.empty()) {
            std::fprintf(stderr, "patchtool: %s: %s; installations would refuse this release\n", args.server.c_str(),
                         Counted(problems.size(), "problem", "problems").c_str());
            return kExitFailure;
        }
        std::printf("release in %s verified with key %s\n", args.server.c_str(),
                    signing::KeyIdText(key.id).c_str());
        return kExitSuccess;
    });
}
