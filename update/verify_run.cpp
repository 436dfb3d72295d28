// updater --verify: the installation checked against the release index of its revision.
#include "platform/exit_process.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "settings/exit_codes.h"
#include "update/update_run.h"
#include "update/verify_steps.h"

namespace update {

void RunVerify(RunState& run) {
    const std::optional<ReleaseIndex> installed = InstalledIndex(run, "verified");
    if (!installed) platform::ExitProcess(kExitNoIndex);
    const ReleaseIndex& index = *installed;

    const std::optional<std::vector<Damage>> checked = CheckWithProgress(run, index);
    // A check the player stopped says nothing of what it did not reach: the dialog ends it.
    if (!checked) return;
    const std::vector<Damage>& damage = *checked;
    const std::uint64_t items = CheckItems(index);
    SetStatus(run, damage.empty() ? "Verified" : "Damaged",
              std::to_string(damage.size()) + " of " + std::to_string(items) + " files damaged or missing");
    platform::MessageBox(DamageText(damage, items), platform::ApplicationName(),
                         damage.empty() ? platform::kNoticeBoxFlags : platform::kFailureBoxFlags);
    platform::ExitProcess(damage.empty() ? kExitSuccess : kExitDamaged);
}

}  // namespace update
