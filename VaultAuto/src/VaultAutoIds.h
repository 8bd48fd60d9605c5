// VaultAuto's COM identity: the library, class and interface ids shared by the registrar
// scripts, the type library and the error information, the dual interfaces as C++ sees them,
// and the type library description that drives IDispatch and writes the IDL.
#pragma once

#include "lumarc/com/type_description.h"
#include "oleauto.h"

extern "C" {
extern const GUID LIBID_VAULTAUTOLib;
extern const CLSID CLSID_VaultAutoObject;
extern const IID IID_IVaultAutoObject;
extern const CLSID CLSID_LMDBAccess;
extern const IID IID_ILMDBAccess;
extern const CLSID CLSID_LMDBSetup;
extern const IID IID_ILMDBSetup;
}

// Dispatch ids of ILMDBAccess; scripts compiled against the type library rely on them.
enum LMDBAccessDispid : DISPID {
    kDispInitialize = 1,
    kDispExecute = 2,
    kDispCloseConnection = 3,
    kDispFetchLong = 4,
    kDispAllocateDbid = 5,
};

struct ILMDBAccess : IDispatch {
    STDMETHOD(Initialize)(BSTR bsDbName, BSTR bsDBSetName) = 0;
    STDMETHOD(Execute)(BSTR bsSQL, int *piRowsAffected) = 0;
    STDMETHOD(CloseConnection)() = 0;
    STDMETHOD(FetchLong)(BSTR bsSQL, LONG *rv) = 0;
    STDMETHOD(AllocateDbid)(int iCount, int *iFirstID) = 0;
};
LUMARC_DECLARE_IID_OF(ILMDBAccess)

// The type library "VAULTAUTOLib" 1.0.
const lumarc::com::TypeLibraryDescription &DescribeVaultAutoLibrary();
