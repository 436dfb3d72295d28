// Pack entry names: enciphered with the pack password, one key stream per name.
#include "tools/pack_names.h"

#include "archive/pack_merge.h"
#include "archive/zip_cipher.h"

std::string EncipherPackName(std::string_view plainName) { return CZipCipher::EncodeText(PackPassword(), plainName); }

CZipEntry PackEntryRecord(std::string_view plainName) {
    CZipEntry entry;
    entry.name = EncipherPackName(plainName);
    entry.rawName = true;
    return entry;
}
