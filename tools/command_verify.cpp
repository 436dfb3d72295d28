// patchtool verify: a signed patch server directory checked as an installation would check it.
#include <cstdio>

#include "signing/utc_time.h"
#include "tools/commands.h"
#include "tools/failure_report.h"
#include "tools/release_keys.h"
#include "tools/release_verifier.h"

int VerifyCommand(const CommandArguments& args) {
    if (args.server.empty() || args.publicKey.empty()) return UsageError("verify needs --server and --public-key");
    return RunReportingFailures("verify", [&] {
        const signing::PublicKey key = LoadPublicKey(args.publicKey);
        const auto problems = ReleaseProblems(args.server, {&key, 1}, signing::UtcNow());
        for (const std::string& problem : problems) ReportFailure(args.server, problem);
        if (!problems.empty()) {
            std::fprintf(stderr, "patchtool: %s: %zu problem(s); installations would refuse this release\n",
                         args.server.c_str(), problems.size());
            return kExitFailure;
        }
        std::printf("release in %s verified with key %s\n", args.server.c_str(),
                    signing::KeyIdText(key.id).c_str());
        return kExitSuccess;
    });
}
