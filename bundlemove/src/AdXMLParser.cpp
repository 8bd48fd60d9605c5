// The parsing base of the transport-format readers, the entity resolver and the two error
// handlers.
#include "AdXMLParser.h"

#include "TransportFailure.h"
#include "XmlLimits.h"
#include "XmlText.h"

#include <AdDiagnostic.h>
#include <AdMessageUtil.h>
#include <AdNumberText.h>
#include <AdStringList.h>
#include <AdStringUtil.h>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMLocator.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>

#include <optional>

using namespace lumarc::transport;
// Parses XML from a wide string or a file into a DOM tree, under size and depth limits and without
// reading outside resources other than the configured schema files. The settings for validation,
// schema location and separately counted nesting are stored and take effect in the next
// ParseInputSource, which both input methods reach at once. That method builds a new parser,
// attaches the resolver, the error handler and the expansion limit, and hands out document and
// root only when no error was recorded. The tree belongs to the parser, so the next parse or the
// destructor frees it. A second error handler serves DOM operations such as serialisation.
XERCES_CPP_NAMESPACE_USE

namespace {

// The location parts of a schema-location text: every second word of namespace/location pairs,
// or the one word of a location without a namespace.
std::vector<CString> SchemaFiles(const CString &location) {
    std::vector<CString> words;
    CString rest = location;
    rest.Trim();
    while (!rest.IsEmpty()) {
        int blank = rest.FindOneOf(L" \t\r\n");
        // FindOneOf gives -1 when no blank is left, and then the whole rest is the last word.
        // TrimLeft below removes runs of blanks, so no empty word arises.
        words.push_back(blank < 0 ? rest : rest.Left(blank));
        rest = blank < 0 ? CString() : rest.Mid(blank);
        rest.TrimLeft();
    }
    // One word is a location without a namespace and is returned as it is; empty input gives an
    // empty list.
    if (words.size() < 2)
        return words;
    std::vector<CString> files;
    // "nsA a.xsd nsB b.xsd" gives a.xsd and b.xsd from the indexes 1 and 3. A namespace left over
    // at the end without a location is ignored.
    for (size_t i = 1; i < words.size(); i += 2)
        files.push_back(words[i]);
    return files;
}

// A location without a namespace in front of it names a schema of no namespace.
bool IsSingleLocation(CString location) {
    // The parameter is a copy, so trimming does not touch the caller's text. Without the trim, a
    // trailing blank would make a single location look like a pair.
    location.Trim();
    return location.FindOneOf(L" \t\r\n") < 0;
}

// Schema grammars, imports, includes and redefines can be matched against the allowed files;
// external entities and DTD subsets fall outside this test.
bool IsSchemaResource(XMLResourceIdentifier::ResourceIdentifierType type) {
    return type == XMLResourceIdentifier::SchemaGrammar ||
           type == XMLResourceIdentifier::SchemaImport ||
           type == XMLResourceIdentifier::SchemaInclude ||
           type == XMLResourceIdentifier::SchemaRedefine;
}

// The array needs an element to be valid, but it is used with length 0, so the byte is never read.
const XMLByte kNothing[] = {0};

// The DOM parser with the document limits: its callbacks count the element depth (the elements
// of one local name apart from the others, when the reader asks for it) and take the entity
// declarations, which are measured as soon as the DTD has been read, before any reference to them
// can be expanded.
class BoundedDOMParser : public XercesDOMParser {
public:
    // With an empty apartName all elements share m_depth, and the separate limit and message have
    // no effect.
    BoundedDOMParser(const CString &apartName, unsigned int apartLimit, int apartMessage)
        : m_apartName(lumarc::text::ToUtf16(apartName.GetString())),
          m_apart(apartLimit, apartMessage) {}

