// The XML parser: one element and its subtree from a zero-terminated byte string, forgivingly.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "xml/xml_node.h"

namespace {

// Where a closing delimiter ("?>", "-->", "]]>") was found: its first byte and the byte after it.
struct Delimiter {
    const char* start = nullptr;
    const char* after = nullptr;
};

// Reads elements out of one text for one Load call; lives on the caller's stack for that call.
// end points at the text's terminating zero and every scan stops there. Recursion goes one call
// per element level and is bounded by XmlMaxNestingDepth. Errors go to the options record.
class XmlElementReader {
public:
    XmlElementReader(const char* end, XmlParseOptions& options) : end_(end), options_(options) {}

    // Fills node with the element at or after p; depth is the node's nesting level, the root's
    // being 1. Returns the position after what was consumed, or null when the parse stops.
    const char* ReadElement(XmlNode& node, const char* p, int32_t depth) {
        p = Find(p, '<');
        if (p == end_) return nullptr;
        if (p[1] == '/') return p;  // the enclosing element's end tag
        for (;;) {
            bool attached = false;
            p = SkipOtherMarkup(node, p, attached);
            if (p == nullptr) return nullptr;
            if (attached) return p;
            if (p == end_) return nullptr;
            // Whatever "<" follows skipped markup opens this element, an end tag included: "</a>"
            // then reads as a nameless start tag whose "/" is not followed by ">"
            // (UnclosedEmptyTag), and "</>" as an empty element that is dropped.
            if (*p == '<') break;
            // Markup was skipped and text follows. A child hands the position back to its parent,
            // which takes the text from there; the root ignores text before its start tag as it
            // ignores text before the first "<".
            if (node.parent != nullptr) return p;
            p = Find(p, '<');
            if (p == end_) return nullptr;
            if (p[1] == '/') return p;
        }
        // A nameless tag opened by "</" never holds children, so the bound does not apply to it.
        if (depth > XmlMaxNestingDepth && p[1] != '/') {
            RecordError(XmlErrorCode::NestingTooDeep, p,
                        "Elements must not be nested deeper than " +
                            std::to_string(XmlMaxNestingDepth) + " levels.");
            return nullptr;
        }

        const char* nameEnd = FindAny(p + 1, " /\t\r\n>");
        if (nameEnd == end_) return nullptr;
        if (nameEnd > p + 1) node.name.assign(p + 1, nameEnd);
        p = ReadAttributes(node, nameEnd);
        if (p == nullptr) return nullptr;
        if (*p == '/') {
            if (p[1] == '>') return p + 2;
            RecordError(XmlErrorCode::UnclosedEmptyTag, p + 1, "Element must be closed.");
            return nullptr;
        }

        // The text is only taken while the element's text is blank, so blankness is kept here
        // instead of rescanning a long blank text for every child.
        bool textBlank = IsBlank(node.value);
        if (textBlank) {
            p = StoreTextRun(node, p + 1);
            textBlank = IsBlank(node.value);
        }
        while (p != end_) {
            auto child = std::make_unique<XmlNode>();
            child->parent = &node;
            child->kind = node.kind;
            const char* next = ReadElement(*child, p, depth + 1);
            if (!child->name.empty()) node.children.push_back(std::move(child));
            if (next == nullptr) return nullptr;
            p = next;
            if (p[0] == '<' && p[1] == '/') {
                const char* endName = SkipWhiteSpace(p + 2);
                const char* endNameEnd = FindAny(endName, " >");
                if (endNameEnd == end_) {
                    RecordError(XmlErrorCode::MissingEndTag, endName,
                                "it must be closed with </" + node.name + ">");
                    return nullptr;
                }
                const std::string_view endTagName(endName, endNameEnd - endName);
                if (endTagName == node.name) return endNameEnd + 1;
                if (!options_.skipMismatchedEndTags) {
                    RecordError(XmlErrorCode::MismatchedEndTag, endNameEnd + 1,
                                "'<" + node.name + "> ... </" + std::string(endTagName) +
                                    ">' is not wel-formed.");
                    return nullptr;
                }
                p = endNameEnd + 1;
            } else if (textBlank && *p != '<') {
                p = StoreTextRun(node, p);
                textBlank = IsBlank(node.value);
            }
        }
        return end_;  // an element still open at the end of the text is accepted
    }

private:
    // Skips processing instructions, and comments and CDATA sections, with the white space around
    // them, until none follows. A child attaches a comment or CDATA section to its parent and
    // stops right after it, setting attached; the root discards them. Null when a closing
    // delimiter is missing.
    const char* SkipOtherMarkup(const XmlNode& node, const char* p, bool& attached) {
        for (;;) {
            bool skipped = false;
            p = SkipWhiteSpace(p);
            if (StartsWithNoCase(p, "<?")) {
                const Delimiter close = FindDelimiter(p, "?>");
                if (close.start == nullptr) return nullptr;
                p = close.after;
                skipped = true;
            }
            p = SkipWhiteSpace(p);
            if (StartsWithNoCase(p, "<!--")) {
                p = SkipRawSection(node, p, "<!--", "-->", XmlNodeKind::Comment, "#COMMENT",
                                   attached);
                if (p == nullptr || attached) return p;
                skipped = true;
            }
            p = SkipWhiteSpace(p);
            if (StartsWithNoCase(p, "<![CDATA[")) {
                p = SkipRawSection(node, p, "<![CDATA[", "]]>", XmlNodeKind::Cdata, "#CDATA",
                                   attached);
                if (p == nullptr || attached) return p;
                skipped = true;
            }
            if (!skipped) return p;
        }
    }

