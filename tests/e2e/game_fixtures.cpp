// Game installations, patch archives and tree comparison for the end-to-end update tests.
#include "tests/e2e/game_fixtures.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/archive/archive_fixtures.h"
#include "tests/pack/pack_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_config.h"
#include "tests/support/windows_program.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Lowercases byte by byte through unsigned char, so bytes above 0x7F never reach tolower as
// negative values. It lets ".PKQ" suffixes and pack item names compare without regard to case.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsPackPath(const std::string& path) { return Lower(path).ends_with(".pkq"); }

// Wraps text in single quotes for sh, turning each embedded quote into '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Creates missing parent directories and truncates any old content. It throws if the stream
// failed, so a fixture never continues with a short file.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Copies each PackItem into pack_testing's PackFile layout (name, data, level, directory) before
// writing the pack.
void WritePack(const fs::path& path, const std::vector<PackItem>& items) {
    std::vector<pack_testing::PackFile> files;
    for (const PackItem& item : items) files.push_back({item.name, item.data, item.level, item.directory});
    fs::create_directories(path.parent_path());
    pack_testing::MakePack(path, files);
}

// The archive folder ("R/") leaves the path; only my archives' first component can be it.
std::string InstalledPath(const std::string& entry, int revision) {
    // For example, "1201/release/readme.txt" at revision 1201 becomes "release/readme.txt", while
    // "notes1201.txt" has no "1201/" prefix and stays as it is.
    const std::string folder = std::to_string(revision) + "/";
    return entry.starts_with(folder) ? entry.substr(folder.size()) : entry;
}

// Content is shown only up to 40 bytes, so large binary files add just their size to a difference
// report.
std::string Describe(const std::string& bytes) {
    std::ostringstream text;
    text << bytes.size() << " bytes";
    if (bytes.size() <= 40) text << " \"" << bytes << "\"";
    return text.str();
}

// Lists each item with a trailing "/" for directories, its size and its CRC-32 in hex; std::dec
// restores decimal output for the next item's size.
std::string DescribePack(const std::vector<PackItem>& items) {
    std::ostringstream text;
    text << "[";
    for (const PackItem& item : items) {
        text << " " << item.name << (item.directory ? "/" : "") << "(" << item.data.size() << " bytes, CRC "
             << std::hex << archive_testing::Crc32(item.data) << std::dec << ")";
    }
    text << " ]";
    return text.str();
}

}  // namespace

// `scale` multiplies the KiB-based sizes. gulim.fnt (3000 bytes) and click.wav (4000 bytes) keep a
// fixed size. "script/" is a directory item, and grass.dds is written with its level field set to
// 0.
GameTree StockGame(int scale) {
    using archive_testing::SampleData;
    const auto size = [scale](std::size_t kib) { return kib * 1024 * static_cast<std::size_t>(scale); };
    GameTree game;
    game.files["release/readme.txt"] = "Tesmarel, revision 1200\r\n";
    game.files["release/bin/game.dll"] = SampleData(size(40), 11, false);
    game.files["release/bin/net.dll"] = SampleData(size(12), 12, false);
    game.files["release/vyConfig.cfg"] = "[Video]\r\nWidth=1024\r\n";
    game.files["data/maps/m1.map"] = SampleData(size(30), 13, true);
    game.files["data/maps/m2.map"] = SampleData(size(20), 14, true);
    game.files["data/fonts/gulim.fnt"] = SampleData(3000, 15, false);
    game.packs["release/data.pkq"] = {
        {"script/", "", true},
        {"script/main.lua", SampleData(size(8), 21, true)},
        {"script/quest.lua", SampleData(size(6), 22, true)},
        {"texture/stone.dds", SampleData(size(50), 23, false)},
        {"texture/grass.dds", SampleData(size(40), 24, false), false, 0},
        {"model/hero.msh", SampleData(size(30), 25, false)},
    };
    game.packs["release/sound.pkq"] = {
        {"bgm/title.ogg", SampleData(size(60), 31, false)},
        {"sfx/click.wav", SampleData(4000, 32, false)},
    };
    return game;
}

void WriteTree(const fs::path& directory, const GameTree& tree) {
    for (const auto& [path, bytes] : tree.files) WriteBytes(directory / path, bytes);
    for (const auto& [path, items] : tree.packs) WritePack(directory / path, items);
}

