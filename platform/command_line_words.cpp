// Command-line words.
#include "platform/command_line_words.h"

#include <utility>

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t size = text.size();
    for (;;) {
        while (i < size && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i == size) return arguments;
        std::string argument;
        bool quoted = false;
        while (i < size && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
            if (text[i] == '\\') {
                std::size_t count = 0;
                while (i < size && text[i] == '\\') ++count, ++i;
                if (i < size && text[i] == '"') {
                    argument.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(count, '\\');
                }
            } else if (text[i] == '"') {
                if (quoted && i + 1 < size && text[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += text[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
}

}  // namespace platform
