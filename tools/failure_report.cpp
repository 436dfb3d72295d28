// One-line failure reports of patchtool on stderr.
#include "tools/failure_report.h"

#include <cstdio>

#include "tools/commands.h"

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "patchtool: %s (see patchtool --help)\n", problem.c_str());
    return kExitUsage;
}

void ReportFailure(const std::string& archive, const std::string& cause) {
    std::fprintf(stderr, "patchtool: %s: %s\n", archive.c_str(), cause.c_str());
}

std::string CauseOf(const std::exception& failure, const std::string& archive) {
    const std::string text = failure.what();
    const std::string prefix = archive + ": ";
    return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

int RunReportingFailures(const std::string& archive, const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& failure) {
        ReportFailure(archive, CauseOf(failure, archive));
        return kExitFailure;
    }
}