    void startElement(const XMLElementDecl &decl, const unsigned int urlId,
                      const XMLCh *const prefix, const RefVectorOf<XMLAttr> &attributes,
                      const XMLSize_t count, const bool isEmpty, const bool isRoot) override {
        // The depth is counted before the base class adds the node, so an element that is too deep
        // is stopped before it joins the tree.
        ElementDepth &depth = DepthOf(decl);
        depth.Enter();
        XercesDOMParser::startElement(decl, urlId, prefix, attributes, count, isEmpty, isRoot);
        if (isEmpty)
            depth.Leave();
    }
    void endElement(const XMLElementDecl &decl, const unsigned int urlId, const bool isRoot,
                    const XMLCh *const prefix) override {
        DepthOf(decl).Leave();
        XercesDOMParser::endElement(decl, urlId, isRoot, prefix);
    }
    void entityDecl(const DTDEntityDecl &decl, const bool isParameter,
                    const bool isIgnored) override {
        // Parameter entities and external entities are not measured: the first are not referenced
        // from content, the second carry no replacement text in the declaration.
        if (!isParameter && !decl.isExternal())
            m_entities.Declare(decl.getName(), decl.getValue(), decl.getValueLen());
        XercesDOMParser::entityDecl(decl, isParameter, isIgnored);
    }
    void endIntSubset() override {
        // The sizes are checked at the end of either subset, so a DTD with just one of them is
        // covered too.
        m_entities.Check();
        XercesDOMParser::endIntSubset();
    }
    void endExtSubset() override {
        m_entities.Check();
        XercesDOMParser::endExtSubset();
    }

private:
    // Picks the counter by local name, whatever the prefix. With the apart name "group", the
    // nesting group/item/group stands at 2 in m_apart and 1 in m_depth. Start and end of an
    // element must pick the same counter, which holds because both pass the same declaration's
    // name.
    ElementDepth &DepthOf(const XMLElementDecl &decl) {
        if (m_apartName.empty())
            return m_depth;
        const XMLCh *name = decl.getBaseName();
        return name && reinterpret_cast<const char16_t *>(name) == m_apartName ? m_apart : m_depth;
    }

    std::u16string m_apartName;
    ElementDepth m_depth;
    ElementDepth m_apart;
    EntitySizes m_entities;
};

} // namespace

AdXmlParserNoExternalEntities::AdXmlParserNoExternalEntities(const CString &schemaLocation)
    : m_allowed(SchemaFiles(schemaLocation)) {}

AdXmlParserNoExternalEntities::~AdXmlParserNoExternalEntities() = default;

InputSource *AdXmlParserNoExternalEntities::resolveEntity(XMLResourceIdentifier *identifier) {
    if (identifier && IsSchemaResource(identifier->getResourceIdentifierType())) {
        CString systemId = WStr(identifier->getSystemId());
        for (const CString &allowed : m_allowed) {
            // The system id must match a configured location letter for letter. A schema that
            // pulls in another file gets it only if that file is listed under the same spelling.
            if (systemId == allowed)
                return new LocalFileInputSource(identifier->getSystemId());
        }
    }
    // An empty source is returned instead of null, so a refused resource reads as empty text. The
    // parser takes ownership of the returned source.
    return new MemBufInputSource(kNothing, 0, "fakeId", false);
}

// One resolver for parses that have no schema files to allow. It is never destroyed before the
// parsers that point to it, and resolveEntity changes nothing in it.
AdXmlParserNoExternalEntities &AdXmlParserNoExternalEntities::Shared() {
    static AdXmlParserNoExternalEntities resolver;
    return resolver;
}

