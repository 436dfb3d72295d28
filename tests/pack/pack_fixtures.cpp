// Test packs: made through the container the way patchtool makes them, read back entry by entry.
#include "tests/pack/pack_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>

#include "archive/zip_container.h"
#include "archive/zip_records.h"
#include "tests/support/temp_dir.h"
#include "tools/pack_names.h"

namespace pack_testing {

std::string NoiseBytes(const std::string& seed, std::size_t size) {
    std::uint64_t state = std::hash<std::string>{}(seed) | 1;
    std::string out(size, '\0');
    for (char& c : out) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state >> 56);
    }
    return out;
}

void MakePack(const std::filesystem::path& path, const std::vector<PackFile>& files, bool encipherData) {
    CZipContainer pack;
    pack.KeepRawNames();
    pack.Open(path.string(), CZipContainer::zipCreate);
    if (encipherData) pack.SetPassword(PackPassword());
    for (const PackFile& file : files) {
        CZipEntry record = PackEntryRecord(file.name);
        if (file.directory) record.externalAttributes = CZipEntry::kAttributeDirectory;
        if (!pack.OpenNewEntry(record, file.directory ? 0 : file.level)) throw std::runtime_error("OpenNewEntry refused");
        pack.WriteNewEntry(file.data.data(), file.data.size());
        pack.CloseNewEntry();
    }
    pack.Close();
}

std::vector<PackEntryRead> ReadPack(const std::filesystem::path& path) {
    CZipContainer pack;
    pack.KeepRawNames();
    pack.Open(path.string(), CZipContainer::zipOpenReadOnly);
    pack.SetPassword(PackPassword());
    pack.DecodeEntryNames();
    std::vector<PackEntryRead> entries;
    for (int i = 0; i < pack.GetCount(); ++i) {
        CZipEntry entry;
        pack.GetEntryInfo(entry, i);
        PackEntryRead read;
        read.name = entry.decodedName;
        read.method = entry.method;
        read.flags = entry.flags;
        read.localHeaderOffset = entry.localHeaderOffset;
        read.crc32 = entry.crc32;
        read.compressedSize = entry.compressedSize;
        read.directory = entry.IsDirectory();
        if (!pack.OpenEntry(i)) throw std::runtime_error("OpenEntry refused: " + read.name);
        char block[4096];
        std::size_t got = 0;
        while ((got = pack.ReadEntry(block, sizeof block)) > 0) read.data.append(block, got);
        if (pack.CloseEntry() != 1) throw std::runtime_error("entry incomplete: " + read.name);
        entries.push_back(read);
    }
    pack.Close();
    return entries;
}

std::vector<std::string> CompressedDataOf(const std::filesystem::path& path) {
    CZipContainer pack;
    pack.KeepRawNames();
    pack.Open(path.string(), CZipContainer::zipOpenReadOnly);
    pack.SetPassword(PackPassword());
    std::vector<std::string> data;
    for (int i = 0; i < pack.GetCount(); ++i) {
        if (!pack.OpenEntry(i)) throw std::runtime_error("OpenEntry refused: entry " + std::to_string(i));
        std::string bytes;
        char block[4096];
        std::size_t got = 0;
        while ((got = pack.ReadEntryCompressed(block, sizeof block)) > 0) bytes.append(block, got);
        if (pack.CloseEntry() != 1) throw std::runtime_error("entry incomplete: " + std::to_string(i));
        data.push_back(bytes);
    }
    pack.Close();
    return data;
}

std::map<std::string, std::string> ContentsOf(const std::vector<PackEntryRead>& entries) {
    std::map<std::string, std::string> contents;
    for (const PackEntryRead& entry : entries) contents[entry.name] = entry.data;
    return contents;
}

std::vector<std::string> NamesOf(const std::vector<PackEntryRead>& entries) {
    std::vector<std::string> names;
    for (const PackEntryRead& entry : entries) names.push_back(entry.name);
    return names;
}

PackTail ReadTail(const std::filesystem::path& path) {
    const std::string bytes = testing_support::ReadFileBytes(path);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = bytes.size() - zip_records::EndRecord::kSize + 1; at-- > 0;) {
        if (zip_records::Get32(data + at) != zip_records::kEndSignature) continue;
        zip_records::EndRecord end;
        end.Parse(data + at);
        PackTail tail;
        tail.directorySize = end.directorySize;
        tail.directoryStart = at - end.directorySize;
        tail.comment = bytes.substr(at + zip_records::EndRecord::kSize, end.commentLength);
        return tail;
    }
    throw std::runtime_error("no end record in " + path.string());
}

void WritePasswordFile(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    const std::string_view password = PackPassword();
    out.write(password.data(), static_cast<std::streamsize>(password.size()));
}

void ExpectPeersPassPack(const std::filesystem::path& directory, const std::filesystem::path& pack) {
    WritePasswordFile(directory / "password");
    const std::string password = "\"$(cat '" + (directory / "password").string() + "')\"";
    const std::string log = (directory / "peer.log").string();
    using testing_support::ReadFileBytes;
    using testing_support::RunShell;
    const std::string quiet = " '" + pack.string() + "' >'" + log + "' 2>&1";
    EXPECT_EQ(RunShell("unzip -t -P " + password + quiet), 0) << ReadFileBytes(log);
    EXPECT_NE(ReadFileBytes(log).find("No errors detected"), std::string::npos) << ReadFileBytes(log);
    EXPECT_EQ(RunShell("7z t -p" + password + quiet), 0) << ReadFileBytes(log);
    EXPECT_NE(ReadFileBytes(log).find("Everything is Ok"), std::string::npos) << ReadFileBytes(log);
}

void RecordingObserver::OnEntryStarted(int index, int count, const std::string& name) {
    started.push_back(std::to_string(index) + "/" + std::to_string(count) + " " + name);
}

}  // namespace pack_testing
