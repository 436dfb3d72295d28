// The steps verify and repair share: the installed revision's index, and the check with progress.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rules/release_index.h"
#include "update/installation_check.h"
#include "update/run_state.h"

namespace update {

// Settles what an interrupted run left, then fetches the index of the installed revision over a
// connection of its own (checked against the release when releases are signed), with the status
// "Verifying" and the bars at 0; when it cannot be had, nothing, after a box and a status line
// saying why, `action` naming what could not be done ("verified").
std::optional<ReleaseIndex> InstalledIndex(RunState& run, const std::string& action);

// Checks the installation against index on every core, with progress (files, bytes, percent) on
// the status line and bars, and names each damaged or missing item on the status line. Nothing
// when the player stopped the check.
std::optional<std::vector<Damage>> CheckWithProgress(RunState& run, const ReleaseIndex& index);

// Each item on a line of its own ("\npath (reason)"), the first 20, then how many more there are.
std::string NamedInBox(const std::vector<Damage>& items);

// "N files are damaged or missing:" and the first of them by name, or that all are intact.
std::string DamageText(const std::vector<Damage>& damage, std::uint64_t items);

}  // namespace update
