// The highest release sequence this installation has accepted (updater.sequence.txt, beside
// updater.revision.txt): a mirror cannot roll the installation back to an older signed release.
#pragma once

#include <cstdint>

namespace update {

inline constexpr const char* kAcceptedSequenceName = "updater.sequence.txt";

// The sequence in ModuleDir + kAcceptedSequenceName; 0 when the file does not exist. Throws
// ReleaseRefused naming the cause when something else stands there (a symbolic link is refused,
// never followed), it cannot be read, or it holds other than a plain decimal. Worker thread.
std::uint64_t ReadAcceptedSequence();

// Replaces the file's content with `sequence` atomically: a crash leaves the old number or the
// new one. Throws ReleaseRefused naming the cause when it cannot be written. Worker thread.
void WriteAcceptedSequence(std::uint64_t sequence);

}  // namespace update
