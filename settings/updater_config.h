// The configuration record (updater.config.xml): three addresses and every text the updater shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// One string per key of the configuration file, named after the key. Filled once by LoadConfig
// on the main thread; read-only afterwards and read by every thread without locks.
struct UpdaterConfigRecord {
    // Addresses ("URL" elements).
    std::string Revisions;
    std::string Notice;
    std::string Home;
    // Texts ("String" elements), in the order in which they are read and checked.
    std::string Checking;
    std::string Prepairing;
    std::string Downloading;
    std::string Updating;
    std::string Repairing;
    std::string Arranging;
    std::string Extracting;
    std::string Merging;
    std::string MergingWarning;
    std::string Complete;
    std::string Fail;
    std::string Close;
    std::string Cancel;
    std::string Start;
    std::string DirectlyRun;
    std::string WindowMode;
    std::string CancelQuestion;
    std::string Option;
    std::string Update;
    std::string Block_msnshell;
    std::string Notice_msnshell;
    std::string UpdaterConfigXMLNotExist;
    std::string UpdaterConfigXMLError;
    std::string UpdaterRevisionTxtNotExist;
    std::string FailedFlashPlayerInit;
    std::string DuplicatedRunImpossible;
    std::string CannotRunVy_exe;
    std::string UpdaterOptionXMLError;
    std::string CannotOpenUpdaterOptionXML;
    std::string PrefixError;
    std::string CannotOpenFlashOCX;
    std::string FailedConnectServer;
    std::string FailedDownLoadList;
    std::string FailedAnalysisDownLoadList;
    std::string FailedDownLoadFile;
    std::string FailedUpdateFile;
    std::string FailedDownLoadPrepareList;
    std::string FailedAnalyDnLoadPrepareList;
    // Optional texts: empty when the file does not give them, and then never reported missing.
    std::string NotEnoughDiskSpace;
    std::string UpdateStopped;
    // The program that starts the game's Windows programs, as a command line (wine, umu-run, a
    // path with arguments), and the Wine prefix it gets (relative to the installation).
    std::string GameRunner;
    std::string WinePrefix;
    // The publisher's minisign public keys (one-line form), separated by spaces: when there is
    // one, the run installs only what a release manifest signed with one of them names. Empty:
    // releases are not checked.
    std::string ReleaseKey;
    // The status line while a failed download waits to be tried again ({try}, {tries},
    // {seconds}), and the most bytes a second downloads receive ("500K", "2M"; empty or 0: no
    // limit).
    std::string RetryingDownload;
    std::string DownloadRateLimit;
    // What the notice view says when the notice page cannot be loaded, and the captions of the
    // boxes' buttons, in the language of the other texts.
    std::string NoticeNotLoaded;
    std::string ButtonYes;
    std::string ButtonNo;
    std::string ButtonOk;
    // The question the player's repair command asks once damage is found.
    std::string RepairQuestion;
};

extern UpdaterConfigRecord UpdaterConfig;

// One key of the file: its name, the site reported when it is missing (0: never reported) and
// the field it fills.
struct ConfigKey {
    const char* key;
    int site;
    std::string UpdaterConfigRecord::*field;
};

// The keys of "URL" elements, then those of "String" elements, each in checking order.
std::span<const ConfigKey> ConfigUrlKeys();
std::span<const ConfigKey> ConfigStringKeys();

// The site of the box for a configuration file that cannot be read.
inline constexpr int kSiteConfigMissing = 76;
// The site of the box for a DownloadRateLimit that is not a rate.
inline constexpr int kSiteDownloadRateLimit = 185;
// Built-in messages for a configuration file that is missing or unreadable, and for a missing
// key when the file does not configure UpdaterConfigXMLError.
inline constexpr const char* kConfigMissingText =
    "There is not a updater.config.xml. Reinstall Tesmarel!";
inline constexpr const char* kConfigWrongVersionText =
    "The version of updater.config.xml is not right. Reinstall Tesmarel!";

// Built-in message for too little free disk space, used when the file gives no NotEnoughDiskSpace
// text. {needed} and {available} stand for whole megabytes.
inline constexpr const char* kNotEnoughDiskSpaceText =
    "There is not enough free disk space to update: {needed} MB are needed, {available} MB are "
    "available.";

// Built-in status line of a download that waits to be tried again, used when the file gives no
// RetryingDownload text.
inline constexpr const char* kRetryingDownloadText = "Download failed; retrying ({try} of {tries}) in {seconds} s";

// Built-in text for a notice page that cannot be loaded, used when the file gives none.
inline constexpr const char* kNoticeNotLoadedText = "The notice could not be loaded.";

// The text of an optional key, or `builtIn` when the file gives none. Any thread.
std::string TextOrBuiltIn(const std::string& configured, const char* builtIn);

// The NotEnoughDiskSpace text, or the built-in one when the file gives none, with {needed} and
// {available} replaced by these numbers of megabytes. Any thread.
std::string NotEnoughDiskSpaceMessage(std::uint64_t neededMb, std::uint64_t availableMb);

// Built-in question of the player's repair command, used when the file gives none.
inline constexpr const char* kRepairQuestionText = "Repair them now? Only the damaged files are downloaded again.";

// Built-in status of a run the player stopped, used when the file gives no UpdateStopped text.
inline constexpr const char* kUpdateStoppedText = "Update stopped. Press Update to resume it.";

// Reads ModuleDir + "updater.config.xml" into UpdaterConfig and its DownloadRateLimit into
// MaxDownloadRate, or ends the process through FatalExit (module "Config") when the file cannot be
// read or parsed, a key is missing or empty, or DownloadRateLimit is not a rate.
// The boxes' buttons take the file's ButtonYes, ButtonNo and ButtonOk captions before any key is
// checked, so that even the box of a missing key speaks the file's language.
void LoadConfig();
