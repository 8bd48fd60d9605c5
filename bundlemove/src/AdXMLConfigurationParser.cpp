// The configuration packet reader over a Xalan-C source tree and XPath.
#include "AdXMLConfigurationParser.h"

#include "AdXMLParser.h"
#include "XmlLimits.h"
#include "XmlText.h"

#include <AdMessageUtil.h>
#include <AdNumberText.h>
#include <AdStringUtil.h>
#include <KeMsgException.h>

#include <xalanc/DOMSupport/XalanDocumentPrefixResolver.hpp>
#include <xalanc/PlatformSupport/DOMStringPrintWriter.hpp>
#include <xalanc/PlatformSupport/XSLException.hpp>
#include <xalanc/XMLSupport/FormatterToXML.hpp>
#include <xalanc/XMLSupport/FormatterTreeWalker.hpp>
#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xalanc/XalanDOM/XalanDOMException.hpp>
#include <xalanc/XalanDOM/XalanDocument.hpp>
#include <xalanc/XalanDOM/XalanElement.hpp>
#include <xalanc/XalanDOM/XalanNamedNodeMap.hpp>
#include <xalanc/XalanDOM/XalanNode.hpp>
#include <xalanc/XalanSourceTree/XalanSourceTreeContentHandler.hpp>
#include <xalanc/XalanSourceTree/XalanSourceTreeDOMSupport.hpp>
#include <xalanc/XalanSourceTree/XalanSourceTreeDocument.hpp>
#include <xalanc/XalanSourceTree/XalanSourceTreeInit.hpp>
#include <xalanc/XalanSourceTree/XalanSourceTreeParserLiaison.hpp>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax2/ContentHandler.hpp>
#include <xercesc/sax2/LexicalHandler.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <fstream>
#include <iterator>
#include <string>

using namespace lumarc::transport;
// The code parses a configuration packet, from text or a file, into a Xalan source tree and
// answers questions about it through XPath. Parse sends parser events through BoundedPacketHandler
// into a document owned by the liaison, and m_pDocument points to it once the parse has succeeded.
// GetDataType, GetExportRecordPara and GetNodeValue then search that document through SelectFirst.
// A schema location must be set before the input it is to validate, and input must be loaded
// before any query. Library failures are turned into numbered messages on the way out.
XERCES_CPP_NAMESPACE_USE
using namespace XALAN_CPP_NAMESPACE;

IMPLEMENT_DYNAMIC(AdXMLConfigurationParser, CObject)

namespace {

constexpr wchar_t kConfigurationParserSource[] = L"adxmlconfigurationparser";

constexpr wchar_t kNoDoctype[] =
    L"a configuration packet may not carry a document type declaration";

} // namespace

// A packet refused before the XML library built anything of it, with the reason.
struct ParseRefused {
    // The exception carries a bare pointer, so the reason must be a string literal or other text
    // that outlives the throw.
    const wchar_t *reason;
};

namespace {

// Hands every event of the parse to the source tree's own handler while counting the element
// depth. A packet never needs a DTD, so the parser's report of a document type declaration
// ends the parse, in whatever encoding the packet is written, before any declaration of it is
// read: no entity is declared, expanded or fetched.
class BoundedPacketHandler : public ContentHandler, public LexicalHandler {
public:
    explicit BoundedPacketHandler(XalanSourceTreeContentHandler &tree) : m_tree(tree) {}

    void characters(const XMLCh *const chars, const XMLSize_t length) override {
        m_tree.characters(chars, length);
    }
    void endDocument() override { m_tree.endDocument(); }
    void endElement(const XMLCh *const uri, const XMLCh *const localName,
                    const XMLCh *const qName) override {
        // Balances the Enter in startElement, so the counter shows the current depth and not the
        // number of elements seen.
        m_depth.Leave();
        m_tree.endElement(uri, localName, qName);
    }
    void ignorableWhitespace(const XMLCh *const chars, const XMLSize_t length) override {
        m_tree.ignorableWhitespace(chars, length);
    }
    void processingInstruction(const XMLCh *const target, const XMLCh *const data) override {
        m_tree.processingInstruction(target, data);
    }
    void setDocumentLocator(const Locator *const locator) override {
        m_tree.setDocumentLocator(locator);
    }
    void startDocument() override { m_tree.startDocument(); }
    void startElement(const XMLCh *const uri, const XMLCh *const localName,
                      const XMLCh *const qName, const Attributes &attributes) override {
        // Counted before the element is passed on, so when Enter throws, the tree has not yet
        // received the element.
        m_depth.Enter();
        m_tree.startElement(uri, localName, qName, attributes);
    }
    void startPrefixMapping(const XMLCh *const prefix, const XMLCh *const uri) override {
        m_tree.startPrefixMapping(prefix, uri);
    }
    void endPrefixMapping(const XMLCh *const prefix) override { m_tree.endPrefixMapping(prefix); }
    void skippedEntity(const XMLCh *const name) override { m_tree.skippedEntity(name); }

