// The warning about a configured foreign program that is running.
#pragma once

#include "platform/process_list.h"

// Shows the Notice_msnshell text (0x50030, no site number) once for every running process whose
// executable name equals the Block_msnshell text without regard to ASCII letter case, in list
// order. A list that cannot be taken skips the warning. Main thread.
void WarnAboutForeignProcesses(const platform::ProcessLister& processes);
