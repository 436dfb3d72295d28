// Table tests of XmlNode::Load: the tree built, the position returned, and the error recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/xml/xml_tree_description.h"
#include "xml/xml_node.h"

namespace {

using xml_testing::CaseLabel;
using xml_testing::CheckTreeLinks;
using xml_testing::DescribeTree;
using xml_testing::Quoted;

// The parse options a row changes; everything else keeps its default.
struct ParseSettings {
    bool trimText = false;
    bool decodeEntities = true;
    bool withEntityTable = true;
    char escapeChar = '\\';
    bool skipMismatchedEndTags = false;
};

struct ParseCase {
    const char* label;
    const char* input;
    const char* tree;  // DescribeTree of the root after Load
    // The text from the returned position on; nullopt when Load returns null.
    std::optional<std::string_view> rest;
    XmlErrorCode error = XmlErrorCode::None;
    const char* errorText = "";
    // The text from the error position on; nullopt when no error is recorded.
    std::optional<std::string_view> errorAt = std::nullopt;
    ParseSettings settings = {};
};

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.label << ": " << Quoted(c.input);
    const ParseSettings& s = c.settings;
    if (s.trimText) *out << " trimText";
    if (!s.decodeEntities) *out << " decodeEntities=false";
    if (!s.withEntityTable) *out << " entityTable=null";
    if (s.escapeChar != '\\') *out << " escapeChar=" << static_cast<int>(s.escapeChar);
    if (s.skipMismatchedEndTags) *out << " skipMismatchedEndTags";
}

XmlParseOptions OptionsFor(const ParseSettings& settings) {
    XmlParseOptions options;
    options.trimText = settings.trimText;
    options.decodeEntities = settings.decodeEntities;
    if (!settings.withEntityTable) options.entityTable = nullptr;
    options.escapeChar = settings.escapeChar;
    options.skipMismatchedEndTags = settings.skipMismatchedEndTags;
    return options;
}

class XmlLoad : public testing::TestWithParam<ParseCase> {};

TEST_P(XmlLoad, BuildsTreeReturnsPositionRecordsError) {
    const ParseCase& c = GetParam();
    // A buffer of exactly the text and its zero, so a sanitizer sees any read past it.
    const std::size_t length = std::strlen(c.input);
    const std::vector<char> text(c.input, c.input + length + 1);
    XmlParseOptions options = OptionsFor(c.settings);
    XmlNode root;

    const char* returned = root.Load(text.data(), options);

    EXPECT_EQ(DescribeTree(root), c.tree);
    EXPECT_EQ(CheckTreeLinks(root), "");
    if (c.rest) {
        ASSERT_NE(returned, nullptr);
        EXPECT_EQ(Quoted(returned), Quoted(*c.rest));
        EXPECT_EQ(static_cast<std::size_t>(returned - text.data()), length - c.rest->size());
    } else {
        EXPECT_EQ(returned, nullptr) << "returned " << Quoted(returned);
    }
    EXPECT_EQ(options.errorOccurred, c.error != XmlErrorCode::None);
    EXPECT_EQ(static_cast<int>(options.errorCode), static_cast<int>(c.error));
    EXPECT_EQ(options.errorText, c.errorText);
    if (c.errorAt) {
        ASSERT_NE(options.errorPosition, nullptr);
        EXPECT_EQ(Quoted(options.errorPosition), Quoted(*c.errorAt));
        EXPECT_EQ(static_cast<std::size_t>(options.errorPosition - text.data()),
                  length - c.errorAt->size());
    } else {
        EXPECT_EQ(options.errorPosition, nullptr);
    }
}

