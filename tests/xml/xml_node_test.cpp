// Tests of the node model: finding children and attributes, adding attributes, clearing, and
// taking apart and writing trees far deeper than recursion could handle.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/xml/xml_tree_description.h"
#include "xml/xml_node.h"

namespace {

using xml_testing::CaseLabel;
using xml_testing::DescribeTree;
using xml_testing::Quoted;

struct FindChildrenCase {
    const char* label;
    const char* name;
    std::vector<std::size_t> expectedIndexes;  // positions in the root's child list
};

void PrintTo(const FindChildrenCase& c, std::ostream* out) {
    *out << c.label << ": " << Quoted(c.name);
}

class XmlFindChildren : public testing::TestWithParam<FindChildrenCase> {};

TEST_P(XmlFindChildren, ReturnsDirectChildrenOfThatNameInOrder) {
    XmlParseOptions options;
    XmlNode root;
    root.Load("<r><a/><b><a/></b><a k='2'/><A/><!--c--><![CDATA[d]]></r>", options);
    ASSERT_EQ(root.children.size(), 6u);
    std::vector<XmlNode*> expected;
    for (const std::size_t index : GetParam().expectedIndexes) {
        expected.push_back(root.children[index].get());
    }
    EXPECT_EQ(root.FindChildren(GetParam().name), expected);
}

const FindChildrenCase FindChildrenCases[] = {
    {"TwoOfName", "a", {0, 2}},
    {"CaseSensitive", "A", {3}},
    {"OnlyDirectChildren", "b", {1}},
    {"Comments", "#COMMENT", {4}},
    {"CdataSections", "#CDATA", {5}},
    {"NoMatch", "x", {}},
    {"EmptyName", "", {}},
    {"PrefixIsNoMatch", "#COMM", {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, XmlFindChildren, testing::ValuesIn(FindChildrenCases),
                         CaseLabel<FindChildrenCase>);

struct FindAttributeCase {
    const char* label;
    const char* name;
    int expectedIndex;  // position in the root's attribute list; -1 for none
};

void PrintTo(const FindAttributeCase& c, std::ostream* out) {
    *out << c.label << ": " << Quoted(c.name);
}

class XmlFindAttribute : public testing::TestWithParam<FindAttributeCase> {};

TEST_P(XmlFindAttribute, ReturnsFirstOfThatName) {
    XmlParseOptions options;
    XmlNode root;
    root.Load("<r k=\"1\" K=\"2\" k=\"3\" e ><c x='4'/></r>", options);
    ASSERT_EQ(root.attributes.size(), 4u);
    const int index = GetParam().expectedIndex;
    EXPECT_EQ(root.FindAttribute(GetParam().name),
              index < 0 ? nullptr : root.attributes[static_cast<std::size_t>(index)].get());
}

const FindAttributeCase FindAttributeCases[] = {
    {"FirstOfRepeatedName", "k", 0},
    {"CaseSensitive", "K", 1},
    {"WithoutValue", "e", 3},
    {"ChildsAttributeNotFound", "x", -1},
    {"Missing", "DirectlyRun", -1},
    {"EmptyName", "", -1},
};
INSTANTIATE_TEST_SUITE_P(Cases, XmlFindAttribute, testing::ValuesIn(FindAttributeCases),
                         CaseLabel<FindAttributeCase>);

TEST(XmlAddAttribute, TakesOwnershipAndAppends) {
    XmlNode node;
    node.AddAttribute("first", "1");
    auto attribute = std::make_unique<XmlAttribute>();
    attribute->name = "second";
    attribute->value = "2";
    XmlAttribute* const raw = attribute.get();

    EXPECT_EQ(node.AddAttribute(std::move(attribute)), raw);
    ASSERT_EQ(node.attributes.size(), 2u);
    EXPECT_EQ(node.attributes[1].get(), raw);
    EXPECT_EQ(raw->owner, &node);
    EXPECT_EQ(DescribeTree(node), "[first=\"1\" second=\"2\"]");
}

TEST(XmlAddAttribute, CopiesNameAndValue) {
    XmlNode node;
    std::string name = "DirectlyRun";
    std::string value = "1";
    XmlAttribute* added = node.AddAttribute(name, value);
    name = "changed";
    value = "changed";
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name, "DirectlyRun");
    EXPECT_EQ(added->value, "1");
    EXPECT_EQ(added->owner, &node);
    EXPECT_EQ(node.FindAttribute("DirectlyRun"), added);
}

TEST(XmlAddAttribute, NullIsNotAdded) {
    XmlNode node;
    EXPECT_EQ(node.AddAttribute(std::unique_ptr<XmlAttribute>()), nullptr);
    EXPECT_TRUE(node.attributes.empty());
}

TEST(XmlClear, DropsChildrenAndAttributesKeepsNameAndText) {
    XmlParseOptions options;
    XmlNode root;
    root.Load("<r k='1'>text<a><b/></a><!--c--></r>", options);
    ASSERT_EQ(DescribeTree(root), "r[k=\"1\"]=\"text\"{a=\"\"{b}, #COMMENT/Comment:\"c\"}");
    root.Clear();
    EXPECT_EQ(DescribeTree(root), "r=\"text\"");
    EXPECT_TRUE(root.children.empty());
    EXPECT_TRUE(root.attributes.empty());
}

// A chain of elements n, each the only child of the one before, built without the parser.
void BuildChain(XmlNode& root, int levels) {
    root.name = "n";
    XmlNode* last = &root;
    for (int level = 1; level < levels; ++level) {
        auto child = std::make_unique<XmlNode>();
        child->name = "n";
        child->parent = last;
        last->children.push_back(std::move(child));
        last = last->children.back().get();
    }
}

constexpr int ChainLevels = 1'000'000;

int CountLevels(const XmlNode& root) {
    int levels = 1;
    for (const XmlNode* node = &root; !node->children.empty(); node = node->children[0].get()) {
        ++levels;
    }
    return levels;
}

TEST(XmlDeepTree, IsClearedAndDestroyedWithoutRecursion) {
    auto root = std::make_unique<XmlNode>();
    BuildChain(*root, ChainLevels);
    ASSERT_EQ(CountLevels(*root), ChainLevels);
    XmlNode* middle = root.get();
    for (int level = 1; level < ChainLevels / 2; ++level) middle = middle->children[0].get();

    middle->Clear();

    EXPECT_TRUE(middle->children.empty());
    EXPECT_EQ(CountLevels(*root), ChainLevels / 2);
    root.reset();  // the other half goes with the root
}

TEST(XmlDeepTree, IsWrittenWithoutRecursion) {
    XmlNode root;
    BuildChain(root, ChainLevels);
    XmlNode* leaf = &root;
    while (!leaf->children.empty()) leaf = leaf->children.front().get();
    leaf->textSet = true;
    leaf->value = "&";
    XmlWriteOptions options;
    options.indent = false;

    const std::string text = root.ToXmlText(options);

    std::string expected;
    for (int level = 0; level < ChainLevels; ++level) expected += "<n>";
    expected += "&amp;";
    for (int level = 0; level < ChainLevels; ++level) expected += "</n>";
    EXPECT_TRUE(text == expected) << "written " << text.size() << " bytes, expected "
                                  << expected.size();
    EXPECT_EQ(options.depth, 0);
}

}  // namespace
