// Revision numbers read from text (the revision file, list lines).
#pragma once

// The atoi reading of a revision line: leading blanks, an optional sign, digits; anything else
// ends it; 0 when no number begins it; clamped to the int range.
int RevisionFromLine(const char* line);