namespace TRANSPORTERNS {

namespace {
CString ErrorText(const wchar_t *head, const XMLCh *file, XMLFileLoc line, XMLFileLoc column,
                  const XMLCh *message) {
    CString text = head;
    if (file && *file)
        text += WStr(file);
    CString part;
    if (line != static_cast<XMLFileLoc>(-1) && line != 0) {
        part.Format(L" line: %d ", static_cast<int>(line));
        text += part;
    }
    if (column != static_cast<XMLFileLoc>(-1) && column != 0) {
        part.Format(L" column: %d ", static_cast<int>(column));
        text += part;
    }
    return text + WStr(message);
}
} // namespace

AdXercesDOMErrorHandler::~AdXercesDOMErrorHandler() = default;

// Warnings are dropped, so they never make a parse fail.
void AdXercesDOMErrorHandler::warning(const SAXParseException &) {}

// Records and returns instead of throwing, so the parser may go on and report more; the text kept
// is that of the latest error. ParseInputSource looks at the flag after the parse.
void AdXercesDOMErrorHandler::error(const SAXParseException &exception) {
    m_errors = true;
    m_text = ErrorText(L"Error at file ", exception.getSystemId(), exception.getLineNumber(),
                       exception.getColumnNumber(), exception.getMessage());
}

void AdXercesDOMErrorHandler::fatalError(const SAXParseException &exception) { error(exception); }

void AdXercesDOMErrorHandler::resetErrors() { m_errors = false; }

AdDOMErrorHandler::AdDOMErrorHandler() : m_errors(false) {}

AdDOMErrorHandler::~AdDOMErrorHandler() = default;

// Keeps the text of the latest report but the highest severity of them all. A warning sets
// m_errors too, so hasErrors is stricter than the severity test made after a serialisation.
bool AdDOMErrorHandler::handleError(const DOMError &error) {
    m_errors = true;
    const wchar_t *head = L"Fatal Error at file ";
    if (error.getSeverity() == DOMError::DOM_SEVERITY_WARNING)
        head = L"Warning at file ";
    else if (error.getSeverity() == DOMError::DOM_SEVERITY_ERROR)
        head = L"Error at file ";
    if (static_cast<int>(error.getSeverity()) > m_worst)
        m_worst = static_cast<int>(error.getSeverity());
    // The location may be null; the largest position value then makes ErrorText leave out line and
    // column.
    DOMLocator *where = error.getLocation();
    m_text = ErrorText(head, where ? where->getURI() : nullptr,
                       where ? where->getLineNumber() : static_cast<XMLFileLoc>(-1),
                       where ? where->getColumnNumber() : static_cast<XMLFileLoc>(-1),
                       error.getMessage());
    // True tells the DOM operation to continue; whether it failed is decided by the caller
    // afterwards.
    return true;
}

bool AdDOMErrorHandler::hasErrors() const { return m_errors; }

CString AdDOMErrorHandler::getErrors() { return m_errors ? m_text : CString(); }

} // namespace TRANSPORTERNS

AdXMLParser::AdXMLParser() = default;

AdXMLParser::~AdXMLParser() { DropParser(); }

// The parser owns the document, so deleting it invalidates both pointers and any node a caller
// still holds.
void AdXMLParser::DropParser() {
    delete m_pParser;
    m_pParser = nullptr;
    m_pDocument = nullptr;
    m_pRootElement = nullptr;
}

// Must be called before the input is set, because the values are handed to the parser when it is
// built.
void AdXMLParser::CountNestingApart(const CString &localName, unsigned int limit, int messageId) {
    m_apartName = localName;
    m_apartLimit = limit;
    m_apartMessage = messageId;
}

void AdXMLParser::SetIsValidate(int validate) {
    TraceLine(kReadCategory, 4, L"AdXMLParser", L"SetIsValidate", L"IsValidate is: %s",
              AdStr(validate));
    m_isValidate = validate;
}

void AdXMLParser::SetSchemaLocation(const CString &location) {
    TraceLine(kReadCategory, 4, L"AdXMLParser", L"SetSchemaLocation", L"Schema location is: %s",
              location);
    m_schemaLocation = location;
}

void AdXMLParser::SetInputData(const wchar_t *text) {
    if (!text)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"strXML != 0", L"adxmlparser", __LINE__);
    // The input source does not copy or adopt the buffer; units lives until the parse below has
    // finished.
    std::u16string units = lumarc::text::ToUtf16(text);
    MemBufInputSource input(reinterpret_cast<const XMLByte *>(units.data()),
                            units.size() * sizeof(char16_t), "tmpsysbufid", false);
    // An encoding set on the source overrides the one in the XML declaration, so a text that
    // declares UTF-8 is still read as the 16-bit units it consists of here.
    input.setEncoding(XMLUni::fgUTF16LEncodingString);
    ParseInputSource(input);
}

