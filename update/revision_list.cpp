// Parsing of the revision list files.
#include "update/revision_list.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>

#include "settings/app_globals.h"
#include "rules/list_line.h"
#include "settings/local_revision.h"
#include "platform/text_file.h"

namespace update {

bool ParseList(const std::string& name, PatchVolumeList& list,
               const StopFlag& stopRequested) {
    const auto localRevision = static_cast<std::uint32_t>(ReadLocalRevision());
    const auto bytes = platform::ReadRegularFile(ModuleDir + name);
    if (!bytes) return false;
    std::this_thread::yield();
    if (stopRequested) return false;

    std::string_view rest = *bytes;
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        const std::string line = platform::FirstTextLine(rest);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        if (!ParseListLine(localRevision, line, list)) return false;
        std::this_thread::yield();
        if (stopRequested) return false;
    }
    std::stable_sort(list.begin(), list.end(), PatchVolumeBefore);
    return true;
}

}  // namespace update
