// The release manifest's reader and writer.
#include "signing/release_manifest.h"

#include <charconv>
#include <optional>
#include <set>

#include "platform/text_file.h"
#include "signing/signing_error.h"
#include "signing/utc_time.h"

namespace signing {
namespace {

constexpr std::string_view kHeader = "release-manifest 1";
constexpr std::size_t kMaxNameBytes = 255;

// The fields of a line split at single spaces; an empty field means two spaces in a row, or one
// at an end.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto space = line.find(' ');
        fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos) return fields;
        line.remove_prefix(space + 1);
    }
}

std::optional<std::uint64_t> Decimal(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool IsFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
    for (const char c : name) {
        if (c <= ' ' || c > '~' || c == '/' || c == '\\') return false;
    }
    return true;
}

bool IsSha256(std::string_view hex) {
    if (hex.size() != 64) return false;
    for (const char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Reads the records line by line, remembering which were seen.
class ManifestReader {
public:
    ReleaseManifest Read(std::string_view bytes) {
        if (bytes.size() > kMaxReleaseManifestBytes) {
            throw SigningError("release manifest: larger than " + std::to_string(kMaxReleaseManifestBytes) +
                               " bytes");
        }
        if (!platform::ForEachLfLine(bytes, [this](std::string_view line) {
                ++line_;
                Record(line);
            })) {
            Fail("the last line has no line end");
        }
        if (line_ == 0) Fail("empty");
        if (!sequenceSeen_) Fail("no sequence record");
        if (!expiresSeen_) Fail("no expires record");
        if (manifest_.files.empty()) Fail("no file record");
        return std::move(manifest_);
    }

private:
    [[noreturn]] void Fail(const std::string& fault) const {
        throw SigningError("release manifest" + (line_ > 0 ? " line " + std::to_string(line_) : std::string()) + ": " +
                           fault);
    }

    void Record(std::string_view line) {
        if (line_ == 1) {
            if (line != kHeader) Fail("'" + std::string(kHeader) + "' expected");
            return;
        }
        const auto fields = Fields(line);
        const std::string_view kind = fields[0];
        if (kind == "sequence") {
            Shape(fields, 2, "sequence <number>");
            const auto sequence = Decimal(fields[1]);
            if (!sequence || *sequence == 0) Fail("the sequence is not a whole number from 1");
            Once(sequenceSeen_, "sequence");
            manifest_.sequence = *sequence;
        } else if (kind == "expires") {
            Shape(fields, 2, "expires <YYYY-MM-DDTHH:MM:SSZ>");
            const auto expires = ParseUtcTime(fields[1]);
            if (!expires) Fail("the expiry is not a UTC time YYYY-MM-DDTHH:MM:SSZ");
            Once(expiresSeen_, "expires");
            manifest_.expires = *expires;
        } else if (kind == "file") {
            Shape(fields, 4, "file <name> <size> <sha256>");
            File(fields[1], fields[2], fields[3]);
        } else {
            Fail("unknown record kind '" + std::string(kind.substr(0, 40)) + "'");
        }
    }

    void File(std::string_view name, std::string_view size, std::string_view sha256) {
        if (!IsFileName(name)) Fail("not a plain file name");
        const auto bytes = Decimal(size);
        if (!bytes) Fail("the size is not a whole number");
        if (!IsSha256(sha256)) Fail("the SHA-256 is not 64 lower-case hex digits");
        if (!names_.emplace(name).second) Fail("a second record for " + std::string(name));
        manifest_.files.push_back(ManifestFile{std::string(name), *bytes, std::string(sha256)});
    }

    void Shape(const std::vector<std::string_view>& fields, std::size_t count, const char* form) const {
        bool empty = false;
        for (const std::string_view field : fields) empty = empty || field.empty();
        if (fields.size() != count || empty) Fail(std::string("'") + form + "' expected (fields separated by one space)");
    }

    void Once(bool& seen, const char* kind) const {
        if (seen) Fail(std::string("a second ") + kind + " record");
        seen = true;
    }

    int line_ = 0;
    bool sequenceSeen_ = false;
    bool expiresSeen_ = false;
    std::set<std::string, std::less<>> names_;
    ReleaseManifest manifest_;
};

}  // namespace

const ManifestFile* ReleaseManifest::Find(std::string_view name) const {
    for (const ManifestFile& file : files) {
        if (file.name == name) return &file;
    }
    return nullptr;
}

ReleaseManifest ParseReleaseManifest(std::string_view bytes) { return ManifestReader().Read(bytes); }

std::string FormatReleaseManifest(const ReleaseManifest& manifest) {
    if (manifest.sequence == 0) throw SigningError("release manifest: the sequence starts at 1");
    std::string text = std::string(kHeader) + "\nsequence " + std::to_string(manifest.sequence) + "\nexpires " +
                       FormatUtcTime(manifest.expires) + "\n";
    for (const ManifestFile& file : manifest.files) {
        if (!IsFileName(file.name) || !IsSha256(file.sha256)) {
            throw SigningError("release manifest: cannot record the file '" + file.name + "'");
        }
        text += "file " + file.name + " " + std::to_string(file.size) + " " + file.sha256 + "\n";
    }
    return text;
}

}  // namespace signing
