// Module loading: name mapping, handles that agree whichever way they are obtained, reference
// counting, entry routines (attach, detach, refusal, loads from inside a load), exports and
// file names.
#include "lumarc/dllentry.h"
#include "testing/test_support.h"
#include "win_test_support.h"
#include "winbase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

using Answer = int (*)();
using ModuleQuery = HMODULE (*)();

// Routes the debug output of the library entry routines to a log file, so that tests can check
// which attach and detach calls ran, and in what order. Tests compare the whole log, so it has to
// start out empty.
class Modules : public ::testing::Test {
protected:
    Modules()
        : logPath_(lumarc::testing::MakeScratchDir("modules") + "/debug.log"),
          log_("LUMARC_DEBUG_LOG", logPath_) {}

    // A log that does not exist yet reads as empty, which is the state before any entry routine
    // has reported. The error_code overload keeps exists() from throwing.
    std::string Log() {
        std::error_code missing;
        return std::filesystem::exists(logPath_, missing) ? lumarc::testing::ReadFile(logPath_)
                                                          : std::string();
    }

    const std::string dir_ = wintest::LibraryDir();
    // Must stay declared before log_: members are initialised in declaration order, and log_ is
    // built from this path.
    std::string logPath_;
    wintest::ScopedEnv log_;
};

