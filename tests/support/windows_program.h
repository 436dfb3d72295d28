// The smallest file that passes for a Windows program: "MZ", the PE header's offset at 0x3C and
// the "PE\0\0" signature there, all that telling a program's kind reads.
#pragma once

#include <string>

namespace testing_support {

inline std::string WindowsProgramStandIn() {
    std::string bytes(0x80, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = 0x40;
    bytes.replace(0x40, 4, std::string("PE\0\0", 4));
    return bytes;
}

}  // namespace testing_support
