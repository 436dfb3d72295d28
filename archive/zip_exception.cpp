// Cause mapping and message of the archive exception.
#include "archive/zip_exception.h"

namespace {

// Turns the codes the archive layer raises into a cause and a readable message. CauseOfCode folds
// each internal code or zlib result onto the Cause enumeration, and CauseText names a cause. The
// constructor joins path, text and code into the what() string once, when the exception is built.
const char* CauseText(int cause) {
    switch (cause) {
        case CZipException::badDataMove: return "moving entry data did not move the expected byte count";
        case CZipException::zlibNeedDict: return "zlib needs a dictionary";
        case CZipException::zlibErrno: return "zlib file error";
        case CZipException::zlibStreamError: return "zlib stream error";
        case CZipException::zlibDataError: return "damaged compressed data";
        case CZipException::zlibMemError: return "zlib out of memory";
        case CZipException::zlibBufError: return "zlib buffer error";
        case CZipException::zlibVersionError: return "zlib version mismatch";
        case CZipException::badZipFile: return "malformed archive";
        case CZipException::badCrc: return "CRC-32 of the data differs from the entry's";
        case CZipException::noVolumeHandler: return "no volume-change handler";
        case CZipException::aborted: return "aborted";
        case CZipException::nonRemovable: return "drive is not removable";
        case CZipException::tooManyVolumes: return "too many volumes";
        case CZipException::tooLongField: return "name, extra field or comment longer than 65535 bytes";
        case CZipException::badPassword: return "wrong password";
        case CZipException::noEndRecord: return "no end record found";
        // generic and any value not listed above fall back to this text.
        default: return "archive failure";
    }
}

}  // namespace

int CZipException::CauseOfCode(int code) noexcept {
    // -110 and -111 lie outside both ranges and so become generic.
    if (code <= -101 && code >= -109) return -code - 91;  // -101 -> 10 ... -109 -> 18
    if (code == 1) return badDataMove;
    if (code == 2) return zlibNeedDict;
    // Example: zlib's -3 gives 3 - (-3) = 6, zlibDataError.
    if (code <= -1 && code >= -6) return 3 - code;  // -1 -> 4 ... -6 -> 9
    return generic;
}

CZipException::CZipException(int code, std::string archivePath)
    : code_(code), cause_(CauseOfCode(code)), archivePath_(std::move(archivePath)) {
    // kVolumeTooSmall maps to generic, so it gets its own text instead of the generic one.
    const char* text = code_ == kVolumeTooSmall ? "a record is larger than one volume" : CauseText(cause_);
    // Example: code -101 with path T.zip gives "T.zip: malformed archive (code -101)"; an empty
    // path prints as "(no archive)".
    message_ = (archivePath_.empty() ? std::string("(no archive)") : archivePath_) + ": " + text + " (code " +
               std::to_string(code_) + ")";
}
