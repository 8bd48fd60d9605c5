// Identifiers and interfaces of the test servers: the calculator (a dual interface described by
// one table, with a record type) and the holder (which needs the anchor class to load).
#pragma once

#include "lumarc/com/type_description.h"
#include "oleauto.h"

extern "C" {
extern const GUID LIBID_ComTestLib;
extern const CLSID CLSID_Calculator;
extern const IID IID_ICalculator;
extern const CLSID CLSID_Holder;
extern const GUID GUID_SampleRecord;
}

// Dispatch ids of ICalculator.
enum CalculatorDispid : DISPID {
    kDispAdd = 1,
    kDispConcat = 2,
    kDispSwap = 3,
    kDispTotal = 4,
    kDispFail = 5,
    kDispFailQuietly = 6,
    kDispIncrement = 7,
    kDispSplitWords = 8,
    kDispDescribe = 9,
    kDispName = 10,
};

struct ICalculator : IDispatch {
    STDMETHOD(Add)(INT a, INT b, INT *sum) = 0;
    STDMETHOD(Concat)(BSTR first, BSTR second, BSTR *joined) = 0;
    STDMETHOD(Swap)(VARIANT *first, VARIANT *second) = 0;
    STDMETHOD(get_Total)(LONG *total) = 0;
    STDMETHOD(put_Total)(LONG total) = 0;
    // Fails with error information carrying `description`.
    STDMETHOD(Fail)(BSTR description) = 0;
    // Fails without setting error information.
    STDMETHOD(FailQuietly)() = 0;
    // Adds one; fails with error information above 32767.
    STDMETHOD(Increment)(SHORT *value) = 0;
    // The words of `text` in an array of texts with lower bound 1; nothing for an empty text.
    STDMETHOD(SplitWords)(BSTR text, VARIANT *words) = 0;
    // "<value as text>" or "<value>/<extra>" when the optional extra is given.
    STDMETHOD(Describe)(VARIANT value, VARIANT extra, BSTR *text) = 0;
    STDMETHOD(get_Name)(BSTR *name) = 0;
    STDMETHOD(put_Name)(BSTR name) = 0;
};
LUMARC_DECLARE_IID_OF(ICalculator)

// The record type "SampleRecord" of the library, as C++ lays it out.
struct SampleRecord {
    LONG id;
    SHORT version;
    BSTR name;
    VARIANT extra;
};

// The calculator library's type library (also compiled into the tests, which write its IDL).
const lumarc::com::TypeLibraryDescription &DescribeComTestLibrary();
