// Hand-made zip archives and peer-tool helpers for the archive tests.
#include "tests/archive/archive_fixtures.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

#include "archive/zip_cipher.h"
#include "tests/support/temp_dir.h"

namespace archive_testing {

std::uint16_t Le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                      (static_cast<unsigned char>(bytes.at(at + 1)) << 8));
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(Le16(bytes, at)) | (static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16);
}

void PutLe16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<char>(value & 0xFF);
    bytes.at(at + 1) = static_cast<char>(value >> 8);
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    PutLe16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    PutLe16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

namespace {

void Append16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void Append32(std::string& out, std::uint32_t value) {
    Append16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    Append16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

FixtureEntry MakeEntry(std::string name, std::string data, std::uint16_t method) {
    FixtureEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    entry.method = method;
    return entry;
}

std::string RawDeflate(const std::string& data, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

std::uint32_t Crc32(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string BuildZip(const FixtureArchive& archive, FixtureLayout* layout) {
    std::string out = archive.prefix;
    std::string central;
    FixtureLayout positions;
    for (const FixtureEntry& e : archive.entries) {
        const std::uint32_t crc = e.crcOverride.value_or(Crc32(e.data));
        std::string payload = e.storedOverride ? *e.storedOverride : e.method == 8 ? RawDeflate(e.data) : e.data;
        std::uint16_t flags = e.extraFlags;
        if (e.descriptor) flags |= 0x0008;
        if (!e.password.empty()) {
            flags |= 0x0001;
            std::string header = "0123456789";
            header.push_back(static_cast<char>(e.descriptor ? (e.modTime & 0xFF) : ((crc >> 16) & 0xFF)));
            header.push_back(static_cast<char>(e.descriptor ? (e.modTime >> 8) : (crc >> 24)));
            payload = CZipCipher::EncodeText(e.password, header + payload);
        }
        const std::uint32_t compressed = e.compressedOverride.value_or(static_cast<std::uint32_t>(payload.size()));
        const std::uint32_t uncompressed = e.uncompressedOverride.value_or(static_cast<std::uint32_t>(e.data.size()));
        const std::size_t offset = out.size() - archive.prefix.size();
        positions.localHeaders.push_back(out.size());
        Append32(out, 0x04034B50);
        Append16(out, 20);
        Append16(out, e.localFlagsOverride.value_or(flags));
        Append16(out, e.localMethodOverride.value_or(e.method));
        Append16(out, e.modTime);
        Append16(out, e.modDate);
        Append32(out, e.descriptor ? 0 : crc);
        Append32(out, e.descriptor ? 0 : compressed);
        Append32(out, e.descriptor ? 0 : uncompressed);
        Append16(out, static_cast<std::uint16_t>(e.name.size()));
        Append16(out, static_cast<std::uint16_t>(e.extra.size()));
        out += e.name;
        out += e.extra;
        positions.dataStarts.push_back(out.size());
        out += payload;
        if (e.descriptor) {
            if (e.descriptorSignature) Append32(out, 0x08074B50);
            Append32(out, crc);
            Append32(out, compressed);
            Append32(out, uncompressed);
        }
        Append32(central, 0x02014B50);
        Append16(central, 20);
        Append16(central, 20);
        Append16(central, flags);
        Append16(central, e.method);
        Append16(central, e.modTime);
        Append16(central, e.modDate);
        Append32(central, crc);
        Append32(central, compressed);
        Append32(central, uncompressed);
        Append16(central, static_cast<std::uint16_t>(e.name.size()));
        Append16(central, static_cast<std::uint16_t>(e.extra.size()));
        Append16(central, static_cast<std::uint16_t>(e.comment.size()));
        Append16(central, 0);
        Append16(central, 0);
        Append32(central, e.externalAttributes);
        Append32(central, static_cast<std::uint32_t>(offset));
        central += e.name;
        central += e.extra;
        central += e.comment;
    }
    positions.centralDirectory = out.size();
    const std::size_t directoryOffset = out.size() - archive.prefix.size();
    out += central;
    positions.endRecord = out.size();
    Append32(out, 0x06054B50);
    Append16(out, 0);
    Append16(out, 0);
    Append16(out, static_cast<std::uint16_t>(archive.entries.size()));
    Append16(out, static_cast<std::uint16_t>(archive.entries.size()));
    Append32(out, static_cast<std::uint32_t>(central.size()));
    Append32(out, static_cast<std::uint32_t>(directoryOffset));
    Append16(out, static_cast<std::uint16_t>(archive.comment.size()));
    out += archive.comment;
    if (layout != nullptr) *layout = positions;
    return out;
}

std::string SampleData(std::size_t size, unsigned seed, bool compressible) {
    std::string out;
    out.reserve(size);
    std::uint32_t state = seed * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        if (compressible) {
            out += "line " + std::to_string(state % 1000) + " of the sample text\n";
        } else {
            out.push_back(static_cast<char>(state >> 24));
        }
    }
    out.resize(size);
    return out;
}

std::vector<CRawInflater::Engine> InflateEngines() {
    std::vector<CRawInflater::Engine> engines{CRawInflater::Engine::zlib};
    if (CRawInflater::Available(CRawInflater::Engine::isal)) engines.push_back(CRawInflater::Engine::isal);
    return engines;
}

const char* EngineName(CRawInflater::Engine engine) { return engine == CRawInflater::Engine::isal ? "isal" : "zlib"; }

std::string ReadWholeEntry(CZipContainer& zip, int index, std::size_t blockSize, int* closeResult) {
    std::string out;
    if (!zip.OpenEntry(index)) throw std::runtime_error("OpenEntry refused");
    std::string block(blockSize, '\0');
    for (;;) {
        const std::size_t n = zip.ReadEntry(block.data(), block.size());
        out.append(block.data(), n);
        if (n < blockSize) break;
    }
    const int result = zip.CloseEntry();
    if (closeResult != nullptr) *closeResult = result;
    return out;
}

int RunIn(const std::filesystem::path& directory, const std::string& command) {
    return testing_support::RunShell("cd '" + directory.string() + "' && " + command + " >/dev/null 2>&1");
}

std::filesystem::path WriteVolumes(const std::filesystem::path& directory, const std::string& title,
                                   const std::vector<std::string>& volumes) {
    std::filesystem::path last;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        char extension[32];
        std::snprintf(extension, sizeof extension, ".z%02u", static_cast<unsigned>(i + 1));
        const bool isLast = i + 1 == volumes.size();
        const auto path = directory / (title + (isLast ? std::string(".zip") : std::string(extension)));
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(volumes[i].data(), static_cast<std::streamsize>(volumes[i].size()));
        if (isLast) last = path;
    }
    return last;
}

bool EndsWithZip64Records(const std::string& bytes) {
    constexpr std::size_t kEndAndLocator = 22 + 20;
    return bytes.size() >= kEndAndLocator + 56 && Le32(bytes, bytes.size() - kEndAndLocator) == 0x07064B50 &&
           Le32(bytes, bytes.size() - kEndAndLocator - 56) == 0x06064B50;
}

}  // namespace archive_testing
