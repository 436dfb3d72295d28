// Room left on the file system of the installation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace update {

// Bytes an unprivileged process may still write on the file system holding path; nothing when
// the system cannot tell.
using FreeSpaceQuery = std::optional<std::uint64_t> (*)(const std::string& path);

// The platform's answer for the file system holding path.
std::optional<std::uint64_t> QueryFreeSpace(const std::string& path);

// The query the update run uses; QueryFreeSpace unless replaced. Replace it only while no run is
// going (tests); nullptr restores QueryFreeSpace.
FreeSpaceQuery CurrentFreeSpaceQuery();
void SetFreeSpaceQuery(FreeSpaceQuery query);

// False, after the NotEnoughDiskSpace box, when the installation's file system has fewer than
// `needed` bytes left: a full disk would otherwise fail the update half-way, or starve the game.
// A file system that cannot tell is given the benefit of the doubt.
bool EnoughRoom(std::uint64_t needed);

}  // namespace update