    // A comment or CDATA section at p: attached to node's parent as a node holding the raw bytes
    // between the delimiters, or dropped at the root. Returns the position after it, or null.
    const char* SkipRawSection(const XmlNode& node, const char* p, std::string_view open,
                               std::string_view close, XmlNodeKind kind, const char* sectionName,
                               bool& attached) {
        const Delimiter closing = FindDelimiter(p, close);
        if (closing.start == nullptr) return nullptr;
        if (node.parent != nullptr) {
            // The closing search starts at the "<", so "<!-->" closes inside its own opening.
            const char* contentStart = p + open.size();
            const char* contentEnd = closing.start > contentStart ? closing.start : contentStart;
            auto section = std::make_unique<XmlNode>();
            section->name = sectionName;
            section->value.assign(contentStart, contentEnd);
            section->kind = kind;
            section->parent = node.parent;
            node.parent->children.push_back(std::move(section));
            attached = true;
        }
        return closing.after;
    }

    // Reads the attribute list of element from p up to its "/" or ">", which it returns. Null at
    // the end of the text.
    const char* ReadAttributes(XmlNode& element, const char* p) {
        for (;;) {
            if (p == end_) return nullptr;
            p = SkipWhiteSpace(p);
            if (*p == '>' || *p == '/') return p;
            const char* nameEnd = FindAny(p, " =");
            if (nameEnd == end_) {
                RecordError(XmlErrorCode::BadAttribute, p,
                            "<" + element.name + "> attribute has error ");
                return nullptr;
            }
            XmlAttribute* attribute = element.AddAttribute(std::string_view(p, nameEnd - p), "");
            p = SkipWhiteSpace(nameEnd);
            if (*p != '=') continue;  // a name without a value
            p = SkipWhiteSpace(p + 1);
            if (*p == '"' || *p == '\'') {
                const char quote = *p;
                const char* valueEnd = FindRunEnd(p + 1, [quote](char c) { return c == quote; });
                StoreRun(attribute->value, p + 1, valueEnd);
                p = valueEnd == end_ ? end_ : valueEnd + 1;
            } else {
                const char* valueEnd = FindRunEnd(p, [](char c) { return c == ' ' || c == '>'; });
                StoreRun(attribute->value, p, valueEnd);
                p = valueEnd;
            }
        }
    }

    // Stores the text run at p (up to the next unescaped "<") as node's text; returns its end.
    const char* StoreTextRun(XmlNode& node, const char* p) {
        const char* runEnd = FindRunEnd(p, [](char c) { return c == '<'; });
        if (StoreRun(node.value, p, runEnd)) node.textSet = true;
        return runEnd;
    }

