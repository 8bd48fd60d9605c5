// Mailbox settings: the registry functions, the reply defaults per record type, and both
// stored forms of the mailbox password with the machine key behind the protected one, the key's
// maker watched at each system call.
#include "DefaultTypes.h"
#include "HandlerErrors.h"
#include "MRegistry.h"
#include "MailboxPassword.h"

#include "lumarc/ReplacingFile.h"

#include "testing/test_support.h"
#include "testing/traced_child.h"

#include "testing/child_memory.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using lumarc::testing::ReadChildString;

using namespace postrider;

const std::wstring kBox = L"MASTR:SAMPL";
const std::wstring kBoxPath = std::wstring(kMailBoxesKey) + L"\\" + kBox;

void SetValue(const std::wstring &path, const wchar_t *name, DWORD type, const void *data,
              DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void SetText(const std::wstring &path, const wchar_t *name, const std::wstring &text) {
    SetValue(path, name, REG_SZ, text.c_str(),
             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void SetDword(const std::wstring &path, const wchar_t *name, DWORD value) {
    SetValue(path, name, REG_DWORD, &value, sizeof(value));
}

TEST(MailboxSettings, AMailboxWithoutValuesReadsEmpty) {
    for (const wchar_t *name : {L"LMLogin", L"LMPassword", L"LMDatabase", L"LMDbSet"})
        EXPECT_EQ(GetMailboxSetting(kBox, name), L"") << name;
    EXPECT_EQ(ReadMailboxPassword(kBox), L"");
    EXPECT_EQ(GetInternalUsage(), L"");
}

TEST(MailboxSettings, ValuesRoundTripThroughTheRegistryAndCreateTheirKeys) {
    EXPECT_TRUE(WriteMailboxSetting(kBox, L"LMLogin", L"admin"));
    EXPECT_TRUE(WriteMailboxSetting(kBox, L"LMDatabase", L""));
    EXPECT_TRUE(WriteTypeSetting(kBox, L"Defect", L"Action", L"Modify"));
    EXPECT_EQ(GetMailboxSetting(kBox, L"LMLogin"), L"admin");
    EXPECT_EQ(GetTypeSetting(kBox, L"Defect", L"Action"), L"Modify");
    // An empty string value has the terminator's size, so it reads as present and empty.
    std::wstring text = L"x";
    EXPECT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kBoxPath, L"LMDatabase", text));
    EXPECT_EQ(text, L"");
    // Written through the system code page: text outside it does not survive.
    EXPECT_TRUE(WriteMailboxSetting(kBox, L"LMLogin", L"\x65E5"));
    EXPECT_EQ(GetMailboxSetting(kBox, L"LMLogin"), L"?");
}

TEST(MailboxSettings, ValuesOfOtherTypesReadAsTheirRulesSay) {
    SetDword(kBoxPath, L"LMDatabase", 7);
    std::wstring text = L"untouched";
    EXPECT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kBoxPath, L"LMDatabase", text));
    EXPECT_EQ(text, L"");
    EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kBoxPath, L"Missing", text));

    DWORD support = 1;
    SetText(kReaderOptionsKey, L"AttachmentsSupport", L"0");
    EXPECT_TRUE(
        ReadRegistryDword(HKEY_LOCAL_MACHINE, kReaderOptionsKey, L"AttachmentsSupport", support));
    EXPECT_EQ(support, 1u) << "a text value leaves the caller's default";
    SetDword(kReaderOptionsKey, L"AttachmentsSupport", 0);
    EXPECT_TRUE(
        ReadRegistryDword(HKEY_LOCAL_MACHINE, kReaderOptionsKey, L"AttachmentsSupport", support));
    EXPECT_EQ(support, 0u);
    EXPECT_FALSE(ReadRegistryDword(HKEY_LOCAL_MACHINE, kReaderOptionsKey, L"Missing", support));

    // A number read as a string: the text of its bytes, so 1 gives the character of code 1.
    SetDword(kReaderOptionsKey, L"NotifyAdmin", 1);
    EXPECT_EQ(GetRegistryString(HKEY_LOCAL_MACHINE, kReaderOptionsKey, L"NotifyAdmin"),
              std::wstring(1, L'\x01'));
    SetText(kReaderOptionsKey, L"AdminEmail", L"admin@example.com");
    EXPECT_EQ(GetRegistryString(HKEY_LOCAL_MACHINE, kReaderOptionsKey, L"AdminEmail"),
              L"admin@example.com");
    EXPECT_EQ(GetRegistryString(HKEY_LOCAL_MACHINE, kReaderOptionsKey, L"Missing"), std::nullopt);
    EXPECT_EQ(GetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Nowhere", L"x"), std::nullopt);
}