    void comment(const XMLCh *const chars, const XMLSize_t length) override {
        m_tree.comment(chars, length);
    }
    void startCDATA() override { m_tree.startCDATA(); }
    void endCDATA() override { m_tree.endCDATA(); }
    void startDTD(const XMLCh *const, const XMLCh *const, const XMLCh *const) override {
        // Thrown from inside the parser's callback and not as an XML library type. It unwinds
        // through Parse and is caught by name in ReasonOfFailedParse.
        throw ParseRefused{kNoDoctype};
    }
    void endDTD() override { m_tree.endDTD(); }
    void startEntity(const XMLCh *const name) override { m_tree.startEntity(name); }
    void endEntity(const XMLCh *const name) override { m_tree.endEntity(name); }

private:
    // Held by reference, so the tree handler must outlive this one. Parse declares it first for
    // that reason.
    XalanSourceTreeContentHandler &m_tree;
    // Parse makes a new handler for each run, so the count starts afresh with each packet.
    ElementDepth m_depth;
};

CString Wide(const XalanDOMString &text) { return WStr(text.c_str()); }

CString CodeOf(const XalanDOMException &failure) {
    return AdStr(static_cast<int>(failure.getExceptionCode()));
}

// An absent attribute reads as empty.
CString AttributeOf(const XalanElement *element, const wchar_t *name) {
    const XalanNamedNodeMap *attributes = element->getAttributes();
    if (!attributes)
        return CString();
    XStr wanted(name);
    const XalanNode *attribute = attributes->getNamedItem(
        XalanDOMString(reinterpret_cast<const XalanDOMChar *>(wanted.get())));
    return attribute ? Wide(attribute->getNodeValue()) : CString();
}

// The caller passes its own line, so the report points there and not here. Being noreturn, it also
// lets functions with a result end in a Throw without a return statement.
[[noreturn]] void Throw(KeMessage message, int line) {
    AdThrowMsgExcept(message, L"", kConfigurationParserSource, line);
}

} // namespace

struct AdXMLConfigurationParser::Xalan {
    // The source-tree liaison with the hardening every parser of bundlemove has: the parser never
    // fetches an outside resource itself, and entity expansion is limited.
    class HardenedLiaison : public XalanSourceTreeParserLiaison {
    public:
        HardenedLiaison(XalanSourceTreeDOMSupport &support, SecurityManager *security)
            : XalanSourceTreeParserLiaison(support), m_security(security) {}

    protected:
        // Adds the limits to the reader the base class makes. The resolver is fetched from the
        // liaison at this moment, so the reader gets whichever one Parse has just chosen.
        SAX2XMLReaderImpl *createReader() override {
            SAX2XMLReaderImpl *reader = XalanSourceTreeParserLiaison::createReader();
            reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
            reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
            reader->setProperty(XMLUni::fgXercesSecurityManager, m_security);
            reader->setXMLEntityResolver(getXMLEntityResolver());
            return reader;
        }

    private:
        SecurityManager *m_security;
    };

    // The order of these members matters, because they are destroyed in reverse. The liaison goes
    // first, while the security manager, resolver and DOM support it points to still exist. The
    // library initialisation precedes the support and liaison, which need it for their whole
    // lives.
    SecurityManager security;
    std::unique_ptr<AdXmlParserNoExternalEntities> resolver;
    XalanSourceTreeInit init;
    XalanSourceTreeDOMSupport support;
    HardenedLiaison liaison;

    Xalan() : liaison(support, &security) {
        security.setEntityExpansionLimit(AdXMLParser::kEntityExpansionLimit);
        // The support and the liaison refer to each other, so this half of the link can be set
        // only after both are constructed.
        support.setParserLiaison(&liaison);
        liaison.setXMLEntityResolver(&AdXmlParserNoExternalEntities::Shared());
    }
};

AdXMLConfigurationParser::AdXMLConfigurationParser() { InitMember(); }

