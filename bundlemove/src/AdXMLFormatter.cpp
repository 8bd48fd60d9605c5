// The writing base of the transport formats: document creation and serialisation.
#include "AdXMLFormatter.h"

#include "TransportFailure.h"
#include "XmlText.h"

#include <AdMessageUtil.h>

#include "lumarc/ReplacingFile.h"
#include "lumarc/text.h"

#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

using namespace lumarc::transport;
// Builds a DOM document with one root element and turns it into UTF-16 text or a UTF-8 file. Both
// write methods refuse a missing document, take a fresh serializer from GetDOMWriter, pass it to
// SerializeToString or SerializeToFile and release it through WriterHold. What the serializer
// reports is kept in m_errorHandler while it runs and raised afterwards by CheckWriterErrors. File
// output goes to a temporary that replaces the target on Commit, so a failed write leaves the old
// file. The document pointer and the root pointer are set and cleared together.
XERCES_CPP_NAMESPACE_USE

namespace {

// The result may be null, and the callers differ in how they take it: CreateDocument leaves the
// object without a document, GetDOMWriter throws.
DOMImplementation *CoreImplementation() {
    return DOMImplementationRegistry::getDOMImplementation(XStr(L"Core"));
}

// The serializer's bytes go into the one file writer's temporary; the first failure is kept and
// what follows it is dropped, so the temporary never replaces the target.
class ReplacingFileTarget : public XMLFormatTarget {
public:
    // Keeps a reference, so the file must outlive the target; SerializeToFile declares them in
    // that order.
    explicit ReplacingFileTarget(lumarc::files::ReplacingFile &file) : m_file(file) {}
    void writeChars(const XMLByte *const bytes, const XMLSize_t count,
                    XMLFormatter *const) override {
        // writeChars returns nothing, so the serializer does not learn of a failed write and runs
        // on; the caller has to ask Error() when it is done.
        if (m_error == 0)
            m_error = m_file.Write(bytes, count);
    }
    int Error() const { return m_error; }

private:
    lumarc::files::ReplacingFile &m_file;
    int m_error = 0;
};

// Releases a serializer at the end of a write, also when the write fails.
struct WriterHold {
    DOMLSSerializer *writer;
    // A serializer is given back with release(), never with delete.
    ~WriterHold() {
        if (writer)
            writer->release();
    }
};

} // namespace

AdXMLFormatter::AdXMLFormatter(const CString &rootName, const CString &namespaceUri,
                               const CString &prefix)
    : m_prefix(prefix), m_namespaceUri(namespaceUri) {
    // The root's qualified name is built from m_prefix and m_namespaceUri, so both must be set
    // before this call.
    CreateDocument(rootName);
}

AdXMLFormatter::AdXMLFormatter() = default;

AdXMLFormatter::~AdXMLFormatter() { ReleaseDocument(); }

// Overwrites m_pDocument without releasing it, so an object that already holds a document must go
// through ReleaseDocument first.
void AdXMLFormatter::CreateDocument(const CString &rootName) {
    DOMImplementation *implementation = CoreImplementation();
    if (!implementation)
        return;
    CString qualified = rootName;
    // DOM rejects a prefixed name without a namespace, so the prefix is used only when both are
    // set: prefix "p" and root "bundle" give "p:bundle", and with an empty namespace plain
    // "bundle".
    if (!m_namespaceUri.IsEmpty() && !m_prefix.IsEmpty())
        qualified = m_prefix + L":" + rootName;
    // The converted strings are temporaries that live to the end of this statement, long enough
    // for the call.
    m_pDocument = implementation->createDocument(
        m_namespaceUri.IsEmpty() ? nullptr : XStr(m_namespaceUri).get(), XStr(qualified), nullptr);
    m_pRootElement = m_pDocument ? m_pDocument->getDocumentElement() : nullptr;
}

void AdXMLFormatter::ReleaseDocument() {
    // Releasing the document frees its nodes too, so the root pointer is dead from here on and is
    // cleared with it.
    if (m_pDocument)
        m_pDocument->release();
    m_pDocument = nullptr;
    m_pRootElement = nullptr;
}

