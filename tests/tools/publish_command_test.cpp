// patchtool publish as an operator runs it: usage and refusals, the archive and its volumes as the
// peers (unzip -t, 7z t) see them, the lists, and publishes killed at any moment.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "archive/zip_container.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/e2e/game_fixtures.h"
#include "tests/pack/pack_fixtures.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/patchtool_run.h"

namespace {

namespace fs = std::filesystem;
using archive_testing::SampleData;
using e2e::GameTree;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using tool_testing::Quoted;
using tool_testing::RunPatchtool;
using tool_testing::ToolRun;

// Counts line feeds, so a message of one line that ends in '\n' counts as 1, and text without a
// final line feed counts one line short. The usage test uses this to require a single line of
// errors.
int LineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Names of the files in a directory (not below it), sorted.
std::set<std::string> FilesIn(const fs::path& directory) {
    // Only direct children are listed, hidden ones too. A leftover ".1202.publishing" directory
    // would therefore show up in the sets compared below.
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(directory)) names.insert(item.path().filename().string());
    return names;
}

// The OLD tree has four loose files and one pack of three entries. The counting cases depend on
// this shape: dropping data/gone.txt makes one file only in OLD, and leaving maps/old.txt out of
// NEW's pack makes one entry only in OLD.
GameTree BaseGame() {
    GameTree tree;
    tree.files = {{"readme.txt", "1.0"}, {"bin/game.dll", SampleData(20000, 1, false)},
                  {"data/gone.txt", "gone"}, {"data/maps/m1.map", SampleData(30000, 2, true)}};
    tree.packs["release/data.pkq"] = {{"maps/a.txt", "a1"}, {"maps/b.txt", "b1"}, {"maps/old.txt", "old"}};
    return tree;
}

// Each test gets four empty temporary directories. SetUp writes OLD, each test writes NEW through
// WriteNew, and the server directory starts existing but empty, so FilesIn(server_) can be
// compared before anything is published.
class PublishCommandTest : public testing::Test {
protected:
    void SetUp() override {
        e2e::WriteTree(old_ / "tree", BaseGame());
        fs::create_directories(server_.Path());
    }
    // Writes NEW (replacing an earlier one).
    void WriteNew(const GameTree& tree) {
        // Clearing first matters because WriteNew may be called on a directory that already holds
        // a tree. A file erased from the GameTree must not survive from that earlier write.
        fs::remove_all(new_ / "tree");
        e2e::WriteTree(new_ / "tree", tree);
    }
    // `options` is appended after a trailing space, so an empty string leaves only a harmless
    // space at the end of the command line.
    ToolRun Publish(int revision, const std::string& options = "") {
        return RunPatchtool(work_, "publish --old " + Quoted((old_ / "tree").string()) + " --new " +
                                       Quoted((new_ / "tree").string()) + " --revision " + std::to_string(revision) +
                                       " --server " + Quoted(server_.Path().string()) + " " + options);
    }
    // Returns the bytes of a file in the server directory, revisions_v2.txt by default, so list
    // contents can be compared exactly, line feeds included.
    std::string List(const char* name = "revisions_v2.txt") const { return ReadFileBytes(server_ / name); }

    TempDir old_;
    TempDir new_;
    TempDir server_;
    TempDir work_;
};

// ---- usage and refusals ----

struct UsageCase {
    // The case name is used both by CaseName for the test name and by operator<< below. `text`
    // only needs to be a substring of stderr.
    const char* name;
    std::string arguments;
    std::string text;
};

// Without this, gtest would print the parameter as raw bytes in failure messages; with it, a
// failure names the case.
std::ostream& operator<<(std::ostream& out, const UsageCase& c) { return out << c.name; }

class PublishUsageTest : public PublishCommandTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(PublishUsageTest, IsAUsageErrorOnOneLine) {
    const ToolRun run = RunPatchtool(work_, "publish " + GetParam().arguments);
    // Exit code 2 marks a usage error, which the refusal tests tell apart from exit code 1.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(LineCount(run.errors), 1) << run.errors;
    EXPECT_NE(run.errors.find(GetParam().text), std::string::npos) << run.errors;
    // None of these command lines name server_, so this checks only that nothing appeared in it.
    EXPECT_TRUE(FilesIn(server_.Path()).empty());
}

