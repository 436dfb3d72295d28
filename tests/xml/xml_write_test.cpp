// Table tests of XmlNode::ToXmlText: layout, encoding, quoting, depth; loaded and built trees.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "tests/xml/xml_tree_description.h"
#include "xml/xml_node.h"

namespace {

using xml_testing::CaseLabel;
using xml_testing::Quoted;

// The write options a row changes; everything else keeps its default.
struct WriteSettings {
    bool indent = true;
    bool encodeEntities = true;
    char quoteChar = '"';
    bool withEntityTable = true;
    int32_t depth = 0;
};

struct WriteCase {
    const char* label;
    const char* source;  // loaded with default parse options into the root first
    void (*adjust)(XmlNode& root) = nullptr;  // then changed by hand, when given
    const char* expected = "";
    WriteSettings settings = {};
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    const WriteSettings& s = c.settings;
    *out << c.label << ": " << Quoted(c.source) << (c.adjust != nullptr ? " adjusted" : "")
         << (s.indent ? "" : " indent=false") << (s.encodeEntities ? "" : " encodeEntities=false")
         << (s.withEntityTable ? "" : " entityTable=null") << " quote=" << s.quoteChar
         << " depth=" << s.depth;
}

class XmlToXmlText : public testing::TestWithParam<WriteCase> {};

TEST_P(XmlToXmlText, WritesTextAndRestoresDepth) {
    const WriteCase& c = GetParam();
    XmlParseOptions parseOptions;
    XmlNode root;
    root.Load(c.source, parseOptions);
    ASSERT_FALSE(parseOptions.errorOccurred) << parseOptions.errorText;
    if (c.adjust != nullptr) c.adjust(root);
    XmlWriteOptions options;
    options.indent = c.settings.indent;
    options.encodeEntities = c.settings.encodeEntities;
    options.quoteChar = c.settings.quoteChar;
    if (!c.settings.withEntityTable) options.entityTable = nullptr;
    options.depth = c.settings.depth;

    EXPECT_EQ(Quoted(root.ToXmlText(options)), Quoted(c.expected));
    EXPECT_EQ(options.depth, c.settings.depth);
}

const WriteCase LayoutCases[] = {
    {.label = "EmptyElementTag", .source = "<a/>", .expected = "\r\n<a/>"},
    {.label = "EmptyTextWritesBothTags", .source = "<a></a>", .expected = "\r\n<a></a>"},
    {.label = "TextBetweenTags", .source = "<a>x y</a>", .expected = "\r\n<a>x y</a>"},
    {.label = "OptionFile", .source = "<Option></Option>",
     .adjust = [](XmlNode& root) {
         root.AddAttribute("DirectlyRun", "1");
         root.AddAttribute("WindowMode", "0");
     },
     .expected = "\r\n<Option DirectlyRun=\"1\" WindowMode=\"0\" ></Option>"},
    {.label = "ChildrenOnTheirOwnLines", .source = "<r><a k=\"1\">t</a><b/></r>",
     .expected = "\r\n<r>\r\n\t<a k=\"1\" >t</a>\r\n\t<b/>\r\n</r>"},
    {.label = "TextAfterChildrenOneTabDeeper", .source = "<r>top<a/></r>",
     .expected = "\r\n<r>\r\n\t<a/>\r\n\ttop\r\n</r>"},
    {.label = "GrandChildrenTwoTabs", .source = "<r><a><b>x</b></a></r>",
     .expected = "\r\n<r>\r\n\t<a>\r\n\t\t<b>x</b>\r\n\t</a>\r\n</r>"},
    {.label = "SectionsWrittenRaw", .source = "<r><!--a<&>--><![CDATA[<&>\"]]></r>",
     .expected = "\r\n<r>\r\n\t<!--a<&>-->\r\n\t<![CDATA[<&>\"]]>\r\n</r>"},
    {.label = "WithoutIndent", .source = "<r> <a k='1'>x</a><!--c--><b/></r>",
     .expected = "<r><a k=\"1\" >x</a><!--c--><b/> </r>", .settings = {.indent = false}},
    {.label = "StartingDepth", .source = "<r><a/></r>",
     .expected = "\r\n\t\t<r>\r\n\t\t\t<a/>\r\n\t\t</r>", .settings = {.depth = 2}},
    {.label = "NegativeDepthWritesNoTabs", .source = "<r><a><b/></a></r>",
     .expected = "\r\n<r>\r\n<a>\r\n\t<b/>\r\n</a>\r\n</r>", .settings = {.depth = -1}},
    {.label = "BuiltWithoutLoad", .source = "",
     .adjust = [](XmlNode& root) {
         root.name = "x";
         root.AddAttribute("a", "1");
     },
     .expected = "\r\n<x a=\"1\" />"},
    {.label = "ValueWithoutTextSetIsNotWritten", .source = "",
     .adjust = [](XmlNode& root) {
         root.name = "x";
         root.value = "ignored";
     },
     .expected = "\r\n<x/>"},
    {.label = "BuiltSectionsAndElements", .source = "",
     .adjust = [](XmlNode& root) {
         root.name = "r";
         for (const XmlNodeKind kind : {XmlNodeKind::Comment, XmlNodeKind::Cdata}) {
             auto section = std::make_unique<XmlNode>();
             section->kind = kind;
             section->value = "v";
             section->parent = &root;
             root.children.push_back(std::move(section));
         }
     },
     .expected = "\r\n<r>\r\n\t<!--v-->\r\n\t<![CDATA[v]]>\r\n</r>"},
};
INSTANTIATE_TEST_SUITE_P(Layout, XmlToXmlText, testing::ValuesIn(LayoutCases),
                         CaseLabel<WriteCase>);

const WriteCase EncodingCases[] = {
    {.label = "ReferencesWritten", .source = "<a v=\"&quot;&apos;&lt;&gt;&amp;\">&lt;&amp;</a>",
     .expected = "\r\n<a v=\"&quot;&apos;&lt;&gt;&amp;\" >&lt;&amp;</a>"},
    {.label = "EncodingOff", .source = "<a v=\"&quot;&apos;&lt;&gt;&amp;\">&lt;&amp;</a>",
     .expected = "\r\n<a v=\"\"'<>&\" ><&</a>", .settings = {.encodeEntities = false}},
    {.label = "NoTable", .source = "<a v=\"&lt;\">&gt;</a>", .expected = "\r\n<a v=\"<\" >></a>",
     .settings = {.withEntityTable = false}},
    {.label = "TextAfterChildrenEncoded", .source = "<r>&lt;<a/></r>",
     .expected = "\r\n<r>\r\n\t<a/>\r\n\t&lt;\r\n</r>"},
    {.label = "ApostropheQuotes", .source = "<a v=\"1\" w=\"it&apos;s\"/>",
     .expected = "\r\n<a v='1' w='it&apos;s' />", .settings = {.quoteChar = '\''}},
    {.label = "NoEscapesAdded", .source = "<a v=\"C:\\\\dir\\\\x\">a\\\\b</a>",
     .expected = "\r\n<a v=\"C:\\dir\\x\" >a\\b</a>"},
    {.label = "MultibyteBytesKept", .source = "<a v=\"\xC7\xD1\">\xB1\xDB</a>",
     .expected = "\r\n<a v=\"\xC7\xD1\" >\xB1\xDB</a>"},
};
INSTANTIATE_TEST_SUITE_P(Encoding, XmlToXmlText, testing::ValuesIn(EncodingCases),
                         CaseLabel<WriteCase>);

TEST(XmlWriteOptionsDefaults, MatchWhatTheOptionFileUses) {
    const XmlWriteOptions options;
    EXPECT_TRUE(options.indent);
    EXPECT_TRUE(options.encodeEntities);
    EXPECT_EQ(options.quoteChar, '"');
    EXPECT_EQ(options.entityTable, &DefaultEntities);
    EXPECT_EQ(options.depth, 0);
    EXPECT_TRUE(DefaultWriteOptions.indent);
    EXPECT_TRUE(DefaultWriteOptions.encodeEntities);
    EXPECT_EQ(DefaultWriteOptions.quoteChar, '"');
    EXPECT_EQ(DefaultWriteOptions.entityTable, &DefaultEntities);
}

TEST(XmlToXmlTextWithDefaults, WritesTheOptionFileAndLeavesDepthAtZero) {
    XmlNode root;
    root.Load("<Option></Option>", DefaultParseOptions);
    root.AddAttribute("DirectlyRun", "0");
    root.AddAttribute("WindowMode", "0");
    EXPECT_EQ(root.ToXmlText(DefaultWriteOptions),
              "\r\n<Option DirectlyRun=\"0\" WindowMode=\"0\" ></Option>");
    EXPECT_EQ(DefaultWriteOptions.depth, 0);
    EXPECT_FALSE(DefaultParseOptions.errorOccurred);
}

}  // namespace