AdXMLConfigurationParser::AdXMLConfigurationParser(const wchar_t *text) {
    InitMember();
    // When a constructor throws, the destructor does not run, so the members are cleaned up here
    // and the same exception is passed on.
    try {
        SetInputData(text);
    } catch (CException *) {
        FinalizeMember();
        throw;
    }
}

AdXMLConfigurationParser::~AdXMLConfigurationParser() { FinalizeMember(); }

void AdXMLConfigurationParser::InitMember() { m_xalan = std::make_unique<Xalan>(); }

// The document belongs to the liaison inside m_xalan, so the borrowed pointer is cleared before
// its owner is destroyed. No parse or query may follow.
void AdXMLConfigurationParser::FinalizeMember() {
    m_pDocument = nullptr;
    m_xalan.reset();
}

// Records the choice for the next parse and leaves a document already loaded as it is. An empty
// location turns validation off.
void AdXMLConfigurationParser::SetSchemaLocation(const CString &location) {
    m_schemaLocation = location;
    m_isValidate = location.IsEmpty() ? 0 : 1;
}

// Reads the file when a path is given and the text otherwise. It lets every failure escape, for
// ReasonOfFailedParse to sort out.
void AdXMLConfigurationParser::Parse(const wchar_t *text, const CString *path) {
    Xalan &x = *m_xalan;
    // The reset destroys the documents the liaison made earlier, so nodes obtained from them are
    // no longer valid. The member is cleared right after, and stays null if this parse fails.
    x.liaison.reset();
    m_pDocument = nullptr;
    if (m_isValidate) {
        // The assignment destroys the resolver of an earlier parse, to which the liaison may still
        // point. The next line must therefore follow at once.
        x.resolver = std::make_unique<AdXmlParserNoExternalEntities>(m_schemaLocation);
        x.liaison.setXMLEntityResolver(x.resolver.get());
        x.liaison.setDoNamespaces(true);
        x.liaison.setIncludeIgnorableWhitespace(false);
        x.liaison.setUseValidation(true);
        CString trimmed = m_schemaLocation;
        trimmed.Trim();
        // Blanks inside the location mean pairs of namespace and file, as in "urn:a packet.xsd",
        // while "packet.xsd" alone is a schema without a namespace. Trimming comes first so that a
        // stray blank at either end does not turn the second case into the first.
        if (trimmed.FindOneOf(L" \t\r\n") < 0)
            x.liaison.setExternalNoNamespaceSchemaLocation(XStr(trimmed));
        else
            x.liaison.setExternalSchemaLocation(XStr(trimmed));
    } else {
        // An earlier validated parse may have left its own resolver and the validation setting in
        // the liaison, so both are set back explicitly.
        x.liaison.setXMLEntityResolver(&AdXmlParserNoExternalEntities::Shared());
        x.liaison.setUseValidation(false);
    }
    XalanSourceTreeDocument *document = x.liaison.createXalanSourceTreeDocument();
    // The handlers form a chain: the tree handler writes into the document, and the bounded one
    // stands in front of it. Content and lexical events pass through the bounded handler, and the
    // tree handler itself is given for DTD events.
    XalanSourceTreeContentHandler tree(x.liaison.getMemoryManager(), document,
                                       x.liaison.getPoolAllText());
    BoundedPacketHandler handler(tree);
    const XalanDOMString identifier(x.liaison.getMemoryManager());
    if (path) {
        // Read in binary so the bytes reach the parser unchanged and it can work out the encoding
        // itself.
        std::ifstream stream(lumarc::text::ToUtf8(path->GetString()), std::ios::binary);
        if (!stream)
            throw ParseRefused{L"the file cannot be read"};
        std::string bytes((std::istreambuf_iterator<char>(stream)),
                          std::istreambuf_iterator<char>());
        std::string systemId = lumarc::text::ToUtf8(path->GetString());
        // The last argument says the source does not adopt the buffer, so the string must stay
        // alive and unchanged until the parse returns. The path is the system identifier, which
        // names the input in parser messages.
        MemBufInputSource input(reinterpret_cast<const XMLByte *>(bytes.data()), bytes.size(),
                                systemId.c_str(), false);
        x.liaison.parseXMLStream(input, handler, identifier, &tree, &handler);
    } else {
        // Converted because wchar_t is not 16 bits wide on every platform. The size below is in
        // bytes: three units make 6.
        std::u16string units = lumarc::text::ToUtf16(text);
        MemBufInputSource input(reinterpret_cast<const XMLByte *>(units.data()),
                                units.size() * sizeof(char16_t), "InputId", false);
        // The encoding is imposed from outside, since the text may still carry a declaration, such
        // as utf-8, that no longer matches the converted units.
        input.setEncoding(XMLUni::fgUTF16LEncodingString);
        x.liaison.parseXMLStream(input, handler, identifier, &tree, &handler);
    }
    // Set last, so a document that was only partly built is never visible to the queries.
    m_pDocument = document;
}