// The paths o, n and s need not exist, because every case that uses them expects the arguments to
// be rejected first.
const std::string kTrees = "--old o --new n --server s ";

// The bounds are probed one step outside their limits. 2147483648 is one past the largest 32-bit
// int, 2147483647, and 65535 is one byte under 64 KiB. The last case ends with --old, which has no
// value, and expects the message "unknown option '--old'".
INSTANTIATE_TEST_SUITE_P(
    Usage, PublishUsageTest,
    testing::Values(UsageCase{"no_server", "--old o --new n --revision 1201", "needs --old, --new, --revision and --server"},
                    UsageCase{"no_revision", "--old o --new n --server s", "needs --old"},
                    UsageCase{"revision_with_letters", kTrees + "--revision 12a", "--revision takes a whole number"},
                    UsageCase{"revision_zero", kTrees + "--revision 0", "--revision takes"},
                    UsageCase{"revision_negative", kTrees + "--revision -5", "--revision takes"},
                    UsageCase{"revision_past_int", kTrees + "--revision 2147483648", "--revision takes"},
                    UsageCase{"volume_below_64k", kTrees + "--revision 1201 --volume-size 65535", "--volume-size takes"},
                    UsageCase{"volume_unit_unknown", kTrees + "--revision 1201 --volume-size 64x", "--volume-size takes"},
                    UsageCase{"volume_of_4g", kTrees + "--revision 1201 --volume-size 4g", "--volume-size takes"},
                    UsageCase{"operand", kTrees + "--revision 1201 extra", "publish takes no operands"},
                    UsageCase{"option_without_value", "--new n --server s --revision 1201 --old", "unknown option '--old'"}),
    testing_support::CaseName());

// The two lists are written verbatim before the run, and nullptr leaves the file absent. sameTrees
// keeps NEW identical to OLD. Every string in `texts` must appear in stderr.
struct RefusalCase {
    const char* name;
    const char* revisionList;  // nullptr: none
    const char* prepareList;   // nullptr: none
    int revision;
    bool sameTrees;
    std::vector<std::string> texts;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

class PublishRefusalTest : public PublishCommandTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(PublishRefusalTest, ExplainsAndWritesNothing) {
    const RefusalCase& c = GetParam();
    if (c.revisionList != nullptr) server_.Write("revisions_v2.txt", c.revisionList);
    if (c.prepareList != nullptr) server_.Write("prepare_revision_v2.txt", c.prepareList);
    // The snapshot is compared after the run to show the refusal added or removed no file.
    const auto before = FilesIn(server_.Path());
    GameTree changed = BaseGame();
    // Changing one file makes sure that, in every case but nothing_new, the refusal comes from the
    // lists and not from NEW bringing nothing.
    if (!c.sameTrees) changed.files["readme.txt"] = "1.1";
    WriteNew(changed);

