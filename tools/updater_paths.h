// How the updater will treat a path of a published tree: where it installs it, and whether it
// merges it as a game pack.
#pragma once

#include <cstdint>
#include <string>

// Empty when the archive entry "R/" + relative (a folder's with a trailing "/") installs exactly
// at relative; otherwise why not: a name that is not UTF-8 or holds a backslash (read as a
// folder separator), a component named like the revision (the updater drops the last one as the
// archive folder), a path the updater refuses ("C:..."), or a file name holding one of the
// updater's staging marks (".source", ".backup", ".arrange", ".copying"), which it would rename
// or delete as its own.
std::string UpdaterPathProblem(const std::string& relative, bool directory, std::uint32_t revision);

// True when the updater, finding the file installed already, merges what the archive brings
// into it as a game pack instead of replacing it: its path holds ".pkq" in any letter case.
bool MergedAsPack(const std::string& relative);
