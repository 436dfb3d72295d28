// patchtool sign: the patch server directory's release manifest and signature, as it is now.
#include "signing/utc_time.h"
#include "tools/commands.h"
#include "tools/failure_report.h"
#include "tools/release_expiry.h"
#include "tools/release_keys.h"
#include "tools/release_signer.h"

int SignCommand(const CommandArguments& args) {
    if (args.server.empty() || args.secretKey.empty()) return UsageError("sign needs --server and --secret-key");
    const auto days = ParseExpiryDays(args.expires);
    if (!days) return UsageError("sign: --expires takes a number of days from 1 to " + std::to_string(kMaxExpiryDays));
    return RunReportingFailures("sign", [&] {
        const signing::SecretKey key = LoadSecretKey(args.secretKey);
        PrintSignedRelease(args.server, SignRelease(args.server, key, *days, signing::UtcNow()));
        return kExitSuccess;
    });
}