TEST_F(Modules, EveryNameFormGivesTheSameModuleAndLoadsAreCounted) {
    // Backslash or slash, any case of the extension, a bare name and the real file name all have
    // to lead to libwintest_attach.so.
    const std::wstring names[] = {
        wintest::Wide(dir_) + L"\\wintest_attach.dll",
        wintest::Wide(dir_) + L"/wintest_attach.DLL",
        L"wintest_attach",
        L"wintest_attach.dll",
        wintest::Wide(dir_) + L"/libwintest_attach.so",
    };
    std::vector<HMODULE> loaded;
    for (const auto &name : names) {
        HMODULE module = LoadLibraryW(name.c_str());
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
        loaded.push_back(module);
    }
    for (HMODULE module : loaded)
        EXPECT_EQ(module, loaded.front());
    // One attach for five loads, and no detach while any load is outstanding.
    EXPECT_EQ(Log(), "attach: strings loaded\n");
    // Releases four of the five loads. The module must still be found by name afterwards, and the
    // log must show no detach.
    for (size_t i = 0; i + 1 < loaded.size(); ++i)
        EXPECT_TRUE(FreeLibrary(loaded[i]));
    EXPECT_EQ(GetModuleHandleW(L"wintest_attach"), loaded.front());
    EXPECT_EQ(Log(), "attach: strings loaded\n");
    // The fifth release brings the count to zero, which runs the detach and unloads the library.
    EXPECT_TRUE(FreeLibrary(loaded.back()));
    EXPECT_EQ(Log(), "attach: strings loaded\ndetach\n");
    EXPECT_EQ(GetModuleHandleW(L"wintest_attach"), nullptr);
    // The library the entry routine loaded went with it.
    EXPECT_EQ(GetModuleHandleW(L"wintest_strings"), nullptr);

    SetLastError(0);
    // The handle is stale now, so it must be refused as unknown and not followed.
    EXPECT_FALSE(FreeLibrary(loaded.back()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Modules, HandlesAgreeWithAddressesEntryRoutineAndLookupByName) {
    HMODULE module = LoadLibraryW(L"wintest_attach");
    ASSERT_NE(module, nullptr);
    auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "WinTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lumarc::win::ModuleFromAddress(reinterpret_cast<const void *>(answer)), module);
    auto entryModule = reinterpret_cast<ModuleQuery>(GetProcAddress(module, "WinTestEntryModule"));
    ASSERT_NE(entryModule, nullptr);
    // The entry routine saved this handle during the attach, before LoadLibraryW had returned. The
    // handle therefore has to be settled before the entry routine runs.
    EXPECT_EQ(entryModule(), module);
    // Lookup ignores case and directory; the C: path need not exist. It also takes no reference,
    // so the single FreeLibrary at the end balances the single load.
    for (const wchar_t *name : {L"wintest_attach", L"WINTEST_ATTACH.dll", L"libwintest_attach.so",
                                L"C:\\anywhere\\WinTest_Attach.dll"})
        EXPECT_EQ(GetModuleHandleW(name), module);

    // The library loaded from inside the attach is a module of its own, found by its name.
    auto stringsModule =
        reinterpret_cast<ModuleQuery>(GetProcAddress(module, "WinTestStringsModule"));
    ASSERT_NE(stringsModule, nullptr);
    EXPECT_NE(stringsModule(), nullptr);
    EXPECT_NE(stringsModule(), module);
    EXPECT_EQ(GetModuleHandleW(L"wintest_strings"), stringsModule());
    // Comes last because the function pointers fetched above point into the library and must not
    // be called once it is unloaded.
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(Modules, ProgramIsTheNullModule) {
    // Static, so that its address lies in the program's own image; a plain local would be on the
    // stack, which belongs to no module.
    static const int anchor = 0;
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(lumarc::win::ModuleFromAddress(&anchor), program);
    EXPECT_EQ(GetModuleHandleW(L"platwin_tests"), program);
    // LoadLibraryW lives in the platwin library, which is a module separate from the test program.
    EXPECT_NE(lumarc::win::ModuleFromAddress(reinterpret_cast<const void *>(&LoadLibraryW)),
              program);
    EXPECT_EQ(GetModuleHandleW(L"platwin"),
              lumarc::win::ModuleFromAddress(reinterpret_cast<const void *>(&LoadLibraryW)));
}

TEST_F(Modules, ExportsAreTheModulesOwn) {
    HMODULE module = LoadLibraryW(L"wintest_attach");
    ASSERT_NE(module, nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // The library calls this function of platwin, but does not export it.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "OutputDebugStringW"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // A small number in place of the name pointer is how Windows callers ask for an export by
    // ordinal. It must give null without being read as a string.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);
    // A module that was not loaded through LoadLibraryW still gives its exports.
    HMODULE platwin = GetModuleHandleW(L"platwin");
    EXPECT_EQ(GetProcAddress(platwin, "LoadLibraryW"), reinterpret_cast<void *>(&LoadLibraryW));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(Modules, FailedLoadsSayWhy) {
    // The second name has a directory that does not exist but the file name of a real library. It
    // must fail: a full path may not fall back to a search by bare name.
    for (const wchar_t *name :
         {L"wintest_missing", L"/nonexistent/dir\\wintest_attach.dll", L"/nonexistent/libx.so"}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleW(L"wintest_missing"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(Modules, RefusedAttachFailsTheLoadAndUnloads) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(L"wintest_refuse"), nullptr);
        // This code sets a refused attach apart from a library that was not found, which gives
        // ERROR_MOD_NOT_FOUND.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
        EXPECT_EQ(GetModuleHandleW(L"wintest_refuse"), nullptr);
    }
    // Each attempt ran the attach again (the library was really unloaded); detach never ran.
    EXPECT_EQ(Log(), "refuse: attach\nrefuse: attach\n");
}

TEST_F(Modules, FileNamesArePosixPaths) {
    wchar_t path[1024];
    DWORD length = GetModuleFileNameW(nullptr, path, 1024);
    EXPECT_EQ(std::wstring(path, length),
              wintest::Wide(std::filesystem::read_symlink("/proc/self/exe").string()));

    HMODULE module = LoadLibraryW(L"wintest_attach");
    ASSERT_NE(module, nullptr);
    length = GetModuleFileNameW(module, path, 1024);
    // Both sides are made canonical, so symbolic links or dot segments in either path do not
    // matter.
    EXPECT_EQ(std::filesystem::weakly_canonical(std::wstring(path, length)),
              std::filesystem::weakly_canonical(dir_ + "/libwintest_attach.so"));

    // Too small: truncated, terminated, and said so.
    wchar_t small[6] = {L'#', L'#', L'#', L'#', L'#', L'#'};
    SetLastError(0);
    // A size of 5 leaves room for four characters and the terminator, yet the return value is the
    // full 5, which marks the cut. The sixth element lies beyond the stated size and must keep its
    // # mark.
    EXPECT_EQ(GetModuleFileNameW(module, small, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::wstring(small), std::wstring(path, 4));
    EXPECT_EQ(small[5], L'#');
    EXPECT_TRUE(FreeLibrary(module));

    SetLastError(0);
    // A stale handle gives ERROR_MOD_NOT_FOUND here, while FreeLibrary reports
    // ERROR_INVALID_HANDLE for one.
    EXPECT_EQ(GetModuleFileNameW(module, path, 1024), 0u); // no longer loaded
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(LastError, BelongsToTheThread) {
    SetLastError(5);
    DWORD seenByOther = 0;
    // The new thread must start with 0 and not see the 5 set here, and its own 7 must not reach
    // this thread.
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(7);
    });
    // Joining first makes it safe to read seenByOther and ensures that the other thread has
    // already set its 7.
    other.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(GetLastError(), 5u);
    // SetErrorMode returns the previous mode, so this expects that nothing earlier in the process
    // left one set. The second call reads the flag back and restores 0.
    EXPECT_EQ(SetErrorMode(SEM_NOGPFAULTERRORBOX), 0u);
    EXPECT_EQ(SetErrorMode(0), static_cast<UINT>(SEM_NOGPFAULTERRORBOX));
}

} // namespace

namespace {

TEST(LinkedModules, EachLibraryRunsItsOwnEntryRoutine) {
    // Needs a program of its own because these libraries are linked in, not loaded by a call. Both
    // define DllMain, and with a symbol shared between them one routine could run twice. The
    // program's "ok" means each library was given its own handle.
    auto run = lumarc::testing::RunProcess({WINTEST_LINKED_PROGRAM}, "", {"LUMARC_DEBUGGER=1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ok\n");
    // Searched for one by one, so the order in which the two libraries attach does not matter.
    EXPECT_NE(run.err.find("attach a\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("attach b\n"), std::string::npos) << run.err;
}

} // namespace

namespace {

TEST(VersionedNames, SystemLibraryFileNamesAreTakenAsTheyAre) {
    // A versioned file name of a system library is a Linux name already, not a base name to map.
    for (const wchar_t *name : {L"libsqlite3.so.0", L"libz.so.1"}) {
        HMODULE module = LoadLibraryW(name);
        ASSERT_NE(module, nullptr) << "GetLastError " << GetLastError();
        EXPECT_TRUE(FreeLibrary(module));
    }
    SetLastError(0);
    // A missing versioned name reports the same error as a missing base name.
    EXPECT_EQ(LoadLibraryW(L"libnothing_here.so.12"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

} // namespace
