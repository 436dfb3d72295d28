// Entry name forms: stored bytes, native text, and the safe relative path of an extraction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zip_names {

inline constexpr std::uint16_t kUnicodePathFieldId = 0x7075;

// Native form of a stored name: UTF-8 with "/" separators. Bit 11 of flags means the bytes are
// UTF-8 already; otherwise a valid Info-ZIP Unicode Path field in extra (version 1, CRC-32 of
// the stored name) gives the name; otherwise names made on Unix (host 3 in versionMadeBy) that
// are valid UTF-8 are taken as they are (Info-ZIP on a UTF-8 system writes them so, without a
// flag or field); all others are converted from the legacy code page.
std::string StoredToNative(std::string_view stored, std::uint16_t flags, std::uint16_t versionMadeBy,
                           std::string_view extra);

// Stored form of a native name: every "\" becomes "/".
std::string NativeToStored(std::string_view native);

// True when a stored name is non-ASCII UTF-8, so a record written by us must carry bit 11.
bool NeedsUtf8Flag(std::string_view stored);

// The UTF-8 name of a valid Unicode Path field of extra, or false when there is none or it does
// not belong to storedName (its CRC differs) or is not UTF-8.
bool FindUnicodePath(std::string_view extra, std::string_view storedName, std::string& utf8);

// The relative path an entry name extracts to: "/"-separated components without "." or empty
// ones; only the last component unless keepPath. False when the name would leave the target
// directory: a ".." component, a leading "/" or "\", a drive letter ("C:"), or a zero byte.
// An empty result is accepted only when allowEmpty (a directory entry naming the target itself).
bool SafeRelativePath(std::string_view name, bool keepPath, bool allowEmpty, std::string& relative);

}  // namespace zip_names