    // --force: these lists were written by hand, with no record of the trees they came from.
    const ToolRun run = Publish(c.revision, "--force");
    EXPECT_EQ(run.exitCode, 1);
    for (const std::string& text : c.texts) EXPECT_NE(run.errors.find(text), std::string::npos) << run.errors;
    // Besides the file set, each list must be byte-for-byte what was written, so a refusal must
    // not rewrite a list, not even to normalise it.
    EXPECT_EQ(FilesIn(server_.Path()), before);
    if (c.revisionList != nullptr) {
        EXPECT_EQ(List(), c.revisionList);
    }
    if (c.prepareList != nullptr) {
        EXPECT_EQ(List("prepare_revision_v2.txt"), c.prepareList);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PublishRefusalTest,
    testing::Values(RefusalCase{"revision_listed", "1201.zip\n1202.z01_02\n1202.zip\n", nullptr, 1202, false,
                                {"revision 1202 is not above revision 1202", "revisions_v2.txt"}},
                    RefusalCase{"revision_below_a_prepared_one", "1201.zip\n", "1205.zip\n", 1204, false,
                                {"not above revision 1205", "prepare_revision_v2.txt"}},
                    RefusalCase{"list_the_updater_rejects", "1201.zip\n1202.ZIP\n", nullptr, 1210, false,
                                {"line 2 ('1202.ZIP')", "correct the list first"}},
                    RefusalCase{"nothing_new", "1201.zip\n", nullptr, 1202, true, {"NEW brings nothing new"}}),
    testing_support::CaseName());

// Both bad paths are planted in one NEW, and both must be reported by the same run, each with its
// own reason. The server stays empty.
TEST_F(PublishCommandTest, PathsTheUpdaterWouldMisplaceAreAllNamed) {
    GameTree changed = BaseGame();
    changed.files["maps/1202/m.txt"] = "dropped folder";
    changed.files["save/slot.backup"] = "staging name";
    WriteNew(changed);
    const ToolRun run = Publish(1202);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("maps/1202/m.txt: a folder named 1202"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("save/slot.backup: its name holds \".backup\""), std::string::npos) << run.errors;
    EXPECT_TRUE(FilesIn(server_.Path()).empty());
}

TEST_F(PublishCommandTest, AServerDirectoryInsideATreeIsRefused) {
    WriteNew(BaseGame());
    // The server path is given with a trailing slash and points below NEW. The expected message
    // names the tree without that slash.
    const ToolRun run = RunPatchtool(work_, "publish --old " + Quoted((old_ / "tree").string()) + " --new " +
                                                Quoted((new_ / "tree").string()) + " --revision 1202 --server " +
                                                Quoted((new_ / "tree/patch/").string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("lies inside the tree " + (new_ / "tree").string()), std::string::npos) << run.errors;
    // The refusal must come before the server directory is created, since tree/patch must not
    // exist afterwards.
    EXPECT_FALSE(fs::exists(new_ / "tree/patch"));
}

TEST_F(PublishCommandTest, MissingTreeIsNamed) {
    // Only OLD is missing; NEW is written, so the error must name OLD's path with ": Not a
    // directory".
    fs::remove_all(old_ / "tree");
    WriteNew(BaseGame());
    const ToolRun run = Publish(1202);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find((old_ / "tree").string() + ": Not a directory"), std::string::npos) << run.errors;
}

// ---- what is written ----

TEST_F(PublishCommandTest, OneArchivePassesUnzipAndCarriesOnlyWhatChanged) {
    // Because the last line has no line feed, the expected list below shows the publish ending
    // "1201.zip" with a line feed before appending "1202.zip\n".
    server_.Write("revisions_v2.txt", "1200.zip\n1201.zip");  // a last line without its line feed
    GameTree changed = BaseGame();
    changed.files.erase("data/gone.txt");
    changed.files["readme.txt"] = "1.1";
    // Non-ASCII UTF-8 bytes appear in both a folder name and a file name. The entry built from
    // them is the only one expected to carry the zip UTF-8 flag.
    changed.files["donn\xC3\xA9" "es/\xED\x95\x9C\xEA\xB8\x80.txt"] = "utf-8 name";
    changed.packs["release/data.pkq"] = {{"maps/a.txt", "a1"}, {"maps/b.txt", "b2"}, {"maps/\xC3\xA9.txt", "new"}};
    changed.packs["release/extra.pkq"] = {{"x.txt", "x"}};
    WriteNew(changed);
    // An empty directory in NEW must appear in the archive as its own entry, "1202/saves/".
    fs::create_directories(new_ / "tree/saves");

    const ToolRun run = Publish(1202, "--force");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // A successful publish creates the prepare list empty, and also adds published_trees.txt and
    // 1202.index next to the archive.
    EXPECT_EQ(List(), "1200.zip\n1201.zip\n1202.zip\n");
    EXPECT_EQ(List("prepare_revision_v2.txt"), "");
    EXPECT_EQ(FilesIn(server_.Path()), (std::set<std::string>{"1202.index", "1202.zip", "prepare_revision_v2.txt",
                                                               "published_trees.txt", "revisions_v2.txt"}));
    EXPECT_EQ(archive_testing::RunIn(server_.Path(), "unzip -t 1202.zip"), 0);

    // Reads the flags of every entry straight from the archive, so the expected map below also
    // shows which entries are present.
    CZipContainer zip;
    zip.Open((server_ / "1202.zip").string(), CZipContainer::zipOpenReadOnly);
    std::map<std::string, bool> utf8Flags;
    for (int i = 0; i < zip.GetCount(); ++i) {
        CZipEntry entry;
        zip.GetEntryInfo(entry, i);
        utf8Flags[entry.name] = (entry.flags & CZipEntry::kFlagUtf8) != 0;
    }
    // Entry names are prefixed with the revision folder "1202/". The unchanged bin/game.dll and
    // data/maps/m1.map are absent, and so is data/gone.txt, which NEW no longer has.
    const std::map<std::string, bool> expected = {{"1202/donn\xC3\xA9" "es/\xED\x95\x9C\xEA\xB8\x80.txt", true},
                                                  {"1202/readme.txt", false},
                                                  {"1202/release/data.pkq", false},
                                                  {"1202/release/extra.pkq", false},
                                                  {"1202/saves/", false}};
    EXPECT_EQ(utf8Flags, expected);
    // Extracting into work_ keeps the archive's folders, which gives work_/1202/release/data.pkq.
    ASSERT_TRUE(zip.ExtractEntry(nullptr, zip.FindEntry("1202/release/data.pkq", true), work_.Path().string()));
    zip.Close();
    // The source pack holds the new and the changed entries only.
    const auto source = pack_testing::ReadPack(work_ / "1202/release/data.pkq");
    // maps/a.txt is unchanged and maps/old.txt is gone from NEW, so neither is in the source pack.
    // maps/b.txt comes first, carrying its new data "b2".
    EXPECT_EQ(pack_testing::NamesOf(source), (std::vector<std::string>{"maps/b.txt", "maps/\xC3\xA9.txt"}));
    EXPECT_EQ(source[0].data, "b2");

    EXPECT_NE(run.output.find("revision 1202 published"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("files:   2 added, 1 changed, 2 unchanged, 1 only in OLD"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("list:    revisions_v2.txt += 1202.zip\n"), std::string::npos) << run.output;
    // Deletions do not fail the publish, whose exit code is 0. They are warned about on stderr,
    // each path on its own line indented by two spaces.
    EXPECT_NE(run.errors.find("warning: 1 file of OLD is not in NEW"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("release/data.pkq: 1 entry of OLD's pack is not in NEW's"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("  data/gone.txt\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("  maps/old.txt\n"), std::string::npos) << run.errors;
}

// ---- counts in the summary and the warnings ----

struct CountCase {
    const char* name;
    // `change` edits a fresh copy of BaseGame. `output` and `errors` are substrings required on
    // stdout and stderr.
    std::function<void(GameTree&)> change;
    std::vector<std::string> output;
    std::vector<std::string> errors;
};

std::ostream& operator<<(std::ostream& out, const CountCase& c) { return out << c.name; }

class PublishCountTest : public PublishCommandTest, public testing::WithParamInterface<CountCase> {};

TEST_P(PublishCountTest, TakesTheRightNumber) {
    const CountCase& c = GetParam();
    GameTree changed = BaseGame();
    c.change(changed);
    WriteNew(changed);
    const ToolRun run = Publish(1202);
    // Every counting case must publish successfully. The counts are checked only after that.
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const std::string& text : c.output) EXPECT_NE(run.output.find(text), std::string::npos) << run.output;
    for (const std::string& text : c.errors) EXPECT_NE(run.errors.find(text), std::string::npos) << run.errors;
}

// In one_of_each the pack gains maps/new.txt, keeps a and b unchanged and drops old, giving 1
// added, 0 changed, 2 unchanged, 1 only in OLD. two_of_each adds n1 and n2, keeps a, and drops b
// and old, giving 2, 0, 1, 2, which also checks the plural wording. In one_entry_of_one_byte,
// readme.txt becomes the single byte "2", which is stored, so its size is 1 both before and after
// compression.
INSTANTIATE_TEST_SUITE_P(
    Counts, PublishCountTest,
    testing::Values(
        CountCase{"one_of_each",
                  [](GameTree& game) {
                      game.files["readme.txt"] = "1.1";
                      game.files.erase("data/gone.txt");
                      game.packs["release/data.pkq"] = {{"maps/a.txt", "a1"}, {"maps/b.txt", "b1"}, {"maps/new.txt", "n"}};
                  },
                  {"archive: 2 entries, ", "in 1 file\n", "release/data.pkq: 1 entry added, 0 changed, 2 unchanged, 1 only in OLD"},
                  {"warning: 1 file of OLD is not in NEW; the updater never deletes files, so installations keep it:",
                   "release/data.pkq: 1 entry of OLD's pack is not in NEW's; the merge never removes entries, so installed packs keep it:"}},
        CountCase{"two_of_each",
                  [](GameTree& game) {
                      game.files["readme.txt"] = "1.1";
                      game.files.erase("data/gone.txt");
                      game.files.erase("bin/game.dll");
                      game.packs["release/data.pkq"] = {{"maps/n1.txt", "1"}, {"maps/n2.txt", "2"}, {"maps/a.txt", "a1"}};
                  },
                  {"release/data.pkq: 2 entries added, 0 changed, 1 unchanged, 2 only in OLD"},
                  {"warning: 2 files of OLD are not in NEW; the updater never deletes files, so installations keep them:",
                   "release/data.pkq: 2 entries of OLD's pack are not in NEW's; the merge never removes entries, so installed packs keep them:"}},
        CountCase{"one_entry_of_one_byte",
                  [](GameTree& game) { game.files["readme.txt"] = "2"; },
                  {"archive: 1 entry, 1 byte before compression, 1 after; ", "bytes in 1 file\n"},
                  {}}),
    testing_support::CaseName());

// What `unzip -v` says of each entry's method ("Stored", "Defl:N"), by name.
std::map<std::string, std::string> UnzipMethods(const TempDir& work, const fs::path& zip) {
    // The listing goes to a file in the work directory, which is then parsed line by line.
    const fs::path listing = work / "unzip-v.txt";
    EXPECT_EQ(testing_support::RunShell("unzip -v " + Quoted(zip.string()) + " >" + Quoted(listing.string())), 0);
    std::map<std::string, std::string> methods;
    std::istringstream lines(ReadFileBytes(listing));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string length, method, size, ratio, date, time, crc, name;
        // unzip -v prints length, method, size, ratio, date, time, CRC and name. Header, separator
        // and totals lines fail either the eight-field read or the method test and are skipped.
        // Every Defl:N, Defl:X and so on is folded to "Defl", so the deflate level does not
        // matter.
        if (fields >> length >> method >> size >> ratio >> date >> time >> crc >> name && (method == "Stored" || method.starts_with("Defl"))) {
            methods[name] = method == "Stored" ? "Stored" : "Defl";
        }
    }
    return methods;
}

// Data that deflating does not shrink (noise, an empty file, a few bytes) is stored, as zip
// stores it; the rest is deflated. unzip and 7z read both.
TEST_F(PublishCommandTest, DataThatDoesNotShrinkIsStored) {
    GameTree changed = BaseGame();
    // The sample flag false gives data expected to be stored, and true gives data expected to be
    // deflated, as the map below shows.
    changed.files["data/movie.bik"] = SampleData(40000, 5, false);
    changed.files["data/empty.txt"] = "";
    changed.files["readme.txt"] = "1.1";
    changed.files["data/notes.txt"] = SampleData(40000, 6, true);
    changed.packs["release/data.pkq"] = {{"maps/a.txt", "a1"}, {"maps/b.txt", SampleData(30000, 8, false)},
                                         {"maps/c.txt", SampleData(30000, 9, true)}};
    WriteNew(changed);
    const ToolRun run = Publish(1202);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The pack is expected Stored as a whole, while its entries keep their own methods inside it,
    // checked further down. The empty file and the three-byte readme are stored as well.
    EXPECT_EQ(UnzipMethods(work_, server_ / "1202.zip"),
              (std::map<std::string, std::string>{{"1202/data/empty.txt", "Stored"},
                                                  {"1202/data/movie.bik", "Stored"},
                                                  {"1202/data/notes.txt", "Defl"},
                                                  {"1202/readme.txt", "Stored"},
                                                  {"1202/release/data.pkq", "Stored"}}));
    EXPECT_EQ(archive_testing::RunIn(server_.Path(), "unzip -t 1202.zip"), 0);
    EXPECT_EQ(archive_testing::RunIn(server_.Path(), "7z t 1202.zip"), 0);

    // The source pack: the changed noise entry stored, the text deflated; both read back.
    CZipContainer zip;
    zip.Open((server_ / "1202.zip").string(), CZipContainer::zipOpenReadOnly);
    ASSERT_TRUE(zip.ExtractEntry(nullptr, zip.FindEntry("1202/release/data.pkq", true), work_.Path().string()));
    zip.Close();
    const auto source = pack_testing::ReadPack(work_ / "1202/release/data.pkq");
    // maps/a.txt keeps "a1" and so is left out. The two changed entries appear in order.
    ASSERT_EQ(pack_testing::NamesOf(source), (std::vector<std::string>{"maps/b.txt", "maps/c.txt"}));
    EXPECT_EQ(source[0].data, SampleData(30000, 8, false));
    const ToolRun listed = RunPatchtool(work_, "list " + Quoted((work_ / "1202/release/data.pkq").string()));
    EXPECT_NE(listed.output.find("maps/b.txt\tstored\t30012\t30000"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("maps/c.txt\tdeflate"), std::string::npos) << listed.output;
}

// Files of a split revision in the server directory, in list order.
std::vector<std::string> SplitFiles(const std::set<std::string>& names, int revision) {
    // Volumes are numbered from .z01 upwards until the first missing number, and the .zip comes
    // last. For example 1202.z01, 1202.z02 and 1202.zip give three files. A volume after a gap is
    // not collected.
    std::vector<std::string> files;
    for (int volume = 1;; ++volume) {
        char name[32];
        std::snprintf(name, sizeof name, "%d.z%02d", revision, volume);
        if (!names.contains(name)) break;
        files.push_back(name);
    }
    files.push_back(std::to_string(revision) + ".zip");
    return files;
}

struct SplitCase {
    const char* name;
    std::size_t noise;     // bytes of incompressible data NEW brings
    bool lowered;          // the archive falls between one and two volumes
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.name; }

class PublishSplitTest : public PublishCommandTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(PublishSplitTest, VolumesPass7zAndTheListNamesThemAll) {
    const SplitCase& c = GetParam();
    GameTree changed = BaseGame();
    // The noise is stored rather than deflated, so its size drives how many 64 KiB volumes the
    // archive needs.
    changed.files["data/movie.bik"] = SampleData(c.noise, 7, false);
    WriteNew(changed);
    const ToolRun run = Publish(1202, "--volume-size 64k");
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const auto names = FilesIn(server_.Path());
    const auto files = SplitFiles(names, 1202);
    // Three files means at least two volumes plus the .zip.
    ASSERT_GE(files.size(), 3u) << run.output;
    // and the two lists, the record of trees and the release index
    EXPECT_EQ(names.size(), files.size() + 4);
    EXPECT_TRUE(names.contains("1202.index"));
    // 64k is 65536 bytes, and no file may exceed it, the final .zip included.
    for (const std::string& file : files) EXPECT_LE(fs::file_size(server_ / file), 65536u) << file;
    char range[32];
    // The range ends at the last volume number, files.size() - 1. With three files the list must
    // be "1202.z01_02\n1202.zip\n".
    std::snprintf(range, sizeof range, "1202.z01_%02zu\n", files.size() - 1);
    EXPECT_EQ(List(), std::string(range) + "1202.zip\n");
    // 7z is given only the .zip and must find and test every volume through it.
    EXPECT_EQ(archive_testing::RunIn(server_.Path(), "7z t 1202.zip"), 0);
    EXPECT_EQ(run.output.find("lowered") != std::string::npos, c.lowered) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Splits, PublishSplitTest,
                         testing::Values(SplitCase{"several_volumes", 300000, false},
                                         // One 64 KiB volume and the zip could not be listed.
                                         SplitCase{"lowered_to_three", 90000, true}),
                         testing_support::CaseName());

TEST_F(PublishCommandTest, PreparedRevisionGoesToThePrepareListAndStaleFilesGo) {
    // Revision 1201 is listed and 1202 is not, so the stale 1202 files below are unlisted
    // leftovers that the publish may replace.
    server_.Write("revisions_v2.txt", "1201.zip\n");
    // What an interrupted earlier publish of 1202 may have left: unlisted, to be replaced.
    server_.Write("1202.z07", "stale");
    server_.Write("1202.zip", "stale");
    server_.Write(".1202.publishing/whole/1202.zip", "stale");
    GameTree changed = BaseGame();
    changed.files["readme.txt"] = "1.2";
    WriteNew(changed);

    // With --prepare the revision goes only to the prepare list. revisions_v2.txt must stay
    // exactly "1201.zip\n".
    const ToolRun run = Publish(1202, "--prepare --volume-size 1m --force");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(List(), "1201.zip\n");
    EXPECT_EQ(List("prepare_revision_v2.txt"), "1202.zip\n");
    // The stale 1202.z07 and the hidden .1202.publishing directory are missing from this set, so
    // both were removed. The stale "1202.zip" was replaced, since unzip -t passes on it below.
    EXPECT_EQ(FilesIn(server_.Path()), (std::set<std::string>{"1202.index", "1202.zip", "prepare_revision_v2.txt",
                                                               "published_trees.txt", "revisions_v2.txt"}));
    EXPECT_EQ(archive_testing::RunIn(server_.Path(), "unzip -t 1202.zip"), 0);
    EXPECT_NE(run.output.find("volumes: none, the archive fits in one"), std::string::npos) << run.output;
}

// ---- interruptions ----

// A publish killed at any moment either lists the revision with every patch file complete, or
// does not list it at all; publishing again then completes it.
TEST_F(PublishCommandTest, AKilledPublishNeverListsAHalfWrittenRevision) {
    GameTree changed = BaseGame();
    // 6 << 20 is 6291456 bytes of noise plus 2 MiB of text, cut into 1 MiB volumes. That makes the
    // publish long enough for the kills below to land while it is writing.
    changed.files["data/movie.bik"] = SampleData(6 << 20, 9, false);
    changed.files["data/maps/m2.map"] = SampleData(2 << 20, 10, true);
    WriteNew(changed);
    // The tool is started directly with an argument vector, not through a shell, so the kill
    // signal reaches the publishing process itself.
    const std::vector<std::string> arguments = {
        PATCHTOOL_PATH, "publish", "--old", (old_ / "tree").string(), "--new", (new_ / "tree").string(),
        "--revision", "1202", "--server", server_.Path().string(), "--volume-size", "1m", "--force"};

    const auto started = std::chrono::steady_clock::now();
    {
        // This uninterrupted run, into a server directory that has no list yet, measures how long
        // a publish takes. It also records the lines it lists for 1202.
        testing_support::ChildProcess whole(arguments, {});
        whole.CloseInput();
        whole.ReadRemainingLines(120000);
        ASSERT_EQ(whole.Wait(120000), 0);
    }
    const auto duration = std::chrono::steady_clock::now() - started;
    const std::string finished = List();
    ASSERT_NE(finished.find("1202.zip"), std::string::npos);
    fs::remove_all(server_.Path());
    fs::create_directories(server_.Path());

    // Each kill lands at a share of the measured time, for example 0.4 of it. Every attempt starts
    // from a fresh server directory holding only "1201.zip\n".
    for (const double share : {0.1, 0.4, 0.7, 0.9, 0.97}) {
        SCOPED_TRACE("killed at " + std::to_string(share));
        fs::remove_all(server_.Path());
        fs::create_directories(server_.Path());
        server_.Write("revisions_v2.txt", "1201.zip\n");
        {
            testing_support::ChildProcess publish(arguments, {});
            publish.CloseInput();
            // The double-scaled duration is converted to microseconds, because sleep_for needs an
            // integral duration.
            std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(duration * share));
            ::kill(publish.Pid(), SIGKILL);
            // Waiting reaps the killed child before the server directory is inspected.
            publish.Wait(10000);
        }
        const std::string list = List();
        // Either the whole run's 1202 lines follow 1201 and the archive tests clean, or the list
        // is untouched. A partial list is neither outcome, so it fails both checks.
        if (list.find("1202") != std::string::npos) {
            // It had finished: every file it lists is complete.
            EXPECT_EQ(list, "1201.zip\n" + finished);
            EXPECT_EQ(archive_testing::RunIn(server_.Path(), "7z t 1202.zip"), 0);
        } else {
            EXPECT_EQ(list, "1201.zip\n");
        }
        // Publishing again after a kill that left 1202 listed must be refused with exit 1, since
        // 1202 is then not above itself. Otherwise it must complete, leaving the same list as the
        // whole run and no .1202.publishing directory.
        const ToolRun again = Publish(1202, "--volume-size 1m --force");
        if (list.find("1202") != std::string::npos) {
            EXPECT_EQ(again.exitCode, 1);
            continue;
        }
        ASSERT_EQ(again.exitCode, 0) << again.errors;
        EXPECT_EQ(List(), "1201.zip\n" + finished);
        EXPECT_EQ(archive_testing::RunIn(server_.Path(), "7z t 1202.zip"), 0);
        EXPECT_FALSE(fs::exists(server_ / ".1202.publishing"));
    }
}

}  // namespace
