// Loading of updater.config.xml into UpdaterConfig.
#include "settings/updater_config.h"

#include <cerrno>

#include "settings/app_globals.h"
#include "settings/download_rate.h"
#include "settings/fatal_exit.h"
#include "settings/placeholder_text.h"
#include "settings/settings_file_cause.h"
#include "platform/message_box.h"
#include "platform/text_file.h"
#include "xml/xml_node.h"

UpdaterConfigRecord UpdaterConfig;

namespace {

using R = UpdaterConfigRecord;

constexpr ConfigKey kUrlKeys[] = {
    {"Revisions", 143, &R::Revisions},
    {"Notice", 144, &R::Notice},
    {"Home", 145, &R::Home},
};

constexpr ConfigKey kStringKeys[] = {
    {"Checking", 147, &R::Checking},
    {"Prepairing", 148, &R::Prepairing},
    {"Downloading", 149, &R::Downloading},
    {"Updating", 150, &R::Updating},
    {"Repairing", 151, &R::Repairing},
    {"Arranging", 152, &R::Arranging},
    {"Extracting", 153, &R::Extracting},
    {"Merging", 154, &R::Merging},
    {"MergingWarning", 155, &R::MergingWarning},
    {"Complete", 156, &R::Complete},
    {"Fail", 157, &R::Fail},
    {"Close", 158, &R::Close},
    {"Cancel", 159, &R::Cancel},
    {"Start", 160, &R::Start},
    {"DirectlyRun", 161, &R::DirectlyRun},
    {"WindowMode", 162, &R::WindowMode},
    {"CancelQuestion", 163, &R::CancelQuestion},
    {"Option", 164, &R::Option},
    {"Update", 165, &R::Update},
    {"Block_msnshell", 166, &R::Block_msnshell},
    {"Notice_msnshell", 167, &R::Notice_msnshell},
    {"UpdaterConfigXMLNotExist", 168, &R::UpdaterConfigXMLNotExist},
    // Never reported missing: an empty one is replaced by the built-in text first.
    {"UpdaterConfigXMLError", 0, &R::UpdaterConfigXMLError},
    {"UpdaterRevisionTxtNotExist", 170, &R::UpdaterRevisionTxtNotExist},
    {"FailedFlashPlayerInit", 171, &R::FailedFlashPlayerInit},
    {"DuplicatedRunImpossible", 172, &R::DuplicatedRunImpossible},
    {"CannotRunVy_exe", 173, &R::CannotRunVy_exe},
    {"UpdaterOptionXMLError", 174, &R::UpdaterOptionXMLError},
    {"CannotOpenUpdaterOptionXML", 175, &R::CannotOpenUpdaterOptionXML},
    {"PrefixError", 176, &R::PrefixError},
    {"CannotOpenFlashOCX", 177, &R::CannotOpenFlashOCX},
    {"FailedConnectServer", 178, &R::FailedConnectServer},
    {"FailedDownLoadList", 179, &R::FailedDownLoadList},
    {"FailedAnalysisDownLoadList", 180, &R::FailedAnalysisDownLoadList},
    {"FailedDownLoadFile", 181, &R::FailedDownLoadFile},
    {"FailedUpdateFile", 182, &R::FailedUpdateFile},
    {"FailedDownLoadPrepareList", 183, &R::FailedDownLoadPrepareList},
    {"FailedAnalyDnLoadPrepareList", 184, &R::FailedAnalyDnLoadPrepareList},
};

// Keys of "String" elements that may be missing: read, never checked.
constexpr ConfigKey kOptionalStringKeys[] = {
    {"NotEnoughDiskSpace", 0, &R::NotEnoughDiskSpace},
    {"UpdateStopped", 0, &R::UpdateStopped},
    {"GameRunner", 0, &R::GameRunner},
    {"WinePrefix", 0, &R::WinePrefix},
    {"ReleaseKey", 0, &R::ReleaseKey},
    {"RetryingDownload", 0, &R::RetryingDownload},
    {"DownloadRateLimit", 0, &R::DownloadRateLimit},
    {"NoticeNotLoaded", 0, &R::NoticeNotLoaded},
    {"ButtonYes", 0, &R::ButtonYes},
    {"ButtonNo", 0, &R::ButtonNo},
    {"ButtonOk", 0, &R::ButtonOk},
    {"RepairQuestion", 0, &R::RepairQuestion},
};

// "Value" of the first element whose "Key" is `key`; empty when there is none. An element
// without "Key" or "Value" counts as absent.
std::string FirstValueFor(const std::vector<XmlNode*>& elements, const char* key) {
    for (const XmlNode* element : elements) {
        const XmlAttribute* keyAttribute = element->FindAttribute("Key");
        if (keyAttribute == nullptr || keyAttribute->value != key) continue;
        if (const XmlAttribute* value = element->FindAttribute("Value")) return value->value;
    }
    return {};
}

void ReadKeys(const XmlNode& root, const char* elementName, std::span<const ConfigKey> keys) {
    const auto elements = root.FindChildren(elementName);
    for (const ConfigKey& entry : keys) UpdaterConfig.*entry.field = FirstValueFor(elements, entry.key);
}

std::string ConfigPath() { return ModuleDir + "updater.config.xml"; }

std::string MissingKeyCause(const char* elementName, const char* key) {
    return ConfigPath() + ": no <" + elementName + " Key=\"" + key + "\" Value=\"...\"/> with a value";
}

// The captions the file gives the boxes' buttons; English where it gives none.
platform::BoxButtonLabels ConfiguredButtonLabels() {
    platform::BoxButtonLabels labels;
    labels.yes = TextOrBuiltIn(UpdaterConfig.ButtonYes, labels.yes.c_str());
    labels.no = TextOrBuiltIn(UpdaterConfig.ButtonNo, labels.no.c_str());
    labels.ok = TextOrBuiltIn(UpdaterConfig.ButtonOk, labels.ok.c_str());
    return labels;
}

void CheckKeys(const char* elementName, std::span<const ConfigKey> keys) {
    for (const ConfigKey& entry : keys) {
        if (entry.site != 0 && (UpdaterConfig.*entry.field).empty()) {
            FatalExit("Config", entry.site,
                      WithCause(UpdaterConfig.UpdaterConfigXMLError, MissingKeyCause(elementName, entry.key)));
        }
    }
}

}  // namespace

