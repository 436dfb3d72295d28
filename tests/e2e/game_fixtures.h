// Game installations and patch servers for the end-to-end update tests: the trees are built from
// a model, and the same model predicts what an installation holds after revisions are applied.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/json_line.h"

namespace e2e {

// One entry of a pack as the game reads it: deciphered name and data.
struct PackItem {
    std::string name;
    std::string data;
    bool directory = false;
    int level = -1;  // how it is written: -1 deflated, 0 stored (ignored when compared)
    bool operator==(const PackItem& other) const {
        return name == other.name && data == other.data && directory == other.directory;
    }
};

// Plain files and packs of a directory tree, by relative path with "/".
struct GameTree {
    std::map<std::string, std::string> files;
    std::map<std::string, std::vector<PackItem>> packs;
};

// A revision archive as published: entries in archive order (paths inside the archive, e.g.
// "1201/release/readme.txt" or "notes.txt" outside the archive folder). An entry whose path ends
// in ".pkq" is written as a pack made of `packItems[path]`.
struct RevisionArchive {
    int revision = 0;
    std::vector<std::pair<std::string, std::string>> files;
    std::map<std::string, std::vector<PackItem>> packItems;
    // Split into volumes of this many KiB (zip -s); 0 for one plain zip.
    int splitKiB = 0;
};

// The game as installed at revision 1200: a few folders, release/data.pkq and release/sound.pkq.
// `scale` multiplies the size of the larger files (1 gives a few hundred KiB in all).
GameTree StockGame(int scale = 1);

// Settings of an installation beside its files.
struct InstallSettings {
    std::string revisionsUrl;
    int revision = 1200;
    int directlyRun = 0;
    int windowMode = 0;
    // File to which release/vy.exe appends its arguments and its working directory.
    std::filesystem::path launchLog;
    // When set, release/vy.exe is a Windows program and this runner (a script written here)
    // starts it: the runner appends its words and working directory to `launchLog`, and the
    // configuration names it as GameRunner, with the word "--fake-wine" before the program.
    std::filesystem::path gameRunner;
};

// Writes the tree, updater.config.xml, zaduvav.option.xml, updater.revision.txt and the game's
// stand-in release/vy.exe (a shell script, or a Windows program and its runner) into `directory`.
void WriteInstallation(const std::filesystem::path& directory, const GameTree& game,
                       const InstallSettings& settings);

// Writes the tree's files and packs under `directory`.
void WriteTree(const std::filesystem::path& directory, const GameTree& tree);

// Reads a tree back: packs (".pkq") through their deciphered entries; an unreadable pack shows
// as a plain file holding "<unreadable pack: reason>".
GameTree ReadTree(const std::filesystem::path& directory);

// The tree after the updater applied `archive` to `tree`: the archive folder is dropped, an
// installed pack gets the source pack's entries merged (same names replaced, new ones appended),
// anything else is written in place.
void ApplyToModel(GameTree& tree, const RevisionArchive& archive);

// Patch files (names in list order) written for `archive` into `patchDirectory` by Info-ZIP's
// zip; a split archive is checked with 7z and must have at least two volumes.
std::vector<std::string> PublishArchive(const std::filesystem::path& patchDirectory,
                                        const RevisionArchive& archive);

// The revisions_v2.txt line(s) of published patch files: "R.zip", or "R.z01_NN" and "R.zip".
std::string ListLines(int revision, const std::vector<std::string>& patchFiles);

// Damages the data of the archive entry `entryName` in the zip file at `zipPath` (flips bytes in
// the middle of its stored data), so that reading it fails.
void DamageEntry(const std::filesystem::path& zipPath, const std::string& entryName);

// The revisions the release-index tests publish over a base tree, step 1 and step 2: 1 changes
// release/readme.txt and brings data/movie.bik (150,000 bytes that do not compress: split into
// 64 KiB volumes, its entry runs over volumes), 2 changes data/maps/m2.map, merges into
// release/data.pkq (maps/a.txt changed, maps/b.txt kept, maps/c.txt new) and brings
// release/sound.pkq.
GameTree NextOfChain(const GameTree& tree, int step);

// Flips one bit of the byte at `offset` of the file, in place.
void FlipByte(const std::filesystem::path& path, std::streamoff offset);

// The tree with every pack's entries in name order: a merge appends, so installations are
// compared by the set of their entries.
GameTree SortedPacks(GameTree tree);

// Whether the file opens as a pack and every entry reads back with a matching CRC.
bool PackReadable(const std::filesystem::path& path);

// Describes where two trees differ (empty when they are equal), at most `limit` lines.
std::string TreeDifferences(const GameTree& expected, const GameTree& actual, int limit = 20);

// Relative paths of files whose names hold a staging mark (".backup", ".arrange", ".source",
// ".copying"), any letter case.
std::vector<std::string> StagingFiles(const std::filesystem::path& directory);

// The values of the "var" events for `name`, in order.
std::vector<std::string> VarValues(const std::vector<testing_support::JsonEvent>& events,
                                   const std::string& name);
// Every event of kind `ev`.
std::vector<testing_support::JsonEvent> EventsOf(const std::vector<testing_support::JsonEvent>& events,
                                                 const std::string& ev);
// Whether the event is a box.
bool IsBox(const testing_support::JsonEvent& event);
// Whether the event sets the status line to a text that starts with `start`.
std::function<bool(const testing_support::JsonEvent&)> StatusStarts(const std::string& start);

// The usual patch set over StockGame(scale): 1201 a plain zip (one entry outside its folder),
// 1202 split into volumes of `splitKiB`, 1203 a source pack merged into release/data.pkq (with
// replacements, additions, a name in other letter case and a folder entry) and a new pack,
// and 1204 published only in the prepare list.
struct Scenario {
    GameTree game;
    std::vector<RevisionArchive> revisions;
    std::vector<RevisionArchive> prepared;
};
Scenario StandardScenario(int scale = 1, int splitKiB = 64);
// StockGame() and one revision 1201 holding a movie of `movieBytes` random bytes and a readme:
// served slowly, its download lasts long enough for a player to act during it.
Scenario LargeRevisionScenario(std::size_t movieBytes);
// StockGame(), a 1201 of a 16 MiB movie and 2000 small files, whose application lasts long enough
// (each file is staged, written and renamed) for a test to hold the run there, then 1202 in
// 256 KiB volumes: the next revision is fetched while the one before is applied.
Scenario SlowToApplyThenSplitScenario();
// StockGame() and one revision 1201 bringing a source pack of 24 entries of 256 KiB for the
// installed release/data.pkq: its merge lasts long enough for a player to act during it.
Scenario MergeHeavyScenario();

// What a scenario's archives became on the server (under siteRoot/patch/).
struct Published {
    std::string revisionList;
    std::string prepareList;
    std::map<int, std::vector<std::string>> patchFiles;  // by revision
};
Published PublishScenario(const std::filesystem::path& siteRoot, const Scenario& scenario);

// The game tree after every revision of the scenario up to `lastRevision` was applied.
GameTree ModelAfter(const Scenario& scenario, int lastRevision);

// Waits up to `timeoutMs` for a file to exist and stop growing; its bytes ("" when it never came).
std::string WaitForFile(const std::filesystem::path& path, int timeoutMs);

}  // namespace e2e
