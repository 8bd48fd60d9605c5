// XmlElement: one element of the platform's in-memory XML tree, with its attributes in the order
// they were set and its sub-elements in the order they were added. Reference-counted; hold it
// with LMSmartPtr.
#pragma once

#include "LMSmartPtr.h"

#include <afx.h>

#include <utility>
#include <vector>

class XmlElement {
public:
    explicit XmlElement(const wchar_t *name);
    XmlElement(const XmlElement &) = delete;
    XmlElement &operator=(const XmlElement &) = delete;

    long AddRef();
    long Release();

    CString GetName() const;

    // Appends a new sub-element and gives it; it lives as long as its parent.
    XmlElement *AddSubElement(const wchar_t *name);
    // The sub-element at `index`, or the first of that name; null when none.
    XmlElement *GetSubElement(int index) const;
    XmlElement *GetSubElement(const wchar_t *name) const;
    int GetNumberofSubElements() const;

    // "" when the element has no such attribute.
    CString GetAttributeByName(const wchar_t *name) const;
    // `replace` 1: an attribute of that name takes the new value in its place; 0: the attribute is
    // appended even when one of that name exists (the writer then writes the first only).
    void SetAttribute(const wchar_t *name, const wchar_t *value, int replace);
    int GetNumberofAttributes() const;
    const std::pair<CString, CString> &GetAttribute(int index) const;

private:
    ~XmlElement();

    long m_refCount = 0;
    CString m_name;
    std::vector<std::pair<CString, CString>> m_attributes;
    std::vector<LMSmartPtr<XmlElement>> m_subElements;
};
