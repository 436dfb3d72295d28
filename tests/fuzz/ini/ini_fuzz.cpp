// Fuzz target of the INI reader: arbitrary bytes as an INI file, looked up with several sections
// and keys; a lookup either finds a value or gives exactly the default it was given.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/ini_file.h"

namespace {

std::string directory;

void RemoveDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// A memory-backed directory for the file, made once per process.
std::string SetUpFile() {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                  : std::filesystem::temp_directory_path();
    std::string pattern = (base / "ini_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    directory = pattern;
    std::atexit(RemoveDirectory);
    return directory + "/patch.ini";
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = SetUpFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kNames[][2] = {{"SelfPatch", "Run"}, {"a", "b"}, {"", ""}, {"x y", "k"}};
    for (const auto& name : kNames) {
        const std::string section(name[0]);
        const std::string key(name[1]);
        const int first = platform::ReadIniInt(path, section, key, 1);
        const int second = platform::ReadIniInt(path, section, key, 2);
        // A miss gives each call its own default; a hit gives both the same value.
        if (first != second && (first != 1 || second != 2)) std::abort();
        const bool found = first == second;
        if (found && (!ContainsIgnoringCase(text, section) || !ContainsIgnoringCase(text, key) ||
                      text.find('=') == std::string_view::npos || text.find('[') == std::string_view::npos)) {
            std::abort();
        }
    }
    return 0;
}
