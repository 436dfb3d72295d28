// patchtool promote: a prepared revision goes live.
#include <climits>
#include <cstdio>
#include <optional>

#include "tools/commands.h"
#include "tools/failure_report.h"
#include "tools/release_expiry.h"
#include "tools/release_keys.h"
#include "tools/release_signer.h"
#include "tools/revision_lists.h"
#include "tools/revision_option.h"
#include "tools/revision_promotion.h"

namespace {

// The list lines on one line of the summary.
std::string OnOneLine(const std::string& lines) {
    std::string text;
    for (const char c : lines) {
        if (c == '\n') text += ' ';
        else if (c != '\r') text += c;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

int PromoteCommand(const CommandArguments& args) {
    if (args.server.empty() || args.revision.empty()) return UsageError("promote needs --server and --revision");
    const auto revision = ParseRevisionOption(args.revision);
    if (!revision) return UsageError("promote: --revision takes a whole number from 1 to " + std::to_string(INT_MAX));
    if (!args.expires.empty() && args.secretKey.empty()) return UsageError("promote: --expires goes with --sign");
    const auto days = ParseExpiryDays(args.expires);
    if (!days) return UsageError("promote: --expires takes a number of days from 1 to " + std::to_string(kMaxExpiryDays));
    return RunReportingFailures("promote", [&] {
        // As for publish: a key that does not open must not leave changed lists unsigned.
        std::optional<signing::SecretKey> key;
        if (!args.secretKey.empty()) key = LoadSecretKey(args.secretKey);
        const Promotion promotion = PromoteRevision(args.server, *revision);
        const std::string lines = OnOneLine(promotion.lines);
        std::printf("revision %u promoted in %s\n", *revision, args.server.c_str());
        if (promotion.completed) {
            std::printf("  list:    %s -= %s (completing an interrupted promotion: %s names them already)\n",
                        kPrepareListName, lines.c_str(), kRevisionListName);
        } else {
            std::printf("  list:    %s -= %s; %s += the same\n", kPrepareListName, lines.c_str(), kRevisionListName);
        }
        SignChangedRelease(args.server, key, *days);
        return kExitSuccess;
    });
}
