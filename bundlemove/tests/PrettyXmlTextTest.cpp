// The record pages' text writer against the XML library's own serializer: each tree of the table
// is built as a DOM document and serialized pretty-printed by the library, and written by
// PrettyXmlText; the two texts must be the same, character for character.
#include "PrettyXmlText.h"
#include "XmlText.h"

#include <afx.h>

#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using lumarc::transport::PrettyXmlText;
using lumarc::transport::WStr;
using lumarc::transport::XStr;
using namespace xercesc;

struct Node {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> attributes; // in the order they are set
    std::optional<std::wstring> text;
    std::vector<Node> children;
};

void BuildDom(DOMDocument *document, DOMElement *element, const Node &node) {
    for (const auto &[name, value] : node.attributes)
        element->setAttribute(XStr(name.c_str()), XStr(value.c_str()));
    if (node.text)
        element->setTextContent(XStr(node.text->c_str()));
    for (const Node &child : node.children) {
        DOMElement *made = document->createElement(XStr(child.name.c_str()));
        element->appendChild(made);
        BuildDom(document, made, child);
    }
}

constexpr wchar_t kUri[] = L"urn:lumarc:test";

// The root is "p:root" in the namespace; `root` gives its children.
std::string Serialized(const Node &root) {
    DOMImplementation *core = DOMImplementationRegistry::getDOMImplementation(XStr(L"Core"));
    DOMDocument *document = core->createDocument(XStr(kUri), XStr(L"p:root"), nullptr);
    BuildDom(document, document->getDocumentElement(), root);
    DOMLSSerializer *writer = core->createLSSerializer();
    writer->getDomConfig()->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
    XMLCh *text = writer->writeToString(document);
    CString result = WStr(text);
    XMLString::release(&text);
    writer->release();
    document->release();
    return lumarc::text::ToUtf8(result.GetString());
}

void Write(PrettyXmlText &out, const Node &node) {
    out.Begin(node.name.c_str());
    for (const auto &[name, value] : node.attributes)
        out.Attribute(name.c_str(), value.c_str());
    if (node.text)
        out.Text(node.text->c_str());
    for (const Node &child : node.children)
        Write(out, child);
    out.End();
}

std::string Written(Node root) {
    lumarc::transport::PageText text;
    text.Append(L"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\" ?>\n");
    PrettyXmlText out(text);
    root.name = L"p:root";
    root.attributes.insert(root.attributes.begin(), {L"xmlns:p", kUri});
    Write(out, root);
    return lumarc::text::ToUtf8(text.Text());
}

Node Leaf(const wchar_t *name, std::optional<std::wstring> text = std::nullopt) {
    return Node{name, {}, std::move(text), {}};
}

TEST(PrettyXmlText, GivesWhatTheLibrarysSerializerGives) {
    const std::wstring awkward = L"a&b<c>d\"e'f\tg\nh\ri]]>j \u00e9\u20ac\U0001F600\u0085\u2028";
    Node record{
        L"Defect",
        {},
        std::nullopt,
        {Node{L"fields",
              {},
              std::nullopt,
              {Leaf(L"id", L"SAMPL00000010"), Leaf(L"empty", L""), Leaf(L"none"),
               Leaf(L"text", awkward), Node{L"escapedText", {{L"escaped", L"1"}}, L"\\u{7}x", {}},
               Node{L"history",
                    {},
                    std::nullopt,
                    {Node{L"event",
                          {},
                          std::nullopt,
                          {Leaf(L"history_id", L"1"), Leaf(L"old_state", L"")}}}},
               Node{L"attachments",
                    {},
                    std::nullopt,
                    {Node{L"inline",
                          {{L"filename", awkward},
                           {L"escaped", L"1"},
                           {L"description", L"first"},
                           {L"description", L"second"}},
                          std::nullopt,
                          {}}}},
               Leaf(L"related")}}}};
    struct Case {
        const char *name;
        Node root;
    };
    const std::vector<Case> cases = {
        {"an empty root", Node{}},
        {"one empty child", Node{L"", {}, std::nullopt, {Leaf(L"Defect")}}},
        {"a child with text", Node{L"", {}, std::nullopt, {Leaf(L"Defect", L"t")}}},
        {"records of every shape", Node{L"", {}, std::nullopt, {record, record}}},
        {"attributes sorted by name, a second value replacing the first",
         Node{L"",
              {},
              std::nullopt,
              {Node{L"inline", {{L"zeta", L"1"}, {L"alpha", L"2"}, {L"zeta", L"3"}}, {}, {}}}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Written(c.root), Serialized(c.root)) << c.name;
}

// A page written into a handed-out string is sized from a guess: a guess far short (growing in
// the middle of one long append), exact, and far over (the string given back its extra room),
// each followed by a page into the kept buffer, which must hold nothing of the string's.
TEST(PageText, PagesIntoStringsOfAnyGuessedSizeAndTheKeptBuffer) {
    const std::wstring run(20000, L'x');
    for (size_t guess : {size_t{0}, size_t{20007}, size_t{1000000}}) {
        lumarc::transport::PageText text;
        CString page;
        text.WriteInto(page, guess);
        text.Append(L"<a>");
        text.Append(run.data(), run.size());
        text.Append(3, L' ');
        text.Append(L'!');
        ASSERT_EQ(text.Size(), 20007u) << guess;
        EXPECT_EQ(text.Find(L'!', 5), 20006u) << guess;
        text.Release(20004);
        EXPECT_EQ(std::wstring(page.GetString(), static_cast<size_t>(page.GetLength())),
                  L"<a>" + run + L" ")
            << guess;
        EXPECT_EQ(text.Size(), 0u) << guess;
        text.Append(L"kept");
        EXPECT_EQ(text.Text(), L"kept") << guess;
        EXPECT_EQ(page.GetLength(), 20004) << guess;
    }
}

} // namespace
