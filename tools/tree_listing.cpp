// Walking a game tree into its listing.
#include "tools/tree_listing.h"

#include <algorithm>

TreeListing ListTree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    TreeListing listing;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string relative = item.path().lexically_relative(root).generic_string();
        if (item.is_symlink() && item.is_directory()) {
            listing.skipped.push_back(relative);
        } else if (item.is_directory()) {
            listing.directories.push_back(relative);
            if (fs::is_empty(item.path())) listing.emptyDirectories.push_back(relative);
        } else if (item.is_regular_file()) {
            listing.files[relative] = item.file_size();
        } else {
            listing.skipped.push_back(relative);
        }
    }
    std::sort(listing.directories.begin(), listing.directories.end());
    std::sort(listing.emptyDirectories.begin(), listing.emptyDirectories.end());
    std::sort(listing.skipped.begin(), listing.skipped.end());
    return listing;
}
