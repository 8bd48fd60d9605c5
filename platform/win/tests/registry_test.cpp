// The registry: a store shared between processes, its size and text conventions for the wide
// and ANSI calls, case-insensitive names, handles, deletion and enumeration. Every test runs in
// a home of its own, which also exercises the switch of $LUMARC_HOME.
#include "testing/test_support.h"
#include "win_test_support.h"
#include "windows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

namespace {

// Checks the registry calls against a store kept under $LUMARC_HOME, which the fixture points at a
// fresh path for each test; helper processes inherit the setting and so reach the same store.
// Tests open keys with Create, write with SetText or the raw calls, and read back through
// QueryText and QueryAnsi, which ask for the size first and then fetch the data. Wide sizes count
// two bytes per UTF-16 unit whatever sizeof(wchar_t) is, ANSI sizes count code page bytes, and
// both include the terminator for text. Much of what is checked follows from these two size rules,
// from case folding of names and from the state of a handle.
std::string Bytes(const void *data, size_t size) {
    return std::string(static_cast<const char *>(data), size);
}

// The home is a path below the scratch directory that the fixture does not create, leaving that to
// the registry. home_ must be declared before homeSetting_, which uses it. LUMARC_ACP is
// overridden as well, so the code page of the caller's environment does not decide what the ANSI
// tests see.
class Registry : public ::testing::Test {
protected:
    Registry()
        : home_(lumarc::testing::MakeScratchDir(
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "/home"),
          homeSetting_("LUMARC_HOME", home_), acp_("LUMARC_ACP", nullptr) {}

    // Returns an open handle that the caller closes, or null after a recorded failure. The root
    // may also be an ordinary open key, which makes path relative to it.
    HKEY Create(HKEY root, const wchar_t *path, REGSAM access = KEY_ALL_ACCESS,
                DWORD *disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }

    // The size is in UTF-16 bytes with the terminator: "abc" gives 2 * (3 + 1) = 8. A character
    // beyond U+FFFF counts once in a 4-byte wchar_t but takes two UTF-16 units, so "a" plus
    // U+1F600 gives 6, which covers its three units and leaves the terminator out.
    static LSTATUS SetText(HKEY key, const wchar_t *name, const std::wstring &text) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                              static_cast<DWORD>(2 * (text.size() + 1)));
    }

    // The wide text of a value, in a buffer of exactly size/2 wchar_t.
    static std::wstring QueryText(HKEY key, const wchar_t *name) {
        DWORD type = 0, size = 0;
        EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        // One wchar_t per UTF-16 unit is enough room even where wchar_t is 4 bytes, as a character
        // never needs more wchar_t than units.
        std::vector<wchar_t> text(size / 2);
        EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(text.data()),
                                   &size),
                  ERROR_SUCCESS);
        // The string is built up to the first null, so the value must be text and the query must
        // have written the terminator.
        return text.data();
    }

    // The bytes the ANSI call gives, with the size it reported.
    static std::string QueryAnsi(HKEY key, const char *name, DWORD *type = nullptr) {
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, nullptr, &size), ERROR_SUCCESS);
        // The filler makes bytes that the second call failed to write visible in the result. The
        // full length is returned, so terminators and embedded zeros take part in comparisons.
        std::string bytes(size, '#');
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE *>(bytes.data()),
                                   &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(size, bytes.size());
        return bytes;
    }

    std::string home_;
    wintest::ScopedEnv homeSetting_;
    wintest::ScopedEnv acp_;
};

