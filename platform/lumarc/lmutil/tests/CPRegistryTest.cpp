// CPRegistry: moving between keys, the two write modes, typed reads that leave the output alone
// when they fail, reads that create nothing, and enumeration; the sqlite3 shell reads the
// registry file to show where values really landed.
#include "CPRegistry.h"

#include <lumarc/text.h>
#include <winbase.h>
#include <winreg.h>

#include <testing/test_support.h>

#include "RegistryFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lmutil_testing::StoredValues;

// RegOpenKeyExW only opens and never creates, so probing for a key cannot bring it into being. The
// path is taken below HKEY_CURRENT_USER, and an open that fails for whatever reason counts as
// absent.
bool KeyExists(const wchar_t *path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

TEST(CPRegistry, DirectoriesAreEnteredAndLeftOnePushAtATime) {
    CPRegistry registry;
    EXPECT_EQ(registry.GetCurrentKeyName(), CString(L"Software\\Velmora Software\\Lumarc\\Client"));
    // Nothing has been pushed yet, so there is no level to leave: the pop reports failure and the
    // starting key stays current.
    EXPECT_FALSE(registry.PopDirectory());
    EXPECT_TRUE(registry.PushDirectory(L"Workspace"));
    // Outer backslashes are dropped, and a path of two levels still counts as one push, so the
    // single pop below leaves both Grid and WindowSizes.
    EXPECT_TRUE(registry.PushDirectory(L"\\WindowSizes\\Grid\\"));
    EXPECT_EQ(registry.GetCurrentKeyName(),
              CString(L"Software\\Velmora Software\\Lumarc\\Client\\Workspace\\WindowSizes\\Grid"));
    EXPECT_TRUE(registry.PopDirectory());
    EXPECT_EQ(registry.GetCurrentKeyName(),
              CString(L"Software\\Velmora Software\\Lumarc\\Client\\Workspace"));
    // A refused push must not be remembered. If either of these were, the two pops that follow
    // would both succeed instead of the second one failing.
    EXPECT_FALSE(registry.PushDirectory(L""));
    EXPECT_FALSE(registry.PushDirectory(nullptr));
    EXPECT_TRUE(registry.PopDirectory());
    EXPECT_FALSE(registry.PopDirectory());

    // SetPath replaces the whole path, the default start included, and drops the leading
    // backslash.
    EXPECT_TRUE(registry.SetPath(L"\\Software\\Mail\\Profiles"));
    EXPECT_EQ(registry.GetCurrentKeyName(), CString(L"Software\\Mail\\Profiles"));
    // SetPath forgets what was entered before it.
    EXPECT_TRUE(registry.PushDirectory(L"One"));
    EXPECT_TRUE(registry.PopDirectory());
    EXPECT_FALSE(registry.PopDirectory());
    EXPECT_EQ(CPRegistry(L"Software\\Other").GetCurrentKeyName(), CString(L"Software\\Other"));
}

TEST(CPRegistry, WritesFollowTheirModeAndLandUnderTheCurrentKey) {
    CPRegistry registry;
    registry.PushDirectory(L"WindowSizes\\Grid");
    // KeepExisting returns true whether it writes or finds a value already there, so the return
    // value cannot tell the two apart. Only the stored bytes checked further down show that Width
    // stayed 640 while Replace turned Height from 100 into 480.
    EXPECT_TRUE(registry.SetValue(L"Width", 640, CPRegistry::KeepExisting));
    EXPECT_TRUE(registry.SetValue(L"Width", 800, CPRegistry::KeepExisting));
    EXPECT_TRUE(registry.SetValue(L"Height", 100, CPRegistry::KeepExisting));
    EXPECT_TRUE(registry.SetValue(L"Height", 480, CPRegistry::Replace));
    // Back at the starting key, so the text values below land beside WindowSizes and not inside
    // Grid.
    registry.PopDirectory();
    EXPECT_TRUE(registry.SetValue(L"CRWTempDir", L"/tmp/r\u00e9ports", CPRegistry::Replace));
    EXPECT_TRUE(registry.SetValue(L"CRWTempDir", L"ignored", CPRegistry::KeepExisting));
    // An empty name is the key's default value; a value of the other type is kept too.
    EXPECT_TRUE(registry.SetValue(L"", L"frame", CPRegistry::Replace));
    EXPECT_TRUE(registry.SetValue(L"CRWTempDir", 7, CPRegistry::KeepExisting));

    const std::string root = "HKEY_CURRENT_USER\\Software\\Velmora Software\\Lumarc\\Client";
    // Each line reads key, value name, type number and data in hex, parted by bars. The default
    // value has an empty name, hence two bars in a row, and 6672616D65 is "frame" with no
    // terminator stored.
    std::string stored = StoredValues();
    // REG_SZ is stored as UTF-8 text, REG_DWORD as 4 little-endian bytes.
    EXPECT_NE(stored.find(root + "||1|6672616D65\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find(root + "|CRWTempDir|1|2F746D702F72C3A9706F727473\n"), std::string::npos)
        << stored;
    // 480 is 0x1E0, which gives E0010000 with the low byte first.
    EXPECT_NE(stored.find(root + "\\WindowSizes\\Grid|Height|4|E0010000\n"), std::string::npos)
        << stored;
    // 640 is 0x280, stored as 80020000; had the second write won, 800 would show as 20030000.
    EXPECT_NE(stored.find(root + "\\WindowSizes\\Grid|Width|4|80020000\n"), std::string::npos)
        << stored;

    CString text;
    // A null name reads the same default value that the empty name wrote.
    EXPECT_TRUE(registry.GetValue(nullptr, text));
    EXPECT_EQ(text, CString(L"frame"));
    // Value names are matched without regard to case. The text also proves that neither
    // KeepExisting write, the string or the number 7, touched it.
    EXPECT_TRUE(registry.GetValue(L"crwtempdir", text));
    EXPECT_EQ(text, CString(L"/tmp/r\u00e9ports"));
}

TEST(CPRegistry, FailedReadsLeaveTheOutputAndCreateNothing) {
    CPRegistry registry;
    registry.SetValue(L"Number", 5, CPRegistry::Replace);
    registry.SetValue(L"Text", L"", CPRegistry::Replace);
    // Both start with marks that no stored value equals, so a failed read that wrote to its output
    // would show in the checks after the refusals.
    DWORD number = 99;
    CString text = L"unchanged";
    EXPECT_FALSE(registry.GetValue(L"Text", number));
    EXPECT_FALSE(registry.GetValue(L"Number", text));
    EXPECT_FALSE(registry.GetValue(L"Missing", number));
    // A one-letter text is as long as a DWORD in the sizes the registry counts, but delivered
    // wider: read as a number or as bytes it must be refused, not copied (ASan sees an overrun).
    registry.SetValue(L"Letter", L"x", CPRegistry::Replace);
    EXPECT_FALSE(registry.GetValue(L"Letter", number));
    std::vector<BYTE> bytes = {1, 2};
    EXPECT_FALSE(registry.GetValue(L"Letter", bytes, 4));
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2}));
    EXPECT_EQ(number, 99u);
    EXPECT_EQ(text, CString(L"unchanged"));
    // Present and empty is not absent.
    EXPECT_TRUE(registry.GetValue(L"Text", text));
    EXPECT_EQ(text, CString());
    EXPECT_TRUE(registry.GetValue(L"Number", number));
    EXPECT_EQ(number, 5u);

    // Entering a key that does not exist is allowed and creates nothing; the key appears only with
    // the first value written under it.
    registry.PushDirectory(L"Forms");
    EXPECT_FALSE(registry.GetValue(L"EditAfterMarkDup", number));
    CString name;
    EXPECT_FALSE(registry.EnumerateKeys(0, name));
    // This has to be checked before the SetValue below, which creates Forms even in KeepExisting
    // mode because there is no value to keep.
    EXPECT_FALSE(KeyExists(L"Software\\Velmora Software\\Lumarc\\Client\\Forms"));
    EXPECT_TRUE(registry.SetValue(L"EditAfterMarkDup", 0u, CPRegistry::KeepExisting));
    EXPECT_TRUE(KeyExists(L"Software\\Velmora Software\\Lumarc\\Client\\Forms"));
}

