// The registrar: what a script writes, what unregistration removes and keeps, replacements,
// and malformed scripts that must change nothing.
#include "com_test_support.h"

#include "lumarc/com/registrar.h"
#include "lumarc/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using comtest::KeyExists;
using comtest::ReadDword;
using comtest::ReadText;
using lumarc::com::RunRegistrarScript;

// Exercises the script language in one go. Text after a key's equals sign becomes its default
// value, while val writes a named one. The types are s for text, d for a number in decimal or 0x
// form, and b for bytes as hex pairs. NoRemove marks shared keys that unregistration must leave,
// and ForceRemove marks keys that registration rebuilds from nothing. Inside quotes, a doubled
// quote or percent sign stands for a single one.
const wchar_t kScript[] = LR"(
HKCR
{
    Sample.Thing.1 = s 'Thing Class'
    {
        CLSID = s '{0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5}'
    }
    NoRemove CLSID
    {
        ForceRemove {0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5} = s 'Thing Class'
        {
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'Quoted Name' = s 'it''s %% done'
        }
    }
}
HKCU
{
    NoRemove Software
    {
        Sample
        {
            val Count = d '0x10'
            val Plain = d 42
            val Bytes = b '00FF7a'
        }
    }
}
)";

// The same GUID as in kScript, so the two have to change together.
const std::wstring kClassKey = L"CLSID\\{0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5}";

TEST(Registrar, RegistrationWritesKeysAndTypedValues) {
    // The script says %MODULE% and the replacement is named "module": names match regardless of
    // case.
    ASSERT_EQ(RunRegistrarScript(kScript, true, {{L"module", L"/opt/lib/libthing.so"}}), S_OK);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"Sample.Thing.1"), L"Thing Class");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, L"Sample.Thing.1\\CLSID"),
              L"{0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5}");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kClassKey), L"Thing Class");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Programmable"));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"),
              L"/opt/lib/libthing.so");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", L"ThreadingModel"),
              L"Apartment");
    // The script's 'it''s %% done' loses one quote and one percent sign. The key name itself needs
    // quotes because it contains a space.
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kClassKey + L"\\Quoted Name"), L"it's % done");
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"Software\\Sample", L"Count"), 16u);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"Software\\Sample", L"Plain"), 42u);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Sample", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // Larger than the three bytes expected, so the size that comes back is the stored length and
    // not the limit of the buffer.
    BYTE bytes[8];
    DWORD size = sizeof bytes;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"Bytes", nullptr, &type, bytes, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    // '00FF7a' reads as three pairs, 00, FF and 7A, with either case accepted for the hex digits.
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + size), (std::vector<BYTE>{0x00, 0xFF, 0x7A}));
}

