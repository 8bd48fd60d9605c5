// Text between the platform's CString (UTF-32 wchar_t) and the XML libraries' UTF-16 XMLCh, and
// the few DOM helpers every reader and writer of bundlemove shares.
#pragma once

#include <afx.h>

#include "lumarc/text.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include <string>

namespace lumarc::transport {

// Keeps the UTF-16 copy alive for the statement that uses it.
class XStr {
public:
    explicit XStr(const wchar_t *text) : m_units(text ? text::ToUtf16(text) : std::u16string()) {}
    explicit XStr(const CString &text) : XStr(text.GetString()) {}
    const XMLCh *get() const { return reinterpret_cast<const XMLCh *>(m_units.c_str()); }
    operator const XMLCh *() const { return get(); }

private:
    std::u16string m_units;
};

inline CString WStr(const XMLCh *text) {
    if (!text)
        return CString();
    return CString(text::FromUtf16(reinterpret_cast<const char16_t *>(text)).c_str());
}

inline CString LocalName(const xercesc::DOMNode *node) {
    const XMLCh *name = node->getLocalName();
    return WStr(name ? name : node->getNodeName());
}

inline CString Attribute(const xercesc::DOMElement *element, const wchar_t *name) {
    return WStr(element->getAttribute(XStr(name)));
}

inline CString TextOf(const xercesc::DOMNode *node) { return WStr(node->getTextContent()); }

} // namespace lumarc::transport
