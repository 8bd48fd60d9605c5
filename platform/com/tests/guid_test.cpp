// GUID text: the braced upper-case form out, either case in, everything else refused.
#include "com_test_support.h"

#include "lumarc/com/guid.h"
#include "lumarc/text.h"
#include "objbase.h"

#include <gtest/gtest.h>

namespace {

// All sixteen bytes differ, so a swapped pair would show in the text, and the leading zero checks
// that the first group is padded to eight digits.
const GUID kSample = {0x0C1D2E3F, 0x4A5B, 0x6C7D, {0x8E, 0x9F, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}};
const wchar_t kSampleText[] = L"{0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5}";

TEST(GuidText, FormatsUpperCaseBracedAndParsesEitherCaseBack) {
    EXPECT_EQ(lumarc::com::FormatGuid(kSample), kSampleText);
    EXPECT_EQ(lumarc::com::ParseGuid(kSampleText), kSample);
    EXPECT_EQ(lumarc::com::ParseGuid(L"{0c1d2e3f-4a5b-6c7d-8e9f-a0b1c2d3e4f5}"), kSample);

    // 32 digits, 4 dashes and 2 braces make 38 characters, and the terminator makes 39. The
    // returned count includes the terminator.
    wchar_t buffer[39];
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 39), 39);
    EXPECT_STREQ(buffer, kSampleText);
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 38), 0) << "no room for the terminator";

    LPOLESTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &allocated), S_OK);
    EXPECT_STREQ(allocated, kSampleText);
    // StringFromCLSID allocates with the task allocator, so the caller frees with its counterpart.
    CoTaskMemFree(allocated);
}

TEST(GuidText, MalformedTextIsRefusedAndLeavesGuidNull) {
    const wchar_t *malformed[] = {
        L"",
        L"0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5",    // no braces
        L"{0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F}",   // a digit short
        L"{0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5} ", // trailing space
        L"{0C1D2E3F-4A5B-6C7D-8E9FA-0B1C2D3E4F5}",  // dash misplaced
        L"{0C1D2E3G-4A5B-6C7D-8E9F-A0B1C2D3E4F5}",  // not hex
    };
    for (const wchar_t *text : malformed) {
        SCOPED_TRACE(testing::Message() << "text: '" << lumarc::text::ToUtf8(text) << "'");
        EXPECT_FALSE(lumarc::com::ParseGuid(text));
        // Starts as a real GUID so that finding GUID_NULL afterwards proves the failed call
        // overwrote it.
        IID iid = kSample;
        EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG);
        EXPECT_EQ(iid, GUID_NULL);
    }
    // CLSIDFromString takes anything without a brace as a ProgID, unknown here.
    CLSID clsid = kSample;
    // The opening brace marks this as GUID text, so it fails as a malformed GUID and not as an
    // unknown ProgID, though the error code is the same.
    EXPECT_EQ(CLSIDFromString(L"{0C1D2E3F-4A5B}", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(L"No.Such.Class", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, GUID_NULL);
}

TEST(HResults, MacrosComposeAndTestResults) {
    // Severity sets the top bit, FACILITY_ITF is 4 and 3000 is 0xBB8, which together give
    // 0x80040BB8.
    EXPECT_EQ(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 3000), LUMARC_HRESULT(0x80040BB8u));
    // Zero has to stay success; adding the Win32 facility bits to it would turn it into an error.
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    // 1114 is 0x45A, placed under facility 7 with the error bit set.
    EXPECT_EQ(HRESULT_FROM_WIN32(1114), LUMARC_HRESULT(0x8007045Au));
    EXPECT_EQ(HRESULT_CODE(DISP_E_EXCEPTION), 9u);
    EXPECT_EQ(HRESULT_FACILITY(DISP_E_EXCEPTION), static_cast<uint32_t>(FACILITY_DISPATCH));
    // S_FALSE is 1, a success code, so SUCCEEDED does not tell it apart from S_OK.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_FALSE(FAILED(S_OK));
}

} // namespace
