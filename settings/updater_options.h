// The player's two choices (zaduvav.option.xml): window mode and starting the game directly.
#pragma once

#include <atomic>
#include <cstdint>

// The option record. Both 0 before loading. Written on the main thread (loading, skin commands)
// while the worker reads them (to start the game), so each choice is an atomic byte.
struct UpdaterOptionsRecord {
    UpdaterOptionsRecord() = default;
    UpdaterOptionsRecord(std::uint8_t windowMode, std::uint8_t directlyRun)
        : WindowMode(windowMode), DirectlyRun(directlyRun) {}
    UpdaterOptionsRecord(const UpdaterOptionsRecord& other) { *this = other; }
    UpdaterOptionsRecord& operator=(const UpdaterOptionsRecord& other) {
        WindowMode = other.WindowMode.load();
        DirectlyRun = other.DirectlyRun.load();
        return *this;
    }

    std::atomic<std::uint8_t> WindowMode{0};
    std::atomic<std::uint8_t> DirectlyRun{0};
};

extern UpdaterOptionsRecord UpdaterOptions;

// Reads ModuleDir + "zaduvav.option.xml" into UpdaterOptions; a missing file is created with both
// choices off. Anything else there that is not a readable regular file (a directory, a FIFO, a
// symbolic link, which is never followed, a file that may not be read) is left as it is: the
// file-error box names it and the choices stay off. A malformed file ends the process through
// FatalExit (module "Option"). Main thread.
void LoadOptions();

// Replaces the option file with UpdaterOptions, atomically: readers and a crash see the old file
// or the whole new one. A FIFO or a symbolic link at the path is replaced itself, never followed.
// A regular file that may not be written ends the process (FatalExit); an error while writing,
// a directory in the file's place included, shows the file-error box and the run goes on with
// the old entry in place. Main thread.
void SaveOptions();
