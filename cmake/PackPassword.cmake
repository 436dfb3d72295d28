# Generates pack_password.h from PACK_PASSWORD_FILE, or from a development value of the same shape.
set(_pw_out ${CMAKE_BINARY_DIR}/generated/pack_password.h)
if(PACK_PASSWORD_FILE)
  file(READ ${PACK_PASSWORD_FILE} _pw_hex HEX)
  string(LENGTH "${_pw_hex}" _pw_len)
  if(NOT _pw_len EQUAL 96)
    message(FATAL_ERROR "PACK_PASSWORD_FILE must hold exactly 48 bytes")
  endif()
else()
  # 39 printable ASCII bytes and 9 bytes 0xFF: the shape of the real password, not its value.
  file(READ ${CMAKE_CURRENT_LIST_DIR}/dev_pack_password.bin _pw_hex HEX)
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _pw_bytes "${_pw_hex}")
file(CONFIGURE OUTPUT ${_pw_out} CONTENT
"// Generated at configure time: the pack password. Never log or print it.
#pragma once
#include <array>
#include <cstdint>
inline constexpr std::array<std::uint8_t, 48> kPackPassword{${_pw_bytes}};
")
add_library(pack_password INTERFACE)
target_include_directories(pack_password INTERFACE ${CMAKE_BINARY_DIR}/generated)
