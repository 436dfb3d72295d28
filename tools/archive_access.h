// How the read commands open an archive and name its entries.
#pragma once

#include <string>

#include "archive/zip_container.h"
#include "tools/commands.h"

// Opens path read-only. With args.pack: raw names, the pack password, deciphered names; otherwise
// native names and the password of args.passwordFile, if any. Raises like CZipContainer::Open,
// and platform::FileException when the password file cannot be read.
void OpenForReading(CZipContainer& archive, const std::string& path, const CommandArguments& args);

// The name an entry is shown and extracted under: deciphered for a pack, native otherwise.
const std::string& ShownName(const CZipEntry& entry, const CommandArguments& args);

// True when entry is enciphered and the command was given no password for it.
bool LacksPassword(const CZipEntry& entry, const CommandArguments& args);
inline constexpr const char* kLacksPasswordText = "entry is enciphered: give --pack or --password-file";
