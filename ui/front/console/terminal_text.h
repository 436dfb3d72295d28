// Texts on a terminal: made safe to print, measured in display columns, clipped and wrapped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui::console {

// `bytes` (UTF-8 as the configuration and the run give it) made safe to print: well-formed
// characters kept, white-space control characters turned into blanks, every other control
// character (C0, DEL, C1, so no escape sequence gets through) and every byte that is not part of
// a well-formed character replaced by U+FFFD.
std::string PrintableText(std::string_view bytes);

// PrintableText of each line of `bytes`, the line feeds between them kept.
std::string PrintableLines(std::string_view bytes);

// Display columns of a printable text: 2 for East Asian wide characters (Hangul, CJK), 0 for
// combining marks, 1 for the rest.
int Columns(std::string_view printable);

// The longest beginning of a printable text that fits in `columns`, cut between characters (a
// wide character that would straddle the limit is left out).
std::string ClipToColumns(std::string_view printable, int columns);

// A printable text that fits in `columns` (at least 0): unchanged when it fits, else its middle
// replaced by "…", cut between characters. The end from the last "/" or "\\" on (a path's file
// name) is kept whole when the beginning keeps its first word ("Downloading 'data/…/name.pak'"),
// else beginning and end share the room, the end getting what the first word leaves.
std::string ShortenInMiddle(std::string_view printable, int columns);

// `bytes` made printable and broken into lines of at most `columns` (at least 1): at each line
// feed, else at the last blank that fits, else inside a word that is longer than a line.
std::vector<std::string> WrapToColumns(std::string_view bytes, int columns);

}  // namespace ui::console
