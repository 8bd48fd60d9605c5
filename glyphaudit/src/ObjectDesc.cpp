// RUObjectDesc: the text form of a schema object's description and its split back.
#include "ObjectDesc.h"

#include "DottedNames.h"
#include "Messages.h"

#include <AdMessageUtil.h>

RUObjectDesc::RUObjectDesc(CString objectType, CString objectName) { Init(objectType, objectName); }

RUObjectDesc::RUObjectDesc(const CString &dottedName) {
    CString name = dottedName;
    RURemoveLastDotName(name);
    // A text without a dot leaves no name, which fails the check below.
    Init(RUGetLastDotName(dottedName), name);
}

void RUObjectDesc::Init(const CString &objectType, const CString &objectName) {
    RU_CHECK_TEXT(!objectType.IsEmpty(), L"!objectType.IsEmpty()");
    RU_CHECK_TEXT(!objectName.IsEmpty(), L"!objectName.IsEmpty()");
    m_dottedName = objectName + L"." + objectType;
    m_isValid = true;
}

CString RUObjectDesc::GetObjectType() const { return RUGetLastDotName(m_dottedName); }

CString RUObjectDesc::GetObjectName() const {
    CString name = m_dottedName;
    RURemoveLastDotName(name);
    return name;
}
