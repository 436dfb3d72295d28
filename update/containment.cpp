// The containment test of paths written below the installation.
#include "update/containment.h"

#include "platform/file_status.h"
#include "platform/file_system.h"

namespace update {

std::string ResolvedPath(const std::string& root) { return platform::RealPath(root).value_or(std::string()); }

bool Containment::LandsInside(std::string path) {
    if (installation_.empty()) return false;
    for (;;) {
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return false;
        path.erase(slash);
        const auto known = verdicts_.find(path);
        if (known != verdicts_.end()) return known->second;
        if (!platform::GetLinkStatus(path)) continue;
        const std::string real = ResolvedPath(path);
        const bool inside = real == installation_ ||
                            (real.size() > installation_.size() &&
                             real.compare(0, installation_.size(), installation_) == 0 &&
                             real[installation_.size()] == '/');
        verdicts_.emplace(path, inside);
        return inside;
    }
}

}  // namespace update
