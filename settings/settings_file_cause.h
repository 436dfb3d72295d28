// The cause lines the settings files' failure boxes add below their configured texts.
#pragma once

#include <string>
#include <string_view>

#include "xml/xml_options.h"

// "PATH: <system text for error>": a settings file that could not be opened, read or written.
std::string FileErrorCause(const std::string& path, int error);

// "PATH: line L, column C: <the reader's error>": where the XML reader stopped in the file whose
// bytes are `bytes`, given the text it parsed (`joined`, JoinTextLines of the bytes) and its
// options record after the parse.
std::string ParseErrorCause(const std::string& path, std::string_view bytes, const std::string& joined,
                            const XmlParseOptions& options);
