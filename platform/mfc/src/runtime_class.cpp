// CObject, CRuntimeClass and the class registry. Records register themselves through their
// AFX_CLASSINIT static when their module is loaded and leave when it is unloaded, so FromName
// never returns a record of an unloaded module.
#include "lumarc/mfc/runtime_class.h"

#include "internal.h"
#include "lumarc/mfc/dump_context.h"
#include "lumarc/mfc/exceptions.h"

#include <lumarc/text.h>

#include <algorithm>
#include <cstring>

using lumarc::mfc::internal::ClassRegistry;
using lumarc::mfc::internal::FrameworkLock;

// Provides run-time type information: names, base-class links and factories held in CRuntimeClass
// records. An object's IsKindOf starts at its own record and follows the base links up to
// CObject's, which has no base and ends the walk. Creation by name goes from FromName, which
// searches the shared registry, to the record's factory. The registry and the module states' class
// lists are changed under the framework lock.
CRuntimeClass CObject::classCObject = {"CObject",
                                       static_cast<int>(sizeof(CObject)),
                                       AFX_DYNAMIC_SCHEMA,
                                       nullptr,
                                       &CObject::_GetBaseClass,
                                       nullptr,
                                       nullptr,
                                       nullptr};
// Statics in one file are initialized in order, so the record above is complete before it is
// registered.
static const AFX_CLASSINIT afxClassInitCObject(RUNTIME_CLASS(CObject));

CRuntimeClass *PASCAL CObject::GetThisClass() { return RUNTIME_CLASS(CObject); }
CRuntimeClass *PASCAL CObject::_GetBaseClass() { return nullptr; }
CRuntimeClass *CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

void CObject::Serialize(CArchive &) {}
void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext &context) const {
    context << "a " << GetRuntimeClass()->m_lpszClassName << " at "
            << static_cast<const void *>(this) << "\n";
}

// AFX_DYNAMIC_SCHEMA marks a class with type information but no serialization, as in CObject's own
// record.
BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != AFX_DYNAMIC_SCHEMA; }

BOOL CObject::IsKindOf(const CRuntimeClass *runtimeClass) const {
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

void *PASCAL CObject::operator new(size_t size) { return lumarc::mfc::AllocateOrThrow(size); }

// The file name and line are ignored; memory comes from the same allocator as the plain form.
void *PASCAL CObject::operator new(size_t size, LPCSTR, int) {
    return lumarc::mfc::AllocateOrThrow(size);
}

void PASCAL CObject::operator delete(void *pointer) noexcept { ::operator delete(pointer); }

// The language calls this form only when a constructor throws after the matching operator new; an
// ordinary delete uses the one above.
void PASCAL CObject::operator delete(void *pointer, LPCSTR, int) noexcept {
    ::operator delete(pointer);
}

CObject *CRuntimeClass::CreateObject() {
    // A class without a factory can't be created by name or record, and the caller gets null.
    if (m_pfnCreateObject == nullptr)
        return nullptr;
    // A CException thrown during creation is freed here and becomes null, so callers can't tell it
    // from a missing factory. Other exception types pass through.
    try {
        return m_pfnCreateObject();
    } catch (CException *e) {
        e->Delete();
        return nullptr;
    }
}

// The direct pointer comes first, then the function. When both yield null the class is a root, as
// with CObject.
CRuntimeClass *CRuntimeClass::GetBaseClass() const {
    if (m_pBaseClass != nullptr)
        return m_pBaseClass;
    return m_pfnGetBaseClass != nullptr ? m_pfnGetBaseClass() : nullptr;
}

// A class counts as derived from itself, since the walk starts at this record.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass *baseClass) const {
    if (baseClass == nullptr)
        return FALSE;
    // The depth bound stops a record that names itself (or a cycle) as its base.
    int depth = 0;
    for (const CRuntimeClass *current = this; current != nullptr && depth < 1000;
         current = current->GetBaseClass(), ++depth) {
        if (current == baseClass)
            return TRUE;
    }
    return FALSE;
}

CRuntimeClass *PASCAL CRuntimeClass::FromName(LPCSTR className) {
    if (className == nullptr)
        return nullptr;
    // Guards the search only. The returned pointer is used after the lock is released, so it holds
    // good only while the class's module stays loaded.
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    for (CRuntimeClass *candidate : ClassRegistry()) {
        // The comparison is case-sensitive, and of two records with the same name the one
        // registered first is found.
        if (std::strcmp(candidate->m_lpszClassName, className) == 0)
            return candidate;
    }
    return nullptr;
}

CRuntimeClass *PASCAL CRuntimeClass::FromName(LPCWSTR className) {
    if (className == nullptr)
        return nullptr;
    // The temporary UTF-8 string lives until the inner call has returned.
    return FromName(lumarc::text::ToUtf8(className).c_str());
}

CObject *PASCAL CRuntimeClass::CreateObject(LPCSTR className) {
    CRuntimeClass *found = FromName(className);
    // An unknown name and a failed creation both give null.
    return found == nullptr ? nullptr : found->CreateObject();
}

CObject *PASCAL CRuntimeClass::CreateObject(LPCWSTR className) {
    CRuntimeClass *found = FromName(className);
    return found == nullptr ? nullptr : found->CreateObject();
}

void AFXAPI AfxClassInit(CRuntimeClass *newClass) {
    if (newClass == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    auto &registry = ClassRegistry();
    // A record already present is not added to the registry twice.
    if (std::find(registry.begin(), registry.end(), newClass) == registry.end())
        registry.push_back(newClass);
    AfxGetModuleState()->m_classList.push_back(newClass);
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass *newClass) : class_(newClass) {
    newClass->m_pClassInit = this;
    AfxClassInit(newClass);
}

AFX_CLASSINIT::~AFX_CLASSINIT() {
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    auto &registry = ClassRegistry();
    registry.erase(std::remove(registry.begin(), registry.end(), class_), registry.end());
    // Goes through every module state, because the one current at unload need not be the one that
    // was current when the class registered.
    lumarc::mfc::internal::ForEachModuleState([this](AFX_MODULE_STATE &state) {
        auto &list = state.m_classList;
        list.erase(std::remove(list.begin(), list.end(), class_), list.end());
    });
}

// Returns the same pointer or null, and a null object simply gives null; the conversion to the
// derived type is left to the caller.
CObject *AFXAPI AfxDynamicDownCast(CRuntimeClass *runtimeClass, CObject *object) {
    if (object != nullptr && object->IsKindOf(runtimeClass))
        return object;
    return nullptr;
}

// The memory itself is not probed: a null address with 4 bytes gives FALSE, a null address with 0
// bytes gives TRUE.
BOOL AFXAPI AfxIsValidAddress(const void *address, UINT_PTR bytes, BOOL) {
    return address != nullptr || bytes == 0;
}

// The length argument is ignored; any non-null pointer passes.
BOOL AFXAPI AfxIsValidString(const wchar_t *text, int) { return text != nullptr; }

BOOL AFXAPI AfxIsValidString(const char *text, int) { return text != nullptr; }
