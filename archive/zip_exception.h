// The archive layer's failure: a cause code and the path of the archive that was open.
#pragma once

#include <string>

#include "platform/exception.h"

// Raised for every archive-format or data failure (bad records, CRC, password, zlib errors).
// Thrown by value, caught by reference (as itself or as platform::Exception together with the
// file exceptions of the volume store). Immutable; safe to copy across threads.
class CZipException : public platform::Exception {
public:
    // Causes stored in the exception; the internal codes raised by the layer map onto them.
    enum Cause {
        generic = 1,          // any other code
        badDataMove = 2,      // code 1: removal moved fewer bytes than expected
        zlibNeedDict = 3,     // code 2 (never raised: zlib's 2 is not treated as an error)
        zlibErrno = 4,        // code -1
        zlibStreamError = 5,  // code -2
        zlibDataError = 6,    // code -3
        zlibMemError = 7,     // code -4
        zlibBufError = 8,     // code -5
        zlibVersionError = 9, // code -6
        badZipFile = 10,      // code -101: malformed archive
        badCrc = 11,          // code -102: CRC-32 of the data differs from the entry's
        noVolumeHandler = 12, // code -103 (not raised on this platform: no removable volumes)
        aborted = 13,         // code -104 (mapped only)
        nonRemovable = 14,    // code -105 (mapped only)
        tooManyVolumes = 15,  // code -106 (mapped only)
        tooLongField = 16,    // code -107: a new entry's name, extra field or comment > 65535
        badPassword = 17,     // code -108: check byte of the encryption header differs
        noEndRecord = 18,     // code -109: no end record within the last 65557 bytes
    };

    // Internal codes used when raising.
    static constexpr int kBadZipFile = -101;
    static constexpr int kBadCrc = -102;
    static constexpr int kNoVolumeHandler = -103;
    static constexpr int kTooManyVolumes = -106;
    static constexpr int kTooLongField = -107;
    static constexpr int kBadPassword = -108;
    static constexpr int kNoEndRecord = -109;
    static constexpr int kBadDataMove = 1;
    // An entry not announced as large grew past the 32-bit sizes of its local header, or an
    // archive read holds more entries than the container can index (cause generic).
    static constexpr int kLimitExceeded = -110;
    // A record to be written does not fit in one volume of the split archive being created
    // (cause generic).
    static constexpr int kVolumeTooSmall = -111;

    // code: an internal code (above) or a zlib result; archivePath: the archive open at the time.
    CZipException(int code, std::string archivePath);

    const char* RuntimeClassName() const noexcept override { return "CZipException"; }
    // "<archive path>: <cause text> (code <code>)"
    const char* what() const noexcept override { return message_.c_str(); }

    int GetCause() const noexcept { return cause_; }
    // The internal code the exception was raised with.
    int GetCode() const noexcept { return code_; }
    const std::string& GetArchivePath() const noexcept { return archivePath_; }

    static int CauseOfCode(int code) noexcept;

private:
    int code_;
    int cause_;
    std::string archivePath_;
    std::string message_;
};
