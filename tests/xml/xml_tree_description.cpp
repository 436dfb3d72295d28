// Test helpers for the XML reader: a one-line picture of a tree, and a check of its links.
#include "tests/xml/xml_tree_description.h"

#include <cstdio>

namespace xml_testing {
namespace {

const char* KindName(XmlNodeKind kind) {
    switch (kind) {
        case XmlNodeKind::Element: return "Element";
        case XmlNodeKind::ProcessingInstruction: return "ProcessingInstruction";
        case XmlNodeKind::Comment: return "Comment";
        case XmlNodeKind::Cdata: return "Cdata";
        case XmlNodeKind::Document: return "Document";
    }
    return "Unknown";
}

}  // namespace

std::string Quoted(std::string_view bytes) {
    std::string quoted = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string DescribeTree(const XmlNode& node) {
    std::string picture = node.name;
    if (node.kind != XmlNodeKind::Element) picture += std::string("/") + KindName(node.kind);
    if (!node.attributes.empty()) {
        picture += '[';
        for (std::size_t i = 0; i < node.attributes.size(); ++i) {
            if (i > 0) picture += ' ';
            picture += node.attributes[i]->name + "=" + Quoted(node.attributes[i]->value);
        }
        picture += ']';
    }
    if (node.textSet) {
        picture += "=" + Quoted(node.value);
    } else if (!node.value.empty()) {
        picture += ":" + Quoted(node.value);
    }
    if (!node.children.empty()) {
        picture += '{';
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            if (i > 0) picture += ", ";
            picture += DescribeTree(*node.children[i]);
        }
        picture += '}';
    }
    return picture;
}

std::string CheckTreeLinks(const XmlNode& root) {
    for (const auto& attribute : root.attributes) {
        if (attribute->owner != &root) {
            return "attribute " + attribute->name + " of " + root.name + " has another owner";
        }
    }
    for (const auto& child : root.children) {
        if (child->parent != &root) {
            return "child " + child->name + " of " + root.name + " has another parent";
        }
        const bool section =
            child->kind == XmlNodeKind::Comment || child->kind == XmlNodeKind::Cdata;
        if (!section && child->kind != root.kind) {
            return "child " + child->name + " of " + root.name + " has another kind";
        }
        const char* sectionName = child->kind == XmlNodeKind::Comment ? "#COMMENT" : "#CDATA";
        if (section && child->name != sectionName) {
            return "section " + child->name + " of " + root.name + " is misnamed";
        }
        std::string fault = CheckTreeLinks(*child);
        if (!fault.empty()) return fault;
    }
    return "";
}

}  // namespace xml_testing
