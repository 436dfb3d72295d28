// Fetching a signed release from a patch server address.
#include "tools/release_download.h"

#include <optional>

#include "net/http_connection.h"
#include "net/http_download.h"
#include "net/internet_session.h"
#include "net/url_parts.h"
#include "platform/module_path.h"
#include "platform/text_file.h"
#include "signing/release_manifest.h"
#include "signing/signature_file.h"
#include "signing/signed_manifest.h"
#include "signing/signing_error.h"
#include "tools/revision_lists.h"

namespace {

constexpr std::uint32_t kTransferBuffer = 8192;

class ReleaseFetcher {
public:
    ReleaseFetcher(std::string base, const net::UrlParts& parts, const std::filesystem::path& into)
        : base_(std::move(base)), into_(into), session_(platform::ApplicationName()),
          connection_(session_.GetHttpConnection(parts.scheme, parts.server, parts.port)) {}

    // Fetches name into the directory unless the server announces more than maxBytes; false with
    // the problem noted otherwise.
    bool Fetch(const std::string& name, std::uint64_t maxBytes) {
        const auto parts = net::ParseUrl(base_ + name);
        if (!parts) return Problem(base_ + name + ": not a valid address");
        net::HttpDownload download;
        // The limit refuses a larger object before its body is read; the failure names the address.
        if (!download.Open(*connection_, parts->object, (into_ / name).string(), false, kTransferBuffer, maxBytes)) {
            return Problem(download.Failure()->reason);
        }
        net::StepResult step = net::StepResult::More;
        while (step == net::StepResult::More) step = download.Step();
        if (step == net::StepResult::Failed) return Problem(download.Failure()->reason);
        return true;
    }

    std::vector<std::string> TakeProblems() { return std::move(problems_); }

private:
    bool Problem(std::string problem) {
        problems_.push_back(std::move(problem));
        return false;
    }

    std::string base_;
    const std::filesystem::path& into_;
    net::InternetSession session_;
    std::unique_ptr<net::HttpConnection> connection_;
    std::vector<std::string> problems_;
};

std::string Read(const std::filesystem::path& path, std::uint64_t maxBytes) {
    return platform::ReadRegularFileAtMost(path.string(), maxBytes).value_or(std::string());
}

}  // namespace

bool IsServerAddress(const std::string& text) { return text.starts_with("http://") || text.starts_with("https://"); }

std::vector<std::string> DownloadRelease(const std::string& url, const std::filesystem::path& into,
                                         std::span<const signing::PublicKey> keys) {
    const std::string base = url.ends_with("/") ? url : url + "/";
    const auto parts = net::ParseUrl(base);
    if (!parts) return {"'" + url + "' is not an http:// or https:// address"};
    ReleaseFetcher fetcher(base, *parts, into);
    const bool signature = fetcher.Fetch(signing::kReleaseSignatureName, signing::kMaxSignatureFileBytes);
    const bool manifest = fetcher.Fetch(signing::kReleaseManifestName, signing::kMaxReleaseManifestBytes);
    if (!signature || !manifest) return fetcher.TakeProblems();
    // Only a signed manifest decides what else is fetched, and how much of it.
    std::optional<signing::SignedManifest> release;
    try {
        release = signing::ReadSignedManifest(Read(into / signing::kReleaseManifestName, signing::kMaxReleaseManifestBytes),
                                              Read(into / signing::kReleaseSignatureName, signing::kMaxSignatureFileBytes),
                                              keys);
    } catch (const signing::SigningError&) {
        return fetcher.TakeProblems();  // checking the directory reports why
    }
    for (const signing::ManifestFile& file : release->manifest.files) fetcher.Fetch(file.name, file.size);
    for (const char* list : {kRevisionListName, kPrepareListName}) {
        if (release->manifest.Find(list) == nullptr) fetcher.Fetch(list, signing::kMaxReleaseManifestBytes);
    }
    return fetcher.TakeProblems();
}
