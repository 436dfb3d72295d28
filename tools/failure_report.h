// One-line failure reports of patchtool on stderr.
#pragma once

#include <exception>
#include <functional>
#include <string>

// Prints "patchtool: PROBLEM (see patchtool --help)" on stderr; returns the usage exit status.
int UsageError(const std::string& problem);

// Prints "patchtool: ARCHIVE: CAUSE" on stderr.
void ReportFailure(const std::string& archive, const std::string& cause);

// The cause of an archive, file or library failure, without a leading "ARCHIVE: " when the
// failure names the archive itself (another file it names stays in the text).
std::string CauseOf(const std::exception& failure, const std::string& archive);

// Runs a command body; an exception becomes a one-line report about archive and exit status 1.
int RunReportingFailures(const std::string& archive, const std::function<int()>& body);
