// AdXMLParser: the base of bundlemove's two transport-format readers. It parses a text or file
// into a Xerces-C DOM document with namespaces on, optionally validating against the schema
// location a host named, with the library's entity resolver (every outside resource reads as
// empty except the named schemas), entity-expansion limits, and an error handler whose last
// error becomes a message of type 3. Also the two error handlers of the parse and of the DOM
// serializer.
#pragma once

#include "BundlemoveApi.h"

#include <afx.h>

#include <xercesc/dom/DOMErrorHandler.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include <memory>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class XercesDOMParser;
class DOMDocument;
class DOMElement;
class InputSource;
class SAXParseException;
class DOMError;
class XMLResourceIdentifier;
class SecurityManager;
XERCES_CPP_NAMESPACE_END

// The entity resolver of every parser bundlemove makes. Every external entity, external DTD and
// schema reads as an empty text, except the schema files a host named as schema locations,
// which are opened from where the host said.
class BUNDLEMOVE_API AdXmlParserNoExternalEntities : public xercesc::XMLEntityResolver {
public:
    AdXmlParserNoExternalEntities() = default;
    // Lets these schema files through (the location parts of a schema-location text).
    explicit AdXmlParserNoExternalEntities(const CString &schemaLocation);
    ~AdXmlParserNoExternalEntities() override;

    xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *identifier) override;

    // The resolver the library holds for parsers without a schema location.
    static AdXmlParserNoExternalEntities &Shared();

private:
    std::vector<CString> m_allowed;
};

namespace TRANSPORTERNS {

// The error handler of a parse: keeps the text of the last error or fatal error.
class AdXercesDOMErrorHandler : public xercesc::ErrorHandler {
public:
    AdXercesDOMErrorHandler() = default;
    ~AdXercesDOMErrorHandler() override;

    void warning(const xercesc::SAXParseException &exception) override;
    void error(const xercesc::SAXParseException &exception) override;
    void fatalError(const xercesc::SAXParseException &exception) override;
    void resetErrors() override;

    bool HasErrors() const { return m_errors; }
    CString GetErrors() const { return m_errors ? m_text : CString(); }

private:
    bool m_errors = false;
    CString m_text;
};

// The error handler of the DOM serializer: records every report (warnings too) and lets the
// serializer go on. The highest severity seen tells a writer whether its output can be trusted.
class BUNDLEMOVE_API AdDOMErrorHandler : public xercesc::DOMErrorHandler {
public:
    AdDOMErrorHandler();
    ~AdDOMErrorHandler() override;

    bool handleError(const xercesc::DOMError &error) override;
    bool hasErrors() const;
    CString getErrors();
    // The highest severity reported (0 none, 1 warning, 2 error, 3 fatal error).
    int GetWorstSeverity() const { return m_worst; }

private:
    bool m_errors;
    CString m_text;
    int m_worst = 0;
};

} // namespace TRANSPORTERNS

class BUNDLEMOVE_API AdXMLParser {
public:
    AdXMLParser();
    AdXMLParser(const AdXMLParser &) = delete;
    AdXMLParser &operator=(const AdXMLParser &) = delete;
    virtual ~AdXMLParser();

    virtual void SetInputData(const wchar_t *text);
    virtual void SetInputFile(const CString &path);

    void SetIsValidate(int validate);
    void SetSchemaLocation(const CString &location);

    // Most entity expansions one document may make; beyond it the parse fails.
    static constexpr unsigned int kEntityExpansionLimit = 1000;
    // Most characters one entity may expand to, its nested entities included. With at most
    // kEntityExpansionLimit expansions, a document's entities produce at most
    // kEntityExpansionLimit * kEntityTextLimit characters in all, in text and attributes alike.
    static constexpr unsigned int kEntityTextLimit = 10000;
    // Deepest nesting of elements a document may have, not counting the elements a reader counts
    // apart (CountNestingApart).
    static constexpr unsigned int kElementDepthLimit = 256;

protected:
    // Elements of this local name nest within a limit of their own, refused past it with the
    // message given (its %limit% the limit), and count nothing toward kElementDepthLimit, which
    // bounds the others. Set before the input.
    void CountNestingApart(const CString &localName, unsigned int limit, int messageId);

    xercesc::XercesDOMParser *m_pParser = nullptr;
    xercesc::DOMDocument *m_pDocument = nullptr;
    xercesc::DOMElement *m_pRootElement = nullptr;
    CString m_schemaLocation;
    int m_isValidate = 0;

private:
    void ParseInputSource(xercesc::InputSource &input);
    void DropParser();

    CString m_apartName;
    unsigned int m_apartLimit = 0;
    int m_apartMessage = 0;
    std::unique_ptr<xercesc::SecurityManager> m_security;
    std::unique_ptr<AdXmlParserNoExternalEntities> m_resolver;
    std::unique_ptr<TRANSPORTERNS::AdXercesDOMErrorHandler> m_errors;
};