TEST_F(Registry, ValuesWrittenByOneProcessAreReadByAnother) {
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\WinTest");
    ASSERT_EQ(SetText(key, L"FromParent", L"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600"),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // The child asks in lower case, so this also covers name folding across processes.
    auto read = lumarc::testing::RunProcess(
        {wintest::HelperPath(), "reg-get", "software\\wintest", "fromparent"});
    EXPECT_EQ(read.status, 0) << read.err;
    // Split after the escape, as the following e would otherwise be read as a hex digit.
    EXPECT_EQ(read.out, "Gr\xc3\xbc\xc3\x9f"
                        "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80");

    // The Child subkey does not exist yet, so the helper has to create it before the parent can
    // open it.
    auto write = lumarc::testing::RunProcess(
        {wintest::HelperPath(), "reg-set", "Software\\WinTest\\Child", "FromChild", "caf\xc3\xa9"});
    EXPECT_EQ(write.status, 0) << write.err;
    HKEY child = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\WinTest\\Child", 0, KEY_READ, &child),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryText(child, L"FromChild"), L"caf\u00e9");
    RegCloseKey(child);
}

TEST_F(Registry, WritersInSeveralProcessesAtOnceAllLand) {
    // The children are all started before the first wait, so that their writes overlap. They also
    // share a key that none of them finds ready made.
    std::vector<PROCESS_INFORMATION> children(4);
    for (size_t i = 0; i < children.size(); ++i) {
        std::wstring command = wintest::Wide(wintest::HelperPath()) +
                               L" reg-fill Software\\Busy p" + std::to_wstring(i) + L"_ 40";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &children[i]));
    }
    for (auto &child : children) {
        EXPECT_EQ(WaitForSingleObject(child.hProcess, wintest::kChildTimeLimitMs), WAIT_OBJECT_0)
            << "a writer did not end in time";
        // A start value other than 0, so an exit code that was never filled in cannot pass for
        // success.
        DWORD code = 99;
        EXPECT_TRUE(GetExitCodeProcess(child.hProcess, &code));
        EXPECT_EQ(code, 0u);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Busy", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // Four writers with 40 values make 160 names, p0_0 to p3_39, and a value's text is its own
    // name. An update lost when one writer overwrote another's work would show as a missing name.
    for (size_t i = 0; i < children.size(); ++i)
        for (int n = 0; n < 40; ++n) {
            std::wstring name = L"p" + std::to_wstring(i) + L"_" + std::to_wstring(n);
            EXPECT_EQ(QueryText(key, name.c_str()), name);
        }
    RegCloseKey(key);
}

