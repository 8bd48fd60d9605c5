// CObject and its run-time class records: the DECLARE_/IMPLEMENT_ macros, RUNTIME_CLASS,
// IsKindOf, dynamic creation by name and the class registry behind CRuntimeClass::FromName.
// The run-time base named in IMPLEMENT_* is recorded as given and never checked against the C++
// base: a class may name any ancestor, or a class it does not derive from at all.
#pragma once

#include "lumarc/mfc/afx_defs.h"

#include <new>

class CObject;
class CArchive;
class CDumpContext;

// The schema of classes that are dynamic but not serializable.
#define AFX_DYNAMIC_SCHEMA 0xFFFF
// Or'ed into a schema: older schemas are accepted on load (GetObjectSchema tells which).
#define VERSIONABLE_SCHEMA 0x80000000

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject *(PASCAL *m_pfnCreateObject)();
    CRuntimeClass *(PASCAL *m_pfnGetBaseClass)();
    CRuntimeClass *m_pBaseClass;
    // Links the classes of one extension module (AFX_EXTENSION_MODULE::pFirstSharedClass).
    CRuntimeClass *m_pNextClass;
    const struct AFX_CLASSINIT *m_pClassInit;

    // A new object, or NULL when the class is not creatable or creation threw a CException.
    CObject *CreateObject();
    BOOL IsDerivedFrom(const CRuntimeClass *baseClass) const;
    CRuntimeClass *GetBaseClass() const;

    // The registered class of that exact name (case-sensitive), or NULL.
    static CRuntimeClass *PASCAL FromName(LPCSTR className);
    static CRuntimeClass *PASCAL FromName(LPCWSTR className);
    static CObject *PASCAL CreateObject(LPCSTR className);
    static CObject *PASCAL CreateObject(LPCWSTR className);

    // The archive form of a class reference: schema WORD, name length WORD, narrow name.
    void Store(CArchive &archive) const;
    static CRuntimeClass *PASCAL Load(CArchive &archive, UINT *schema);
};

// Registers a class record for FromName while its module is loaded.
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass *newClass);
    ~AFX_CLASSINIT();
    AFX_CLASSINIT(const AFX_CLASSINIT &) = delete;
    AFX_CLASSINIT &operator=(const AFX_CLASSINIT &) = delete;

private:
    CRuntimeClass *class_;
};

void AFXAPI AfxClassInit(CRuntimeClass *newClass);

class CObject {
public:
    virtual CRuntimeClass *GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive &archive);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext &context) const;
    // TRUE when the run-time class has a schema other than AFX_DYNAMIC_SCHEMA.
    virtual BOOL IsSerializable() const;

    BOOL IsKindOf(const CRuntimeClass *runtimeClass) const;

    static CRuntimeClass classCObject;
    static CRuntimeClass *PASCAL GetThisClass();
    static CRuntimeClass *PASCAL _GetBaseClass();

    // Allocation failure throws CMemoryException* rather than std::bad_alloc.
    static void *PASCAL operator new(size_t size);
    static void *PASCAL operator new(size_t, void *place) noexcept { return place; }
    static void *PASCAL operator new(size_t size, LPCSTR file, int line);
    static void PASCAL operator delete(void *pointer) noexcept;
    static void PASCAL operator delete(void *, void *) noexcept {}
    static void PASCAL operator delete(void *pointer, LPCSTR file, int line) noexcept;

protected:
    CObject() = default;

private:
    CObject(const CObject &) = delete;
    CObject &operator=(const CObject &) = delete;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                                \
public:                                                                                            \
    static CRuntimeClass class##class_name;                                                        \
    static CRuntimeClass *PASCAL GetThisClass();                                                   \
    static CRuntimeClass *PASCAL _GetBaseClass();                                                  \
    CRuntimeClass *GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                              \
    DECLARE_DYNAMIC(class_name)                                                                    \
    static CObject *PASCAL CreateObject();

#define DECLARE_SERIAL(class_name)                                                                 \
    DECLARE_DYNCREATE(class_name)                                                                  \
    friend CArchive &AFXAPI operator>>(CArchive &ar, class_name *&object);

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, create)                        \
    CRuntimeClass *PASCAL class_name::_GetBaseClass() { return RUNTIME_CLASS(base_class_name); }   \
    CRuntimeClass class_name::class##class_name = {#class_name,                                    \
                                                   static_cast<int>(sizeof(class class_name)),     \
                                                   static_cast<UINT>(schema),                      \
                                                   create,                                         \
                                                   &class_name::_GetBaseClass,                     \
                                                   RUNTIME_CLASS(base_class_name),                 \
                                                   nullptr,                                        \
                                                   nullptr};                                       \
    static const AFX_CLASSINIT afxClassInit##class_name(RUNTIME_CLASS(class_name));                \
    __attribute__((unused)) CRuntimeClass *PASCAL class_name::GetThisClass() {                     \
        return RUNTIME_CLASS(class_name);                                                          \
    }                                                                                              \
    CRuntimeClass *class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                             \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, AFX_DYNAMIC_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                           \
    CObject *PASCAL class_name::CreateObject() { return new class_name; }                          \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, AFX_DYNAMIC_SCHEMA,                        \
                           &class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                      \
    CObject *PASCAL class_name::CreateObject() { return new class_name; }                          \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, &class_name::CreateObject)         \
    __attribute__((unused)) CArchive &AFXAPI operator>>(CArchive &ar, class_name *&object) {       \
        object = static_cast<class_name *>(ar.ReadObject(RUNTIME_CLASS(class_name)));              \
        return ar;                                                                                 \
    }

// The object when it is of that class (or derives from it at run time), else NULL.
CObject *AFXAPI AfxDynamicDownCast(CRuntimeClass *runtimeClass, CObject *object);

#define DYNAMIC_DOWNCAST(class_name, object)                                                       \
    (static_cast<class_name *>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), (object))))
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name *>(object))
