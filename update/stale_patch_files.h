// Patch files of revisions already installed, left behind by a run that was killed or cancelled.
#pragma once

namespace update {

// Removes from the top of ModuleDir every patch file of a revision at or below
// `installedRevision` (R.zip, R.zNN as VolumeFileName names them) and the leftovers of its
// download (NAME.part, NAME.part.validator). Files of newer revisions, the prepared one's
// included, are kept, and so is anything else. A negative revision (a damaged revision file)
// removes nothing. The clean-up is best effort: a directory that cannot be listed or a file that
// cannot be removed is left as it is. Worker thread.
void RemoveStalePatchFiles(int installedRevision);

}  // namespace update
