// Entries at settings file paths for the table tests of the option and revision files.
#include "tests/settings/settings_file_entry.h"

#include <sys/stat.h>

#include <stdexcept>

#include "tests/support/unprivileged.h"

namespace app_testing {

namespace fs = std::filesystem;

void PrintTo(SettingsEntry entry, std::ostream* os) {
    switch (entry) {
        case SettingsEntry::RegularFile: *os << "RegularFile"; return;
        case SettingsEntry::Missing: *os << "Missing"; return;
        case SettingsEntry::Directory: *os << "Directory"; return;
        case SettingsEntry::Fifo: *os << "Fifo"; return;
        case SettingsEntry::DanglingLink: *os << "DanglingLink"; return;
        case SettingsEntry::LinkOutside: *os << "LinkOutside"; return;
        case SettingsEntry::Unreadable: *os << "Unreadable"; return;
    }
}

void PlaceSettingsEntry(SettingsEntry entry, const testing_support::TempDir& directory, const std::string& name,
                        const std::string& content, const testing_support::TempDir& outside,
                        const std::string& outsideContent) {
    testing_support::GiveToUnprivilegedUser(directory.Path());
    testing_support::GiveToUnprivilegedUser(outside.Path());
    const fs::path path = directory / name;
    const fs::path target = outside / "target";
    switch (entry) {
        case SettingsEntry::RegularFile:
        case SettingsEntry::Unreadable:
            testing_support::GiveToUnprivilegedUser(directory.Write(name, content));
            if (entry == SettingsEntry::Unreadable) fs::permissions(path, fs::perms::none);
            return;
        case SettingsEntry::Missing:
            return;
        case SettingsEntry::Directory:
            directory.Write(name + "/kept", "kept");
            fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
            return;
        case SettingsEntry::Fifo:
            if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read);
            return;
        case SettingsEntry::DanglingLink:
            fs::create_symlink(target, path);
            return;
        case SettingsEntry::LinkOutside:
            testing_support::GiveToUnprivilegedUser(outside.Write("target", outsideContent));
            fs::create_symlink(target, path);
            return;
    }
}

std::string DescribeSettingsEntry(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    switch (status.type()) {
        case fs::file_type::not_found: return "missing";
        case fs::file_type::fifo: return "fifo";
        case fs::file_type::symlink: return "link";
        case fs::file_type::directory: {
            std::string picture = "directory [";
            for (const auto& inner : fs::directory_iterator(path)) picture += inner.path().filename().string();
            return picture + "]";
        }
        case fs::file_type::regular: {
            const fs::perms kept = status.permissions();
            fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
            std::string picture = "file " + testing_support::ReadFileBytes(path);
            fs::permissions(path, kept);
            return picture;
        }
        default: return "other";
    }
}

}  // namespace app_testing