TEST(CPRegistry, AnotherRootIsReadAndWrittenThere) {
    CPRegistry machine(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmora Software\\Lumarc\\ReportDesigner");
    EXPECT_TRUE(machine.SetValue(L"Version", 11u, CPRegistry::Replace));
    DWORD version = 0;
    EXPECT_TRUE(machine.GetValue(L"Version", version));
    EXPECT_EQ(version, 11u);
    // Without a root argument the path is looked up under HKEY_CURRENT_USER, so the same path
    // finds nothing there.
    EXPECT_FALSE(CPRegistry(L"SOFTWARE\\Velmora Software\\Lumarc\\ReportDesigner")
                     .GetValue(L"Version", version))
        << "the current user's tree is another one";
    std::string stored = StoredValues();
    EXPECT_NE(stored.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora Software\\Lumarc\\ReportDesigner|"
                          "Version|4|0B000000\n"),
              std::string::npos)
        << stored;
}

TEST(CPRegistry, SubkeysAreEnumeratedInNameOrderUntilThePastTheLastIndex) {
    CPRegistry registry;
    registry.SetPath(L"\\Software\\Mail\\Profiles");
    // The names are written out of order so that creation order cannot pass for name order. Each
    // needs a value to exist as a key, and the pop makes the next one a sibling. Writing to
    // "gamma\inner" also creates gamma, and only that direct child is listed.
    for (const wchar_t *sub : {L"beta", L"Alpha", L"gamma\\inner"}) {
        registry.PushDirectory(sub);
        registry.SetValue(L"x", 1u, CPRegistry::Replace);
        registry.PopDirectory();
    }
    CString name;
    const wchar_t *expected[] = {L"Alpha", L"beta", L"gamma"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(registry.EnumerateKeys(i, name)) << i;
        EXPECT_EQ(name, CString(expected[i]));
    }
    name = L"kept";
    // With three subkeys the valid indexes are 0 to 2. Index 3 and a negative one both fail and
    // leave the name alone, so a caller can count up from 0 until the first failure.
    EXPECT_FALSE(registry.EnumerateKeys(3, name));
    EXPECT_FALSE(registry.EnumerateKeys(-1, name));
    EXPECT_EQ(name, CString(L"kept"));
}

} // namespace
