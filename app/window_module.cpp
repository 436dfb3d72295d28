// Finding, loading and entering the window's module.
#include "app/window_module.h"

#include "platform/file_status.h"
#include "platform/module_path.h"
#include "platform/plugin_library.h"
#include "ui/front/gtk/gtk_module_entry.h"

std::vector<std::string> WindowModuleCandidates(const std::string& moduleDir) {
    std::vector<std::string> candidates;
    const std::string beside = platform::ExecutableDirectory();
    if (!beside.empty()) candidates.push_back(beside + ui::gtk::kGtkModuleFile);
    if (!moduleDir.empty()) candidates.push_back(platform::AsDirectoryPath(moduleDir) + ui::gtk::kGtkModuleFile);
    return candidates;
}

std::unique_ptr<ui::FrontEnd> OpenWindowModule(const std::vector<std::string>& candidates, bool probe,
                                               std::istream& probeInput, std::ostream& probeOutput,
                                               std::string& failure) {
    std::string path;
    for (const std::string& candidate : candidates) {
        if (platform::GetFileStatus(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) {
        failure = std::string("its module ") + ui::gtk::kGtkModuleFile + " is not installed (looked for:";
        for (const std::string& candidate : candidates) failure += " " + candidate;
        failure += ")";
        return nullptr;
    }
    // Held for the rest of the process: the window's code and GTK's types must outlive the
    // front-end, and GTK cannot be unloaded.
    static auto* const module = new platform::PluginLibrary;
    if (!module->Load(path)) {
        failure = "its module cannot be loaded: " + module->LoadFailure();
        return nullptr;
    }
    const auto entry = reinterpret_cast<ui::gtk::GtkModuleEntry>(module->Find(ui::gtk::kGtkModuleEntryName));
    if (entry == nullptr) {
        failure = path + " is not the window's module (it has no " + ui::gtk::kGtkModuleEntryName + ")";
        return nullptr;
    }
    return std::unique_ptr<ui::FrontEnd>(entry(probe, probeInput, probeOutput, failure));
}
