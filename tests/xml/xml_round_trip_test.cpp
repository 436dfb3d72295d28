// Round trips: a document loaded, written, and loaded again gives the same tree and the same text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/xml/xml_tree_description.h"
#include "xml/xml_node.h"

namespace {

using xml_testing::CaseLabel;
using xml_testing::DescribeTree;
using xml_testing::Quoted;

struct RoundTripCase {
    const char* label;
    const char* document;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.label << ": " << Quoted(c.document);
}

// The indentation the writer adds becomes text runs when read back, so documents are read with
// trimmed text; their own text has no white space at either end.
std::string LoadTrimmedAndWrite(const char* text, std::string& picture) {
    XmlParseOptions options;
    options.trimText = true;
    XmlNode root;
    root.Load(text, options);
    EXPECT_FALSE(options.errorOccurred) << options.errorText << " in " << Quoted(text);
    picture = DescribeTree(root);
    XmlWriteOptions writeOptions;
    return root.ToXmlText(writeOptions);
}

class XmlRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(XmlRoundTrip, WrittenTextLoadsToTheSameTree) {
    std::string original;
    const std::string written = LoadTrimmedAndWrite(GetParam().document, original);
    std::string reloaded;
    const std::string rewritten = LoadTrimmedAndWrite(written.c_str(), reloaded);

    EXPECT_EQ(reloaded, original);
    EXPECT_EQ(Quoted(rewritten), Quoted(written));
}

const RoundTripCase RoundTripCases[] = {
    {"OptionFile", "\r\r\n<Option DirectlyRun=\"1\" WindowMode=\"0\" ></Option>"},
    {"ConfigurationFile",
     "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<!-- shipped -->\r\n<UpdaterConfig>\r\n"
     "\t<URL Key=\"Revisions\" Value=\"http://patch.example/list.txt?a=1&amp;b=2\"/>\r\n"
     "\t<String Key=\"Cancel\" Value=\"\xC3\xEB\xBC\xD2\"/>\r\n"
     "\t<String Key=\"Quote\" Value='say \"hi\" &apos;now&apos;'></String>\r\n"
     "</UpdaterConfig>\r\n"},
    {"SpecialCharactersInTextAndValues", "<a v=\"&lt;&gt;&amp;&quot;&apos;\">1 &lt; 2 &amp; 3</a>"},
    {"SectionsAmongChildren", "<r><!-- note <raw> --><a/><![CDATA[ <b> & ]]><c>t</c></r>"},
    {"TextAfterChildren", "<r><a><b>x</b></a>top</r>"},
    {"EmptyElementAndEmptyText", "<r><a/><b></b><c k=''/></r>"},
    {"RepeatedNames", "<r k='1' k='2'><a/><a>x</a></r>"},
};
INSTANTIATE_TEST_SUITE_P(Documents, XmlRoundTrip, testing::ValuesIn(RoundTripCases),
                         CaseLabel<RoundTripCase>);

}  // namespace
