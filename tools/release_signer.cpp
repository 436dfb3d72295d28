// Signing a patch server directory.
#include "tools/release_signer.h"

#include <cerrno>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/text_file.h"
#include "rules/patch_volume.h"
#include "rules/release_index.h"
#include "signing/file_digest.h"
#include "signing/message_signing.h"
#include "signing/release_manifest.h"
#include "signing/signature_file.h"
#include "signing/signing_error.h"
#include "signing/utc_time.h"
#include "rules/counted.h"
#include "tools/revision_lists.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The sequence the directory's current manifest carries; 0 without one. Its signature is not
// checked: the publisher signs over whatever was there.
std::uint64_t CurrentSequence(const std::filesystem::path& server) {
    const std::filesystem::path path = server / signing::kReleaseManifestName;
    const auto bytes = platform::ReadRegularFileAtMost(path.string(), signing::kMaxReleaseManifestBytes);
    if (!bytes) {
        if (errno == ENOENT) return 0;
        throw platform::FileException(errno, path.string());
    }
    try {
        return signing::ParseReleaseManifest(*bytes).sequence;
    } catch (const signing::SigningError& error) {
        throw std::runtime_error(std::string(error.what()) + "; the next sequence number cannot be known (installations "
                                 "refuse a sequence below one they accepted): repair or remove " + path.string());
    }
}

void Replace(const std::filesystem::path& path, const std::string& bytes) {
    platform::AtomicFileWriter writer(path.string());
    if (!writer.Open()) throw platform::FileException(errno, path.string());
    writer.Write(bytes);
    writer.Commit();
}

}  // namespace

std::vector<std::string> ReleaseFileNames(const std::filesystem::path& server) {
    std::vector<std::string> names{kRevisionListName, kPrepareListName};
    std::set<std::string> seen(names.begin(), names.end());
    std::set<std::uint32_t> revisions;
    for (const char* list : {kRevisionListName, kPrepareListName}) {
        for (std::string& name : PatchFilesNamedBy(server / list)) {
            revisions.insert(update::PatchVolumeNamed(name)->revision);
            if (seen.insert(name).second) names.push_back(std::move(name));
        }
    }
    for (const std::uint32_t revision : revisions) {
        const std::string index = update::ReleaseIndexName(revision);
        if (std::filesystem::exists(server / index)) names.push_back(index);
    }
    return names;
}

SignedRelease SignRelease(const std::filesystem::path& server, const signing::SecretKey& key, int days,
                          std::int64_t now) {
    signing::ReleaseManifest manifest;
    manifest.sequence = CurrentSequence(server) + 1;
    manifest.expires = now + days * kSecondsPerDay;
    for (const std::string& name : ReleaseFileNames(server)) {
        const signing::FileDigest digest = signing::DigestFile((server / name).string());
        manifest.files.push_back({name, digest.size, digest.sha256});
    }
    const std::string text = signing::FormatReleaseManifest(manifest);
    const signing::SignatureFile signature = signing::SignMessage(
        key, text,
        "timestamp:" + std::to_string(now) + "\tfile:" + signing::kReleaseManifestName + "\tsequence:" +
            std::to_string(manifest.sequence),
        "signature from patchtool secret key " + signing::KeyIdText(key.id));
    Replace(server / signing::kReleaseManifestName, text);
    Replace(server / signing::kReleaseSignatureName, signing::FormatSignatureFile(signature));
    return {manifest.sequence, manifest.expires, manifest.files.size()};
}

void PrintSignedRelease(const std::filesystem::path& server, const SignedRelease& release) {
    std::printf("release signed in %s: sequence %llu, %s, expires %s\n", server.c_str(),
                static_cast<unsigned long long>(release.sequence), Counted(release.files, "file", "files").c_str(),
                signing::FormatUtcTime(release.expires).c_str());
}

void SignChangedRelease(const std::filesystem::path& server, const std::optional<signing::SecretKey>& key, int days) {
    if (key) {
        PrintSignedRelease(server, SignRelease(server, *key, days, signing::UtcNow()));
    } else if (std::filesystem::exists(server / signing::kReleaseManifestName)) {
        std::fprintf(stderr, "patchtool: warning: %s is signed, and its signature no longer covers the lists "
                             "(patchtool verify fails, as signature checks will): sign it again with patchtool "
                             "sign --server %s --secret-key SEC\n", server.c_str(), server.c_str());
    }
}
