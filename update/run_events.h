// What the update run tells whoever shows it, and what it asks of it.
#pragma once

#include <cstdint>
#include <string>

namespace update {

// What the current-file bar counts in FileAmount.
enum class AmountKind { Bytes, Items };

// The run's one way out to the dialog. Implemented by the dialog, which posts each call as a
// typed message to its window (suppressing repeated values), and by tests with a recorder. Called
// on the worker thread; no call blocks on the window.
class RunEvents {
public:
    virtual ~RunEvents() = default;

    virtual void StatusLine(const std::string& line) = 0;
    // Percent of the whole run; not clamped.
    virtual void TotalPercent(int percent) = 0;
    // Percent of the current file or merge.
    virtual void FilePercent(int percent) = 0;
    // Bytes of the file being fetched, or entries of the pack being merged, done and in total.
    virtual void FileAmount(int done, int total, AmountKind kind) = 0;
    // Bytes of the archive entry being extracted, done and in total: shown as they come, every
    // one of them, beside the filtered values above.
    virtual void EntryProgress(std::uint64_t done, std::uint64_t total) = 0;
    // Bytes of the file being fetched, done and in total (0: unknown), with the smoothed speed in
    // bytes per second (0: not known yet). All three 0 when no transfer is going.
    virtual void TransferProgress(std::uint64_t done, std::uint64_t total, std::uint64_t bytesPerSecond) = 0;
    // The main button's caption.
    virtual void ButtonText(const std::string& caption) = 0;
    // Starts the game. The run ends the process right after it.
    virtual void LaunchGame() = 0;
};

// FilePercent of done/total: 0 when either is 0.
void ReportFileProgress(RunEvents& events, std::uint64_t done, std::uint64_t total);

}  // namespace update
