// dlopen-based plug-in loading.
#include "platform/plugin_library.h"

#include <dlfcn.h>

namespace platform {

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

bool PluginLibrary::Load(const std::string& path) {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* failure = handle_ == nullptr ? ::dlerror() : nullptr;
    loadFailure_ = failure != nullptr ? failure : handle_ == nullptr ? "cannot be loaded" : "";
    return handle_ != nullptr;
}

void* PluginLibrary::Find(const char* symbol) const {
    return handle_ == nullptr ? nullptr : ::dlsym(handle_, symbol);
}

}  // namespace platform
