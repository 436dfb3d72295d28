// A shared library loaded at run time (LoadLibrary/GetProcAddress/FreeLibrary).
#pragma once

#include <string>

namespace platform {

// Owns one dlopen handle and closes it when destroyed. Main thread; failures are results.
class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library at `path` (a path, never searched for); false when it cannot be loaded,
    // LoadFailure() then saying why.
    bool Load(const std::string& path);
    // Address of an exported symbol, nullptr when there is none.
    void* Find(const char* symbol) const;
    // Why the last Load failed, in the dynamic loader's words (a library it needs that is missing,
    // a file that is no library); empty after a Load that succeeded.
    const std::string& LoadFailure() const { return loadFailure_; }

private:
    void* handle_ = nullptr;
    std::string loadFailure_;
};

}  // namespace platform
