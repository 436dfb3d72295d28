// Process-wide values set up at start: the installation directory and the manual-mode flag.
#pragma once

#include <cstdint>
#include <string>

// The installation directory: absolute, "/" separators, ending with "/". Every file the program
// opens by absolute path is ModuleDir followed by a relative name. Written once at start-up on
// the main thread, read by every thread afterwards.
extern std::string ModuleDir;

// 1 when the command line asked for a manual update ("manualy"), else 0. Written at start-up.
extern std::uint8_t ManualMode;
// 1 when the command line asks to verify the installation instead of updating it, 2 to repair it.
extern std::uint8_t VerifyMode;