const ParseCase ElementCases[] = {
    {.label = "EmptyElementTagHasNoText", .input = "<a/>", .tree = "a", .rest = ""},
    {.label = "StartAndEndTagSetEmptyText", .input = "<a></a>", .tree = "a=\"\"", .rest = ""},
    {.label = "TextOfElement", .input = "<a>hello world</a>", .tree = "a=\"hello world\"",
     .rest = ""},
    {.label = "TextAroundRootIgnored", .input = "junk <a>x</a> tail<b/>", .tree = "a=\"x\"",
     .rest = " tail<b/>"},
    {.label = "EmptyText", .input = "", .tree = "", .rest = std::nullopt},
    {.label = "TextWithoutLessThan", .input = "just > text", .tree = "", .rest = std::nullopt},
    {.label = "EndTagFirstIsReturned", .input = " x </a><b/>", .tree = "", .rest = "</a><b/>"},
    {.label = "ChildrenInDocumentOrder", .input = "<r><a/><c>t</c><a></a></r>",
     .tree = "r=\"\"{a, c=\"t\", a=\"\"}", .rest = ""},
    {.label = "GrandChildren", .input = "<r><a><b>deep</b></a></r>",
     .tree = "r=\"\"{a=\"\"{b=\"deep\"}}", .rest = ""},
    {.label = "UnclosedElementsAccepted", .input = "<a><b>text", .tree = "a=\"\"{b=\"text\"}",
     .rest = ""},
    {.label = "ElementOpenAtEndAfterChild", .input = "<a><b/>", .tree = "a=\"\"{b}", .rest = ""},
    {.label = "TagNameEndsAtTabCrLf", .input = "<a\t><b\r/><c\n/></a>", .tree = "a=\"\"{b, c}",
     .rest = ""},
    {.label = "TagNameWithoutTerminator", .input = "<abc", .tree = "", .rest = std::nullopt},
    {.label = "TagNameRunsAcrossMarkup", .input = "<a<b>x</a<b>", .tree = "a<b=\"x\"",
     .rest = ""},
    {.label = "EmptyTagNameKeepsParsing", .input = "<>x<b/></>", .tree = "=\"x\"{b}", .rest = ""},
    {.label = "EndTagClosesAtSpace", .input = "<r><a></a >tail</r>",
     .tree = "r=\">tail\"{a=\"\"}", .rest = ""},
    {.label = "EndTagSpaceThenTextNotTaken", .input = "<r>t<a></a >tail</r>",
     .tree = "r=\"t\"{a=\"\"}", .rest = ""},
    {.label = "WhiteSpaceBeforeEndTagName", .input = "<a></ \r\na>", .tree = "a=\"\"", .rest = ""},
    {.label = "ReturnsPositionAfterRootEndTag", .input = "<a>x</a><b/>", .tree = "a=\"x\"",
     .rest = "<b/>"},
    {.label = "SameNameNested", .input = "<a><a>in</a>out</a>", .tree = "a=\"out\"{a=\"in\"}",
     .rest = ""},
    {.label = "MultibyteNamesAndText", .input = "<\xC7\xD1>\xB1\xDB</\xC7\xD1>",
     .tree = "\xC7\xD1=\"\\xB1\\xDB\"", .rest = ""},
};
INSTANTIATE_TEST_SUITE_P(Elements, XmlLoad, testing::ValuesIn(ElementCases), CaseLabel<ParseCase>);

