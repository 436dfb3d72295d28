// Options and outcome records of the XML reader and writer, and their process-wide defaults.
#pragma once

#include <cstdint>
#include <string>

#include "xml/xml_entities.h"

// Kind code kept in every node. The parser creates only elements, comments and CDATA sections.
enum class XmlNodeKind : int32_t {
    Element = 0,
    ProcessingInstruction = 1,
    Comment = 2,
    Cdata = 3,
    Document = 4,
};

// What stopped a parse. Only the first error of a parse is recorded.
enum class XmlErrorCode : int32_t {
    None = 0,
    UnclosedEmptyTag = 1,  // "/" in a start tag not followed by ">"
    MissingEndTag = 2,     // an end tag's name runs to the end of the text
    MismatchedEndTag = 3,  // an end tag names another element
    BadAttribute = 4,      // an attribute name runs to the end of the text
    NestingTooDeep = 5,    // a start tag more than XmlMaxNestingDepth elements deep
};

// Deepest element the parser builds; a deeper start tag is error NestingTooDeep. The parser
// recurses once per level, so this bound is what keeps hostile input from exhausting the stack.
inline constexpr int32_t XmlMaxNestingDepth = 1000;

// Settings of one parse and, after it, its outcome. The caller owns the record and uses it for
// one parse only: Load fills the error fields once and never resets them.
struct XmlParseOptions {
    bool trimText = false;          // drop white space around every text run and attribute value
    bool decodeEntities = true;     // pass stored text and attribute values through entityTable
    const XmlEntityTable* entityTable = &DefaultEntities;  // null: no entity decoding
    char escapeChar = '\\';         // removed from stored text, keeping the byte after it; 0: none
    bool skipMismatchedEndTags = false;  // skip an end tag naming another element, not an error

    bool errorOccurred = false;             // output: a parse error was recorded
    const char* errorPosition = nullptr;    // output: where in the text the first error was found
    XmlErrorCode errorCode = XmlErrorCode::None;  // output: what the first error was
    std::string errorText;                  // output: the first error in words
};

// Settings of ToXmlText. depth is the indentation of the node written; ToXmlText leaves it as
// it found it.
struct XmlWriteOptions {
    bool indent = true;           // CR LF and tabs before every node
    bool encodeEntities = true;   // pass element text and attribute values through entityTable
    char quoteChar = '"';         // encloses attribute values
    const XmlEntityTable* entityTable = &DefaultEntities;  // null: no entity encoding
    int32_t depth = 0;            // tabs before the node written
};

// Process-wide defaults, built during static initialisation; used on the UI thread only.
extern XmlParseOptions DefaultParseOptions;
extern XmlWriteOptions DefaultWriteOptions;
