// Tests of the entity table: decoding, encoding, odd custom rows, and the blank test.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/xml/xml_tree_description.h"
#include "xml/xml_entities.h"

namespace {

using xml_testing::CaseLabel;
using xml_testing::Quoted;

struct EntityCase {
    const char* label;
    std::string_view text;
    std::string_view expected;
};

void PrintTo(const EntityCase& c, std::ostream* out) {
    *out << c.label << ": " << Quoted(c.text) << " -> " << Quoted(c.expected);
}

TEST(XmlDefaultEntities, HoldTheFiveReferencesInOrder) {
    ASSERT_EQ(DefaultEntities.rows.size(), 5u);
    const char characters[] = {'&', '"', '\'', '<', '>'};
    const char* references[] = {"&amp;", "&quot;", "&apos;", "&lt;", "&gt;"};
    for (std::size_t i = 0; i < 5; ++i) {
        const XmlEntity& row = DefaultEntities.rows[i];
        EXPECT_EQ(row.character, characters[i]) << "row " << i;
        EXPECT_STREQ(row.reference, references[i]) << "row " << i;
        EXPECT_EQ(row.length, static_cast<int32_t>(std::string_view(references[i]).size()))
            << "row " << i;
    }
}

class XmlDecodeEntities : public testing::TestWithParam<EntityCase> {};

TEST_P(XmlDecodeEntities, WithDefaultTable) {
    EXPECT_EQ(Quoted(DefaultEntities.DecodeEntities(GetParam().text)), Quoted(GetParam().expected));
}

const EntityCase DecodeCases[] = {
    {"Empty", "", ""},
    {"NoReference", "plain text", "plain text"},
    {"AllFive", "&amp;&quot;&apos;&lt;&gt;", "&\"'<>"},
    {"OutputNotRescanned", "&amp;lt;", "&lt;"},
    {"MissingSemicolon", "&lt 1", "&lt 1"},
    {"CaseSensitive", "&LT;&Amp;", "&LT;&Amp;"},
    {"CharacterReferenceCopied", "&#60;&#x3C;", "&#60;&#x3C;"},
    {"LoneAmpersandsAroundReference", "&&amp;;&", "&&;&"},
    {"TruncatedReferenceAtEnd", "a&am", "a&am"},
    {"AmpersandLast", "x&", "x&"},
    {"MultibyteBytesKept", "\xC7\xD1&lt;\xB1\xDB", "\xC7\xD1<\xB1\xDB"},
    {"EmbeddedZeroByteKept", std::string_view("a\0&gt;", 6), std::string_view("a\0>", 3)},
};
INSTANTIATE_TEST_SUITE_P(Cases, XmlDecodeEntities, testing::ValuesIn(DecodeCases),
                         CaseLabel<EntityCase>);

class XmlEncodeEntities : public testing::TestWithParam<EntityCase> {};

TEST_P(XmlEncodeEntities, WithDefaultTable) {
    EXPECT_EQ(Quoted(DefaultEntities.EncodeEntities(GetParam().text)), Quoted(GetParam().expected));
}

const EntityCase EncodeCases[] = {
    {"Empty", "", ""},
    {"NothingToEncode", "plain text", "plain text"},
    {"AllFive", "&\"'<>", "&amp;&quot;&apos;&lt;&gt;"},
    {"ReferenceEncodedAgain", "&lt;", "&amp;lt;"},
    {"Markup", "<a href=\"x\">'&'</a>", "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;"},
    {"MultibyteBytesKept", "\xC7\xD1<", "\xC7\xD1&lt;"},
};
INSTANTIATE_TEST_SUITE_P(Cases, XmlEncodeEntities, testing::ValuesIn(EncodeCases),
                         CaseLabel<EntityCase>);

TEST(XmlEncodeEntities, DecodeUndoesEncodeForEveryByte) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
    const std::string encoded = DefaultEntities.EncodeEntities(everyByte);
    EXPECT_EQ(encoded.size(), everyByte.size() - 5 + 5 + 6 + 6 + 4 + 4);
    EXPECT_EQ(DefaultEntities.DecodeEntities(encoded), everyByte);
}

// A table built by a caller may hold rows whose length disagrees with their text.
XmlEntityTable OddTable() {
    XmlEntityTable table;
    table.rows.push_back({'x', "&x;", 9});     // length beyond the text: the text counts
    table.rows.push_back({'y', "&yy;", 2});    // length short of the text: "&y" counts
    table.rows.push_back({'z', "&z;", 0});     // no length: never matches, never written
    table.rows.push_back({'w', "&w;", -4});    // negative length: the same
    XmlEntity full{'f', {}, 10};               // ten bytes without a terminating zero
    for (char& c : full.reference) c = 'F';
    table.rows.push_back(full);
    table.rows.push_back({'a', "&dup;", 5});   // two rows with one reference: the first wins
    table.rows.push_back({'b', "&dup;", 5});
    table.rows.push_back({'a', "&second;", 8});  // two rows with one character: the first wins
    return table;
}

TEST(XmlEntityTableWithOddRows, DecodesOnlyTheBytesPresent) {
    const XmlEntityTable table = OddTable();
    EXPECT_EQ(Quoted(table.DecodeEntities("&x;|&yy;|&z;|&w;|FFFFFFFFFF|FFFFFFFFF|&dup;|&second;")),
              Quoted("x|yy;|&z;|&w;|f|FFFFFFFFF|a|a"));
    EXPECT_EQ(Quoted(table.DecodeEntities("&x")), Quoted("&x"));
}

TEST(XmlEntityTableWithOddRows, EncodesWithTheBytesPresent) {
    const XmlEntityTable table = OddTable();
    EXPECT_EQ(Quoted(table.EncodeEntities("xyzwfab")),
              Quoted("&x;&yzw" + std::string(10, 'F') + "&dup;&dup;"));
}

TEST(XmlEntityTableWithOddRows, EmptyTableCopies) {
    const XmlEntityTable empty;
    EXPECT_EQ(empty.DecodeEntities("&amp;<"), "&amp;<");
    EXPECT_EQ(empty.EncodeEntities("&amp;<"), "&amp;<");
}

struct BlankCase {
    const char* label;
    std::string_view text;
    bool blank;
};

void PrintTo(const BlankCase& c, std::ostream* out) {
    *out << c.label << ": " << Quoted(c.text) << (c.blank ? " is blank" : " is not blank");
}

class XmlIsBlank : public testing::TestWithParam<BlankCase> {};

TEST_P(XmlIsBlank, Classifies) { EXPECT_EQ(IsBlank(GetParam().text), GetParam().blank); }

const BlankCase BlankCases[] = {
    {"Empty", "", true},
    {"OneSpace", " ", true},
    {"EverySpaceByte", " \t\n\v\f\r", true},
    {"CrLfLines", "\r\n\r\n\t", true},
    {"TextInside", " x ", false},
    {"TextAtEnd", "\t\tx", false},
    {"NoBreakSpaceByte", "\xA0", false},
    {"ZeroByte", std::string_view("\0", 1), false},
};
INSTANTIATE_TEST_SUITE_P(Cases, XmlIsBlank, testing::ValuesIn(BlankCases), CaseLabel<BlankCase>);

}  // namespace