TEST_F(Registry, HomeAndFileAreMadeWhenMissing) {
    // Neither home_ nor the two levels below it exist, so the whole chain of directories has to be
    // made.
    std::string nested = home_ + "/deeper/home";
    wintest::ScopedEnv setting("LUMARC_HOME", nested);
    // The size argument is 0 and the text is taken up to its terminator. The call also creates the
    // key it names.
    EXPECT_EQ(RegSetValueW(HKEY_CURRENT_USER, L"Software\\X", REG_SZ, L"v", 0), ERROR_SUCCESS);
    struct stat info;
    ASSERT_EQ(stat(nested.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be exactly owner-only access.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(nested + "/registry.db"));
}

TEST_F(Registry, SizesFollowTheWideAndAnsiConventions) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Sizes");
    const DWORD number = 0x01020304;
    // Zeros in the middle show that binary data is passed by its size and is not cut like text.
    const BYTE binary[] = {0, 1, 0, 0xff};
    ASSERT_EQ(SetText(key, L"Text", L"abc"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"Wide", L"a\U0001F600"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"Empty", L""), ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), 4),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"Binary", 0, REG_BINARY, binary, 4), ERROR_SUCCESS);

    // One stored value with the size the wide call must report and the exact bytes the ANSI call
    // must give.
    struct Case {
        const wchar_t *wideName;
        const char *ansiName;
        DWORD type;
        DWORD wideSize;
        std::string ansiBytes; // what the ANSI call gives, terminator included for text
    };
    // "abc" takes 2 * 4 = 8 wide bytes and 4 ANSI bytes. "a" plus U+1F600 is 1 + 2 units and a
    // terminator, also 8, while the ANSI form has one question mark for the whole character, 3
    // bytes in all. Explicit lengths keep the terminator, which a plain literal would lose. The
    // number reads lowest byte first.
    const Case cases[] = {
        {L"Text", "Text", REG_SZ, 8, std::string("abc\0", 4)},
        {L"Wide", "Wide", REG_SZ, 8, std::string("a?\0", 3)}, // U+1F600: 2 UTF-16 units
        {L"Empty", "Empty", REG_SZ, 2, std::string("\0", 1)},
        {L"Number", "Number", REG_DWORD, 4, "\x04\x03\x02\x01"},
        {L"Binary", "Binary", REG_BINARY, 4, Bytes(binary, 4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ansiName);
        DWORD type = 0, size = 0;
        EXPECT_EQ(RegQueryValueExW(key, c.wideName, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.wideSize);
        DWORD ansiType = 0;
        EXPECT_EQ(QueryAnsi(key, c.ansiName, &ansiType), c.ansiBytes);
        EXPECT_EQ(ansiType, c.type);
    }
    EXPECT_EQ(QueryText(key, L"Wide"), L"a\U0001F600");

    // A size computed with sizeof(wchar_t) stores the same text as one in UTF-16 bytes.
    std::wstring text = L"four";
    // With a 4-byte wchar_t this passes 20 where 10 is meant. Taken as UTF-16 bytes that would be
    // ten characters, but the text has five with its terminator, so reading must stop at the
    // terminator.
    ASSERT_EQ(RegSetValueExW(key, L"Sloppy", 0, REG_SZ,
                             reinterpret_cast<const BYTE *>(text.c_str()),
                             static_cast<DWORD>(sizeof(wchar_t) * (text.size() + 1))),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryText(key, L"Sloppy"), L"four");
    // A size without the terminator stores the text all the same.
    ASSERT_EQ(RegSetValueExW(key, L"Short", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"ab"), 4),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryText(key, L"Short"), L"ab");
    RegCloseKey(key);
}

TEST_F(Registry, QueriesReportTheSizeNeeded) {
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Query");
    ASSERT_EQ(SetText(key, L"Name", L"hello"), ERROR_SUCCESS);
    DWORD type = 0;
    // With neither buffer nor size the call still serves to ask for the type.
    EXPECT_EQ(RegQueryValueExW(key, L"Name", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

    wchar_t small[3] = {L'#', L'#', L'#'};
    // Six bytes stand for three UTF-16 units, matching the three elements of small.
    DWORD size = 6;
    EXPECT_EQ(
        RegQueryValueExW(key, L"Name", nullptr, nullptr, reinterpret_cast<BYTE *>(small), &size),
        ERROR_MORE_DATA);
    // "hello" needs 2 * (5 + 1) = 12. On ERROR_MORE_DATA the size comes back as the amount needed
    // and the buffer is left alone.
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(small[0], L'#');
    char ansi[4];
    size = sizeof ansi;
    EXPECT_EQ(
        RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE *>(ansi), &size),
        ERROR_MORE_DATA);
    // The same text in ANSI needs 5 + 1 = 6 bytes.
    EXPECT_EQ(size, 6u);
    // A buffer without a size is refused, since the call could not know how much room there is.
    EXPECT_EQ(
        RegQueryValueExW(key, L"Name", nullptr, nullptr, reinterpret_cast<BYTE *>(small), nullptr),
        ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, AnsiAndWideCallsShareTheText) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Agree");
    const char ansi[] = "Gr\xfc\xdf \x80"; // in code page 1252
    // sizeof includes the terminator, as the ANSI size convention wants. Bytes FC, DF and 80
    // become U+00FC, U+00DF and U+20AC.
    ASSERT_EQ(RegSetValueExA(key, "FromAnsi", 0, REG_SZ, reinterpret_cast<const BYTE *>(ansi),
                             sizeof ansi),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryText(key, L"FromAnsi"), L"Gr\u00fc\u00df \u20ac");
    ASSERT_EQ(SetText(key, L"FromWide", L"caf\u00e9 \u65e5"), ERROR_SUCCESS);
    // Code page 1252 has no U+65E5, so a question mark replaces it; the stored text keeps the
    // character, as the later read in code page 932 shows.
    EXPECT_EQ(QueryAnsi(key, "FromWide"), std::string("caf\xe9 ?\0", 7));
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExA(key, "One", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4),
              ERROR_SUCCESS);
    DWORD read = 0, size = sizeof read, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"One", nullptr, &type, reinterpret_cast<BYTE *>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, 1u);
    // Numbers are not text, so the ANSI call returns their four bytes unconverted.
    EXPECT_EQ(QueryAnsi(key, "One"), std::string("\x01\0\0\0", 4));

    // Another system code page changes what the ANSI calls see, not what is stored.
    wintest::ScopedEnv acp("LUMARC_ACP", "932");
    // The handle was opened under the earlier code page, so the page must be looked up at the call
    // and not kept with the handle. Now U+00E9 has no equivalent and turns into a question mark,
    // while U+65E5 becomes the two bytes 93 FA: eight bytes with the terminator.
    EXPECT_EQ(QueryAnsi(key, "FromWide"), std::string("caf? \x93\xfa\0", 8));
    HKEY ansiKey = nullptr;
    // The brace is byte 7B, the second half of the two-byte character 96 7B, U+672C. Key names are
    // decoded by the code page too, so the wide open below finds the same key.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\\x93\xfa\x96{", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &ansiKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(ansiKey);
    HKEY wideKey = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\\u65e5\u672c", 0, KEY_READ, &wideKey),
              ERROR_SUCCESS);
    RegCloseKey(wideKey);
    RegCloseKey(key);
}

