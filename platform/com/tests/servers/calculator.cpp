// The calculator server: one dual-interface class whose IDispatch comes from the described type
// library, reporting errors through ISupportErrorInfo. Its members exercise what automation
// clients do: coerced arguments, by-reference arguments, retvals, properties, optional
// arguments, arrays and failures with and without error information.
#include "comtest_ids.h"

#include "atlcom.h"
#include "lumarc/dllentry.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

// The reference count uses the single-thread model, which suits the class's Apartment
// registration: calls reach an object on the thread of its apartment.
class CCalculator : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CCalculator, &CLSID_Calculator>,
                    public ISupportErrorInfo,
                    public IDispatchImpl<ICalculator, &IID_ICalculator, &LIBID_ComTestLib> {
public:
    DECLARE_REGISTRY_RESOURCEID(101)

    BEGIN_COM_MAP(CCalculator)
    COM_INTERFACE_ENTRY(ICalculator)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
        // ICalculator is the interface under which the Error calls below file their information,
        // so it is the one confirmed here.
        return iid == IID_ICalculator ? S_OK : S_FALSE;
    }

    STDMETHODIMP Add(INT a, INT b, INT *sum) override {
        *sum = a + b;
        return S_OK;
    }
    STDMETHODIMP Concat(BSTR first, BSTR second, BSTR *joined) override {
        // Builds the result in an owned string; Detach then hands it to the caller, so the
        // destructor does not free it.
        CComBSTR text(first);
        text.Append(second);
        *joined = text.Detach();
        return S_OK;
    }
    STDMETHODIMP Swap(VARIANT *first, VARIANT *second) override {
        // A plain bitwise exchange: strings and other resources change places without being copied
        // or freed, and each keeps exactly one owner.
        VARIANT held = *first;
        *first = *second;
        *second = held;
        return S_OK;
    }
    STDMETHODIMP get_Total(LONG *total) override {
        *total = total_;
        return S_OK;
    }
    STDMETHODIMP put_Total(LONG total) override {
        total_ = total;
        return S_OK;
    }
    STDMETHODIMP Fail(BSTR description) override {
        // Stores the description as the thread's error information and returns E_FAIL, so the text
        // reaches clients that ask for it.
        return Error(description, IID_ICalculator, E_FAIL);
    }
    STDMETHODIMP FailQuietly() override { return E_FAIL; }
    STDMETHODIMP Increment(SHORT *value) override {
        // Checked before the increment, so a value of 32767 is reported and left unchanged, while
        // 32766 still becomes 32767.
        if (*value == INT16_MAX)
            return Error(L"Overflow", IID_ICalculator, DISP_E_OVERFLOW);
        ++*value;
        return S_OK;
    }
    STDMETHODIMP SplitWords(BSTR text, VARIANT *words) override {
        // A null BSTR stands for the empty string in automation, but a stream cannot be built from
        // a null pointer.
        std::wistringstream stream(text ? text : L"");
        std::vector<std::wstring> found;
        // Extraction skips runs of white space, so "a bb ccc" gives three words and a blank text
        // none.
        for (std::wstring word; stream >> word;)
            found.push_back(word);
        if (found.empty())
            return S_OK;
        SAFEARRAY *array = SafeArrayCreateVector(VT_BSTR, 1, static_cast<ULONG>(found.size()));
        for (LONG i = 0; i < static_cast<LONG>(found.size()); ++i) {
            // The array starts at 1, the vector at 0.
            LONG index = i + 1;
            // The array stores its own copy, so this string is freed at the end of each round.
            CComBSTR word(found[i].c_str());
            SafeArrayPutElement(array, &index, word.m_str);
        }
        // The result variant takes over the array, and whoever clears the variant destroys it.
        words->vt = VT_ARRAY | VT_BSTR;
        words->parray = array;
        return S_OK;
    }
    STDMETHODIMP Describe(VARIANT value, VARIANT extra, BSTR *text) override {
        CComVariant described;
        // Converts into a separate variant, so the caller's value is left as it was.
        HRESULT hr = described.ChangeType(VT_BSTR, &value);
        if (FAILED(hr))
            return hr;
        CComBSTR result(described.bstrVal);
        // An omitted optional argument arrives as this marker. Without the test it would go to the
        // conversion below as if it were a real value.
        if (!(extra.vt == VT_ERROR && extra.scode == DISP_E_PARAMNOTFOUND)) {
            CComVariant more;
            hr = more.ChangeType(VT_BSTR, &extra);
            if (FAILED(hr))
                return hr;
            result.Append(L"/");
            result.Append(more.bstrVal);
        }
        *text = result.Detach();
        return S_OK;
    }
    // Gives the caller a copy to free, so the stored name stays with the object.
    STDMETHODIMP get_Name(BSTR *name) override { return name_.CopyTo(name); }
    STDMETHODIMP put_Name(BSTR name) override {
        // The assignment copies the string, since the argument still belongs to the caller.
        name_ = name;
        return S_OK;
    }

private:
    LONG total_ = 0;
    CComBSTR name_;
};

// The module object that the server macro at the end ties to the object map and the type library.
CComModule calculatorModule;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_Calculator, CCalculator)
END_OBJECT_MAP()

} // namespace

// Connects the library to the function that builds its description, so the type information comes
// from code.
LUMARC_TYPE_LIBRARY(DescribeComTestLibrary)

LUMARC_COM_SERVER_LIBRARY(calculatorModule, ObjectMap, &LIBID_ComTestLib)
