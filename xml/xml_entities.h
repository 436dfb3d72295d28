// Entity references of the XML reader: the table, decoding and encoding through it, blank tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One row of an entity table: a character and the reference that stands for it ("&amp;" for '&').
// reference holds up to 9 characters and a terminating zero; length counts its characters.
struct XmlEntity {
    char character;
    char reference[10];
    int32_t length;
};

// An ordered list of entity rows; earlier rows win. Plain data, read-only once built; any thread
// may read it. Rows whose length disagrees with their reference text are read safely: only the
// bytes present in both count, and a row with no such byte never matches.
class XmlEntityTable {
public:
    std::vector<XmlEntity> rows;

    // Copy of text with every reference of the table replaced by its character, in one pass
    // (the output is not rescanned). Anything else, other references included, is copied.
    std::string DecodeEntities(std::string_view text) const;
    // Copy of text with every character of the table replaced by its reference.
    std::string EncodeEntities(std::string_view text) const;
};

// The five references of XML, in the order & " ' < >; built during static initialisation.
extern const XmlEntityTable DefaultEntities;

// True for the white space of the reader: space, tab, LF, VT, FF, CR.
bool IsXmlWhiteSpace(char c);

// True when text is empty or holds only white space.
bool IsBlank(std::string_view text);
