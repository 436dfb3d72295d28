// The complete English test configuration.
#include "tests/support/test_config.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace testing_support {
namespace {

const std::vector<std::pair<std::string, std::string>>& UrlDefaults() {
    static const std::vector<std::pair<std::string, std::string>> urls = {
        {"Revisions", "http://127.0.0.1:9/patch/"},
        {"Notice", "http://127.0.0.1:9/notice.html"},
        {"Home", "http://127.0.0.1:9/"},
    };
    return urls;
}

const std::vector<std::pair<std::string, std::string>>& StringDefaults() {
    static const std::vector<std::pair<std::string, std::string>> strings = {
        {"Checking", "Looking for updates"},
        {"Prepairing", "Getting ready"},
        {"Downloading", "Downloading"},
        {"Updating", "Updating"},
        {"Repairing", "Repairing"},
        {"Arranging", "Arranging"},
        {"Extracting", "Extracting"},
        {"Merging", "Merging"},
        {"MergingWarning", "Please wait until merging ends."},
        {"Complete", "Done"},
        {"Fail", "Failed"},
        {"Close", "Close"},
        {"Cancel", "Cancel"},
        {"Start", "Start"},
        {"DirectlyRun", "Start directly"},
        {"WindowMode", "Window mode"},
        {"CancelQuestion", "Cancel the update?"},
        {"Option", "Options"},
        {"Update", "Update"},
        {"Block_msnshell", "msnshell.exe"},
        {"Notice_msnshell", "Please close msnshell first."},
        {"UpdaterConfigXMLNotExist", "The configuration file is missing."},
        {"UpdaterConfigXMLError", "The configuration file is outdated."},
        {"UpdaterRevisionTxtNotExist", "The revision file cannot be used."},
        {"FailedFlashPlayerInit", "The skin player cannot start."},
        {"DuplicatedRunImpossible", "The updater is already running."},
        {"CannotRunVy_exe", "The game cannot be started."},
        {"UpdaterOptionXMLError", "The option file is damaged."},
        {"CannotOpenUpdaterOptionXML", "The option file cannot be written."},
        {"PrefixError", "A staged file cannot be settled."},
        {"CannotOpenFlashOCX", "The player plug-in cannot be loaded."},
        {"FailedConnectServer", "The server cannot be reached."},
        {"FailedDownLoadList", "The revision list cannot be downloaded."},
        {"FailedAnalysisDownLoadList", "The revision list cannot be read."},
        {"FailedDownLoadFile", "A patch cannot be downloaded."},
        {"FailedUpdateFile", "A patch cannot be applied."},
        {"FailedDownLoadPrepareList", "The prepare list cannot be downloaded."},
        {"FailedAnalyDnLoadPrepareList", "The prepare list cannot be read."},
    };
    return strings;
}

}  // namespace

TestConfig::TestConfig() {
    for (const auto& [key, value] : UrlDefaults()) entries_.push_back({"URL", key, value});
    for (const auto& [key, value] : StringDefaults()) entries_.push_back({"String", key, value});
}

std::string TestConfig::DefaultValue(const std::string& key) {
    for (const auto* table : {&UrlDefaults(), &StringDefaults()}) {
        for (const auto& [name, value] : *table) {
            if (name == key) return value;
        }
    }
    throw std::invalid_argument("no configuration key " + key);
}

TestConfig& TestConfig::Drop(const std::string& key) {
    std::erase_if(entries_, [&](const Entry& entry) { return entry.key == key; });
    return *this;
}

TestConfig& TestConfig::Set(const std::string& key, const std::string& value) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.key == key; });
    if (it == entries_.end()) throw std::invalid_argument("no configuration key " + key);
    it->value = value;
    return *this;
}

TestConfig& TestConfig::Append(const std::string& element, const std::string& key,
                               const std::string& value) {
    entries_.push_back({element, key, value});
    return *this;
}

std::string TestConfig::Text() const {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Updater>\r\n";
    for (const Entry& entry : entries_) {
        text += "\t<" + entry.element + " Key=\"" + entry.key + "\" Value=\"" + entry.value +
                "\" />\r\n";
    }
    text += "</Updater>\r\n";
    return text;
}

void TestConfig::WriteTo(const std::filesystem::path& directory) const {
    std::ofstream out(directory / "updater.config.xml", std::ios::binary | std::ios::trunc);
    out << Text();
    if (!out) throw std::runtime_error("cannot write the test configuration");
}

}  // namespace testing_support
