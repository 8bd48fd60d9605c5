// Parsing an XML text held in memory into a DOM document (Xerces), without reaching for any
// outside entity.
#include "AdMetadataFunctions.h"

#include "lumarc/text.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <string>

XERCES_CPP_NAMESPACE_USE

XERCES_CPP_NAMESPACE::DOMDocument *LmParseStringToDOM(const wchar_t *xml) {
    if (!xml)
        return nullptr;
    try {
        // Initialization is counted by Xerces; documents handed out stay valid because the
        // library is never terminated here.
        XMLPlatformUtils::Initialize();
        std::u16string units = lumarc::text::ToUtf16(xml);
        MemBufInputSource source(reinterpret_cast<const XMLByte *>(units.data()),
                                 units.size() * sizeof(char16_t), "LmParseStringToDOM");
        source.setEncoding(XMLUni::fgUTF16LEncodingString);
        XercesDOMParser parser;
        parser.setDoNamespaces(true);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setCreateEntityReferenceNodes(false);
        HandlerBase errors;
        parser.setErrorHandler(&errors);
        parser.parse(source);
        if (parser.getErrorCount() > 0)
            return nullptr;
        return parser.adoptDocument();
    } catch (const XMLException &) {
        return nullptr;
    } catch (const SAXException &) {
        return nullptr;
    } catch (const DOMException &) {
        return nullptr;
    }
}
