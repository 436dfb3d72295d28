// The XML document model: a tree of owned nodes and attributes, loaded from and written as text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_entities.h"
#include "xml/xml_options.h"

class XmlNode;

// A name and value pair of an element, in document order; owned by its node.
struct XmlAttribute {
    std::string name;
    std::string value;
    XmlNode* owner = nullptr;  // the node whose attribute list holds this attribute
};

// An element, comment or CDATA section and its subtree. A node owns its children and attributes;
// the root is usually a local object of whoever loads or writes a document. Not thread-safe: one
// thread uses a tree at a time. Load reports failures only through its XmlParseOptions record;
// the other members never fail. Destroying or clearing any depth of tree uses no recursion.
class XmlNode {
public:
    std::string name;   // tag name; "#COMMENT" or "#CDATA" for those kinds
    std::string value;  // the element's text, or the raw content of a comment or CDATA section
    bool textSet = false;  // Load assigned the text, maybe empty: written as start and end tag
    XmlNode* parent = nullptr;  // the node whose children hold this node; null for the root
    std::vector<std::unique_ptr<XmlNode>> children;          // in document order, all kinds
    std::vector<std::unique_ptr<XmlAttribute>> attributes;   // in document order, names may repeat
    XmlNodeKind kind = XmlNodeKind::Element;

    XmlNode() = default;
    ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    // Parses the first element of the zero-terminated text into this (fresh) node, reading
    // nothing past the terminating zero. Returns the position just after what it consumed, or
    // null when the parse stopped early; errors are reported only through options.
    const char* Load(const char* text, XmlParseOptions& options);
    // This node and its subtree as XML text.
    std::string ToXmlText(XmlWriteOptions& options) const;

    // Direct children named name (exact, case-sensitive), in child order; the tree owns them.
    std::vector<XmlNode*> FindChildren(std::string_view name) const;
    // First attribute named name (exact, case-sensitive), or null.
    XmlAttribute* FindAttribute(std::string_view name) const;
    // Takes the attribute, makes this node its owner and appends it; returns it (null for null).
    XmlAttribute* AddAttribute(std::unique_ptr<XmlAttribute> attribute);
    // Appends a new attribute holding copies of name and value; returns it.
    XmlAttribute* AddAttribute(std::string_view name, std::string_view value);
    // Destroys all children and attributes; name, value and textSet stay.
    void Clear();
};