const ParseCase TextCases[] = {
    {.label = "BlankFirstRunReplaced", .input = "<a> <b/>y</a>", .tree = "a=\"y\"{b}", .rest = ""},
    {.label = "FirstNonBlankRunWins", .input = "<a>x<b/>y</a>", .tree = "a=\"x\"{b}", .rest = ""},
    {.label = "TextAfterCommentDroppedOnceSet", .input = "<a>x<!--c-->y</a>",
     .tree = "a=\"x\"{#COMMENT/Comment:\"c\"}", .rest = ""},
    {.label = "TextAfterCommentTakenWhileBlank", .input = "<a><!--c-->y</a>",
     .tree = "a=\"y\"{#COMMENT/Comment:\"c\"}", .rest = ""},
    {.label = "LastBlankRunKept", .input = "<a>  <b/>\t</a>", .tree = "a=\"\\t\"{b}", .rest = ""},
    {.label = "WhiteSpaceKeptWithoutTrim", .input = "<a>\r\n x \r\n</a>",
     .tree = "a=\"\\r\\n x \\r\\n\"", .rest = ""},
    {.label = "TrimText", .input = "<a>\r\n x y \r\n</a>", .tree = "a=\"x y\"", .rest = "",
     .settings = {.trimText = true}},
    {.label = "TrimTextBlankRunsLeaveTextEmpty", .input = "<a>  <b/>  </a>", .tree = "a=\"\"{b}",
     .rest = "", .settings = {.trimText = true}},
    {.label = "TrimTextLaterRunWins", .input = "<a>  <b/> y </a>", .tree = "a=\"y\"{b}",
     .rest = "", .settings = {.trimText = true}},
    {.label = "EntitiesDecoded", .input = "<a>1 &lt; 2 &amp;amp; 3</a>",
     .tree = "a=\"1 < 2 &amp; 3\"", .rest = ""},
    {.label = "UnknownReferencesCopied", .input = "<a>&lt &LT; &#60; &quot;&apos;&gt;</a>",
     .tree = "a=\"&lt &LT; &#60; \\\"'>\"", .rest = ""},
    {.label = "DecodeOffKeepsReferences", .input = "<a>&lt;</a>", .tree = "a=\"&lt;\"", .rest = "",
     .settings = {.decodeEntities = false}},
    {.label = "DecodeOffEmptyTextNotSet", .input = "<a></a>", .tree = "a", .rest = "",
     .settings = {.decodeEntities = false}},
    {.label = "NoTableEmptyTextNotSet", .input = "<a></a>", .tree = "a", .rest = "",
     .settings = {.withEntityTable = false}},
    {.label = "NoTableKeepsReferences", .input = "<a>&amp;</a>", .tree = "a=\"&amp;\"", .rest = "",
     .settings = {.withEntityTable = false}},
    {.label = "BlankRunOfEveryWhiteSpaceByte", .input = "<a> \t\n\v\f\r<b/>y</a>",
     .tree = "a=\"y\"{b}", .rest = ""},
    {.label = "TrimBeforeEscapeRemoval", .input = "<a> x\\ </a>", .tree = "a=\"x\"", .rest = "",
     .settings = {.trimText = true}},
    {.label = "TrimmedLoneEscapeLeavesEmptyText", .input = "<a> \\ </a>", .tree = "a=\"\"",
     .rest = "", .settings = {.trimText = true}},
    {.label = "TextRunsToEndOfText", .input = "<a>x &amp; y", .tree = "a=\"x & y\"", .rest = ""},
};
INSTANTIATE_TEST_SUITE_P(Text, XmlLoad, testing::ValuesIn(TextCases), CaseLabel<ParseCase>);

