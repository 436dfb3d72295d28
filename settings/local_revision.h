// The installed revision (updater.revision.txt).
#pragma once

// The revision in ModuleDir + "updater.revision.txt": the first line read the way atoi reads
// (leading blanks, optional sign, digits; anything else ends it; 0 when no number begins it;
// clamped to the int range). A missing or empty file is given the content "0" and reads as 0.
// Failures end the process through FatalExit (module "Revision"). Worker thread.
int ReadLocalRevision();

// Replaces the file's content with `revision` as "%d" without a line end, atomically: a crash
// leaves the old revision or the new one, never an empty file. Failures end the process through
// FatalExit (module "Revision"). Worker thread.
void WriteLocalRevision(int revision);