TEST(Registrar, ForceRemoveStartsTheKeyAfreshOnRegistration) {
    ASSERT_EQ(RunRegistrarScript(kScript, true, {{L"MODULE", L"/old/libthing.so"}}), S_OK);
    HKEY stale = nullptr;
    // A subkey the script knows nothing about, added between two registrations. It can only vanish
    // if the second run deletes the whole class key before writing it again.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (kClassKey + L"\\Stale").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &stale, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(stale);
    ASSERT_EQ(RunRegistrarScript(kScript, true, {{L"MODULE", L"/new/libthing.so"}}), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Stale"));
    // The path from the first run must be gone too, replaced by the second run's value.
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"), L"/new/libthing.so");
}

// Plants a foreign subkey in CLSID and a foreign value in Software\Sample, then checks that
// unregistering takes away the script's own entries and leaves both.
TEST(Registrar, UnregistrationRemovesWhatItWroteAndKeepsWhatOthersHold) {
    // Something of another component's in shared keys.
    HKEY other = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{Other}", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &other, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(other);
    ASSERT_EQ(RunRegistrarScript(kScript, true, {{L"MODULE", L"/x.so"}}), S_OK);
    HKEY sample = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Sample", 0, KEY_ALL_ACCESS, &sample),
              ERROR_SUCCESS);
    const wchar_t foreign[] = L"theirs";
    // The size is in bytes and includes the terminator, which sizeof on the array covers.
    RegSetValueExW(sample, L"Foreign", 0, REG_SZ, reinterpret_cast<const BYTE *>(foreign),
                   sizeof foreign);
    RegCloseKey(sample);

    ASSERT_EQ(RunRegistrarScript(kScript, false, {{L"MODULE", L"/x.so"}}), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Sample.Thing.1"));
    // The class key goes together with its subkeys, although its parent CLSID stays.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{Other}"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID")) << "NoRemove";
    // Our values left the key, the foreign value kept it.
    EXPECT_FALSE(ReadDword(HKEY_CURRENT_USER, L"Software\\Sample", L"Count").has_value());
    // Sample carries no NoRemove, so it is the value left inside that saves the key:
    // unregistration must not delete a key that still holds something it did not write.
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, L"Software\\Sample", L"Foreign"), L"theirs");

    // Unregistering again finds nothing to remove and is no error.
    EXPECT_EQ(RunRegistrarScript(kScript, false, {{L"MODULE", L"/x.so"}}), S_OK);
}

TEST(Registrar, DeleteRemovesAKeyAtRegistrationOnly) {
    HKEY old = nullptr;
    // Creates Obsolete and its child in one call, so Delete has to remove a key that is not empty.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Obsolete\\Child", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &old, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(old);
    const wchar_t script[] = L"HKCR { Delete Obsolete }";
    ASSERT_EQ(RunRegistrarScript(script, true, {}), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Obsolete"));
    // The key is already gone by now, and running the script for unregistration still succeeds.
    EXPECT_EQ(RunRegistrarScript(script, false, {}), S_OK);
}

// Nearly every script has a valid Written entry ahead of its fault, so a registrar that wrote
// while still parsing would leave that key behind. The exception names a bad root key, under which
// nothing can be written at all.
TEST(Registrar, MalformedScriptsChangeNothingAndSayWhere) {
    struct Case {
        const wchar_t *script;
        const wchar_t *fault; // part of the description
    } cases[] = {
        {L"HKCR\n{\n    Written = s 'x'\n    Broken = s 'unclosed\n}\n", L"line 4"},
        {L"HKCR\n{\n    Written = s 'x'\n    Bad = q 'x'\n}\n", L"unknown value type 'q'"},
        {L"HKCR\n{\n    Written = s 'x'\n    Missing = s '%NOTGIVEN%'\n}\n", L"%NOTGIVEN%"},
        {L"HKCR\n{\n    Written = s 'x'\n    Number = d 'twelve'\n}\n", L"not a number"},
        {L"HKCR\n{\n    Written = s 'x'\n    Open\n    {\n", L"expected '}'"},
        {L"HKXX\n{\n    Written = s 'x'\n}\n", L"unknown root key 'HKXX'"},
        {L"HKCR\n{\n    Written = s 'x'\n    Key { val = s 'x' }\n}\n", L"value name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.script));
        // Faults in a script all come back as this one code; what went wrong, and where, is only
        // in the thread's error object.
        EXPECT_EQ(RunRegistrarScript(c.script, true, {}), DISP_E_EXCEPTION);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Written"));
        IErrorInfo *errorInfo = nullptr;
        // Fetching the error object also clears it from the thread, so a case that reported
        // nothing fails here and cannot pass on the previous case's message.
        ASSERT_EQ(GetErrorInfo(0, &errorInfo), S_OK);
        CComBSTR description;
        errorInfo->GetDescription(&description);
        errorInfo->Release();
        EXPECT_NE(comtest::Text(description).find(c.fault), std::wstring::npos)
            << lumarc::text::ToUtf8(comtest::Text(description));
    }
}

} // namespace