// Writes the game tree, then the configuration with the Revisions URL and, only when a runner is
// set, a GameRunner string followed by --fake-wine. It then writes the option file, the current
// revision, and the programs a launch runs.
void WriteInstallation(const fs::path& directory, const GameTree& game, const InstallSettings& settings) {
    WriteTree(directory, game);
    testing_support::TestConfig config;
    config.Set("Revisions", settings.revisionsUrl);
    if (!settings.gameRunner.empty()) {
        config.Append("String", "GameRunner", settings.gameRunner.string() + " --fake-wine");
    }
    config.WriteTo(directory);
    WriteBytes(directory / "zaduvav.option.xml", "<Option DirectlyRun=\"" + std::to_string(settings.directlyRun) +
                                                     "\" WindowMode=\"" + std::to_string(settings.windowMode) +
                                                     "\" ></Option>");
    WriteBytes(directory / "updater.revision.txt", std::to_string(settings.revision));
    // /dev/null as the default lets the recorder script always append somewhere when no launch log
    // was asked for.
    const fs::path log = settings.launchLog.empty() ? fs::path("/dev/null") : settings.launchLog;
    // The recorder appends two lines per launch: its arguments joined by spaces, and the physical
    // working directory.
    const std::string recorder =
        "#!/bin/sh\nprintf '%s\\n%s\\n' \"$*\" \"$(pwd -P)\" >> " + Quote(log.string()) + "\n";
    const fs::path vy = directory / "release/vy.exe";
    const fs::path& runner = settings.gameRunner;
    WriteBytes(vy, runner.empty() ? recorder : testing_support::WindowsProgramStandIn());
    if (!runner.empty()) WriteBytes(runner, recorder);
    // Both programs get mode 0750. An empty runner path is skipped.
    for (const fs::path& program : {vy, runner}) {
        if (program.empty()) continue;
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
}

// Builds a GameTree from disk: regular files only, with relative paths using "/". Packs are parsed
// into items; a pack that fails to parse becomes a file entry carrying the error text, so the
// comparison reports it instead of the read throwing.
GameTree ReadTree(const fs::path& directory) {
    GameTree tree;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = fs::relative(entry.path(), directory).generic_string();
        // The updater's own log tells what it did; it is no part of the game.
        if (path == "updater.log") continue;
        if (IsPackPath(path)) {
            try {
                std::vector<PackItem> items;
                for (const auto& read : pack_testing::ReadPack(entry.path())) {
                    items.push_back({read.name, read.data, read.directory});
                }
                tree.packs[path] = std::move(items);
                continue;
            } catch (const std::exception& failure) {
                tree.files[path] = std::string("<unreadable pack: ") + failure.what() + ">";
                continue;
            }
        }
        tree.files[path] = testing_support::ReadFileBytes(entry.path());
    }
    return tree;
}

// Step 1 rewrites readme.txt and adds data/movie.bik. Any other step rewrites m2.map, rebuilds
// data.pkq from three items (keeping the input's second item), and replaces sound.pkq. `at` throws
// if the input has no data.pkq.
GameTree NextOfChain(const GameTree& tree, int step) {
    using archive_testing::SampleData;
    GameTree next = tree;
    if (step == 1) {
        next.files["release/readme.txt"] = "1.1";
        next.files["data/movie.bik"] = SampleData(150000, 4, false);
    } else {
        next.files["data/maps/m2.map"] = "second map";
        next.packs["release/data.pkq"] = {{"maps/a.txt", "a2"}, tree.packs.at("release/data.pkq")[1], {"maps/c.txt", "c"}};
        next.packs["release/sound.pkq"] = {{"bgm/theme.ogg", SampleData(8000, 5, false)}};
    }
    return next;
}

// Reads the byte at `offset`, XORs it with 0x20 and writes it back at the same offset, so the file
// changes in exactly one byte.
void FlipByte(const fs::path& path, std::streamoff offset) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(offset);
    const char byte = static_cast<char>(file.get() ^ 0x20);
    file.seekp(offset);
    file.put(byte);
}

// Takes a copy and sorts each pack's items by name, so two trees can be compared regardless of
// item order.
GameTree SortedPacks(GameTree tree) {
    for (auto& [path, items] : tree.packs) {
        std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.name < b.name; });
    }
    return tree;
}

