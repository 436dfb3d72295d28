// Whether a path written below the installation lands inside it.
#pragma once

#include <string>
#include <unordered_map>

namespace update {

// path with its links resolved; empty when it cannot be resolved (for the installation: then
// nothing lands inside).
std::string ResolvedPath(const std::string& root);

// Tells whether a file written below the installation lands inside it: the deepest directory on
// its way that exists, links followed, lies within the installation. A link inside the
// installation must not carry a patch's files elsewhere. Each directory's verdict is looked up
// once per object; the extraction itself refuses a folder swapped for a link later.
class Containment {
public:
    explicit Containment(std::string installation) : installation_(std::move(installation)) {}

    bool LandsInside(std::string path);

private:
    std::string installation_;
    std::unordered_map<std::string, bool> verdicts_;
};

}  // namespace update
