// Fuzz target of the archive layer: arbitrary bytes opened as a zip, every entry read, one removed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/zip_container.h"

namespace {

// The container reads files only; a memory-backed file system keeps that cheap.
std::string InputPath() {
    const std::filesystem::path directory =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    return (directory / ("archive_fuzz_" + std::to_string(getpid()) + ".zip")).string();
}

void WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void ReadEverything(CZipContainer& zip) {
    static char block[65536];
    for (int i = 0; i < zip.GetCount(); ++i) {
        CZipEntry entry;
        zip.GetEntryInfo(entry, i);
        zip.FindEntry(entry.GetName(), false);
        try {
            if (!zip.OpenEntry(i)) continue;
            while (zip.ReadEntry(block, sizeof block) == sizeof block) {
            }
            zip.CloseEntry();
        } catch (const platform::Exception&) {
            zip.CloseEntry({}, true);
        }
    }
}

enum class Pass { plain, password, rawNames, modify };

void RunPass(const std::string& path, Pass pass) {
    CZipContainer zip;
    try {
        if (pass == Pass::rawNames) zip.KeepRawNames();
        zip.Open(path, pass == Pass::modify ? CZipContainer::zipOpen : CZipContainer::zipOpenReadOnly);
        if (pass != Pass::plain) zip.SetPassword("pw");
        if (pass == Pass::rawNames) {
            zip.DecodeEntryNames();
            zip.FindEntry("a.txt", false);
        }
        if (pass == Pass::modify) {
            zip.RemoveEntry(0);
            CZipEntry entry;
            entry.name = "added.txt";
            if (zip.OpenNewEntry(entry)) {
                zip.WriteNewEntry("added data", 10);
                zip.CloseNewEntry();
            }
        }
        ReadEverything(zip);
        zip.Close();
    } catch (const platform::Exception&) {
        try {
            zip.Close(true);
        } catch (const platform::Exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = InputPath();
    WriteInput(path, data, size);
    RunPass(path, Pass::plain);
    RunPass(path, Pass::password);
    RunPass(path, Pass::rawNames);
    RunPass(path, Pass::modify);  // changes the file: last
    std::filesystem::remove(path);
    return 0;
}
