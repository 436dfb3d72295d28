// Fuzz target of the archive layer: arbitrary bytes opened as a zip, every entry read (with each
// inflate engine, which must agree), one removed.
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// What reading every entry gave: per entry, whether it read whole with a right CRC, and the size
// and CRC-32 of the bytes delivered (a refused or failed entry counts alike, whatever the cause).
std::vector<std::string> ReadEverything(CZipContainer& zip) {
    static char block[65536];
    std::vector<std::string> outcome;
    for (int i = 0; i < zip.GetCount(); ++i) {
        CZipEntry entry;
        zip.GetEntryInfo(entry, i);
        zip.FindEntry(entry.GetName(), false);
        std::string data;
        try {
            if (zip.OpenEntry(i)) {
                std::uint64_t size = 0;
                uLong crc = 0;
                std::size_t n = 0;
                while ((n = zip.ReadEntry(block, sizeof block)) > 0) {
                    size += n;
                    crc = crc32(crc, reinterpret_cast<const Bytef*>(block), static_cast<uInt>(n));
                    if (n < sizeof block) break;
                }
                data = zip.CloseEntry() == 1 ? std::to_string(size) + " " + std::to_string(crc) : "(incomplete)";
            } else {
                data = "(refused)";
            }
        } catch (const platform::Exception&) {
            zip.CloseEntry({}, true);
            data = "(failed)";
        }
        outcome.push_back(std::move(data));
    }
    return outcome;
}

enum class Pass { plain, plainZlib, password, rawNames, modify };

std::vector<std::string> RunPass(const std::string& path, Pass pass) {
    std::vector<std::string> outcome;
    CZipContainer zip;
    // The fastest engine everywhere but in one pass, whose outcome must be the same.
    if (pass == Pass::plainZlib) zip.SetInflateEngine(CRawInflater::Engine::zlib);
    try {
        if (pass == Pass::rawNames) zip.KeepRawNames();
        zip.Open(path, pass == Pass::modify ? CZipContainer::zipOpen : CZipContainer::zipOpenReadOnly);
        if (pass != Pass::plain && pass != Pass::plainZlib) zip.SetPassword("pw");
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
        outcome = ReadEverything(zip);
        zip.Close();
    } catch (const platform::Exception&) {
        try {
            zip.Close(true);
        } catch (const platform::Exception&) {
        }
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = InputPath();
    WriteInput(path, data, size);
    if (RunPass(path, Pass::plain) != RunPass(path, Pass::plainZlib)) {
        std::fputs("the inflate engines disagree on this archive\n", stderr);
        std::abort();
    }
    RunPass(path, Pass::password);
    RunPass(path, Pass::rawNames);
    RunPass(path, Pass::modify);  // changes the file: last
    std::filesystem::remove(path);
    return 0;
}
