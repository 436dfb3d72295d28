// Checking a signed patch server directory.
#include "tools/release_verifier.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <string_view>

#include "platform/text_file.h"
#include "signing/file_digest.h"
#include "signing/signature_file.h"
#include "signing/signed_manifest.h"
#include "signing/signing_error.h"
#include "signing/utc_time.h"
#include "tools/release_signer.h"
#include "tools/revision_lists.h"

namespace {

class ReleaseCheck {
public:
    ReleaseCheck(const std::filesystem::path& server, std::span<const signing::PublicKey> keys, std::int64_t now)
        : server_(server), keys_(keys), now_(now) {}

    std::vector<std::string> Run() {
        const auto signature = Read(signing::kReleaseSignatureName, signing::kMaxSignatureFileBytes);
        const auto manifest = Read(signing::kReleaseManifestName, signing::kMaxReleaseManifestBytes);
        if (!signature || !manifest) return std::move(problems_);
        std::optional<signing::SignedManifest> release;
        try {
            release = signing::ReadSignedManifest(*manifest, *signature, keys_);
        } catch (const signing::SigningError& error) {
            problems_.push_back(error.what());
            return std::move(problems_);
        }
        if (release->manifest.ExpiredAt(now_)) {
            problems_.push_back(std::string(signing::kReleaseManifestName) + ": expired at " +
                                signing::FormatUtcTime(release->manifest.expires) + " (now " +
                                signing::FormatUtcTime(now_) + ")");
        }
        for (const signing::ManifestFile& file : release->manifest.files) CheckFile(file);
        CheckCoverage(release->manifest);
        return std::move(problems_);
    }

private:
    std::optional<std::string> Read(const char* name, std::uint64_t maxBytes) {
        auto bytes = platform::ReadRegularFileAtMost((server_ / name).string(), maxBytes);
        if (!bytes) {
            problems_.push_back(std::string(name) + ": " +
                                (errno == EFBIG ? "larger than " + std::to_string(maxBytes) + " bytes"
                                                : std::string(std::strerror(errno))));
        }
        return bytes;
    }

    void CheckFile(const signing::ManifestFile& file) {
        signing::FileDigest digest;
        try {
            digest = signing::DigestFile((server_ / file.name).string());
        } catch (const std::exception& error) {
            problems_.push_back(file.name + ": cannot be read (" + error.what() + ")");
            return;
        }
        if (digest.size != file.size) {
            problems_.push_back(file.name + ": " + std::to_string(digest.size) + " bytes where the manifest has " +
                                std::to_string(file.size));
        } else if (digest.sha256 != file.sha256) {
            problems_.push_back(file.name + ": its SHA-256 is not the manifest's (the file was changed)");
        }
    }

    // Every file a list names must be one the manifest vouches for, the lists themselves too.
    void CheckCoverage(const signing::ReleaseManifest& manifest) {
        std::vector<std::string> names;
        try {
            names = ReleaseFileNames(server_);
        } catch (const std::exception& error) {
            problems_.push_back(error.what());
            return;
        }
        std::set<std::string_view> covered;
        for (const signing::ManifestFile& file : manifest.files) covered.insert(file.name);
        for (const std::string& name : names) {
            if (!covered.contains(name)) {
                problems_.push_back(name + ": " + (name == kRevisionListName || name == kPrepareListName
                                                       ? "the list is not in the manifest"
                                                       : "named by a list but not in the manifest"));
            }
        }
    }

    const std::filesystem::path& server_;
    std::span<const signing::PublicKey> keys_;
    std::int64_t now_;
    std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> ReleaseProblems(const std::filesystem::path& server, std::span<const signing::PublicKey> keys,
                                         std::int64_t now) {
    return ReleaseCheck(server, keys, now).Run();
}
