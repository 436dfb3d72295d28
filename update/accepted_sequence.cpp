// Reading and writing of the accepted release sequence.
#include "update/accepted_sequence.h"

#include <cerrno>
#include <charconv>
#include <string>

#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/system_error_text.h"
#include "platform/text_file.h"
#include "settings/app_globals.h"
#include "update/release_refused.h"

namespace update {

namespace {

// Twenty digits hold every 64-bit number; a larger file is not one of ours.
constexpr std::uint64_t kMaxSequenceFileBytes = 32;

std::string SequencePath() { return ModuleDir + kAcceptedSequenceName; }

[[noreturn]] void Refuse(const std::string& cause) {
    throw ReleaseRefused(std::string(kAcceptedSequenceName) + ": " + cause);
}

}  // namespace

std::uint64_t ReadAcceptedSequence() {
    const auto bytes = platform::ReadRegularFileAtMost(SequencePath(), kMaxSequenceFileBytes,
                                                       platform::FinalLink::Refuse);
    if (!bytes) {
        if (errno == ENOENT) return 0;
        Refuse(platform::SystemErrorText(errno));
    }
    std::uint64_t sequence = 0;
    const char* end = bytes->data() + bytes->size();
    const auto [stop, error] = std::from_chars(bytes->data(), end, sequence);
    if (bytes->empty() || error != std::errc() || stop != end) Refuse("not a decimal number");
    return sequence;
}

void WriteAcceptedSequence(std::uint64_t sequence) {
    platform::AtomicFileWriter file(SequencePath());
    if (!file.Open()) Refuse(platform::SystemErrorText(errno));
    try {
        file.Write(std::to_string(sequence));
        file.Commit();
    } catch (const platform::FileException& error) {
        Refuse(error.what());
    }
}

}  // namespace update
