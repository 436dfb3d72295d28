// The line structure shared by minisign's key and signature files.
#include "signing/minisign_lines.h"

#include <string>

#include "signing/signing_error.h"

namespace signing {

std::vector<std::string_view> SplitMinisignLines(std::string_view bytes, std::size_t count, const char* what) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const auto lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (lines.size() > count) break;
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    }
    if (lines.size() != count) {
        throw SigningError(std::string(what) + ": " + std::to_string(count) + " lines expected, " +
                           (lines.size() > count ? "more" : std::to_string(lines.size())) + " found");
    }
    return lines;
}

std::string_view AfterPrefix(std::string_view line, std::string_view prefix, const char* what) {
    if (!line.starts_with(prefix)) {
        throw SigningError(std::string(what) + ": a line starting with '" + std::string(prefix) + "' expected");
    }
    return line.substr(prefix.size());
}

bool IsOneLineText(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace signing
