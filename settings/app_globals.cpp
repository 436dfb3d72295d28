// Storage of the process-wide start-up values.
#include "settings/app_globals.h"

std::string ModuleDir;
std::uint8_t ManualMode = 0;
std::uint8_t VerifyMode = 0;