TEST(ReplyDefaults, SaveAndLoadRoundTripWithExactFlagSpelling) {
    DefaultType saved{L"Defect", L"Modify", L"Notes", true, false};
    EXPECT_TRUE(saved.Save(kBox));
    EXPECT_EQ(GetTypeSetting(kBox, L"Defect", L"IsDiscussion"), L"True");
    EXPECT_EQ(GetTypeSetting(kBox, L"Defect", L"IsReply"), L"False");
    DefaultType loaded;
    loaded.Load(kBox, L"Defect");
    EXPECT_EQ(loaded.Name, L"Defect");
    EXPECT_EQ(loaded.Action, L"Modify");
    EXPECT_EQ(loaded.Field, L"Notes");
    EXPECT_TRUE(loaded.IsDiscussion);
    EXPECT_FALSE(loaded.IsReply);

    WriteTypeSetting(kBox, L"Defect", L"IsDiscussion", L"true");
    loaded.Load(kBox, L"Defect");
    EXPECT_FALSE(loaded.IsDiscussion) << "only the exact text True is true";

    DefaultType unknown;
    unknown.Load(kBox, L"Thread");
    EXPECT_EQ(unknown.Name, L"Thread");
    EXPECT_EQ(unknown.Action, L"");
    EXPECT_FALSE(unknown.IsReply);
}

TEST(ReplyDefaults, CollectionKeysIgnoreLetterCase) {
    DefaultTypes types;
    types.Add(DefaultType{L"Defect", L"Modify", L"", false, false}, L"Defect");
    EXPECT_EQ(types.Item(L"DEFECT").Action, L"Modify");
    try {
        types.Add(DefaultType{L"defect", L"", L"", false, false}, L"defect");
        ADD_FAILURE() << "a duplicate key was accepted";
    } catch (const BasicError &error) {
        EXPECT_EQ(error.Number(), lumarc::mail::kErrDuplicateKey);
    }
    EXPECT_THROW(types.Item(L"Thread"), BasicError);
    EXPECT_EQ(types.Count(), 1);
}

TEST(MailboxPassword, TextFormDecodesUnitsAndRejectsBadPieces) {
    EXPECT_EQ(HashPassword(L"97\n\n98\n\n", false), L"ab");
    EXPECT_EQ(HashPassword(L"plain text", false), L"plain text");
    EXPECT_EQ(HashPassword(L"-1\n\n", false), L"\xFFFF");
    EXPECT_EQ(HashPassword(L"-32768\n\n", false), L"\x8000");
    EXPECT_EQ(HashPassword(L" 65\n\n", false), L"A");
    const std::wstring astral = L"p\x1F600";
    EXPECT_EQ(HashPassword(HashPassword(astral, true), false), astral);
    for (const wchar_t *bad : {L"97\n\nxx\n\n", L"97\n\n98", L"\n\n", L"40000\n\n"})
        EXPECT_THROW(HashPassword(bad, false), BasicError) << bad;
}