bool PackReadable(const fs::path& path) {
    try {
        pack_testing::ReadPack(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Models one revision. A non-pack path replaces the file. A pack not yet installed is taken whole,
// directories included. For an installed pack, each non-directory item removes any old item whose
// name matches without regard to case, then is appended. For example, 1203's "Texture/Stone.dds"
// replaces the stock "texture/stone.dds".
void ApplyToModel(GameTree& tree, const RevisionArchive& archive) {
    for (const auto& [entry, bytes] : archive.files) {
        const std::string path = InstalledPath(entry, archive.revision);
        const auto installed = tree.packs.find(path);
        if (!IsPackPath(path)) {
            tree.files[path] = bytes;
        } else if (installed == tree.packs.end()) {
            tree.packs[path] = archive.packItems.at(entry);
        } else {
            auto& items = installed->second;
            for (const PackItem& item : archive.packItems.at(entry)) {
                if (item.directory) continue;
                std::erase_if(items, [&](const PackItem& old) { return Lower(old.name) == Lower(item.name); });
                items.push_back(item);
            }
        }
    }
}

// Pack entries carry empty bytes in `files` and their content in `packItems`. Each entry is staged
// in a temporary directory and quoted into the zip command line in the archive's own order.
std::vector<std::string> PublishArchive(const fs::path& patchDirectory, const RevisionArchive& archive) {
    testing_support::TempDir staging;
    std::string names;
    for (const auto& [entry, bytes] : archive.files) {
        if (IsPackPath(entry)) {
            WritePack(staging / entry, archive.packItems.at(entry));
        } else {
            WriteBytes(staging / entry, bytes);
        }
        names += " " + Quote(entry);
    }
    fs::create_directories(patchDirectory);
    const std::string rev = std::to_string(archive.revision);
    const fs::path zipPath = patchDirectory / (rev + ".zip");
    const std::string split = archive.splitKiB > 0 ? " -s " + std::to_string(archive.splitKiB) + "k" : "";
    // -D: no folder entries; files in the order given.
    if (archive_testing::RunIn(staging.Path(), "zip -q -X -D" + split + " " + Quote(zipPath.string()) + names) != 0) {
        throw std::runtime_error("zip failed for " + rev);
    }
    std::vector<std::string> patchFiles;
    // Collects R.z01, R.z02 and so on until the first missing number, then appends R.zip last. An
    // unsplit archive yields just {"R.zip"}.
    for (int volume = 1;; ++volume) {
        char name[32];
        std::snprintf(name, sizeof name, "%s.z%02d", rev.c_str(), volume);
        if (!fs::exists(patchDirectory / name)) break;
        patchFiles.push_back(name);
    }
    patchFiles.push_back(rev + ".zip");
    // A split archive must yield at least three files in total and must pass 7z's test, so every
    // split scenario really spans volumes that a common tool can read.
    if (archive.splitKiB > 0) {
        if (patchFiles.size() < 3) throw std::runtime_error("revision " + rev + " did not span two volumes");
        if (archive_testing::RunIn(patchDirectory, "7z t " + Quote(zipPath.string())) != 0) {
            throw std::runtime_error("7z does not accept the split archive " + rev);
        }
    }
    return patchFiles;
}

// For example, {"1202.z01","1202.z02","1202.z03","1202.zip"} gives "1202.z01_03\n1202.zip\n",
// while a single file gives "1202.zip\n".
std::string ListLines(int revision, const std::vector<std::string>& patchFiles) {
    const std::string rev = std::to_string(revision);
    if (patchFiles.size() == 1) return rev + ".zip\n";
    char range[48];
    std::snprintf(range, sizeof range, "%s.z01_%02zu\n", rev.c_str(), patchFiles.size() - 1);
    return range + rev + ".zip\n";
}

// Walks the ZIP local file headers. Name length is read at +26, extra length at +28 and compressed
// size at +18; data starts 30 bytes past the header plus both lengths. The first header whose name
// matches gets 16 bytes XORed in the middle of its compressed data. Entries under 64 bytes, or no
// match, throw.
void DamageEntry(const fs::path& zipPath, const std::string& entryName) {
    std::string bytes = testing_support::ReadFileBytes(zipPath);
    const std::string signature("PK\x03\x04", 4);
    for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
        const std::uint16_t nameLength = archive_testing::Le16(bytes, at + 26);
        const std::uint16_t extraLength = archive_testing::Le16(bytes, at + 28);
        if (bytes.compare(at + 30, nameLength, entryName) != 0) continue;
        const std::uint32_t compressed = archive_testing::Le32(bytes, at + 18);
        const std::size_t data = at + 30 + nameLength + extraLength;
        if (compressed < 64) throw std::runtime_error("entry too small to damage: " + entryName);
        for (std::size_t i = 0; i < 16; ++i) bytes[data + compressed / 2 + i] ^= static_cast<char>(0x5A);
        WriteBytes(zipPath, bytes);
        return;
    }
    throw std::runtime_error("no entry " + entryName + " in " + zipPath.string());
}

// Reports files, then packs, that are missing, different or unexpected. An empty result means the
// trees are equal. Every difference is counted, but only `limit` are printed; for example, with
// limit 2 and 5 differences the output is two lines and "... 3 more".
std::string TreeDifferences(const GameTree& expected, const GameTree& actual, int limit) {
    std::ostringstream out;
    int lines = 0;
    const auto note = [&](const std::string& line) {
        if (lines++ < limit) out << line << "\n";
    };
    const auto compare = [&](const char* kind, const auto& expectedMap, const auto& actualMap, const auto& describe) {
        for (const auto& [path, content] : expectedMap) {
            const auto it = actualMap.find(path);
            if (it == actualMap.end()) {
                note(std::string("missing ") + kind + " " + path);
            } else if (!(it->second == content)) {
                note(std::string(kind) + " " + path + ": expected " + describe(content) + ", got " + describe(it->second));
            }
        }
        for (const auto& [path, content] : actualMap) {
            if (!expectedMap.contains(path)) note(std::string("unexpected ") + kind + " " + path + " " + describe(content));
        }
    };
    compare("file", expected.files, actual.files, Describe);
    compare("pack", expected.packs, actual.packs, DescribePack);
    if (lines > limit) out << "... " << (lines - limit) << " more\n";
    return out.str();
}

// Matches files and directories alike, by lowercased name containing any staging mark. Each path
// is recorded once, even if it contains several marks.
std::vector<std::string> StagingFiles(const fs::path& directory) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = Lower(entry.path().filename().string());
        for (const char* mark : {".backup", ".arrange", ".source", ".copying"}) {
            if (name.find(mark) != std::string::npos) {
                found.push_back(fs::relative(entry.path(), directory).generic_string());
                break;
            }
        }
    }
    return found;
}

