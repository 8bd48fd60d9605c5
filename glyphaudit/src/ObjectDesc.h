// RUObjectDesc: the description of a schema object a bad value belongs to, as one dotted text:
// the object's (itself dotted) name, a dot and its type.
#pragma once

#include <afx.h>

class RUObjectDesc {
public:
    RUObjectDesc() = default;
    RUObjectDesc(CString objectType, CString objectName);
    explicit RUObjectDesc(const CString &dottedName);

    CString GetObjectType() const;
    CString GetObjectName() const;
    bool IsValid() const { return m_isValid; }
    const CString &GetText() const { return m_dottedName; }

private:
    void Init(const CString &objectType, const CString &objectName);

    CString m_dottedName;
    bool m_isValid = false;
};
