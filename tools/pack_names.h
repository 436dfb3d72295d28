// Pack entry names: enciphered with the pack password, one key stream per name.
#pragma once

#include <string>
#include <string_view>

#include "archive/zip_entry.h"

// The stored form of a pack entry name: keys reset from the pack password, then the name's
// bytes enciphered with one key stream (what CZipContainer::DecodeEntryNames deciphers).
std::string EncipherPackName(std::string_view plainName);

// A new pack entry record named plainName: enciphered name kept raw, deflate, archive attribute.
CZipEntry PackEntryRecord(std::string_view plainName);