std::span<const ConfigKey> ConfigUrlKeys() { return kUrlKeys; }
std::span<const ConfigKey> ConfigStringKeys() { return kStringKeys; }

std::string TextOrBuiltIn(const std::string& configured, const char* builtIn) {
    return configured.empty() ? std::string(builtIn) : configured;
}

std::string NotEnoughDiskSpaceMessage(std::uint64_t neededMb, std::uint64_t availableMb) {
    const std::string text = TextOrBuiltIn(UpdaterConfig.NotEnoughDiskSpace, kNotEnoughDiskSpaceText);
    return FillPlaceholders(text, {{"{needed}", std::to_string(neededMb)},
                                   {"{available}", std::to_string(availableMb)}});
}

void LoadConfig() {
    UpdaterConfig.UpdaterConfigXMLNotExist = kConfigMissingText;
    const auto bytes = platform::ReadRegularFile(ConfigPath());
    if (!bytes) {
        const std::string cause = FileErrorCause(ConfigPath(), errno);
        FatalExit("Config", kSiteConfigMissing, WithCause(UpdaterConfig.UpdaterConfigXMLNotExist, cause));
    }
    const std::string text = platform::JoinTextLines(*bytes);

    XmlNode root;
    XmlParseOptions options;
    root.Load(text.c_str(), options);
    if (options.errorOccurred) {
        const std::string cause = ParseErrorCause(ConfigPath(), *bytes, text, options);
        FatalExit("Config", 91, WithCause(UpdaterConfig.UpdaterConfigXMLNotExist, cause));
    }
    ReadKeys(root, "URL", kUrlKeys);
    ReadKeys(root, "String", kStringKeys);
    ReadKeys(root, "String", kOptionalStringKeys);
    platform::SetBoxButtonLabels(ConfiguredButtonLabels());

    if (UpdaterConfig.UpdaterConfigXMLError.empty()) {
        UpdaterConfig.UpdaterConfigXMLError = kConfigWrongVersionText;
    }
    CheckKeys("URL", kUrlKeys);
    CheckKeys("String", kStringKeys);
    const auto rate = ParseDownloadRate(UpdaterConfig.DownloadRateLimit);
    if (!rate) {
        FatalExit("Config", kSiteDownloadRateLimit,
                  WithCause(UpdaterConfig.UpdaterConfigXMLError,
                            ConfigPath() + ": <String Key=\"DownloadRateLimit\" Value=\"" +
                                UpdaterConfig.DownloadRateLimit + "\"/> is not " + kDownloadRateRule));
    }
    MaxDownloadRate = *rate;
}