// Runs a parse; every way it can fail leaves as the reason's text, or as the Xalan DOM failure
// thrown by `domFailure`.
template <typename Body, typename DomFailure>
CString ReasonOfFailedParse(Body &&body, DomFailure &&domFailure) {
    // An empty result can mean success or a failure without a text, so callers keep a flag of
    // their own to tell the two apart.
    try {
        body();
        return CString();
    } catch (const ParseRefused &refused) {
        return refused.reason;
    } catch (const XmlLimitReached &reached) {
        return reached.message.GetFullMsg();
    } catch (const XSLException &failure) {
        return Wide(failure.getMessage());
    } catch (const SAXException &failure) {
        return WStr(failure.getMessage());
    } catch (const XalanDOMException &failure) {
        // The callback is expected to throw. Its exception leaves the function, because the
        // handlers beside this one do not catch what is thrown inside a handler.
        domFailure(failure);
    } catch (CException *failure) {
        // MFC exceptions arrive as pointers and must be deleted by whoever stops them. The text is
        // dropped and the caller sees an empty reason.
        failure->Delete();
    } catch (...) {
    }
    return CString();
}

void AdXMLConfigurationParser::SetInputData(const wchar_t *text) {
    if (!text)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"strXML != 0", kConfigurationParserSource,
                         __LINE__);
    bool parsed = false;
    CString reason = ReasonOfFailedParse(
        [&] {
            Parse(text, nullptr);
            // Reached only when Parse returns normally, which makes the flag a reliable sign of
            // success.
            parsed = true;
        },
        [](const XalanDOMException &failure) {
            Throw(KeMessage(29011).SetParam(L"code", CodeOf(failure)), __LINE__);
        });
    if (parsed)
        return;
    m_pDocument = nullptr;
    if (reason.IsEmpty())
        Throw(KeMessage(29010), __LINE__);
    // The reason is appended to the text of message 29010, and the joined text is thrown as one
    // message. Without a reason, the message goes out by itself above.
    KeMessage whole(KeMessage(29010).GetMsg() + reason);
    ThrowKeMsgException(whole);
}

void AdXMLConfigurationParser::SetInputFile(const CString &path) {
    if (!AdIsNonEmpty(path))
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"AdIsNonEmpty(filepath)",
                         kConfigurationParserSource, __LINE__);
    bool parsed = false;
    CString reason = ReasonOfFailedParse(
        [&] {
            Parse(nullptr, &path);
            parsed = true;
        },
        [&](const XalanDOMException &failure) {
            Throw(KeMessage(29013).SetParam(L"path", path).SetParam(L"code", CodeOf(failure)),
                  __LINE__);
        });
    if (parsed)
        return;
    m_pDocument = nullptr;
    // Unlike SetInputData, this passes the reason as a parameter, so an empty one simply leaves
    // that part of the message blank.
    Throw(KeMessage(29012).SetParam(L"path", path).SetParam(L"msg", reason), __LINE__);
}

// Returns the first match or null. The document must be loaded, which the callers check, and the
// node belongs to that document, so it is valid until the next parse. Library exceptions pass
// through. Prefixes in the path are resolved from the document's own namespace declarations.
void *AdXMLConfigurationParser::SelectFirst(const wchar_t *xpath) {
    auto *document = static_cast<XalanDocument *>(m_pDocument);
    XPathEvaluator evaluator;
    XalanDocumentPrefixResolver prefixes(document);
    return evaluator.selectSingleNode(m_xalan->support, document,
                                      reinterpret_cast<const XalanDOMChar *>(XStr(xpath).get()),
                                      prefixes);
}

