// Test helpers for the XML reader: a one-line picture of a tree, and a check of its links.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "xml/xml_node.h"

namespace xml_testing {

// Bytes in double quotes, with quote, backslash and non-printable bytes written as escapes, so
// CR, LF and multibyte text show in a failing row.
std::string Quoted(std::string_view bytes);

// A node and its subtree on one line: name, "/Kind" unless an element, attributes as
// [name="value" ...], the text as ="text" when textSet (or :"text" when only a value is held),
// then the children as {child, child}. "<a k='1'>t<b/></a>" reads a[k="1"]="t"{b}.
std::string DescribeTree(const XmlNode& node);

// Empty when every child's parent, every attribute's owner and every parsed element's kind in the
// tree is right; otherwise what is wrong, first fault only.
std::string CheckTreeLinks(const XmlNode& root);

// Test name of a table row: its label, which is a C identifier.
template <typename Case>
std::string CaseLabel(const testing::TestParamInfo<Case>& info) {
    return info.param.label;
}

}  // namespace xml_testing