std::vector<std::string> VarValues(const std::vector<testing_support::JsonEvent>& events, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& event : events) {
        if (event.Text("ev") == "var" && event.Text("name") == name) values.push_back(event.Text("value"));
    }
    return values;
}

std::vector<testing_support::JsonEvent> EventsOf(const std::vector<testing_support::JsonEvent>& events,
                                                 const std::string& ev) {
    std::vector<testing_support::JsonEvent> found;
    for (const auto& event : events) {
        if (event.Text("ev") == ev) found.push_back(event);
    }
    return found;
}

bool IsBox(const testing_support::JsonEvent& event) { return event.Text("ev") == "box"; }

// The returned predicate copies `start`, so it stays valid after the caller's string is gone.
std::function<bool(const testing_support::JsonEvent&)> StatusStarts(const std::string& start) {
    return [start](const testing_support::JsonEvent& event) {
        return event.Text("ev") == "var" && event.Text("name") == "status" && event.Text("value").starts_with(start);
    };
}

// A single revision, 1201, with a movie of the requested size and a new readme.
Scenario LargeRevisionScenario(std::size_t movieBytes) {
    Scenario scenario;
    scenario.game = StockGame();
    RevisionArchive archive;
    archive.revision = 1201;
    archive.files = {{"1201/data/movies/trailer.bik", archive_testing::SampleData(movieBytes, 501, false)},
                     {"1201/release/readme.txt", "Tesmarel, revision 1201\r\n"}};
    scenario.revisions = {archive};
    return scenario;
}

// 1201 gets a 16 MiB movie and 2000 small sound files, so applying it takes a while. 1202 (700
// KiB, split at 256 KiB) spans several volumes that can be fetched during that time.
Scenario SlowToApplyThenSplitScenario() {
    Scenario scenario = LargeRevisionScenario(16u << 20);
    for (unsigned i = 0; i < 2000; ++i) {
        scenario.revisions.front().files.emplace_back("1201/data/sounds/s" + std::to_string(i) + ".wav",
                                                      archive_testing::SampleData(512, 900 + i, true));
    }
    RevisionArchive split;
    split.revision = 1202;
    split.files = {{"1202/data/movies/intro.bik", archive_testing::SampleData(700u << 10, 1202, false)},
                   {"1202/release/readme.txt", "Tesmarel, revision 1202\r\n"}};
    split.splitKiB = 256;
    scenario.revisions.push_back(split);
    return scenario;
}

// Merges 24 items of 256 KiB each into the installed data.pkq.
Scenario MergeHeavyScenario() {
    Scenario scenario;
    scenario.game = StockGame();
    RevisionArchive archive;
    archive.revision = 1201;
    archive.files = {{"1201/release/data.pkq", ""}};
    for (int i = 0; i < 24; ++i) {
        archive.packItems["1201/release/data.pkq"].push_back(
            {"bulk/" + std::to_string(i) + ".bin",
             archive_testing::SampleData(256u << 10, 700u + static_cast<unsigned>(i), false)});
    }
    scenario.revisions = {archive};
    return scenario;
}

