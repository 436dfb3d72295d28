// Acceptance of a signed release and the checks of its files.
#include "update/release_check.h"

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/system_error_text.h"
#include "platform/text_file.h"
#include "rules/counted.h"
#include "settings/app_globals.h"
#include "settings/updater_config.h"
#include "signing/file_digest.h"
#include "signing/public_key.h"
#include "signing/signature_file.h"
#include "signing/signed_manifest.h"
#include "signing/signing_error.h"
#include "signing/utc_time.h"
#include "update/accepted_sequence.h"
#include "update/release_refused.h"

namespace update {

namespace {

std::vector<std::string_view> KeyWords() {
    std::vector<std::string_view> words;
    std::string_view rest = UpdaterConfig.ReleaseKey;
    while (!rest.empty()) {
        const auto end = rest.find_first_of(" \t");
        const std::string_view word = rest.substr(0, end);
        if (!word.empty()) words.push_back(word);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return words;
}

std::vector<signing::PublicKey> ReleaseKeys() {
    std::vector<signing::PublicKey> keys;
    for (const std::string_view word : KeyWords()) {
        try {
            keys.push_back(signing::ParsePublicKey(word));
        } catch (const signing::SigningError& error) {
            throw ReleaseRefused("ReleaseKey " + std::string(word) + ": " + error.what());
        }
    }
    return keys;
}

// A file of the release beside the installation, never read through a planted link.
std::string ReadReleaseFile(const char* name, std::uint64_t maxBytes) {
    auto bytes = platform::ReadRegularFileAtMost(ModuleDir + name, maxBytes, platform::FinalLink::Refuse);
    if (!bytes) throw ReleaseRefused(std::string(name) + ": " + platform::SystemErrorText(errno));
    return std::move(*bytes);
}

// Deletes the refused file and says why.
[[noreturn]] void RefuseFile(const std::string& name, const std::string& cause) {
    platform::RemoveFile(ModuleDir + name);
    throw ReleaseRefused(name + ": " + cause);
}

}  // namespace

bool ReleasesSigned() { return !KeyWords().empty(); }

signing::ReleaseManifest AcceptRelease(std::int64_t now) {
    const std::vector<signing::PublicKey> keys = ReleaseKeys();
    const std::string manifestBytes = ReadReleaseFile(signing::kReleaseManifestName, signing::kMaxReleaseManifestBytes);
    const std::string signatureBytes = ReadReleaseFile(signing::kReleaseSignatureName, signing::kMaxSignatureFileBytes);
    signing::ReleaseManifest manifest;
    try {
        manifest = signing::ReadSignedManifest(manifestBytes, signatureBytes, keys).manifest;
    } catch (const signing::SigningError& error) {
        throw ReleaseRefused(error.what());
    }
    if (manifest.ExpiredAt(now)) {
        throw ReleaseRefused(std::string(signing::kReleaseManifestName) + ": expired at " +
                             signing::FormatUtcTime(manifest.expires));
    }
    const std::uint64_t accepted = ReadAcceptedSequence();
    if (manifest.sequence < accepted) {
        throw ReleaseRefused(std::string(signing::kReleaseManifestName) + ": sequence " +
                             std::to_string(manifest.sequence) + " is older than the accepted " +
                             std::to_string(accepted));
    }
    if (manifest.sequence > accepted) WriteAcceptedSequence(manifest.sequence);
    return manifest;
}

const signing::ManifestFile& ReleaseRecord(const signing::ReleaseManifest& manifest, const std::string& name) {
    const signing::ManifestFile* record = manifest.Find(name);
    if (record == nullptr) {
        throw ReleaseRefused(name + ": not in " + signing::kReleaseManifestName);
    }
    return *record;
}

std::string DigestMismatch(const signing::ManifestFile& record, const signing::FileDigest& digest) {
    if (digest.size != record.size) {
        return Counted(digest.size, "byte", "bytes") + " instead of " + std::to_string(record.size);
    }
    if (digest.sha256 != record.sha256) return "SHA-256 " + digest.sha256 + " instead of " + record.sha256;
    return {};
}

void CheckReleaseFile(const signing::ReleaseManifest& manifest, const std::string& name) {
    const signing::ManifestFile& record = ReleaseRecord(manifest, name);
    std::string cause;
    try {
        cause = DigestMismatch(record, signing::DigestFile(ModuleDir + name));
    } catch (const platform::FileException& error) {
        cause = error.what();
    }
    if (!cause.empty()) RefuseFile(name, cause);
}

void CheckReleaseDigest(const signing::ReleaseManifest& manifest, const std::string& name,
                        const signing::FileDigest& digest) {
    const std::string cause = DigestMismatch(ReleaseRecord(manifest, name), digest);
    if (!cause.empty()) RefuseFile(name, cause);
}

void CheckListCovered(const signing::ReleaseManifest& manifest, const PatchVolumeList& list,
                      const std::string& listName) {
    for (const PatchVolume& volume : list) {
        const std::string name = VolumeFileName(volume);
        if (manifest.Find(name) == nullptr) {
            throw ReleaseRefused(listName + " names " + name + ", which " + signing::kReleaseManifestName +
                                 " does not hold");
        }
    }
}

}  // namespace update
