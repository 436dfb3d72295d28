// patchtool fetch: one transfer from a patch server, the way the updater makes it.
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "net/http_connection.h"
#include "net/http_download.h"
#include "net/url_parts.h"
#include "platform/module_path.h"
#include "platform/terminal.h"
#include "tools/commands.h"
#include "tools/failure_report.h"

namespace {

constexpr std::uint32_t kTransferBuffer = 8192;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

void ShowProgress(std::uint64_t position, std::uint64_t total) {
    const double percent = total == 0 ? 100.0 : 100.0 * static_cast<double>(position) /
                                                    static_cast<double>(total);
    std::fprintf(stderr, "\r%5.1f%%  %" PRIu64 " / %" PRIu64 " bytes", percent, position, total);
}

}  // namespace

int FetchCommand(const CommandArguments& args) {
    const std::string& url = args.operands[0];
    const std::string& file = args.operands[1];
    const auto parts = net::ParseUrl(url);
    if (!parts) {
        ReportFailure("fetch", "'" + url + "' is not an http:// or https:// address");
        return kExitFailure;
    }
    net::InternetSession session(platform::ApplicationName());
    const auto connection = session.GetHttpConnection(parts->scheme, parts->server, parts->port);
    net::HttpDownload download;
    if (!download.Open(*connection, parts->object, file, args.resume, kTransferBuffer)) {
        ReportFailure("fetch", download.Failure()->reason);
        return kExitFailure;
    }
    const bool terminal = platform::IsTerminal(platform::StandardStream::Error);
    const std::uint64_t start = download.GetPosition();
    auto lastShown = std::chrono::steady_clock::now() - kProgressInterval;
    net::StepResult step = net::StepResult::More;
    while (step == net::StepResult::More) {
        step = download.Step();
        const auto now = std::chrono::steady_clock::now();
        if (terminal && (step != net::StepResult::More || now - lastShown >= kProgressInterval)) {
            ShowProgress(download.GetPosition(), download.GetTotal());
            lastShown = now;
        }
    }
    if (terminal) std::fputc('\n', stderr);
    const std::uint64_t end = download.GetPosition();
    if (step == net::StepResult::Failed) {
        ReportFailure("fetch", download.Failure()->reason);
        return kExitFailure;
    }
    std::printf("%s: %" PRIu64 " bytes, %" PRIu64 " transferred now\n", file.c_str(), end,
                end - start);
    return kExitSuccess;
}