    // Stores the bytes from start to stop into target: trimmed if asked, left as it was when
    // nothing remains, escapes removed, then entities decoded. Returns true when the run was not
    // empty or the decoding ran, which is when an element's text counts as set.
    bool StoreRun(std::string& target, const char* start, const char* stop) {
        const bool runEmpty = start == stop;
        if (options_.trimText) {
            while (start != stop && IsXmlWhiteSpace(*start)) ++start;
            while (stop != start && IsXmlWhiteSpace(stop[-1])) --stop;
        }
        if (start != stop) target = RemoveEscapes(start, stop);
        if (options_.decodeEntities && options_.entityTable != nullptr) {
            target = options_.entityTable->DecodeEntities(target);
            return true;
        }
        return !runEmpty;
    }

    // Drops each escape character and keeps the byte after it as it is, even another escape
    // character; a trailing escape character is dropped.
    std::string RemoveEscapes(const char* start, const char* stop) const {
        const char escape = options_.escapeChar;
        if (escape == '\0') return std::string(start, stop);
        std::string kept;
        kept.reserve(static_cast<std::size_t>(stop - start));
        for (const char* p = start; p != stop; ++p) {
            if (*p == escape) {
                if (p + 1 == stop) break;
                ++p;
            }
            kept.push_back(*p);
        }
        return kept;
    }

    // First position from p whose byte ends a run, stepping over the byte after each backslash
    // (whatever the escape character is); end when none. A backslash just before the end of the
    // text escapes nothing.
    template <typename EndsRun>
    const char* FindRunEnd(const char* p, EndsRun endsRun) const {
        while (p != end_) {
            if (*p == '\\') {
                p += p + 1 != end_ ? 2 : 1;
                continue;
            }
            if (endsRun(*p)) return p;
            ++p;
        }
        return end_;
    }

    // The first closing delimiter at or after p, compared without regard to case. Escape
    // characters after the delimiter's first byte are passed over, so "-\->" closes a comment.
    Delimiter FindDelimiter(const char* p, std::string_view delimiter) const {
        const char escape = options_.escapeChar;
        for (const char* candidate = p; candidate != end_; ++candidate) {
            if (!SameLetter(*candidate, delimiter[0])) continue;
            const char* at = candidate + 1;
            std::size_t matched = 1;
            while (matched < delimiter.size() && at != end_) {
                if (escape != '\0' && *at == escape) {
                    ++at;
                } else if (SameLetter(*at, delimiter[matched])) {
                    ++at;
                    ++matched;
                } else {
                    break;
                }
            }
            if (matched == delimiter.size()) return {candidate, at};
        }
        return {};
    }

    bool StartsWithNoCase(const char* p, std::string_view prefix) const {
        if (static_cast<std::size_t>(end_ - p) < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (!SameLetter(p[i], prefix[i])) return false;
        }
        return true;
    }

    static bool SameLetter(char a, char b) { return ToLowerAscii(a) == ToLowerAscii(b); }

    static char ToLowerAscii(char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }

    const char* SkipWhiteSpace(const char* p) const {
        while (p != end_ && IsXmlWhiteSpace(*p)) ++p;
        return p;
    }

    const char* Find(const char* p, char c) const {
        const void* found = std::memchr(p, c, static_cast<std::size_t>(end_ - p));
        return found != nullptr ? static_cast<const char*>(found) : end_;
    }

    const char* FindAny(const char* p, const char* set) const {
        while (p != end_ && std::strchr(set, *p) == nullptr) ++p;
        return p;
    }

    // Keeps the first error of the parse; later ones leave it in place.
    void RecordError(XmlErrorCode code, const char* position, std::string text) {
        if (options_.errorOccurred) return;
        options_.errorOccurred = true;
        options_.errorPosition = position;
        options_.errorCode = code;
        options_.errorText = std::move(text);
    }

    const char* end_;
    XmlParseOptions& options_;
};

}  // namespace

const char* XmlNode::Load(const char* text, XmlParseOptions& options) {
    Clear();
    if (text == nullptr) return nullptr;
    XmlElementReader reader(text + std::strlen(text), options);
    return reader.ReadElement(*this, text, 1);
}
