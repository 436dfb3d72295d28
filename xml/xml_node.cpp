// The XML node's ownership and look-ups: children and attributes, finding, adding, clearing.
#include "xml/xml_node.h"

#include <utility>

XmlNode::~XmlNode() { Clear(); }

void XmlNode::Clear() {
    attributes.clear();
    // Children are taken apart level by level through a work list, so a tree of any depth is
    // destroyed without one nested destructor call per level.
    std::vector<std::unique_ptr<XmlNode>> doomed = std::move(children);
    children.clear();
    while (!doomed.empty()) {
        std::unique_ptr<XmlNode> node = std::move(doomed.back());
        doomed.pop_back();
        for (std::unique_ptr<XmlNode>& child : node->children) doomed.push_back(std::move(child));
        node->children.clear();
    }
}

std::vector<XmlNode*> XmlNode::FindChildren(std::string_view childName) const {
    std::vector<XmlNode*> found;
    for (const std::unique_ptr<XmlNode>& child : children) {
        if (child->name == childName) found.push_back(child.get());
    }
    return found;
}

XmlAttribute* XmlNode::FindAttribute(std::string_view attributeName) const {
    for (const std::unique_ptr<XmlAttribute>& attribute : attributes) {
        if (attribute->name == attributeName) return attribute.get();
    }
    return nullptr;
}

XmlAttribute* XmlNode::AddAttribute(std::unique_ptr<XmlAttribute> attribute) {
    if (attribute == nullptr) return nullptr;
    attribute->owner = this;
    attributes.push_back(std::move(attribute));
    return attributes.back().get();
}

XmlAttribute* XmlNode::AddAttribute(std::string_view attributeName,
                                    std::string_view attributeValue) {
    auto attribute = std::make_unique<XmlAttribute>();
    attribute->name = attributeName;
    attribute->value = attributeValue;
    return AddAttribute(std::move(attribute));
}
