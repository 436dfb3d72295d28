// Name conversion between stored and native forms, Unicode Path fields, extraction path checks.
#include "archive/zip_names.h"

#include <algorithm>
#include <vector>

#include "archive/zip_crc.h"
#include "archive/zip_entry.h"
#include "archive/zip_records.h"
#include "platform/codepage.h"

namespace zip_names {
namespace {

// Converts entry names between stored bytes and native UTF-8 text and checks them for extraction.
// StoredToNative chooses where the text comes from: the flag, plain ASCII, a Unicode Path field
// found by FindUnicodePath, raw Unix UTF-8, or the legacy code page. NativeToStored only
// normalises separators, and NeedsUtf8Flag tells the writer when bit 11 is required.
// SafeRelativePath turns a name into a relative path that stays inside the target. IsAscii is the
// shared test for bytes that need no conversion.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

}  // namespace

bool FindUnicodePath(std::string_view extra, std::string_view storedName, std::string& utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    std::size_t at = 0;
    // Each field is a 4-byte id and size followed by size bytes; fewer than 4 trailing bytes end
    // the scan.
    while (extra.size() - at >= 4) {
        const std::uint16_t id = zip_records::Get16(p + at);
        const std::uint16_t size = zip_records::Get16(p + at + 2);
        at += 4;
        if (size > extra.size() - at) return false;  // a field running past the extra data
        // Only the first Unicode Path field of version 1 is used; if its CRC or UTF-8 check fails
        // the result is false, and later fields are not examined.
        if (id == kUnicodePathFieldId && size >= 5 && p[at] == 1) {
            const std::uint32_t nameCrc = zip_records::Get32(p + at + 1);
            // The CRC is taken over the stored name bytes, so a field that does not belong to this
            // name is rejected.
            const std::uint32_t expected = zip_crc::Update(0, storedName.data(), storedName.size());
            // The name follows the 1-byte version and the 4-byte CRC, hence the offset and length
            // adjustment of 5.
            std::string_view name(extra.data() + at + 5, size - 5u);
            if (nameCrc != expected || !platform::IsValidUtf8(name)) return false;
            utf8.assign(name);
            return true;
        }
        at += size;
    }
    return false;
}

std::string StoredToNative(std::string_view stored, std::uint16_t flags, std::uint16_t versionMadeBy,
                           std::string_view extra) {
    std::string native;
    // ASCII bytes read the same in every code page, so they are taken without conversion.
    if ((flags & CZipEntry::kFlagUtf8) != 0 || IsAscii(stored)) {
        native.assign(stored);
    } else if (!FindUnicodePath(extra, stored, native)) {
        if ((versionMadeBy >> 8) == CZipEntry::kHostUnix && platform::IsValidUtf8(stored)) {
            native.assign(stored);
        } else {
            platform::ConvertCodePage(stored, platform::LegacyCodePage().c_str(), "UTF-8", native);
        }
    }
    // Separators are normalised after every branch, so each result uses "/".
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

std::string NativeToStored(std::string_view native) {
    std::string stored(native);
    std::replace(stored.begin(), stored.end(), '\\', '/');
    return stored;
}

bool NeedsUtf8Flag(std::string_view stored) { return !IsAscii(stored) && platform::IsValidUtf8(stored); }

bool SafeRelativePath(std::string_view name, bool keepPath, bool allowEmpty, std::string& relative) {
    // A zero byte would cut the path short in C-string file interfaces.
    if (name.find('\0') != std::string_view::npos) return false;
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return false;
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.size() >= 2 && isLetter(name[0]) && name[1] == ':') return false;
    std::vector<std::string_view> components;
    std::size_t start = 0;
    // The loop runs while start <= size, so an empty name or a trailing separator still yields a
    // final empty component, which is then dropped. Example: "dir/./sub//f.txt" gives dir, sub and
    // f.txt.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view component = name.substr(start, end - start);
        if (component == "..") return false;
        if (!component.empty() && component != ".") components.push_back(component);
        start = end + 1;
    }
    relative.clear();
    // Without keepPath only the last component stays, so the example gives "f.txt"; with keepPath
    // it gives "dir/sub/f.txt".
    if (!keepPath && !components.empty()) components.erase(components.begin(), components.end() - 1);
    for (const auto component : components) {
        if (!relative.empty()) relative.push_back('/');
        relative.append(component);
    }
    // Names such as "" or "./" leave relative empty, and they pass only when allowEmpty is set.
    return !relative.empty() || allowEmpty;
}

}  // namespace zip_names
