// Millisecond clock and sleeps (timeGetTime, Sleep).
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a steady clock, wrapping at 2^32 like timeGetTime. Any thread.
std::uint32_t SteadyMilliseconds();

// Sleeps `ms` milliseconds; 0 only yields the processor to other threads.
void SleepMs(std::uint32_t ms);

}  // namespace platform
