// AdXMLFormatter: the base of bundlemove's two transport-format writers. It owns a Xerces-C DOM
// document with its root element in a namespace and writes it pretty-printed to a file (UTF-8)
// or to a string (UTF-16). A write that the serializer reports as failed (no result, or an error
// of severity 2 or more, such as a character XML 1.0 cannot hold) throws a message of type 3; it
// never hands out a partial or empty text. A file is written as every file of the system is
// (lumarc/ReplacingFile.h): complete or not at all, a link at the path replaced rather than
// followed, a file nobody may write, a folder, a FIFO or a device refused before anything is
// written (29049, type 3, naming the file and the reason).
#pragma once

#include "AdXMLParser.h"
#include "BundlemoveApi.h"

#include <afx.h>

#include <memory>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
class DOMLSSerializer;
XERCES_CPP_NAMESPACE_END

class BUNDLEMOVE_API AdXMLFormatter {
public:
    AdXMLFormatter(const CString &rootName, const CString &namespaceUri, const CString &prefix);
    AdXMLFormatter();
    AdXMLFormatter(const AdXMLFormatter &) = delete;
    AdXMLFormatter &operator=(const AdXMLFormatter &) = delete;
    virtual ~AdXMLFormatter();

    virtual void WriteToFile(const CString &path);
    virtual CString WriteToString();

protected:
    // A serializer set up for this document (pretty-printed, with the formatter's error
    // handler); the caller releases it. The encoding is the one the next write declares.
    xercesc::DOMLSSerializer *GetDOMWriter(const wchar_t *encoding);
    // Creates the document with its root element (prefix:root when both prefix and URI are set).
    void CreateDocument(const CString &rootName);
    void ReleaseDocument();
    // Throws the serializer's recorded failure when it reported one of severity 2 or more.
    void CheckWriterErrors(const wchar_t *cls, const wchar_t *op, int line);
    // The two writes over a serializer already made; the caller releases it.
    CString SerializeToString(xercesc::DOMLSSerializer *writer, const wchar_t *cls);
    void SerializeToFile(xercesc::DOMLSSerializer *writer, const CString &path, const wchar_t *cls);

    CString m_prefix;
    CString m_namespaceUri;
    xercesc::DOMDocument *m_pDocument = nullptr;
    xercesc::DOMElement *m_pRootElement = nullptr;

private:
    std::unique_ptr<TRANSPORTERNS::AdDOMErrorHandler> m_errorHandler;
    CString m_encoding;
};
