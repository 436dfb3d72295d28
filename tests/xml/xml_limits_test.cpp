// Tests of the parser's limits: the nesting bound, and time that grows in step with huge input.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "tests/xml/xml_tree_description.h"
#include "xml/xml_node.h"

namespace {

using xml_testing::CaseLabel;
using xml_testing::Quoted;

int DepthOf(const XmlNode& root) {
    int depth = 1;
    for (const XmlNode* node = &root; !node->children.empty();
         node = node->children.front().get()) {
        if (node->children.front()->kind == XmlNodeKind::Element) ++depth;
    }
    return depth;
}

struct DepthCase {
    const char* label;
    int levels;             // nested <n> start tags
    bool closed;            // end tags follow the innermost content
    const char* innermost;  // content of the innermost element
    int expectedDepth;      // element levels of the tree built
    bool tooDeep;           // expected error NestingTooDeep
};

void PrintTo(const DepthCase& c, std::ostream* out) {
    *out << c.label << ": " << c.levels << " levels" << (c.closed ? " closed" : " unclosed")
         << " around " << Quoted(c.innermost);
}

class XmlNesting : public testing::TestWithParam<DepthCase> {};

TEST_P(XmlNesting, IsBoundedWithAnError) {
    const DepthCase& c = GetParam();
    std::string text;
    for (int level = 0; level < c.levels; ++level) text += "<n>";
    text += c.innermost;
    if (c.closed) {
        for (int level = 0; level < c.levels; ++level) text += "</n>";
    }
    XmlParseOptions options;
    XmlNode root;

    const char* returned = root.Load(text.c_str(), options);

    EXPECT_EQ(options.errorOccurred, c.tooDeep);
    if (c.tooDeep) {
        EXPECT_EQ(returned, nullptr);
        EXPECT_EQ(options.errorCode, XmlErrorCode::NestingTooDeep);
        EXPECT_EQ(options.errorText, "Elements must not be nested deeper than 1000 levels.");
        // At the start tag of the first element too deep.
        EXPECT_EQ(options.errorPosition, text.c_str() + 3 * XmlMaxNestingDepth);
    } else {
        EXPECT_EQ(returned, text.c_str() + text.size());
    }
    EXPECT_EQ(DepthOf(root), c.expectedDepth);
}

const DepthCase DepthCases[] = {
    {"RootOnly", 1, true, "x", 1, false},
    {"BelowBound", XmlMaxNestingDepth - 1, true, "x", XmlMaxNestingDepth - 1, false},
    {"EmptyTagAtBound", XmlMaxNestingDepth - 1, true, "<n/>", XmlMaxNestingDepth, false},
    {"AtBound", XmlMaxNestingDepth, true, "x", XmlMaxNestingDepth, false},
    {"AtBoundUnclosed", XmlMaxNestingDepth, false, "x", XmlMaxNestingDepth, false},
    {"SectionsAtBound", XmlMaxNestingDepth, true, "<!--c--><?pi?><![CDATA[d]]>",
     XmlMaxNestingDepth, false},
    {"EmptyTagBeyondBound", XmlMaxNestingDepth, true, "<n/>", XmlMaxNestingDepth, true},
    {"OneBeyondBound", XmlMaxNestingDepth + 1, true, "x", XmlMaxNestingDepth, true},
    {"MillionLevelsUnclosed", 1'000'000, false, "", XmlMaxNestingDepth, true},
    {"MillionLevelsClosed", 1'000'000, true, "x", XmlMaxNestingDepth, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, XmlNesting, testing::ValuesIn(DepthCases), CaseLabel<DepthCase>);

// The end tag after an instruction at the deepest level is read as a nameless tag one level
// deeper; it fails as the unclosed tag it is, not as nesting too deep.
TEST(XmlNestingBound, EndTagAfterInstructionAtBoundIsAnUnclosedTag) {
    std::string text;
    for (int level = 0; level < XmlMaxNestingDepth; ++level) text += "<n>";
    text += "<?pi?>";
    const std::size_t endTag = text.size();
    for (int level = 0; level < XmlMaxNestingDepth; ++level) text += "</n>";
    XmlParseOptions options;
    XmlNode root;

    EXPECT_EQ(root.Load(text.c_str(), options), nullptr);

    EXPECT_EQ(options.errorCode, XmlErrorCode::UnclosedEmptyTag);
    EXPECT_EQ(options.errorPosition, text.c_str() + endTag + 2);
    EXPECT_EQ(DepthOf(root), XmlMaxNestingDepth);
}

// Inputs of tens of megabytes shaped so that any rescanning per child, per run or per
// candidate delimiter would take hours instead of seconds.
struct LargeInputCase {
    const char* label;
    std::string (*makeText)();
    bool trimText;
    bool skipMismatchedEndTags;
    std::size_t children;
    std::size_t attributes;
    std::size_t valueSize;
    std::size_t firstChildValueSize;
};

void PrintTo(const LargeInputCase& c, std::ostream* out) { *out << c.label; }

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

constexpr std::size_t Mega = 1 << 20;

const LargeInputCase LargeInputCases[] = {
    {"LongBlankTextThenManyChildren",
     [] { return "<a>" + std::string(16 * Mega, ' ') + Repeat("<b/> ", 400'000) + "</a>"; },
     false, false, 400'000, 0, 1, 0},
    {"LongBlankTextThenManyChildrenTrimmed",
     [] { return "<a>" + std::string(16 * Mega, ' ') + Repeat("<b/> ", 400'000) + "</a>"; },
     true, false, 400'000, 0, 0, 0},
    {"LongTextWithEscapes", [] { return "<a>" + Repeat("text\\<&amp;", 3 * Mega) + "</a>"; },
     false, false, 0, 0, 6 * 3 * Mega, 0},
    {"ManyAttributes", [] { return "<a" + Repeat(" k=\"&lt;\" j=v", 200'000) + "/>"; }, false,
     false, 0, 400'000, 0, 0},
    {"LongAttributeName", [] { return "<a " + std::string(32 * Mega, 'k') + "=1/>"; }, false,
     false, 0, 1, 0, 0},
    {"CommentOfEscapedDashes",
     [] { return "<a><!--" + Repeat("-\\", 8 * Mega) + "-></a>"; }, false, false, 1, 0, 0,
     2 * (8 * Mega - 1)},
    {"ManySkippedEndTags", [] { return "<a>" + Repeat("</b>", 4 * Mega) + "</a>"; }, false, true,
     0, 0, 0, 0},
    {"ManySiblingsWithText",
     [] { return "<r>" + Repeat("<i k='1'>text</i>\r\n", 200'000) + "</r>"; }, false, false,
     200'000, 0, 2, 4},
    {"ManyInstructionsBeforeRoot", [] { return Repeat("<?pi?>\r\n", 2 * Mega) + "<a/>"; }, false,
     false, 0, 0, 0, 0},
};

class XmlLargeInput : public testing::TestWithParam<LargeInputCase> {};

TEST_P(XmlLargeInput, LoadsAndWritesInLinearTime) {
    const LargeInputCase& c = GetParam();
    const std::string text = c.makeText();
    XmlParseOptions options;
    options.trimText = c.trimText;
    options.skipMismatchedEndTags = c.skipMismatchedEndTags;
    XmlNode root;
    XmlWriteOptions writeOptions;

    const auto start = std::chrono::steady_clock::now();
    const char* returned = root.Load(text.c_str(), options);
    const std::string written = root.ToXmlText(writeOptions);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_LT(elapsed.count(), 20.0) << "for " << text.size() << " bytes";
    EXPECT_FALSE(options.errorOccurred) << options.errorText;
    EXPECT_EQ(returned, text.c_str() + text.size());
    EXPECT_EQ(root.children.size(), c.children);
    EXPECT_EQ(root.attributes.size(), c.attributes);
    EXPECT_EQ(root.value.size(), c.valueSize);
    if (!root.children.empty()) {
        EXPECT_EQ(root.children.front()->value.size(), c.firstChildValueSize);
    }
    EXPECT_FALSE(written.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlLargeInput, testing::ValuesIn(LargeInputCases),
                         CaseLabel<LargeInputCase>);

}  // namespace