const ParseCase EscapeCases[] = {
    {.label = "BackslashStepsOverLessThan", .input = "<a>a\\<b</a>", .tree = "a=\"a<b\"",
     .rest = ""},
    {.label = "SingleBackslashRemoved", .input = "<a>C:\\dir</a>", .tree = "a=\"C:dir\"",
     .rest = ""},
    {.label = "DoubledBackslashKeepsOne", .input = "<a>C:\\\\dir</a>", .tree = "a=\"C:\\\\dir\"",
     .rest = ""},
    {.label = "BackslashLastInTextEscapesNothing", .input = "<a>x\\", .tree = "a=\"x\"",
     .rest = ""},
    {.label = "BackslashBeforeEndTagAtEnd", .input = "<a>x\\</a>", .tree = "a=\"x</a>\"",
     .rest = ""},
    {.label = "EscapeRemovedBeforeDecoding", .input = "<a>&amp\\;lt;</a>", .tree = "a=\"&lt;\"",
     .rest = ""},
    {.label = "NoEscapeCharKeepsBackslashes", .input = "<a>C:\\dir\\<b</a>",
     .tree = "a=\"C:\\\\dir\\\\<b\"", .rest = "", .settings = {.escapeChar = '\0'}},
    {.label = "OtherEscapeCharRemovedBackslashScans", .input = "<a>x^^y^z\\<q^</a>",
     .tree = "a=\"x^yz\\\\<q\"", .rest = "", .settings = {.escapeChar = '^'}},
    {.label = "EscapedQuoteInAttribute", .input = "<a v=\"x\\\"y\"/>",
     .tree = "a[v=\"x\\\"y\"]", .rest = ""},
    {.label = "EscapedSpaceInUnquotedValue", .input = "<a v=x\\ y></a>",
     .tree = "a[v=\"x y\"]=\"\"", .rest = ""},
    {.label = "BackslashLastInAttributeValue", .input = "<a v=\"x\\", .tree = "a[v=\"x\"]",
     .rest = std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Escapes, XmlLoad, testing::ValuesIn(EscapeCases), CaseLabel<ParseCase>);

const ParseCase AttributeCases[] = {
    {.label = "FourAttributeForms", .input = "<a p='1' q=\"2\" r s=4></a>",
     .tree = "a[p=\"1\" q=\"2\" r=\"\" s=\"4\"]=\"\"", .rest = ""},
    {.label = "RepeatedNamesKeptInOrder", .input = "<a k=\"1\" k=\"2\"/>",
     .tree = "a[k=\"1\" k=\"2\"]", .rest = ""},
    {.label = "NameRunsAcrossGreaterThan", .input = "<a b><c d=\"1\"/></a>",
     .tree = "a[b><c=\"\" d=\"1\"]", .rest = "</a>"},
    {.label = "SlashDoesNotEndUnquotedValue", .input = "<a v=1/>x</a>",
     .tree = "a[v=\"1/\"]=\"x\"", .rest = ""},
    {.label = "SpacesAroundEquals", .input = "<a v = \"1\"  w= '2'/>",
     .tree = "a[v=\"1\" w=\"2\"]", .rest = ""},
    {.label = "OtherQuoteInsideValue", .input = "<a v=\"it's\" w='say \"hi\"'/>",
     .tree = "a[v=\"it's\" w=\"say \\\"hi\\\"\"]", .rest = ""},
    {.label = "TabsBetweenAttributes", .input = "<a\tv='1'\tw='2'\r\n/>",
     .tree = "a[v=\"1\" w=\"2\"]", .rest = ""},
    {.label = "ValueEntitiesDecoded", .input = "<a v=\" &lt;x&gt; \"/>",
     .tree = "a[v=\" <x> \"]", .rest = ""},
    {.label = "ValueTrimmed", .input = "<a v=\" &lt;x&gt; \"/>", .tree = "a[v=\"<x>\"]",
     .rest = "", .settings = {.trimText = true}},
    {.label = "BlankValueTrimmedToEmpty", .input = "<a v=\"  \"/>", .tree = "a[v=\"\"]",
     .rest = "", .settings = {.trimText = true}},
    {.label = "ValueNotDecodedWhenOff", .input = "<a v=\"&amp;\"/>", .tree = "a[v=\"&amp;\"]",
     .rest = "", .settings = {.decodeEntities = false}},
    {.label = "EmptyValues", .input = "<a v=\"\" w=''/>", .tree = "a[v=\"\" w=\"\"]", .rest = ""},
    {.label = "EmptyName", .input = "<a =\"1\"/>", .tree = "a[=\"1\"]", .rest = ""},
    {.label = "QuotedValueRunsToEnd", .input = "<a v=\"abc", .tree = "a[v=\"abc\"]",
     .rest = std::nullopt},
    {.label = "UnquotedValueRunsToEnd", .input = "<a v=1", .tree = "a[v=\"1\"]",
     .rest = std::nullopt},
    {.label = "EqualsAtEnd", .input = "<a v=", .tree = "a[v=\"\"]", .rest = std::nullopt},
    {.label = "SpaceAfterValueAtEnd", .input = "<a v=\"1\" ", .tree = "a[v=\"1\"]",
     .rest = std::nullopt, .error = XmlErrorCode::BadAttribute,
     .errorText = "<a> attribute has error ", .errorAt = ""},
};
INSTANTIATE_TEST_SUITE_P(Attributes, XmlLoad, testing::ValuesIn(AttributeCases),
                         CaseLabel<ParseCase>);

const ParseCase MarkupCases[] = {
    {.label = "XmlDeclarationSkipped", .input = "<?xml version=\"1.0\"?>\r\n<a/>", .tree = "a",
     .rest = ""},
    {.label = "InstructionInsideElementSkipped", .input = "<a><?pi x?><b/></a>",
     .tree = "a=\"\"{b}", .rest = ""},
    {.label = "InstructionBeforeEndTag", .input = "<a><?pi?></a>", .tree = "a=\"\"",
     .rest = std::nullopt, .error = XmlErrorCode::UnclosedEmptyTag,
     .errorText = "Element must be closed.", .errorAt = "a>"},
    {.label = "TextAfterInstructionIsText", .input = "<a><?pi?>y</a>", .tree = "a=\"y\"",
     .rest = ""},
    {.label = "TextAfterInstructionAtRootIgnored", .input = "<?xml?>junk<a/>", .tree = "a",
     .rest = ""},
    {.label = "EndTagAfterInstructionAtRoot", .input = "<?xml?></a>", .tree = "",
     .rest = std::nullopt, .error = XmlErrorCode::UnclosedEmptyTag,
     .errorText = "Element must be closed.", .errorAt = "a>"},
    {.label = "CommentBeforeRootDiscarded", .input = "<!-- c --><a/>", .tree = "a", .rest = ""},
    {.label = "EverythingBeforeRootSkipped",
     .input = "<?xml?>\n<!--a-->\n<?pi?>\n<![CDATA[z]]>\n<r/>", .tree = "r", .rest = ""},
    {.label = "SectionsAmongChildrenInOrder", .input = "<a><b/><!--c--><![CDATA[d]]><e/></a>",
     .tree = "a=\"\"{b, #COMMENT/Comment:\"c\", #CDATA/Cdata:\"d\", e}", .rest = ""},
    {.label = "SectionsKeepRawBytes", .input = "<a><!-- &lt;\\x --><![CDATA[<x>&amp;\\]]></a>",
     .tree = "a=\"\"{#COMMENT/Comment:\" &lt;\\\\x \", #CDATA/Cdata:\"<x>&amp;\\\\\"}",
     .rest = ""},
    {.label = "LowerCaseCdata", .input = "<a><![cdata[x]]></a>",
     .tree = "a=\"\"{#CDATA/Cdata:\"x\"}", .rest = ""},
    {.label = "CommentOfGrandChild", .input = "<a><b><!--x--></b></a>",
     .tree = "a=\"\"{b=\"\"{#COMMENT/Comment:\"x\"}}", .rest = ""},
    {.label = "CommentClosingInsideItsOpening", .input = "<a><!-->x</a>",
     .tree = "a=\"x\"{#COMMENT/Comment}", .rest = ""},
    {.label = "EscapedCommentClose", .input = "<a><!--p-\\->q</a>",
     .tree = "a=\"q\"{#COMMENT/Comment:\"p\"}", .rest = ""},
    {.label = "EscapedCommentCloseWithoutEscapeChar", .input = "<a><!--p-\\->q--></a>",
     .tree = "a=\"\"{#COMMENT/Comment:\"p-\\\\->q\"}", .rest = "",
     .settings = {.escapeChar = '\0'}},
    {.label = "CommentLastInText", .input = "<a><!--c-->", .tree = "a=\"\"{#COMMENT/Comment:\"c\"}",
     .rest = ""},
    {.label = "MissingCommentClose", .input = "<a><!-- never", .tree = "a=\"\"",
     .rest = std::nullopt},
    {.label = "MissingInstructionClose", .input = "<?xml <a/>", .tree = "", .rest = std::nullopt},
    {.label = "MissingCdataClose", .input = "<a><![CDATA[x</a>", .tree = "a=\"\"",
     .rest = std::nullopt},
    {.label = "OnlyMarkup", .input = "<?xml?><!--c-->  ", .tree = "", .rest = std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(OtherMarkup, XmlLoad, testing::ValuesIn(MarkupCases),
                         CaseLabel<ParseCase>);

// Processing instructions are skipped wherever they stand (and comments and CDATA sections at the
// root), but the "<" after skipped markup always opens an element: an end tag right after it,
// white space between them included, reads as a nameless start tag and fails as an unclosed
// empty-element tag.
const ParseCase InstructionCases[] = {
    {.label = "BeforeEndTagOfChild", .input = "<r><a><?pi?></a></r>", .tree = "r=\"\"{a=\"\"}",
     .rest = std::nullopt, .error = XmlErrorCode::UnclosedEmptyTag,
     .errorText = "Element must be closed.", .errorAt = "a></r>"},
    {.label = "WhiteSpaceThenEndTag", .input = "<a><?pi?> \r\n</a>", .tree = "a=\"\"",
     .rest = std::nullopt, .error = XmlErrorCode::UnclosedEmptyTag,
     .errorText = "Element must be closed.", .errorAt = "a>"},
    {.label = "AfterBlankTextBeforeEndTag", .input = "<a> <?pi?></a>", .tree = "a=\" \"",
     .rest = std::nullopt, .error = XmlErrorCode::UnclosedEmptyTag,
     .errorText = "Element must be closed.", .errorAt = "a>"},
    {.label = "AfterTextBeforeEndTag", .input = "<a>x<?pi?></a>", .tree = "a=\"x\"",
     .rest = std::nullopt, .error = XmlErrorCode::UnclosedEmptyTag,
     .errorText = "Element must be closed.", .errorAt = "a>"},
    {.label = "AfterLastChildBeforeEndTag", .input = "<a><b/><?pi?></a>", .tree = "a=\"\"{b}",
     .rest = std::nullopt, .error = XmlErrorCode::UnclosedEmptyTag,
     .errorText = "Element must be closed.", .errorAt = "a>"},
    {.label = "EndTagWithMoreAfterItsName", .input = "<a><?pi?></a b>", .tree = "a=\"\"",
     .rest = std::nullopt, .error = XmlErrorCode::UnclosedEmptyTag,
     .errorText = "Element must be closed.", .errorAt = "a b>"},
    {.label = "SkippingMismatchedEndTagsDoesNotHelp", .input = "<a><?pi?></b></a>", .tree = "a=\"\"",
     .rest = std::nullopt, .error = XmlErrorCode::UnclosedEmptyTag,
     .errorText = "Element must be closed.", .errorAt = "b></a>",
     .settings = {.skipMismatchedEndTags = true}},
    {.label = "BetweenChildren", .input = "<a><b/><?pi?><c/></a>", .tree = "a=\"\"{b, c}",
     .rest = ""},
    {.label = "AfterTextBeforeChild", .input = "<a>x<?pi?><b/>y</a>", .tree = "a=\"x\"{b}",
     .rest = ""},
    {.label = "ThenCommentBeforeEndTag", .input = "<a><?pi?><!--c--></a>",
     .tree = "a=\"\"{#COMMENT/Comment:\"c\"}", .rest = ""},
    {.label = "ThenEmptyEndTagIsDropped", .input = "<a><?pi?></>x</a>", .tree = "a=\"x\"",
     .rest = ""},
    {.label = "BeforeRoot", .input = "<?pi?> <a>x</a>", .tree = "a=\"x\"", .rest = ""},
    {.label = "AfterRootIgnored", .input = "<a>x</a><?pi?></b>", .tree = "a=\"x\"",
     .rest = "<?pi?></b>"},
    {.label = "AtTheVeryEnd", .input = "<a><b/><?pi?>", .tree = "a=\"\"{b}",
     .rest = std::nullopt},
    {.label = "AtTheVeryEndBeforeWhiteSpace", .input = "<a><?pi?> \r\n", .tree = "a=\"\"",
     .rest = std::nullopt},
    {.label = "UnclosedBeforeEndTag", .input = "<a><?pi</a>", .tree = "a=\"\"",
     .rest = std::nullopt},
    {.label = "CommentAtRootThenEndTag", .input = "<!--c--></a>", .tree = "",
     .rest = std::nullopt, .error = XmlErrorCode::UnclosedEmptyTag,
     .errorText = "Element must be closed.", .errorAt = "a>"},
    {.label = "CdataAtRootThenEndTag", .input = "<![CDATA[x]]></a>", .tree = "",
     .rest = std::nullopt, .error = XmlErrorCode::UnclosedEmptyTag,
     .errorText = "Element must be closed.", .errorAt = "a>"},
};
INSTANTIATE_TEST_SUITE_P(Instructions, XmlLoad, testing::ValuesIn(InstructionCases),
                         CaseLabel<ParseCase>);

const ParseCase ErrorCases[] = {
    {.label = "AttributeWithoutSpaceOrEquals", .input = "<a b>", .tree = "a",
     .rest = std::nullopt, .error = XmlErrorCode::BadAttribute,
     .errorText = "<a> attribute has error ", .errorAt = "b>"},
    {.label = "SlashWithoutGreaterThan", .input = "<a/x>", .tree = "a", .rest = std::nullopt,
     .error = XmlErrorCode::UnclosedEmptyTag, .errorText = "Element must be closed.",
     .errorAt = "x>"},
    {.label = "SlashLastInText", .input = "<a/", .tree = "a", .rest = std::nullopt,
     .error = XmlErrorCode::UnclosedEmptyTag, .errorText = "Element must be closed.",
     .errorAt = ""},
    {.label = "MismatchedEndTag", .input = "<a></b>tail", .tree = "a=\"\"", .rest = std::nullopt,
     .error = XmlErrorCode::MismatchedEndTag, .errorText = "'<a> ... </b>' is not wel-formed.",
     .errorAt = "tail"},
    {.label = "EndTagNameCaseSensitive", .input = "<a></A >x", .tree = "a=\"\"",
     .rest = std::nullopt, .error = XmlErrorCode::MismatchedEndTag,
     .errorText = "'<a> ... </A>' is not wel-formed.", .errorAt = ">x"},
    {.label = "MismatchedEndTagOfChild", .input = "<r><a></b></r>", .tree = "r=\"\"{a=\"\"}",
     .rest = std::nullopt, .error = XmlErrorCode::MismatchedEndTag,
     .errorText = "'<a> ... </b>' is not wel-formed.", .errorAt = "</r>"},
    {.label = "MismatchedEndTagSkipped", .input = "<a></b>x<c/>y</a>", .tree = "a=\"y\"{c}",
     .rest = "", .settings = {.skipMismatchedEndTags = true}},
    {.label = "EndTagWithoutTerminator", .input = "<a></a", .tree = "a=\"\"",
     .rest = std::nullopt, .error = XmlErrorCode::MissingEndTag,
     .errorText = "it must be closed with </a>", .errorAt = "a"},
    {.label = "EndTagOfChildWithoutTerminator", .input = "<r><a>t</a", .tree = "r=\"\"{a=\"t\"}",
     .rest = std::nullopt, .error = XmlErrorCode::MissingEndTag,
     .errorText = "it must be closed with </a>", .errorAt = "a"},
    {.label = "EndTagNameAfterWhiteSpaceWithoutTerminator", .input = "<a></ \r\nab",
     .tree = "a=\"\"", .rest = std::nullopt, .error = XmlErrorCode::MissingEndTag,
     .errorText = "it must be closed with </a>", .errorAt = "ab"},
    {.label = "SkippedMismatchThenMissingEnd", .input = "<a></b></a", .tree = "a=\"\"",
     .rest = std::nullopt, .error = XmlErrorCode::MissingEndTag,
     .errorText = "it must be closed with </a>", .errorAt = "a",
     .settings = {.skipMismatchedEndTags = true}},
    {.label = "FailedChildStaysInTree", .input = "<r><a k='1' b></a></r>",
     .tree = "r=\"\"{a[k=\"1\"]}", .rest = std::nullopt,
     .error = XmlErrorCode::BadAttribute, .errorText = "<a> attribute has error ",
     .errorAt = "b></a></r>"},
    {.label = "NamesWithPercentSignsCopied", .input = "<%s></%d>", .tree = "%s=\"\"",
     .rest = std::nullopt, .error = XmlErrorCode::MismatchedEndTag,
     .errorText = "'<%s> ... </%d>' is not wel-formed.", .errorAt = ""},
};
INSTANTIATE_TEST_SUITE_P(Errors, XmlLoad, testing::ValuesIn(ErrorCases), CaseLabel<ParseCase>);

TEST(XmlLoadZeroByte, EndsTheText) {
    const char text[] = "<a v='1\0' w='2'>x</a>";
    XmlParseOptions options;
    XmlNode root;
    EXPECT_EQ(root.Load(text, options), nullptr);
    EXPECT_EQ(DescribeTree(root), "a[v=\"1\"]");
    EXPECT_FALSE(options.errorOccurred);

    const char closed[] = "<a>x</a\0>";
    XmlNode second;
    EXPECT_EQ(second.Load(closed, options), nullptr);
    EXPECT_EQ(options.errorCode, XmlErrorCode::MissingEndTag);
    EXPECT_EQ(options.errorPosition, closed + 6);
}

TEST(XmlLoadErrorRecord, SecondErrorKeepsTheFirst) {
    const char first[] = "<a/x>";
    const char second[] = "<a></b>";
    XmlParseOptions options;
    XmlNode one;
    XmlNode two;
    EXPECT_EQ(one.Load(first, options), nullptr);
    EXPECT_EQ(two.Load(second, options), nullptr);
    EXPECT_TRUE(options.errorOccurred);
    EXPECT_EQ(options.errorCode, XmlErrorCode::UnclosedEmptyTag);
    EXPECT_EQ(options.errorText, "Element must be closed.");
    EXPECT_EQ(options.errorPosition, first + 3);
    EXPECT_EQ(DescribeTree(two), "a=\"\"");
}

TEST(XmlLoadErrorRecord, SuccessLeavesRecordAtDefaults) {
    XmlParseOptions options;
    XmlNode root;
    const char text[] = "<a k='v'>x</a>";
    EXPECT_EQ(root.Load(text, options), text + sizeof text - 1);
    EXPECT_FALSE(options.errorOccurred);
    EXPECT_EQ(options.errorCode, XmlErrorCode::None);
    EXPECT_EQ(options.errorText, "");
    EXPECT_EQ(options.errorPosition, nullptr);
}

TEST(XmlLoadErrorRecord, NullTextReturnsNullWithoutError) {
    XmlParseOptions options;
    XmlNode root;
    EXPECT_EQ(root.Load(nullptr, options), nullptr);
    EXPECT_FALSE(options.errorOccurred);
}

TEST(XmlParseOptionsDefaults, MatchWhatEveryLoaderUses) {
    const XmlParseOptions options;
    EXPECT_FALSE(options.trimText);
    EXPECT_TRUE(options.decodeEntities);
    EXPECT_EQ(options.entityTable, &DefaultEntities);
    EXPECT_EQ(options.escapeChar, '\\');
    EXPECT_FALSE(options.skipMismatchedEndTags);
    EXPECT_FALSE(options.errorOccurred);
    EXPECT_EQ(options.errorPosition, nullptr);
    EXPECT_EQ(options.errorCode, XmlErrorCode::None);
    EXPECT_EQ(options.errorText, "");
    EXPECT_FALSE(DefaultParseOptions.trimText);
    EXPECT_TRUE(DefaultParseOptions.decodeEntities);
    EXPECT_EQ(DefaultParseOptions.entityTable, &DefaultEntities);
    EXPECT_EQ(DefaultParseOptions.escapeChar, '\\');
}

TEST(XmlLoadOnUsedNode, ClearsChildrenAndAttributesButKeepsText) {
    XmlParseOptions options;
    XmlNode root;
    root.Load("<old k='1'>text<c/></old>", options);
    ASSERT_EQ(DescribeTree(root), "old[k=\"1\"]=\"text\"{c}");
    // The text is not blank, so the new element's own text is not taken over it.
    root.Load("<new j='2'>other<d/></new>", options);
    EXPECT_EQ(DescribeTree(root), "new[j=\"2\"]=\"text\"{d}");
    EXPECT_FALSE(options.errorOccurred);
}

TEST(XmlLoadChildKind, FollowsTheParentsKind) {
    XmlParseOptions options;
    XmlNode root;
    root.kind = XmlNodeKind::ProcessingInstruction;
    root.Load("<r><a><b/></a><!--c--></r>", options);
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0]->kind, XmlNodeKind::ProcessingInstruction);
    EXPECT_EQ(root.children[0]->children.at(0)->kind, XmlNodeKind::ProcessingInstruction);
    EXPECT_EQ(root.children[1]->kind, XmlNodeKind::Comment);
}

}  // namespace