TEST(MailboxPassword, ProtectedFormRoundTripsUnderAPrivateMachineKey) {
    // The key is made through the one writer: what a maker killed half-way left is removed.
    const std::string keyPath = lumarc::testing::TestHome() + "/machine.key";
    const std::string leftover = lumarc::files::TemporaryPaths(keyPath)[0];
    lumarc::testing::WriteFile(leftover, "half a key");
    ASSERT_TRUE(WriteMailboxPassword(kBox, L"s3cr\x00E9t"));
    EXPECT_EQ(ReadMailboxPassword(kBox), L"s3cr\x00E9t");
    EXPECT_NE(access(leftover.c_str(), F_OK), 0);

    struct stat info {};
    ASSERT_EQ(stat(keyPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);

    // The stored bytes are not the password's text.
    const std::vector<BYTE> sealed = ProtectPassword(L"s3cret");
    const std::string bytes(sealed.begin(), sealed.end());
    EXPECT_EQ(bytes.find("s\0003\000c", 0, 5), std::string::npos);
    EXPECT_EQ(UnprotectPassword(sealed), L"s3cret");

    // A key others may read is refused; another machine's key does not open the value.
    chmod(keyPath.c_str(), 0644);
    EXPECT_EQ(UnprotectPassword(sealed), std::nullopt);
    EXPECT_EQ(ReadMailboxPassword(kBox), L"");
    chmod(keyPath.c_str(), 0600);
    std::vector<BYTE> tampered = sealed;
    tampered.back() ^= 1;
    EXPECT_EQ(UnprotectPassword(tampered), std::nullopt);
    lumarc::testing::WriteFile(keyPath, std::string(32, 'k'));
    chmod(keyPath.c_str(), 0600);
    EXPECT_EQ(UnprotectPassword(sealed), std::nullopt);
}

// The key's maker (ProtectPassword with no key yet), a child process stopped at each system call
// it makes, entering and leaving it, until the object is destroyed, which kills it.
class TracedKeyMaker {
public:
    TracedKeyMaker() {
        m_maker = fork();
        if (m_maker == 0) {
            lumarc::testing::AskToBeTraced();
            raise(SIGSTOP);
            _exit(ProtectPassword(L"s3cret").empty() ? 1 : 0);
        }
        int status = 0;
        if (m_maker > 0 && waitpid(m_maker, &status, 0) == m_maker)
            m_traced = lumarc::testing::StoppedForTracing(status);
        else
            m_traced = ::testing::AssertionFailure() << "the key maker could not be started";
        if (m_traced) {
            ptrace(PTRACE_SETOPTIONS, m_maker, nullptr,
                   reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
            m_stepper = lumarc::testing::SystemCallStepper(m_maker, status);
        }
    }
    ~TracedKeyMaker() {
        if (m_maker <= 0)
            return;
        kill(m_maker, SIGKILL);
        int status = 0;
        waitpid(m_maker, &status, 0);
    }
    TracedKeyMaker(const TracedKeyMaker &) = delete;
    TracedKeyMaker &operator=(const TracedKeyMaker &) = delete;

    // Success when the maker stopped for its tracer; else why not (the machine refuses tracing, or
    // how the maker ended), in the words every traced case fails with.
    ::testing::AssertionResult Traced() const { return m_traced; }
    pid_t Pid() const { return m_maker; }

    // Lets the maker run to its next system call stop (SystemCallStepper): false when it ended.
    bool Next(lumarc::testing::SystemCallStop &call) { return m_stepper.Next(call); }

private:
    pid_t m_maker = -1;
    ::testing::AssertionResult m_traced = ::testing::AssertionFailure();
    lumarc::testing::SystemCallStepper m_stepper{-1, 0}; // one that never steps, until traced
};

mode_t BitsOf(const std::string &path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

// The key's maker, a child process stopped at each system call: its temporary is its owner's alone
// from its making, as the key's bytes go in and once they are there. Killed then, the maker leaves
// the key's bytes in a temporary no one else may read; the next maker removes it and leaves a key
// of 0600.
TEST(MailboxPassword, AKeyMakerKilledMidWriteLeavesNothingOthersMayRead) {
    const std::string keyPath = lumarc::testing::TestHome() + "/machine.key";
    std::remove(keyPath.c_str());
    const std::vector<std::string> slots = lumarc::files::TemporaryPaths(keyPath);
    std::string temporary;
    std::vector<mode_t> seen; // at its making, as the bytes go in, once they are there
    bool written = false;
    {
        TracedKeyMaker maker;
        ASSERT_TRUE(maker.Traced());
        unsigned long long fd = ~0ull;
        lumarc::testing::SystemCallStop call;
        while (!written && maker.Next(call)) {
            if (!call.exit) {
                if (call.number == SYS_write && call.args[0] == fd)
                    seen.push_back(BitsOf(temporary));
                continue;
            }
            if (call.result < 0)
                continue;
            if (call.number == SYS_openat && (call.args[2] & O_EXCL) != 0) {
                const std::string path = ReadChildString(maker.Pid(), call.args[1]);
                if (std::find(slots.begin(), slots.end(), path) != slots.end()) {
                    temporary = path;
                    fd = static_cast<unsigned long long>(call.result);
                    seen.push_back(BitsOf(temporary));
                }
            } else if (call.number == SYS_write && call.args[0] == fd) {
                seen.push_back(BitsOf(temporary));
                written = call.result == 32;
            }
        }
    }
    ASSERT_TRUE(written) << "the maker never wrote its key";
    ASSERT_EQ(seen.size(), 3u);
    for (const mode_t bits : seen)
        EXPECT_EQ(bits & 077, 0u) << std::oct << bits;
    struct stat info {};
    ASSERT_EQ(lstat(temporary.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "a killed maker's key, open to others";
    EXPECT_EQ(info.st_size, 32);

    ASSERT_TRUE(WriteMailboxPassword(kBox, L"s3cret"));
    EXPECT_EQ(ReadMailboxPassword(kBox), L"s3cret");
    EXPECT_NE(access(temporary.c_str(), F_OK), 0) << "the killed maker's temporary is removed";
    ASSERT_EQ(stat(keyPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 32);
}

// Where the machine refuses tracing, the cases that trace the key's maker fail saying so.
TEST(MailboxPassword, WhereTracingIsRefusedTheTracedKeyMakerSaysSo) {
    EXPECT_TRUE(lumarc::testing::EachFailsSayingTracingIsRefused(
        {"MailboxPassword.AKeyMakerKilledMidWriteLeavesNothingOthersMayRead",
         "MailboxPassword.AKeyIsItsOwnersAloneTheMomentItTakesItsName"}));
}

// The key's maker stopped the moment the key takes its name (the call that places it has just
// returned): the key at its name is 0600 already - whatever the umask would give a new file -
// never wider until a later chmod; killed there, it stays so, and it is the key the next
// password is sealed with.
TEST(MailboxPassword, AKeyIsItsOwnersAloneTheMomentItTakesItsName) {
    const std::string keyPath = lumarc::testing::TestHome() + "/machine.key";
    std::remove(keyPath.c_str());
    const mode_t umaskBefore = umask(022);
    mode_t atPlacing = 07777;
    {
        TracedKeyMaker maker;
        umask(umaskBefore);
        ASSERT_TRUE(maker.Traced());
        lumarc::testing::SystemCallStop call;
        while (atPlacing == 07777 && maker.Next(call)) {
            if (!call.exit || call.result != 0)
                continue;
            // The calls that give a file a name: the new name is their second path.
            bool placing = call.number == SYS_renameat2 || call.number == SYS_renameat ||
                           call.number == SYS_linkat;
            unsigned long long newPath = call.args[3];
#if defined(SYS_rename)
            if (call.number == SYS_rename || call.number == SYS_link) {
                placing = true;
                newPath = call.args[1];
            }
#endif
            if (placing && ReadChildString(maker.Pid(), newPath) == keyPath)
                atPlacing = BitsOf(keyPath);
        }
    }
    ASSERT_NE(atPlacing, 07777u) << "the maker never placed its key";
    EXPECT_EQ(atPlacing, 0600u) << std::oct << atPlacing;
    EXPECT_EQ(BitsOf(keyPath), 0600u);
    ASSERT_TRUE(WriteMailboxPassword(kBox, L"s3cret"));
    EXPECT_EQ(ReadMailboxPassword(kBox), L"s3cret");
}

TEST(MailboxPassword, StoredTextFormIsDecodedOnRead) {
    SetText(kBoxPath, L"LMPassword", L"112\n\n119\n\n");
    EXPECT_EQ(ReadMailboxPassword(kBox), L"pw");
    SetText(kBoxPath, L"LMPassword", L"typed by hand");
    EXPECT_EQ(ReadMailboxPassword(kBox), L"typed by hand");
}

} // namespace
