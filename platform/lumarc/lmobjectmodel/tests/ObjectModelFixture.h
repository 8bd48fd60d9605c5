// The fixture of the object model's tests: a COM thread with the server registered, a session
// created by ProgID, and late-bound calls by name whose failures keep the automation error.
#pragma once

#include "atlbase.h"
#include "oleauto.h"

#include "lumarc/store/SampleInstallation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumarc::objectmodel::testing {

struct Outcome {
    HRESULT hr = E_UNEXPECTED;
    CComVariant value;
    std::wstring description;
    bool ok() const { return SUCCEEDED(hr); }
};

// Calls a member by name (as a method or property get) with the arguments in natural order.
Outcome Call(IDispatch *object, const wchar_t *member, std::vector<CComVariant> arguments = {});
Outcome CallId(IDispatch *object, DISPID id, std::vector<CComVariant> arguments = {});
// A property assignment; `byReference` assigns an object reference (Set in a script).
Outcome Assign(IDispatch *object, const wchar_t *member, std::vector<CComVariant> arguments,
               const CComVariant &value, bool byReference);

// The texts of an array result (0-based array of VARIANTs holding texts).
std::vector<std::wstring> Texts(const VARIANT &array);
// The objects of an array result.
std::vector<CComPtr<IDispatch>> Objects(const VARIANT &array);

CComPtr<IDispatch> CreateByProgId(const wchar_t *progId);

class ObjectModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A successful call's value; a failure fails the test.
    CComVariant Value(IDispatch *object, const wchar_t *member,
                      std::vector<CComVariant> arguments = {});
    CComPtr<IDispatch> Object(IDispatch *object, const wchar_t *member,
                              std::vector<CComVariant> arguments = {});
    std::wstring Text(IDispatch *object, const wchar_t *member,
                      std::vector<CComVariant> arguments = {});
    LONG Number(IDispatch *object, const wchar_t *member, std::vector<CComVariant> arguments = {});

    // UserLogon of a sample account to SAMPL with the automation session type.
    Outcome LogOn(IDispatch *session, const store::sample::Account &account);

    const store::sample::SampleInstallation *sample_ = nullptr;
    CComPtr<IDispatch> session_;
};

// Runs a program without a shell and gives its standard output; the exit status must be 0.
std::string RunPython(const std::string &script, const std::vector<std::string> &arguments);

} // namespace lumarc::objectmodel::testing
