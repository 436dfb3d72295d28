// Reading integers from Windows INI files (GetPrivateProfileInt).
#pragma once

#include <string>

namespace platform {

// The value of key in section of the INI file at path, read like atoi (leading blanks, sign,
// digits); section and key are matched without regard to letter case; defaultValue when the file,
// the section or the key is missing or the file cannot be read. Never reads past the file.
int ReadIniInt(const std::string& path, const std::string& section, const std::string& key,
               int defaultValue);

}  // namespace platform