// 1201 includes an entry outside its "1201/" folder. 1202 is split only when splitKiB > 0. 1203
// updates data.pkq with a differently cased name and adds extra.pkq. 1204 is only prepared: it is
// listed in prepare_revision_v2.txt and never applied by ModelAfter.
Scenario StandardScenario(int scale, int splitKiB) {
    using archive_testing::SampleData;
    const auto size = [scale](std::size_t kib) { return kib * 1024 * static_cast<std::size_t>(scale); };
    Scenario scenario;
    scenario.game = StockGame(scale);

    RevisionArchive r1201;
    r1201.revision = 1201;
    r1201.files = {
        {"1201/release/readme.txt", "Tesmarel, revision 1201\r\n"},
        {"1201/release/bin/new.dll", SampleData(size(20), 101, false)},
        {"1201/data/maps/m1.map", SampleData(size(35), 102, true)},
        {"notes1201.txt", "Outside the archive folder.\r\n"},
    };

    RevisionArchive r1202;
    r1202.revision = 1202;
    r1202.splitKiB = splitKiB;
    r1202.files = {
        {"1202/data/movies/intro.bik", SampleData(size(200), 201, false)},
        {"1202/release/bin/game.dll", SampleData(size(50), 202, false)},
        {"1202/data/maps/m2.map", SampleData(size(25), 203, true)},
    };

    RevisionArchive r1203;
    r1203.revision = 1203;
    r1203.files = {
        {"1203/release/data.pkq", ""},
        {"1203/release/readme.txt", "Tesmarel, revision 1203\r\n"},
        {"1203/release/extra.pkq", ""},
    };
    r1203.packItems["1203/release/data.pkq"] = {
        {"texture/", "", true},
        {"script/main.lua", SampleData(size(9), 301, true)},
        {"Texture/Stone.dds", SampleData(size(45), 302, false)},
        {"texture/sky.dds", SampleData(size(70), 303, false)},
        {"script/event/new.lua", SampleData(size(3), 304, true), false, 0},
    };
    r1203.packItems["1203/release/extra.pkq"] = {
        {"extra/a.txt", SampleData(size(5), 311, true)},
        {"extra/b.bin", SampleData(size(7), 312, false)},
    };

    RevisionArchive r1204;
    r1204.revision = 1204;
    r1204.files = {
        {"1204/release/readme.txt", "Tesmarel, revision 1204\r\n"},
        {"1204/data/maps/m3.map", SampleData(size(24), 401, false)},
    };

    scenario.revisions = {r1201, r1202, r1203};
    scenario.prepared = {r1204};
    return scenario;
}

// Both list files are written even when empty, so the server always has something to answer for
// them.
Published PublishScenario(const fs::path& siteRoot, const Scenario& scenario) {
    Published published;
    for (const RevisionArchive& archive : scenario.revisions) {
        published.patchFiles[archive.revision] = PublishArchive(siteRoot / "patch", archive);
        published.revisionList += ListLines(archive.revision, published.patchFiles[archive.revision]);
    }
    for (const RevisionArchive& archive : scenario.prepared) {
        published.patchFiles[archive.revision] = PublishArchive(siteRoot / "patch", archive);
        published.prepareList += ListLines(archive.revision, published.patchFiles[archive.revision]);
    }
    WriteBytes(siteRoot / "patch/revisions_v2.txt", published.revisionList);
    WriteBytes(siteRoot / "patch/prepare_revision_v2.txt", published.prepareList);
    return published;
}

// Applies listed revisions up to `lastRevision` in scenario order; prepared revisions never enter
// the model.
GameTree ModelAfter(const Scenario& scenario, int lastRevision) {
    GameTree tree = scenario.game;
    for (const RevisionArchive& archive : scenario.revisions) {
        if (archive.revision <= lastRevision) ApplyToModel(tree, archive);
    }
    return tree;
}

// Returns once two reads 50 ms apart match and are non-empty, so a file still being written is not
// returned half done. On timeout it returns the last read, which may be empty or partial.
std::string WaitForFile(const fs::path& path, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string previous;
    bool seen = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(path)) {
            std::string current = testing_support::ReadFileBytes(path);
            if (seen && current == previous && !current.empty()) return current;
            seen = true;
            previous = std::move(current);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return previous;
}

}  // namespace e2e
