// The walkers that find, count, delete, rename and restore staging files of the installation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace files {

// Each walks everything under ModuleDir (outside ".svn" directories) once and makes ModuleDir the
// current directory again afterwards. A file belongs to a pattern (".backup", ".arrange",
// ".source", ".copying") when its bare name contains it without regard to letter case. A failed
// file operation stops the walk with a WalkFailure naming the walker's own operation.

// CFinder::Init: true when at least one file belongs to pattern.
bool FindStaged(const std::string& pattern);
// CFileCounter: how many files belong to pattern.
std::uint32_t CountStaged(const std::string& pattern);
// CDeleter::Init: deletes every file that belongs to pattern (read-only ones too).
void DeleteStaged(const std::string& pattern);
// CRenamer::Init: renames every ".backup" file to its name with ".backup" replaced by ".arrange".
void RenameBackupsForDiscard();
// CRepairer::Init: restores every ".backup" file over its live file (the name without
// ".backup"), calling progress(done, total) after each.
void RestoreBackups(const std::function<void(std::uint32_t done, std::uint32_t total)>& progress);

}  // namespace files
