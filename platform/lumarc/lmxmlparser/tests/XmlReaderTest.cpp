// The pull reader: token kinds, skipped markup, empty elements, white space between elements,
// escaped character data and malformed input. Every well-formed document is also given to
// xmllint, so the reader is never tested on text a real parser would refuse.
#include "IXmlStream.h"

#include <KeMsgException.h>

#include "lumarc/text.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Runs the reader over small documents and compares what comes out with expected text. Walk
// flattens the tokens into one line each, so a whole document is checked with a single string
// comparison against the table in kCases. The remaining tests cover malformed input, how far the
// reader looks ahead, and extraction of the wrong kind of token. The xmllint program has to be
// available for the first two tests.
std::string Utf8(const CString &text) { return lumarc::text::ToUtf8(text.GetString()); }

// One line per token: "S name a=v ...", "E name", "C text".
std::string Walk(const std::string &xml) {
    std::istringstream in(xml);
    IXmlStream reader(in);
    std::string out;
    while (true) {
        XmlToken_t type = reader.GetNextTokenType();
        if (type == XmlToken_STag) {
            CString name;
            // Peeking at the name must not consume the tag; the comparison below checks that the
            // extracted tag is the same one.
            EXPECT_TRUE(reader.GetNextTokenName(name));
            XmlSTag tag;
            reader >> tag;
            EXPECT_EQ(tag.GetName(), name);
            out += "S " + Utf8(tag.GetName());
            CString value = tag.GetAttributeByName(L"name");
            // Only an attribute called "name" shows up in the walk, and an empty value looks the
            // same as a missing one.
            if (!value.IsEmpty())
                out += " name=" + Utf8(value);
            out += "\n";
        } else if (type == XmlToken_ETag) {
            XmlETag tag;
            reader >> tag;
            out += "E " + Utf8(tag.GetName()) + "\n";
        } else if (type == XmlToken_CharData) {
            XmlCharData data;
            reader >> data;
            out += "C " + Utf8(data.GetImage()) + "\n";
        } else {
            return out;
        }
    }
}

bool XmllintAccepts(const std::string &xml) {
    std::string path = lumarc::testing::MakeScratchDir("xml") + "/doc.xml";
    lumarc::testing::WriteFile(path, xml);
    // xmllint exits with 0 when the document parses; --noout keeps it from printing the document.
    return lumarc::testing::RunProcess({"xmllint", "--noout", path}).status == 0;
}

// `tokens` is the exact text Walk must give for `xml`, and `title` names the case in a failure
// message.
struct Case {
    const char *title;
    const char *xml;
    const char *tokens;
};

// Character data is shown as the reader gives it, still escaped, and may hold line breaks itself:
// a line feed inside g comes out as "C ", that line feed and the one ending the token's line.
const Case kCases[] = {
    {"compact", "<r><f name=\"a\">x</f></r>", "S r\nS f name=a\nC x\nE f\nE r\n"},
    {"pretty-printed reads like compact",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n  <f name=\"a\">x</f>\n</r>\n",
     "S r\nS f name=a\nC x\nE f\nE r\n"},
    {"declaration, comment, PI and DOCTYPE skipped",
     "<?xml version=\"1.0\"?><!DOCTYPE r [<!ELEMENT r ANY>]><!-- c --><r><?pi x?><!--in-->"
     "</r>",
     "S r\nE r\n"},
    {"empty element is a start and an end tag", "<r><f name=\"a\"/><g/></r>",
     "S r\nS f name=a\nE f\nS g\nE g\nE r\n"},
    {"blank content of an element is kept", "<r><f> </f>\n<g>\n</g></r>",
     "S r\nS f\nC  \nE f\nS g\nC \n\nE g\nE r\n"},
    {"character data stays escaped; attributes are unescaped",
     "<r><f name=\"a&amp;b&#x41;\">&amp;lt; &#xA;</f></r>",
     "S r\nS f name=a&bA\nC &amp;lt; &#xA;\nE f\nE r\n"},
    {"CDATA joins the text in escaped form", "<r>a<![CDATA[<&>]]>b<!--x-->c</r>",
     "S r\nC a&lt;&amp;&gt;bc\nE r\n"},
    {"text beside elements is kept, blanks between them are not", "<r>head <f/> tail</r>",
     "S r\nC head \nS f\nE f\nC  tail\nE r\n"},
    {"UTF-8 beyond the BMP", "<r name=\"\xF0\x9F\x98\x80\">\xF0\x9F\x98\x80</r>",
     "S r name=\xF0\x9F\x98\x80\nC \xF0\x9F\x98\x80\nE r\n"},
};

TEST(XmlReader, TokensOfWellFormedDocuments) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.title);
        // Checked first, so a mistake in the table is reported as such and not as a fault of the
        // reader.
        ASSERT_TRUE(XmllintAccepts(c.xml));
        EXPECT_EQ(Walk(c.xml), c.tokens);
    }
}

TEST(XmlReader, MalformedTextThrowsAKeMsgExceptionNamingTheLine) {
    // In order: a wrong end tag, an unclosed root, an unquoted value, a second root, an unknown
    // entity, an unclosed comment and text outside the root.
    const char *bad[] = {
        "<r><f></r>",       "<r>",     "<r a=b></r>", "<r></r><s/>", "<r a=\"&bogus;\"/>",
        "<r><!-- open</r>", "text<r/>"};
    for (const char *xml : bad) {
        SCOPED_TRACE(xml);
        ASSERT_FALSE(XmllintAccepts(xml));
        bool thrown = false;
        try {
            Walk(xml);
        } catch (KeMsgException *exception) {
            // The exception arrives as a pointer, in the MFC manner, so the handler must release
            // it with Delete once the message is read.
            TCHAR text[256];
            exception->GetErrorMessage(text, 256);
            EXPECT_NE(std::wstring(text).find(L"XML error at line"), std::wstring::npos);
            exception->Delete();
            thrown = true;
        }
        // Checked outside the try block, so a document that is accepted without an exception fails
        // the test.
        EXPECT_TRUE(thrown);
    }
}

TEST(XmlReader, ReadsOnlyAsFarAsAsked) {
    // A walk that stops inside the document never sees the broken text after it.
    std::istringstream in("<r><record><f name=\"a\">1</f></record><<broken");
    IXmlStream reader(in);
    XmlSTag tag;
    // The first extraction takes r and the second overwrites it with record, which also shows that
    // a tag object can be reused.
    reader >> tag >> tag;
    EXPECT_EQ(tag.GetName(), CString(L"record"));
    EXPECT_EQ(reader.GetNextTokenType(), XmlToken_STag);
    XmlCharData data;
    XmlETag end;
    // Delivering the text "1" makes the reader look ahead to the end tag of f, but no further.
    reader >> tag >> data >> end;
    EXPECT_EQ(data.GetImage(), CString(L"1"));
    // This is the end tag of record. Fill stops once one token is queued, so "<<broken" right
    // behind it, which would fail for want of a name, is not read.
    EXPECT_EQ(reader.GetNextTokenType(), XmlToken_ETag);
}

TEST(XmlReader, WrongExtractionThrows) {
    std::istringstream in("<r/>");
    IXmlStream reader(in);
    XmlETag end;
    bool thrown = false;
    try {
        // The empty element is queued as a start tag followed by an end tag, so asking for the end
        // tag first meets the start tag and Pop refuses.
        reader >> end;
    } catch (KeMsgException *exception) {
        exception->Delete();
        thrown = true;
    }
    EXPECT_TRUE(thrown);
}

} // namespace
