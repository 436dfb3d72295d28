// Where an archive's entries install: without the top folder named like the archive.
#pragma once

#include <string>

namespace update {

// Drops from path (separators "/") its last component equal to archiveFolder's bare name (letter
// case ignored), so entries stored under a top folder named like the archive install without it.
// A path with a file extension loses its trailing separators; one without keeps a trailing "/".
void StripArchiveFolder(bool enabled, std::string& path, const std::string& archiveFolder);

}  // namespace update
