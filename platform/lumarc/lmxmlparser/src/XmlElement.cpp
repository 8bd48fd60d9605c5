// XmlElement: the element tree behind the platform's XML writers.
#include "XmlElement.h"

// Keeps a tree of named elements in which each parent holds its children through LMSmartPtr. The
// count starts at zero, the first LMSmartPtr raises it to one, and the Release that brings it back
// to zero deletes the element and drops its hold on the children. Pointers handed out by the
// methods add no reference.
XmlElement::XmlElement(const wchar_t *name) : m_name(name ? name : L"") {}

XmlElement::~XmlElement() = default;

long XmlElement::AddRef() { return ++m_refCount; }

long XmlElement::Release() {
    // Copied to a local because the member is gone after the delete.
    long count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

CString XmlElement::GetName() const { return m_name; }

XmlElement *XmlElement::AddSubElement(const wchar_t *name) {
    // The vector holds pointers, so the returned address stays valid when later additions make it
    // grow.
    m_subElements.emplace_back(new XmlElement(name));
    return m_subElements.back().get();
}

XmlElement *XmlElement::GetSubElement(int index) const {
    if (index < 0 || index >= static_cast<int>(m_subElements.size()))
        return nullptr;
    return m_subElements[index].get();
}

XmlElement *XmlElement::GetSubElement(const wchar_t *name) const {
    for (const auto &element : m_subElements)
        if (element->m_name == name)
            return element.get();
    return nullptr;
}

int XmlElement::GetNumberofSubElements() const { return static_cast<int>(m_subElements.size()); }

CString XmlElement::GetAttributeByName(const wchar_t *name) const {
    for (const auto &attribute : m_attributes)
        if (attribute.first == name)
            return attribute.second;
    return CString();
}

void XmlElement::SetAttribute(const wchar_t *name, const wchar_t *value, int replace) {
    if (replace) {
        // Only the first attribute of that name is changed; without a match the new one is
        // appended below.
        for (auto &attribute : m_attributes) {
            if (attribute.first == name) {
                attribute.second = value ? value : L"";
                return;
            }
        }
    }
    m_attributes.emplace_back(CString(name), CString(value ? value : L""));
}

int XmlElement::GetNumberofAttributes() const { return static_cast<int>(m_attributes.size()); }

const std::pair<CString, CString> &XmlElement::GetAttribute(int index) const {
    // A bad index throws std::out_of_range, where GetSubElement gives null. An appending
    // SetAttribute may invalidate the reference.
    return m_attributes.at(index);
}