void AdXMLParser::SetInputFile(const CString &path) {
    TraceLine(kReadCategory, 4, L"AdXMLParser", L"SetInputFile", L"input file is: %s", path);
    Converting(kReadCategory, L"AdXMLParser", L"SetInputFile", L"adxmlparser", __LINE__,
               KeepText::LibraryOnly, [&] {
                   XStr file(path);
                   LocalFileInputSource input(file.get());
                   ParseInputSource(input);
               });
}

void AdXMLParser::ParseInputSource(InputSource &input) {
    // The old parser points to the old error handler and resolver, so it goes before they are
    // replaced.
    DropParser();
    m_errors = std::make_unique<TRANSPORTERNS::AdXercesDOMErrorHandler>();
    // Made once and kept for later parses; the parser holds just a pointer to it.
    if (!m_security) {
        m_security = std::make_unique<SecurityManager>();
        m_security->setEntityExpansionLimit(kEntityExpansionLimit);
    }
    // Validation without a schema location gets the shared resolver, which then has no file to
    // allow.
    const bool validating = m_isValidate && !m_schemaLocation.IsEmpty();
    m_resolver =
        validating ? std::make_unique<AdXmlParserNoExternalEntities>(m_schemaLocation) : nullptr;
    std::optional<XmlLimitReached> limit;
    Converting(kReadCategory, L"AdXMLParser", L"ParseInputSource", L"adxmlparser", __LINE__,
               KeepText::LibraryOnly, [&] {
                   m_pParser = new BoundedDOMParser(m_apartName, m_apartLimit, m_apartMessage);
                   // Takes effect where a grammar tells the parser which white space is ignorable;
                   // otherwise white space between elements still arrives as text nodes.
                   m_pParser->setIncludeIgnorableWhitespace(false);
                   m_pParser->setDoNamespaces(true);
                   if (m_isValidate) {
                       m_pParser->setDoSchema(true);
                       m_pParser->setValidationScheme(XercesDOMParser::Val_Always);
                       m_pParser->setValidationSchemaFullChecking(true);
                       if (IsSingleLocation(m_schemaLocation))
                           m_pParser->setExternalNoNamespaceSchemaLocation(XStr(m_schemaLocation));
                       else
                           m_pParser->setExternalSchemaLocation(XStr(m_schemaLocation));
                   } else {
                       // Without validation an external DTD has nothing to offer.
                       m_pParser->setLoadExternalDTD(false);
                   }
                   // References to entities stay in the tree as nodes of their own, so code that
                   // walks the children has to expect them beside text and elements.
                   m_pParser->setCreateEntityReferenceNodes(true);
                   // Whatever the resolver leaves is never fetched by the parser itself.
                   m_pParser->setDisableDefaultEntityResolution(true);
                   m_pParser->setSecurityManager(m_security.get());
                   m_pParser->setXMLEntityResolver(
                       m_resolver ? m_resolver.get() : &AdXmlParserNoExternalEntities::Shared());
                   m_pParser->setErrorHandler(m_errors.get());
                   try {
                       m_pParser->parse(input);
                   } catch (const XmlLimitReached &reached) {
                       // A passed limit leaves the parse as an exception that is not an ordinary
                       // parse error. It is copied here and raised below, outside the wrapper,
                       // with its own message.
                       limit = reached;
                   }
               });
    if (limit) {
        DropParser();
        ThrowConverted(limit->message, kReadCategory, L"AdXMLParser", L"ParseInputSource",
                       L"adxmlparser", __LINE__);
    }
    // Errors do not stop the code above by themselves, so a tree may exist in spite of them. It is
    // dropped before the throw, and the object then holds no document.
    if (m_errors->HasErrors()) {
        CString text = m_errors->GetErrors();
        DropParser();
        ThrowConverted(KeMessage(text), kReadCategory, L"AdXMLParser", L"ParseInputSource",
                       L"adxmlparser", __LINE__);
    }
    m_pDocument = m_pParser->getDocument();
    m_pRootElement = m_pDocument ? m_pDocument->getDocumentElement() : nullptr;
}
