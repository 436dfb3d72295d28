// Loading and saving of zaduvav.option.xml.
#include "settings/updater_options.h"

#include <cerrno>
#include <string>

#include "settings/app_globals.h"
#include "settings/fatal_exit.h"
#include "settings/settings_file_cause.h"
#include "settings/updater_config.h"
#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/file_error_box.h"
#include "platform/text_file.h"
#include "xml/xml_node.h"

UpdaterOptionsRecord UpdaterOptions;

namespace {

std::string OptionFilePath() { return ModuleDir + "zaduvav.option.xml"; }

// A value counts as on when it holds the digit 1 anywhere ("10" is on, "true" is off).
std::uint8_t OptionFlag(const XmlNode& root, const char* name, int missingSite) {
    const XmlAttribute* attribute = root.FindAttribute(name);
    if (attribute == nullptr) {
        FatalExit("Option", missingSite,
                  WithCause(UpdaterConfig.UpdaterOptionXMLError, OptionFilePath() + ": no " + name + " attribute"));
    }
    return attribute->value.find('1') != std::string::npos ? 1 : 0;
}

}  // namespace

void LoadOptions() {
    UpdaterOptions = {};
    const auto bytes = platform::ReadRegularFile(OptionFilePath(), platform::FinalLink::Refuse);
    if (!bytes) {
        const int error = errno;
        // Only a missing file is created. Whatever else stands there (a directory, a FIFO, a
        // link, a file that may not be read) may hold the player's choices or cannot be
        // replaced: it is reported and left alone, and the run goes on with both choices off.
        if (error == ENOENT) {
            SaveOptions();
        } else {
            platform::ShowFileErrorBox(platform::FileException(error, OptionFilePath()));
        }
        return;
    }
    const std::string text = platform::JoinTextLines(*bytes);
    XmlNode root;
    XmlParseOptions options;
    root.Load(text.c_str(), options);
    if (options.errorOccurred) {
        const std::string cause = ParseErrorCause(OptionFilePath(), *bytes, text, options);
        FatalExit("Option", 34, WithCause(UpdaterConfig.UpdaterOptionXMLError, cause));
    }
    UpdaterOptions.DirectlyRun = OptionFlag(root, "DirectlyRun", 37);
    UpdaterOptions.WindowMode = OptionFlag(root, "WindowMode", 42);
}

void SaveOptions() {
    XmlNode root;
    // A copy of the defaults: the record also receives the parse's outcome.
    XmlParseOptions parseOptions = DefaultParseOptions;
    root.Load("<Option></Option>", parseOptions);
    if (root.AddAttribute("DirectlyRun", std::to_string(UpdaterOptions.DirectlyRun.load())) == nullptr) {
        FatalExit("Option", 58, UpdaterConfig.UpdaterOptionXMLError);
    }
    if (root.AddAttribute("WindowMode", std::to_string(UpdaterOptions.WindowMode.load())) == nullptr) {
        FatalExit("Option", 61, UpdaterConfig.UpdaterOptionXMLError);
    }
    platform::AtomicFileWriter file(OptionFilePath());
    if (!file.Open()) {
        const std::string cause = FileErrorCause(OptionFilePath(), errno);
        FatalExit("Option", 65, WithCause(UpdaterConfig.CannotOpenUpdaterOptionXML, cause));
    }
    XmlWriteOptions writeOptions = DefaultWriteOptions;
    try {
        file.Write(platform::ToTextMode(root.ToXmlText(writeOptions)));
        file.Commit();
    } catch (const platform::FileException& error) {
        platform::ShowFileErrorBox(error);
    }
}
