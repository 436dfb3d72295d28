// The XML writer: a node and its subtree as text, with optional CR LF and tab indentation.
#include <cstdint>
#include <string>
#include <vector>

#include "xml/xml_node.h"

namespace {

// Writes one tree into a string. Lives for one ToXmlText call; walks the tree with its own stack
// so a tree of any depth is written without recursion.
class XmlTextWriter {
public:
    explicit XmlTextWriter(const XmlWriteOptions& options) : options_(options) {}

    std::string Write(const XmlNode& root) {
        // depth is kept wide here: each level adds one, which must not overflow the caller's int.
        struct OpenElement {
            const XmlNode* node;
            int64_t depth;
            std::size_t nextChild;
        };
        std::vector<OpenElement> open;
        if (WriteStart(root, options_.depth)) open.push_back({&root, options_.depth, 0});
        while (!open.empty()) {
            OpenElement& element = open.back();
            if (element.nextChild < element.node->children.size()) {
                const XmlNode& child = *element.node->children[element.nextChild++];
                const int64_t childDepth = element.depth + 1;
                if (WriteStart(child, childDepth)) open.push_back({&child, childDepth, 0});
            } else {
                WriteEndOfParent(*element.node, element.depth);
                open.pop_back();
            }
        }
        return std::move(text_);
    }

private:
    // Writes a node up to its children. Returns true when it has children still to be written
    // (then WriteEndOfParent finishes it); otherwise the node is complete.
    bool WriteStart(const XmlNode& node, int64_t depth) {
        if (options_.indent) NewLine(depth);
        if (node.kind == XmlNodeKind::Comment) {
            text_ += "<!--";
            text_ += node.value;
            text_ += "-->";
            return false;
        }
        if (node.kind == XmlNodeKind::Cdata) {
            text_ += "<![CDATA[";
            text_ += node.value;
            text_ += "]]>";
            return false;
        }
        text_ += '<';
        text_ += node.name;
        if (!node.attributes.empty()) text_ += ' ';
        for (const std::unique_ptr<XmlAttribute>& attribute : node.attributes) {
            text_ += attribute->name;
            text_ += '=';
            text_ += options_.quoteChar;
            AppendEncoded(attribute->value);
            text_ += options_.quoteChar;
            text_ += ' ';
        }
        if (node.children.empty() && !node.textSet) {
            text_ += "/>";
            return false;
        }
        text_ += '>';
        if (!node.children.empty()) return true;
        AppendEncoded(node.value);
        AppendEndTag(node);
        return false;
    }

    // Finishes an element whose children have been written: its text on a line one level deeper,
    // then its end tag back at the element's own indentation.
    void WriteEndOfParent(const XmlNode& node, int64_t depth) {
        if (!node.value.empty()) {
            if (options_.indent) NewLine(depth + 1);
            AppendEncoded(node.value);
        }
        if (options_.indent) NewLine(depth);
        AppendEndTag(node);
    }

    void NewLine(int64_t depth) {
        text_ += "\r\n";
        if (depth > 0) text_.append(static_cast<std::size_t>(depth), '\t');
    }

    void AppendEncoded(const std::string& value) {
        if (options_.encodeEntities && options_.entityTable != nullptr) {
            text_ += options_.entityTable->EncodeEntities(value);
        } else {
            text_ += value;
        }
    }

    void AppendEndTag(const XmlNode& node) {
        text_ += "</";
        text_ += node.name;
        text_ += '>';
    }

    const XmlWriteOptions& options_;
    std::string text_;
};

}  // namespace

std::string XmlNode::ToXmlText(XmlWriteOptions& options) const {
    return XmlTextWriter(options).Write(*this);
}
