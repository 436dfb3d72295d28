// Patch site, installation and event reading for the end-to-end update tests.
#include "tests/e2e/update_session.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "tests/support/test_config.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::JsonEvent;

}  // namespace

void UpdateSessionTest::SetUp() {
    ::setenv("UPDATER_NO_PAUSES", "1", 1);
    if (!testing_support::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
}

void UpdateSessionTest::StartServer(const testing_support::NginxServer::Options& options) {
    server_ = std::make_unique<testing_support::NginxServer>(site_.Path(), options);
}

void UpdateSessionTest::Install(const GameTree& game, int revision, int directlyRun, int windowMode) {
    WriteInstallation(install_.Path(), game,
                      {server_->BaseUrl() + "patch/", revision, directlyRun, windowMode, launches_ / "launches.txt",
                       windowsGame_ ? launches_ / "fake-wine" : fs::path()});
    installed_ = ReadTree(install_.Path());
    installedRevision_ = revision;
}

GameTree UpdateSessionTest::Expected(const Scenario& scenario, const Published& published, int lastRevision,
                                     bool prepared) const {
    GameTree tree = installed_;
    for (const RevisionArchive& archive : scenario.revisions) {
        if (archive.revision > installedRevision_ && archive.revision <= lastRevision) ApplyToModel(tree, archive);
    }
    tree.files["updater.revision.txt"] = std::to_string(lastRevision);
    tree.files["revisions_v2.txt"] = published.revisionList;
    tree.files["prepare_revision_v2.txt"] = published.prepareList;
    if (prepared) {
        for (const RevisionArchive& archive : scenario.prepared) {
            for (const std::string& name : published.patchFiles.at(archive.revision)) {
                tree.files[name] = testing_support::ReadFileBytes(site_ / "patch" / name);
            }
        }
    }
    return tree;
}

std::vector<std::string> UpdateSessionTest::ExpectedStatusLines(const Scenario& scenario,
                                                                const Published& published) const {
    std::vector<std::string> lines = {Text("Checking"), Text("Prepairing")};
    GameTree tree = installed_;
    for (const RevisionArchive& archive : scenario.revisions) {
        if (archive.revision <= installedRevision_) continue;
        const std::string rev = std::to_string(archive.revision);
        for (const std::string& name : published.patchFiles.at(archive.revision)) {
            lines.push_back(Text("Downloading") + " '" + name + "'");
        }
        lines.push_back(Text("Updating") + " '" + rev + "'");
        const std::string label = rev + ".zip ";
        for (const auto& [entry, bytes] : archive.files) {
            const std::string folder = rev + "/";
            const std::string path = entry.starts_with(folder) ? entry.substr(folder.size()) : entry;
            if (tree.packs.contains(path)) {
                lines.push_back(label + Text("Extracting") + " '" + path + ".source'");
                const std::string packName = fs::path(path).filename().string();
                for (const PackItem& item : archive.packItems.at(entry)) {
                    if (!item.directory) lines.push_back(label + Text("Merging") + " '" + packName + " : " + item.name + "'");
                }
            } else if (tree.files.contains(path)) {
                lines.push_back(label + Text("Extracting") + " '" + path + "'");
            }
        }
        ApplyToModel(tree, archive);
    }
    for (const RevisionArchive& archive : scenario.prepared) {
        for (const std::string& name : published.patchFiles.at(archive.revision)) {
            lines.push_back(Text("Downloading") + " '" + name + "'");
        }
    }
    lines.push_back(Text("Complete"));
    return lines;
}

bool UpdateSessionTest::ReadUntil(testing_support::ChildProcess& child, std::vector<JsonEvent>& events,
                                  const std::function<bool(const JsonEvent&)>& until, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const auto line = child.ReadLine(static_cast<int>(left.count()));
        if (!line) return false;
        const auto event = testing_support::ParseJsonEvent(*line);
        EXPECT_TRUE(event) << "not a JSON line: " << *line;
        if (!event) continue;
        events.push_back(*event);
        if (until(*event)) return true;
    }
}

void UpdateSessionTest::ReadRest(testing_support::ChildProcess& child, std::vector<JsonEvent>& events) {
    for (const std::string& line : child.ReadRemainingLines(60000)) {
        const auto event = testing_support::ParseJsonEvent(line);
        EXPECT_TRUE(event) << "not a JSON line: " << line;
        if (event) events.push_back(*event);
    }
}

std::string UpdateSessionTest::Tail(const std::vector<JsonEvent>& events, std::size_t count) {
    std::string text;
    for (std::size_t i = events.size() > count ? events.size() - count : 0; i < events.size(); ++i) {
        text += "\n ";
        for (const auto& [name, value] : events[i].members) text += " " + name + "=\"" + value + "\"";
        for (const auto& [name, value] : events[i].numbers) text += " " + name + "=" + std::to_string(value);
    }
    return text;
}

std::function<bool(const JsonEvent&)> UpdateSessionTest::VarIs(const std::string& name, const std::string& value) {
    return [name, value](const JsonEvent& event) {
        return event.Text("ev") == "var" && event.Text("name") == name && event.Text("value") == value;
    };
}

std::string UpdateSessionTest::PatchFilesNotSentOnce(const std::vector<std::string>& names) const {
    std::map<std::string, std::uintmax_t> sent;
    const std::string folder = "/patch/";
    for (const auto& entry : server_->AccessEntries()) {
        if ((entry.status == "200" || entry.status == "206") && entry.uri.starts_with(folder)) {
            sent[entry.uri.substr(folder.size())] += entry.bytesSent;
        }
    }
    std::string differences;
    for (const std::string& name : names) {
        const std::uintmax_t size = std::filesystem::file_size(site_.Path() / "patch" / name);
        if (sent[name] != size) {
            differences += name + ": " + std::to_string(sent[name]) + " bytes sent of " + std::to_string(size) + "\n";
        }
    }
    return differences;
}

std::string UpdateSessionTest::Text(const std::string& key) { return testing_support::TestConfig::DefaultValue(key); }

}  // namespace e2e
