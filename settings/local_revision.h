// The installed revision (updater.revision.txt).
#pragma once

// The revision in ModuleDir + "updater.revision.txt": the first line read the way atoi reads
// (leading blanks, optional sign, digits; anything else ends it; 0 when no number begins it;
// clamped to the int range). A missing or empty file is given the content "0" and reads as 0.
// Failures end the process through FatalExit (module "Revision"): a file that cannot be opened
// for reading and writing at once; after the file-error box, a read or write error, and a
// directory, FIFO, symbolic link (never followed) or device at the path, which is left as it is.
// Worker thread.
int ReadLocalRevision();

// Replaces the file's content with `revision` as "%d" without a line end, atomically: a crash
// leaves the old revision or the new one, never an empty file. A FIFO or a symbolic link at the
// path is replaced itself, never followed. Failures end the process through FatalExit (module
// "Revision"): a regular file that may not be written; after the file-error box, a write error,
// a directory at the path included. Worker thread.
void WriteLocalRevision(int revision);