TEST_F(Registry, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
    // The backslashes at both ends add no empty names: the key opens below without them.
    HKEY key = Create(HKEY_CURRENT_USER, L"\\Software\\MixedCase\\Stra\u00dfe\\");
    ASSERT_EQ(SetText(key, L"Value", L"first"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"VALUE", L"second"), ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY again = nullptr;
    // Folding is more than a change of single letters: the sharp s matches SS.
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\mixedcase\\STRASSE", 0, KEY_READ, &again),
        ERROR_SUCCESS);
    EXPECT_EQ(QueryText(again, L"value"), L"second");
    wchar_t name[32];
    // The length goes in as the room in characters and comes out without the terminator, so it has
    // to be set again before another call.
    DWORD length = 32;
    EXPECT_EQ(RegEnumValueW(again, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // The second write replaced the text but not the spelling under which the value was first
    // stored.
    EXPECT_EQ(std::wstring(name, length), L"Value");
    RegCloseKey(again);

    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software", 0, KEY_READ, &parent), ERROR_SUCCESS);
    length = 32;
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name, length), L"MixedCase");
    RegCloseKey(parent);
}

TEST_F(Registry, ClosedStaleAndDeletedHandlesAreRefused) {
    DWORD disposition = 0;
    HKEY first = Create(HKEY_CURRENT_USER, L"Software\\Handles", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    HKEY second = Create(HKEY_CURRENT_USER, L"Software\\Handles", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    // Two opens of one key give separate handles, so closing the first leaves the second usable.
    EXPECT_NE(first, second);
    EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
    EXPECT_EQ(SetText(first, L"x", L"y"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE);
    HKEY third = Create(HKEY_CURRENT_USER, L"Software\\Handles");
    EXPECT_NE(third, first); // never reused

    // Deleted through one handle, the key is gone for the others.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Handles"), ERROR_SUCCESS);
    // An open handle to a deleted key reports ERROR_KEY_DELETED, unlike a closed one, which is
    // simply invalid.
    EXPECT_EQ(SetText(second, L"x", L"y"), ERROR_KEY_DELETED);

    // A handle from the registry of another home is stale.
    HKEY before = Create(HKEY_CURRENT_USER, L"Software\\Before");
    ASSERT_EQ(SetText(before, L"v", L"old home"), ERROR_SUCCESS);
    {
        // The switch of home takes effect at the next call, with no restart or reopening. The
        // block ends it, and the old store is then back with its values.
        wintest::ScopedEnv otherHome("LUMARC_HOME", home_ + "2");
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(before, L"v", nullptr, nullptr, nullptr, &size),
                  ERROR_INVALID_HANDLE);
        HKEY missing = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Before", 0, KEY_READ, &missing),
                  ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(missing, nullptr);
    }
    HKEY back = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Before", 0, KEY_READ, &back),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryText(back, L"v"), L"old home");
    // Handles to a deleted key still have to be closed, and that succeeds. So does closing before,
    // although it was refused while the other home was set.
    for (HKEY key : {second, third, before, back})
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The roots need no open, and opening one with no path gives the root itself.
    HKEY root = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &root), ERROR_SUCCESS);
    EXPECT_EQ(root, HKEY_CLASSES_ROOT);
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
    // Only known roots may be closed without having been opened; this value names none.
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000009u))),
              ERROR_INVALID_HANDLE);
}

