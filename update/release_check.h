// The signed release a run installs from, when the configuration names release keys.
#pragma once

#include <cstdint>
#include <string>

#include "rules/patch_volume.h"
#include "signing/file_digest.h"
#include "signing/release_manifest.h"

namespace update {

// True when the configuration names at least one release key: the run then checks everything
// it installs against the release manifest.
bool ReleasesSigned();

// The manifest in ModuleDir (release.manifest and release.manifest.minisig, fetched or placed by
// hand) once its signature verifies with one of the configured keys, it has not expired at
// `now` (seconds since 1970 UTC), and its sequence is at least the accepted one, which it then
// becomes. Throws ReleaseRefused naming the cause; the accepted sequence is then left as it is.
signing::ReleaseManifest AcceptRelease(std::int64_t now);

// The manifest's record of the file `name`. Throws ReleaseRefused when the manifest has none.
const signing::ManifestFile& ReleaseRecord(const signing::ReleaseManifest& manifest, const std::string& name);

// Checks the whole file ModuleDir + `name` against its record. When its size or SHA-256 differs,
// or it cannot be read, deletes it and throws ReleaseRefused naming the cause.
void CheckReleaseFile(const signing::ReleaseManifest& manifest, const std::string& name);

// As CheckReleaseFile, for a file whose digest was taken as it was written.
void CheckReleaseDigest(const signing::ReleaseManifest& manifest, const std::string& name,
                        const signing::FileDigest& digest);

// Why `digest` does not match `record`; empty when it does.
std::string DigestMismatch(const signing::ManifestFile& record, const signing::FileDigest& digest);

// Throws ReleaseRefused when the list `listName` names a patch file that the manifest does not
// hold.
void CheckListCovered(const signing::ReleaseManifest& manifest, const PatchVolumeList& list,
                      const std::string& listName);

}  // namespace update
