// VARIANT conversions (a table of cases) and lifetime: what is copied deeply, what a reference
// leaves alone, what is refused.
#include "com_test_support.h"

#include "atlcom.h"
#include "lumarc/text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// No constructor argument stands for Null, so the tag is set by hand. VT_NULL has no payload, and
// the destructor finds nothing to free.
CComVariant Null() {
    CComVariant value;
    value.vt = VT_NULL;
    return value;
}

// The explicit VT_ERROR matters: a bare int would be stored as an ordinary VT_I4 number, and the
// table's error row would then test a plain number conversion.
CComVariant Error(SCODE code) { return CComVariant(static_cast<int>(code), VT_ERROR); }

// Takes a day count such as 36525.25. Without VT_DATE the same double would be a VT_R8 and would
// convert to text as a number, not as a date.
CComVariant Date(double value) { return CComVariant(value, VT_DATE); }

CComVariant Boolean(bool value) { return CComVariant(value); }

// Tag and member are set directly, so the number stays 64 bits wide whatever integer type the
// literal at the call has.
CComVariant I8(LONGLONG number) {
    CComVariant value;
    value.vt = VT_I8;
    value.llVal = number;
    return value;
}

// Words a value for failure messages, using the conversion under test: the number 42 reads "vt 3
// '42'". A value that refuses to become text, such as Null, gives its type number alone, since
// `bstrVal` may be read only after a successful change.
std::string Describe(const VARIANT &value) {
    CComVariant text;
    if (SUCCEEDED(text.ChangeType(VT_BSTR, &value)))
        return "vt " + std::to_string(value.vt) + " '" +
               lumarc::text::ToUtf8(comtest::Text(text.bstrVal)) + "'";
    return "vt " + std::to_string(value.vt);
}

// One row of the table. Rows that expect a failure leave `expected` empty, as it is not looked at
// then.
struct ConversionCase {
    CComVariant source;
    VARTYPE type;
    HRESULT hr;
    CComVariant expected; // compared when the conversion succeeds
};