AdXMLConfigType_t AdXMLConfigurationParser::GetDataType() {
    if (!m_pDocument)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"0 != m_pDocument", kConfigurationParserSource,
                         __LINE__);
    try {
        // The search covers every depth, and the workspace test comes first, so a packet holding
        // both kinds of element counts as a workspace.
        if (SelectFirst(L"//workspace"))
            return WORKSPACE;
        if (SelectFirst(L"//record"))
            return RECORD;
        return NOTDEFINED;
    } catch (const XSLException &failure) {
        Throw(KeMessage(29005).SetParam(L"msg", Wide(failure.getMessage())), __LINE__);
    } catch (const XalanDOMException &failure) {
        Throw(KeMessage(29006).SetParam(L"code", CodeOf(failure)), __LINE__);
    } catch (CException *failure) {
        // Other failures fall out of the try block and end in the general message below, so an
        // error is not mistaken for NOTDEFINED.
        failure->Delete();
    } catch (...) {
    }
    Throw(KeMessage(29038), __LINE__);
}

void AdXMLConfigurationParser::GetExportRecordPara(long &pageSize, int &splitXml) {
    // Tested before the outputs are touched, so a packet of another kind leaves the caller's
    // values unchanged.
    if (GetDataType() != RECORD)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"GetDataType() == RECORD",
                         kConfigurationParserSource, __LINE__);
    // The defaults stand for attributes that are missing or empty. Where a packet has several
    // record elements, the first one decides.
    pageSize = kDefaultPageSize;
    splitXml = 0;
    auto *record = static_cast<XalanNode *>(SelectFirst(L"//record"));
    if (!record || record->getNodeType() != XalanNode::ELEMENT_NODE)
        return;
    auto *element = static_cast<XalanElement *>(record);
    CString size = AttributeOf(element, L"pagesize");
    CString split = AttributeOf(element, L"splitxml");
    if (!size.IsEmpty()) {
        CString error;
        long value = AdStrToLong(size, error);
        // Text that is not a number and values below 1 are both refused: "250" is taken, while "0"
        // and "ten" raise message 29000 with the text as written.
        if (!error.IsEmpty() || value < 1)
            Throw(KeMessage(29000).SetParam(L"msg", size), __LINE__);
        pageSize = value;
    }
    if (!split.IsEmpty()) {
        // Case does not matter, so "true" and "TRUE" both give 1. Other words, such as "yes" or
        // "1", raise an error and do not fall back to the default.
        if (split.CompareNoCase(L"TRUE") == 0)
            splitXml = 1;
        else if (split.CompareNoCase(L"FALSE") == 0)
            splitXml = 0;
        else
            Throw(KeMessage(29004).SetParam(L"msg", split), __LINE__);
    }
}

// The result depends on the node found. A text node gives its plain text, and an element gives its
// whole subtree written as XML, its own tags included. No match, or another kind of node such as
// an attribute, gives an empty string.
CString AdXMLConfigurationParser::GetNodeValue(const CString &xpath) {
    if (!m_pDocument)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"0 != m_pDocument", kConfigurationParserSource,
                         __LINE__);
    try {
        auto *node = static_cast<XalanNode *>(SelectFirst(xpath));
        if (!node)
            return CString();
        if (node->getNodeType() == XalanNode::TEXT_NODE)
            return Wide(node->getNodeValue());
        if (node->getNodeType() != XalanNode::ELEMENT_NODE)
            return CString();
        XalanDOMString written;
        DOMStringPrintWriter writer(written);
        XalanDOMString empty;
        // Indentation and the XML declaration are switched off, so the result holds the subtree
        // and nothing added around it.
        FormatterToXML formatter(writer, empty, false, 0, empty, empty, empty, empty, false);
        FormatterTreeWalker walker(formatter);
        formatter.startDocument();
        walker.traverseSubtree(node);
        // The formatter buffers its output, so the document must be ended before the string is
        // read, or the tail could be missing.
        formatter.endDocument();
        return Wide(written);
    } catch (const XSLException &failure) {
        Throw(
            KeMessage(29008).SetParam(L"path", xpath).SetParam(L"msg", Wide(failure.getMessage())),
            __LINE__);
    } catch (const XalanDOMException &failure) {
        Throw(KeMessage(29009).SetParam(L"path", xpath).SetParam(L"code", CodeOf(failure)),
              __LINE__);
    } catch (CException *failure) {
        failure->Delete();
    } catch (...) {
    }
    // Reached after a failure that brought no usable text. It shares message 29008 with the XPath
    // errors, here with an empty msg.
    Throw(KeMessage(29008).SetParam(L"path", xpath).SetParam(L"msg", CString()), __LINE__);
}