TEST_F(Registry, DeletingKeysValuesAndTrees) {
    // One call creates all the missing keys along the path, which gives Branch a subkey for the
    // checks below.
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Tree\\Branch\\Leaf");
    ASSERT_EQ(SetText(key, L"v", L"leaf"), ERROR_SUCCESS);
    RegCloseKey(key);
    key = Create(HKEY_CURRENT_USER, L"Software\\Tree");
    ASSERT_EQ(SetText(key, L"top", L"value"), ERROR_SUCCESS);

    // RegDeleteKey does not remove a key that still has subkeys. Leaf must go first, and its
    // values are no obstacle.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tree\\Branch"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree\\Branch\\Leaf"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tree\\Branch\\Leaf"),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L""), ERROR_ACCESS_DENIED); // a root

    EXPECT_EQ(RegDeleteValueW(key, L"missing"), ERROR_FILE_NOT_FOUND);
    // Value names are folded for deletion as well.
    EXPECT_EQ(RegDeleteValueW(key, L"TOP"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"top", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);

    // A tree with no subkey named: what the key holds goes, the key stays.
    HKEY deep = Create(HKEY_CURRENT_USER, L"Software\\Tree\\A\\B\\C");
    ASSERT_EQ(SetText(deep, L"v", L"deep"), ERROR_SUCCESS);
    RegCloseKey(deep);
    ASSERT_EQ(SetText(key, L"kept?", L"no"), ERROR_SUCCESS);
    // Takes the value and both remaining subkeys, Branch and A with all below it, so enumeration
    // from index 0 finds nothing.
    EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_SUCCESS);
    wchar_t name[16];
    DWORD length = 16;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    length = 16;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // Shows that the emptied key itself still exists and that its handle still works.
    EXPECT_EQ(SetText(key, L"still", L"there"), ERROR_SUCCESS);

    Create(HKEY_CURRENT_USER, L"Software\\Tree\\X\\Y");
    // With a subkey named, that key goes along with its contents, so the handle held on it turns
    // to ERROR_KEY_DELETED.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tree"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tree\\X", 0, KEY_READ, &gone),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetText(key, L"still", L"there"), ERROR_KEY_DELETED);
    RegCloseKey(key);
}