TEST(VariantChangeType, ConvertsByTheInvariantRules) {
    // Some rows sit exactly on a limit. 9223372036854775808.0 is 2^63, one past the largest VT_I8,
    // while its negative still fits. 9007199254740993 is 2^53 + 1, which no double can hold, so it
    // becomes 2^53. Date -1.25 is day -1, 29 December 1899, plus a quarter of a day, 06:00; it is
    // not 1.25 days before day 0.
    const ConversionCase cases[] = {
        // numbers to text
        {CComVariant(42), VT_BSTR, S_OK, CComVariant(L"42")},
        {CComVariant(SHORT(-7)), VT_BSTR, S_OK, CComVariant(L"-7")},
        {CComVariant(BYTE(255)), VT_BSTR, S_OK, CComVariant(L"255")},
        {CComVariant(2.5), VT_BSTR, S_OK, CComVariant(L"2.5")},
        {CComVariant(0.1), VT_BSTR, S_OK, CComVariant(L"0.1")},
        {CComVariant(1e20), VT_BSTR, S_OK, CComVariant(L"1E+20")},
        {CComVariant(1.0 / 3), VT_BSTR, S_OK, CComVariant(L"0.333333333333333")},
        {Boolean(true), VT_BSTR, S_OK, CComVariant(L"True")},
        {Boolean(false), VT_BSTR, S_OK, CComVariant(L"False")},
        {CComVariant(), VT_BSTR, S_OK, CComVariant(L"")},
        // text to numbers: spaces allowed, half-way rounds to even, range checked
        {CComVariant(L" 12 "), VT_I4, S_OK, CComVariant(12)},
        {CComVariant(L"2.5"), VT_I4, S_OK, CComVariant(2)},
        {CComVariant(L"3.5"), VT_I4, S_OK, CComVariant(4)},
        {CComVariant(L"-2.5"), VT_I2, S_OK, CComVariant(SHORT(-2))},
        {CComVariant(L"1e3"), VT_I4, S_OK, CComVariant(1000)},
        {CComVariant(L"-0.75"), VT_R8, S_OK, CComVariant(-0.75)},
        {CComVariant(L"abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {CComVariant(L""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {CComVariant(L"1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {CComVariant(L"32767"), VT_I2, S_OK, CComVariant(SHORT(32767))},
        {CComVariant(L"32768"), VT_I2, DISP_E_OVERFLOW, {}},
        {CComVariant(L"2147483648"), VT_INT, DISP_E_OVERFLOW, {}},
        // numbers between kinds
        {CComVariant(2.5), VT_I4, S_OK, CComVariant(2)},
        {CComVariant(-3.5), VT_I4, S_OK, CComVariant(-4)},
        {CComVariant(1e10), VT_I4, DISP_E_OVERFLOW, {}},
        {CComVariant(256), VT_UI1, DISP_E_OVERFLOW, {}},
        {CComVariant(-1), VT_UI1, DISP_E_OVERFLOW, {}},
        {CComVariant(7), VT_INT, S_OK, CComVariant(7, VT_INT)},
        {CComVariant(7, VT_INT), VT_I2, S_OK, CComVariant(SHORT(7))},
        {CComVariant(), VT_I4, S_OK, CComVariant(0)},
        // 64-bit whole numbers keep every digit; past a narrower kind's range they overflow
        {I8(INT64_MAX), VT_BSTR, S_OK, CComVariant(L"9223372036854775807")},
        {I8(INT64_MIN), VT_BSTR, S_OK, CComVariant(L"-9223372036854775808")},
        {CComVariant(L"9223372036854775807"), VT_I8, S_OK, I8(INT64_MAX)},
        {CComVariant(L"-9223372036854775809"), VT_I8, DISP_E_OVERFLOW, {}},
        {I8(2147483648LL), VT_I4, DISP_E_OVERFLOW, {}},
        {I8(-2147483648LL), VT_I4, S_OK, CComVariant(INT32_MIN)},
        {CComVariant(42), VT_I8, S_OK, I8(42)},
        {CComVariant(2.5), VT_I8, S_OK, I8(2)},
        {CComVariant(9223372036854775808.0), VT_I8, DISP_E_OVERFLOW, {}},
        {CComVariant(-9223372036854775808.0), VT_I8, S_OK, I8(INT64_MIN)},
        {I8(9007199254740993LL), VT_R8, S_OK, CComVariant(9007199254740992.0)},
        // booleans: -1 and 0 as numbers, by name or number from text
        {Boolean(true), VT_I2, S_OK, CComVariant(SHORT(-1))},
        {CComVariant(5), VT_BOOL, S_OK, Boolean(true)},
        {CComVariant(L"true"), VT_BOOL, S_OK, Boolean(true)},
        {CComVariant(L" FALSE "), VT_BOOL, S_OK, Boolean(false)},
        {CComVariant(L"-3"), VT_BOOL, S_OK, Boolean(true)},
        {CComVariant(L"0"), VT_BOOL, S_OK, Boolean(false)},
        {CComVariant(L"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        // dates: day 0 is 30 Dec 1899; the time is the fraction's distance from the day
        {CComVariant(L"12/31/1999"), VT_DATE, S_OK, Date(36525)},
        {CComVariant(L"1999-12-31 06:00"), VT_DATE, S_OK, Date(36525.25)},
        {CComVariant(L"6:00 PM"), VT_DATE, S_OK, Date(0.75)},
        {CComVariant(L"12/29/1899 06:00:00"), VT_DATE, S_OK, Date(-1.25)},
        {Date(36525.5), VT_BSTR, S_OK, CComVariant(L"12/31/1999 12:00:00")},
        {Date(2), VT_BSTR, S_OK, CComVariant(L"01/01/1900")},
        {Date(0.75), VT_BSTR, S_OK, CComVariant(L"18:00:00")},
        {Date(0), VT_BSTR, S_OK, CComVariant(L"00:00:00")},
        {Date(-1.25), VT_BSTR, S_OK, CComVariant(L"12/29/1899 06:00:00")},
        {CComVariant(L"02/30/2000"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {CComVariant(L"13:61"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {CComVariant(3000000.0), VT_DATE, DISP_E_OVERFLOW, {}},
        // Null and errors convert to nothing else
        {Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Error(DISP_E_PARAMNOTFOUND), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {CComVariant(L"x"), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
    };
    for (const auto &c : cases) {
        // The checks below are the same lines for each row, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(Describe(c.source) + " to vt " + std::to_string(c.type));
        // A fresh, empty target per row: the VT_EMPTY check after a refused conversion then shows
        // that the call left nothing behind, not even a half-made value.
        CComVariant result;
        // EXPECT rather than ASSERT, so that one wrong row does not hide the rows after it.
        EXPECT_EQ(VariantChangeType(&result, &c.source, 0, c.type), c.hr);
        if (c.hr == S_OK)
            EXPECT_TRUE(result == c.expected) << "got " << Describe(result);
        else
            EXPECT_EQ(result.vt, VT_EMPTY);
    }
}

TEST(VariantChangeType, ReadsThroughReferencesAndConvertsInPlace) {
    LONG number = 9;
    // A raw VARIANT that borrows `number`. It owns nothing, so it needs no clearing, but `number`
    // must outlive its use.
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_I4;
    reference.plVal = &number;
    CComVariant text;
    ASSERT_EQ(VariantChangeType(&text, &reference, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(text == CComVariant(L"9"));

    CComVariant inner(SHORT(3));
    VARIANT variantReference;
    VariantInit(&variantReference);
    // One level deeper: the reference leads to a whole variant with a type of its own. The
    // conversion has to take the type from `inner` (VT_I2) and not from the outer tag.
    variantReference.vt = VT_BYREF | VT_VARIANT;
    variantReference.pvarVal = &inner;
    // `text` still holds "9" from the conversion above, so this call also replaces a target that
    // owns a string.
    ASSERT_EQ(VariantChangeType(&text, &variantReference, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(text == CComVariant(L"3"));

    // Target and source the same: the text is read before it is freed (ASan watches).
    CComVariant value(L"123");
    ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_I4), S_OK);
    EXPECT_TRUE(value == CComVariant(123));
}

// An object whose value (DISPID_VALUE) is the text "41".
class ValueObject : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
public:
    // IDispatch is the only entry; an ATL map answers a query for IUnknown from its first entry,
    // so that interface needs no line here.
    BEGIN_COM_MAP(ValueObject)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHODIMP GetTypeInfoCount(UINT *count) override {
        *count = 0;
        return S_OK;
    }
    // Matches the count of 0 above: with no type information, every index is out of range.
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return DISP_E_BADINDEX; }
    // No names are offered. The value property is reached by its fixed id, so reading it needs no
    // lookup.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *, VARIANT *result,
                        EXCEPINFO *, UINT *) override {
        // `flags` is a bit mask, so a call that combines the property read with a method call is
        // accepted too.
        if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET))
            return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_BSTR;
        // The new string passes to the caller, who frees it by clearing the result.
        result->bstrVal = SysAllocString(L"41");
        return S_OK;
    }
};

TEST(VariantChangeType, ObjectsConvertThroughTheirValueProperty) {
    // CreateInstance hands the object over with a reference count of 0. `holder` takes the first
    // reference, hence the 1 checked below, and its destructor releases the object.
    CComObject<ValueObject> *object = nullptr;
    ASSERT_EQ(CComObject<ValueObject>::CreateInstance(&object), S_OK);
    CComVariant holder(static_cast<IDispatch *>(object));
    EXPECT_EQ(object->m_dwRef, 1);

    CComVariant number;
    // Two steps in one call: Invoke yields the text "41", which is then converted to the number
    // 41.
    ASSERT_EQ(VariantChangeType(&number, &holder, 0, VT_I4), S_OK);
    EXPECT_TRUE(number == CComVariant(41));
    // With this flag the object is not asked for its value, and an object as such has no number
    // form.
    EXPECT_EQ(VariantChangeType(&number, &holder, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);

    CComVariant unknown;
    // Here the object itself is wanted, not its value. `holder` and `unknown` then each own one
    // reference, which makes 2.
    ASSERT_EQ(VariantChangeType(&unknown, &holder, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(object->m_dwRef, 2) << "the converted reference is a reference of its own";
}

TEST(VariantLifetime, CopiesAreDeepAndReferencesAreLeftAlone) {
    CComVariant text(L"hello");
    // Raw on purpose, to exercise the plain API. It has no destructor, so the test must clear it
    // at the end.
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    // Different pointers mean two strings. Were the pointer shared, clearing `copy` would free the
    // text that `text` still owns.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(comtest::Text(copy.bstrVal), L"hello");
    // Copying over a value frees it first (ASan would report the lost text).
    CComVariant other(L"other");
    ASSERT_EQ(VariantCopy(&copy, &other), S_OK);
    EXPECT_EQ(comtest::Text(copy.bstrVal), L"other");
    VariantClear(&copy);

    // Stays the test's own throughout: `reference` only points at this variable.
    BSTR owned = SysAllocString(L"kept");
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_BSTR;
    reference.pbstrVal = &owned;
    CComVariant dereferenced;
    // Unlike a plain copy, this follows the reference: the target becomes an ordinary VT_BSTR with
    // its own string, as the two checks below confirm.
    ASSERT_EQ(VariantCopyInd(&dereferenced, &reference), S_OK);
    EXPECT_TRUE(dereferenced == CComVariant(L"kept"));
    EXPECT_NE(dereferenced.bstrVal, owned);
    ASSERT_EQ(VariantClear(&reference), S_OK);
    EXPECT_EQ(reference.vt, VT_EMPTY);
    EXPECT_EQ(comtest::Text(owned), L"kept") << "clearing a reference frees nothing";
    // Needed because clearing the reference left the string alive.
    SysFreeString(owned);
}

TEST(VariantLifetime, UnknownKindsAreRefused) {
    VARIANT bad;
    VariantInit(&bad);
    // A tag that names no variant type, so nothing can tell what the payload would be or how to
    // free it.
    bad.vt = 99;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    CComVariant target;
    // This also relies on the refused clear having kept the tag 99: had it reset `bad` to empty,
    // the copy would succeed.
    EXPECT_EQ(VariantCopy(&target, &bad), DISP_E_BADVARTYPE);
    bad.vt = VT_VARIANT; // a variant holds another variant only by reference
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    CComVariant number(1);
    // A conversion makes a value, and there is no storage a reference could point to. The number
    // itself would fit, so the refusal comes from the requested type alone.
    EXPECT_EQ(VariantChangeType(&target, &number, 0, VT_BYREF | VT_I4), DISP_E_BADVARTYPE);
}

} // namespace
