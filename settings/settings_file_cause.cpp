// Cause lines of the settings files' boxes.
#include "settings/settings_file_cause.h"

#include "platform/system_error_text.h"
#include "platform/text_file.h"

std::string FileErrorCause(const std::string& path, int error) {
    return path + ": " + platform::SystemErrorText(error);
}

std::string ParseErrorCause(const std::string& path, std::string_view bytes, const std::string& joined,
                            const XmlParseOptions& options) {
    const auto offset = static_cast<std::size_t>(options.errorPosition - joined.c_str());
    const platform::TextPosition at = platform::JoinedTextPosition(bytes, offset);
    return path + ": line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": " +
           options.errorText;
}