TEST_F(Registry, EnumerationFollowsFoldedNames) {
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Enum");
    // Created out of order, so the order seen below cannot be the order of creation.
    for (const wchar_t *child : {L"b", L"\u00c4", L"C", L"a"})
        RegCloseKey(Create(key, child));
    std::vector<std::wstring> names;
    wchar_t name[8];
    for (DWORD index = 0;; ++index) {
        DWORD length = 8;
        LSTATUS status =
            RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // Running past the last index is the normal end. Another error leaves the test through the
        // ASSERT, so the loop cannot go on forever.
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        names.emplace_back(name, length);
    }
    // Capital C falls between b and the umlaut because folded names are compared; by raw code it
    // would come first.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b", L"C", L"\u00c4"}));

    RegCloseKey(Create(key, L"LongerName"));
    // LongerName sorts between C and the umlaut, at index 3. Its ten characters do not fit in the
    // five announced, though the array has eight.
    DWORD length = 5;
    EXPECT_EQ(RegEnumKeyExW(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    const DWORD seven = 7;
    ASSERT_EQ(RegSetValueExW(key, L"Zahl", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&seven), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, L"text", L"t"), ERROR_SUCCESS);
    length = 8;
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // "text" comes before "Zahl" by folded name, although a capital Z has the lower code.
    EXPECT_EQ(std::wstring(name, length), L"text");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // One character and the terminator: 2 * 2 bytes.
    EXPECT_EQ(size, 4u);
    DWORD value = 0;
    // Size and length are both overwritten by the call, so each is restored before the next.
    size = sizeof value;
    length = 8;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, &type, reinterpret_cast<BYTE *>(&value),
                            &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    length = 8;
    EXPECT_EQ(RegEnumValueW(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(Registry, DefaultValuesReadAsText) {
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L".htm", REG_SZ, L"htmlfile", 0), ERROR_SUCCESS);
    // Too long for the buffer of 500 characters used below.
    std::wstring longText(600, L'x');
    // Creates the keys in between as well; htmlfile\shell exists from here on but has no value of
    // its own.
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L"htmlfile\\shell\\open\\command", REG_SZ,
                           longText.c_str(), 0),
              ERROR_SUCCESS);

    wchar_t buffer[500];
    LONG size = 1000; // bytes of UTF-16: 500 characters
    EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L".htm", buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(buffer), L"htmlfile");
    // "htmlfile" has 8 characters: 2 * (8 + 1) = 18.
    EXPECT_EQ(size, 18);
    size = 1000;
    EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L"htmlfile\\shell\\open\\command", buffer, &size),
              ERROR_MORE_DATA);
    // The size needed is reported, not the size available: 2 * (600 + 1) = 1202.
    EXPECT_EQ(size, 1202);
    size = 1000;
    EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L"htmlfile\\shell", buffer, &size),
              ERROR_SUCCESS); // a key without a default value reads as ""
    EXPECT_EQ(std::wstring(buffer), L"");
    EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L".missing", buffer, &size), ERROR_FILE_NOT_FOUND);
    size = 0;
    // Without a buffer, a size of 0 is no error: the call only reports what is needed.
    EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L".htm", nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 18);
}

TEST_F(Registry, AccessRightsAreEnforced) {
    RegCloseKey(Create(HKEY_CURRENT_USER, L"Software\\Rights"));
    HKEY reader = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Rights", 0, KEY_READ, &reader),
              ERROR_SUCCESS);
    // Rights belong to the handle and were fixed when it was opened, so the same key refuses a
    // write here and takes it through writer below.
    EXPECT_EQ(SetText(reader, L"v", L"x"), ERROR_ACCESS_DENIED);
    HKEY created = nullptr;
    // The new key is asked for with read access alone; what is missing is the right of the parent
    // handle to create subkeys.
    EXPECT_EQ(RegCreateKeyExW(reader, L"Sub", 0, nullptr, 0, KEY_READ, nullptr, &created, nullptr),
              ERROR_ACCESS_DENIED);
    HKEY writer = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Rights", 0, KEY_WRITE, &writer),
              ERROR_SUCCESS);
    EXPECT_EQ(SetText(writer, L"v", L"x"), ERROR_SUCCESS);
    DWORD size = 0;
    // Writing does not include reading: even asking for the size alone is refused.
    EXPECT_EQ(RegQueryValueExW(writer, L"v", nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED);
    // The reader was opened before the value was written and sees it all the same.
    EXPECT_EQ(QueryText(reader, L"v"), L"x");
    RegCloseKey(reader);
    RegCloseKey(writer);
}

} // namespace
