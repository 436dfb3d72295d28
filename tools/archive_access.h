// How the read commands open an archive and name its entries.
#pragma once

#include <string>

#include "archive/zip_container.h"
#include "tools/commands.h"

// True when the file name of path marks a game pack: it holds ".pkq" in any letter case, as the
// updater decides which files it merges as packs.
bool IsPackName(const std::string& path);

// Opens path read-only. With args.pack: raw names, the pack password, deciphered names; otherwise
// native names and the password of args.passwordFile, if any. Raises like CZipContainer::Open,
// and platform::FileException when the password file cannot be read; when path is named like a
// volume of a split archive ("T.z01") and does not open, std::runtime_error with the cause and
// the hint to give "T.zip".
void OpenForReading(CZipContainer& archive, const std::string& path, const CommandArguments& args);

// Opens the game pack at path read-only, as OpenForReading does with --pack.
void OpenPackForReading(CZipContainer& pack, const std::string& path);

// The name an entry is shown and extracted under: deciphered for a pack, native otherwise.
const std::string& ShownName(const CZipEntry& entry, const CommandArguments& args);

// True when entry is enciphered and the command was given no password for it.
bool LacksPassword(const CZipEntry& entry, const CommandArguments& args);
inline constexpr const char* kLacksPasswordText = "entry is enciphered: give --pack or --password-file";