DOMLSSerializer *AdXMLFormatter::GetDOMWriter(const wchar_t *encoding) {
    DOMImplementation *implementation = CoreImplementation();
    if (!implementation)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"pImpl != 0", L"adxmlformatter", __LINE__);
    // The serializer keeps a bare pointer to this handler, and the next call replaces it, so an
    // earlier writer must be released before another is made.
    m_errorHandler = std::make_unique<TRANSPORTERNS::AdDOMErrorHandler>();
    m_encoding = encoding;
    DOMLSSerializer *writer =
        Converting(kWriteCategory, L"AdXMLFormatter", L"GetDOMWriter", L"adxmlformatter", __LINE__,
                   KeepText::LibraryOnly, [&] {
                       DOMLSSerializer *made = implementation->createLSSerializer();
                       DOMConfiguration *config = made->getDomConfig();
                       config->setParameter(XMLUni::fgDOMErrorHandler, m_errorHandler.get());
                       // Setting a parameter the serializer does not support throws, so pretty
                       // printing is asked for first and left out when it is not available.
                       if (config->canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true))
                           config->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
                       return made;
                   });
    if (m_errorHandler->hasErrors()) {
        // No WriterHold owns the writer yet, so it is released by hand before the throw.
        writer->release();
        ThrowConverted(KeMessage(m_errorHandler->getErrors()), kWriteCategory, L"AdXMLFormatter",
                       L"GetDOMWriter", L"adxmlformatter", __LINE__);
    }
    return writer;
}

void AdXMLFormatter::CheckWriterErrors(const wchar_t *cls, const wchar_t *op, int line) {
    // DOM severities are 1 for a warning, 2 for an error and 3 for a fatal error, so warnings
    // alone let the output stand.
    if (m_errorHandler && m_errorHandler->GetWorstSeverity() >= 2)
        ThrowConverted(KeMessage(m_errorHandler->getErrors()), kWriteCategory, cls, op,
                       L"adxmlformatter", line);
}

CString AdXMLFormatter::SerializeToString(DOMLSSerializer *writer, const wchar_t *cls) {
    XMLCh *written =
        Converting(kWriteCategory, cls, L"WriteToString", L"adxmlformatter", __LINE__,
                   KeepText::LibraryOnly, [&] { return writer->writeToString(m_pDocument); });
    // XMLString::release sets the pointer to null, so the failure is noted before it. The buffer
    // is freed before either throw below.
    const bool none = written == nullptr;
    CString text = WStr(written);
    XMLString::release(&written);
    CheckWriterErrors(cls, L"WriteToString", __LINE__);
    if (none)
        ThrowConverted(KeMessage(kFormattingFailed), kWriteCategory, cls, L"WriteToString",
                       L"adxmlformatter", __LINE__);
    return text;
}

void AdXMLFormatter::SerializeToFile(DOMLSSerializer *writer, const CString &path,
                                     const wchar_t *cls) {
    // What stands at the path is judged before anything is serialized: a file that may not be
    // replaced stays as it was, and a FIFO is never opened.
    lumarc::files::ReplacingFile file(lumarc::text::ToUtf8(path.GetString()));
    if (const int error = file.Open())
        ThrowFileNotWritten(path, error, cls, L"adxmlformatter", __LINE__);
    ReplacingFileTarget target(file);
    bool written = Converting(
        kWriteCategory, cls, L"WriteToFile", L"adxmlformatter", __LINE__, KeepText::LibraryOnly,
        [&] {
            DOMLSOutput *output =
                DOMImplementationRegistry::getDOMImplementation(XStr(L"Core"))->createLSOutput();
            output->setByteStream(&target);
            // The encoding chosen in GetDOMWriter takes effect here; writeToString gives UTF-16
            // without it.
            output->setEncoding(XStr(m_encoding));
            bool done = writer->write(m_pDocument, output);
            output->release();
            return done;
        });
    // Recorded errors come first because their text says more than the general failure below. Each
    // throw from here on happens before Commit, so the target stays as it was.
    CheckWriterErrors(cls, L"WriteToFile", __LINE__);
    if (!written)
        ThrowConverted(KeMessage(kFormattingFailed), kWriteCategory, cls, L"WriteToFile",
                       L"adxmlformatter", __LINE__);
    int error = target.Error();
    if (error == 0)
        error = file.Commit();
    if (error != 0)
        ThrowFileNotWritten(path, error, cls, L"adxmlformatter", __LINE__);
}

void AdXMLFormatter::WriteToFile(const CString &path) {
    TraceLine(kWriteCategory, 4, L"AdXMLFormatter", L"WriteToFile", L" output file is: %s", path);
    if (!m_pDocument)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"m_pDocument != 0", L"adxmlformatter", __LINE__);
    WriterHold hold{GetDOMWriter(L"UTF-8")};
    SerializeToFile(hold.writer, path, L"AdXMLFormatter");
}

CString AdXMLFormatter::WriteToString() {
    if (!m_pDocument)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"m_pDocument != 0", L"adxmlformatter", __LINE__);
    WriterHold hold{GetDOMWriter(L"UTF-16")};
    return SerializeToString(hold.writer, L"AdXMLFormatter");
}
