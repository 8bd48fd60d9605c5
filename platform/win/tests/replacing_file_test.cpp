// The one replacing writer, judged by lstat and the bytes on disk: the permission bits a replaced
// file keeps (never set-id bits, whoever owned it), names as long as a file name may be, the
// writer that is handed the temporary's path (picture encoders, page streams), what stands at the
// target refused before anything is written - a read-only file, a folder, a FIFO - or replaced
// without being followed - a link, and the temporaries: a killed write's removed by the next
// write, a live one's kept, and a person's files beside the target never taken for either; many
// writers of one name, one whose slot is freed just after it tried it, all sixteen held, and
// writers killed at any moment; who may open a temporary (another user, never, while it is
// written), its bits and a new file's under each umask, another process holding a temporary's
// lock, and the order of a commit's system calls - the moments found by tracing the helper's
// write with ptrace, never by waiting.
#include "lumarc/ReplacingFile.h"

#include "testing/test_support.h"
#include "win_test_support.h"

#include "testing/child_memory.h"
#include "testing/traced_child.h"
#include "testing/without_hard_links.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sched.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace lumarc::files::testing {
namespace {

using lumarc::testing::AsOtherUser;
using lumarc::testing::kNobody;
using lumarc::testing::ReadChildString;

namespace fs = std::filesystem;

std::set<std::string> FilesIn(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

int Replace(const std::string &path, const std::string &content) {
    return ReplaceFile(path, content.data(), content.size());
}

mode_t ModeOf(const std::string &path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

// Sets the process's umask for the life of the object.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_before(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_before); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_before;
};

// A user other than the writer, named by id, group and supplementary groups.
struct OtherUser {
    const char *name;
    uid_t user;
    gid_t group;
    std::vector<gid_t> groups;
};

// 0 when `who` may open `name` in `folder` (a descriptor) for reading; else the errno.
int OpensAs(const OtherUser &who, int folder, const std::string &name) {
    return AsOtherUser(who.user, who.group, who.groups,
                       [&] {
                           const int fd = ::openat(folder, name.c_str(),
                                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                           if (fd < 0)
                               return errno;
                           ::close(fd);
                           return 0;
                       })
        .Answer();
}

// What nobody gets opening `name` for reading in `folder` (a descriptor the test opened, so that
// the folders above it, the test's own, are not in the way): 0, or the errno.
int NobodyOpens(int folder, const std::string &name) {
    return OpensAs({"nobody", kNobody, kNobody, {}}, folder, name);
}

// A folder another user may enter, holding a file anyone may read, and a descriptor of it for
// NobodyOpens; `reach` is NobodyOpens' answer for that file (0 when another user can reach it).
struct SharedFolder {
    explicit SharedFolder(const std::string &name) : path(lumarc::testing::MakeScratchDir(name)) {
        ::chmod(path.c_str(), 0755);
        lumarc::testing::WriteFile(path + "/public.txt", "public");
        ::chmod((path + "/public.txt").c_str(), 0644);
        fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        reach = NobodyOpens(fd, "public.txt");
    }
    ~SharedFolder() { ::close(fd); }
    SharedFolder(const SharedFolder &) = delete;
    SharedFolder &operator=(const SharedFolder &) = delete;

    std::string path;
    int fd = -1;
    int reach = AsOtherUser::kNoAnswer;
};

TEST(ReplacingFileTest, AReplacedFileKeepsItsPermissionBitsButNeverSetIdBits) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-bits");
    struct Case {
        mode_t before, after;
    };
    const Case cases[] = {{0600, 0600},  {0640, 0640},  {0604, 0604},  {0755, 0755},
                          {04755, 0755}, {02775, 0775}, {06777, 0777}, {01666, 0666}};
    for (const Case &c : cases) {
        const std::string path = folder + "/mode-" + std::to_string(c.before);
        SCOPED_TRACE(path);
        lumarc::testing::WriteFile(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        ASSERT_EQ(Replace(path, "new"), 0);
        EXPECT_EQ(ModeOf(path) & 07777, c.after);
        EXPECT_EQ(lumarc::testing::ReadFile(path), "new");
    }

    // The super user replacing another user's set-id file: the new file stays its owner's (who
    // would otherwise be shut out of it), and its set-id bits go, as what the super user wrote
    // is not what its owner made to run with their rights.
    if (::geteuid() == 0) {
        const std::string path = folder + "/foreign";
        lumarc::testing::WriteFile(path, "someone else's");
        ASSERT_EQ(::chown(path.c_str(), 4242, 4243), 0);
        ASSERT_EQ(::chmod(path.c_str(), 06777), 0);
        ASSERT_EQ(Replace(path, "exported"), 0);
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 4242u);
        EXPECT_EQ(status.st_gid, 4243u);
        EXPECT_EQ(status.st_mode & 07777, 0777u);
    }
}

// The temporary beside the target is named after it: a name near the folder's limit must still
// leave room for the temporary's, or no file of that name could ever be written. The names
// straddle the longest that needs no cut (the temporary adds 16 bytes).
TEST(ReplacingFileTest, EveryLegalNameCanBeWrittenAndReplaced) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-names");
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 20);
    std::string wide; // three bytes a character, as long as a name may be
    while (wide.size() + 3 <= static_cast<size_t>(limit))
        wide += "\xE5\x90\x8D";
    const std::string names[] = {std::string(limit - 17, 'a'), std::string(limit - 16, 'b'),
                                 std::string(limit - 15, 'c'), std::string(limit - 1, 'd'),
                                 std::string(limit, 'e'),      wide,
                                 "x" + wide.substr(3)};
    std::set<std::string> written;
    for (const std::string &name : names) {
        SCOPED_TRACE(name.size());
        const std::string path = folder + "/" + name;
        std::set<std::string> temporaries;
        for (const std::string &temporary : TemporaryPaths(path)) {
            const std::string own = fs::path(temporary).filename().string();
            EXPECT_LE(own.size(), static_cast<size_t>(limit)) << own;
            temporaries.insert(own);
        }
        EXPECT_EQ(temporaries.size(), 16u) << "sixteen names, each its own";
        ASSERT_EQ(Replace(path, "first"), 0) << "a new file";
        ASSERT_EQ(Replace(path, "second"), 0) << "a file replaced";
        EXPECT_EQ(lumarc::testing::ReadFile(path), "second");
        written.insert(name);
    }
    EXPECT_EQ(FilesIn(folder), written) << "no temporary left";
}

// A folder's listing is read back to targets: every temporary the writer gives a name leads back
// to it - or, where the name was cut, to a name whose temporaries are the very same - and no
// other name leads anywhere, not even one shaped like a temporary with a slot the writer never
// gives.
TEST(ReplacingFileTest, EachTemporaryLeadsBackToItsTargetAndNothingElseDoes) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-read-back");
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 20);
    std::string wide;
    while (wide.size() + 3 <= static_cast<size_t>(limit))
        wide += "\xE5\x90\x8D";
    const struct {
        std::string target;
        bool cut;
    } targets[] = {{folder + "/x", false},
                   {folder + "/.hidden", false},
                   {folder + "/a.lumarc-0.lmtmp", false},
                   {"relative.db", false},
                   {"/x", false},
                   {folder + "/" + std::string(limit - 16, 'b'), false},
                   {folder + "/" + std::string(limit - 15, 'c'), true},
                   {folder + "/" + wide, true}};
    for (const auto &one : targets) {
        SCOPED_TRACE(one.target);
        const std::vector<std::string> slots = TemporaryPaths(one.target);
        for (const std::string &slot : slots) {
            const std::string back = TargetOfTemporary(slot);
            if (one.cut) {
                EXPECT_LT(back.size(), one.target.size()) << slot;
                EXPECT_EQ(one.target.compare(0, back.size(), back), 0) << slot;
            } else {
                EXPECT_EQ(back, one.target) << slot;
            }
            EXPECT_EQ(TemporaryPaths(back), slots) << slot;
        }
    }

    for (const std::string name :
         {".x.lumarc-g.lmtmp", ".x.lumarc-A.lmtmp", ".x.lumarc-10.lmtmp", ".x.lumarc-.lmtmp",
          ".lumarc-0.lmtmp", ".x.lumarc-0.lmtmp~", ".x.lumarc-0.tmp", "x.lumarc-0.lmtmp",
          ".x.LUMARC-0.lmtmp", ".x.lumarc-0.LMTMP", "x", ".x", ""}) {
        EXPECT_EQ(TargetOfTemporary(folder + "/" + name), "") << name;
        EXPECT_EQ(TargetOfTemporary(name), "") << name;
    }
    EXPECT_EQ(TargetOfTemporary(folder + "/.x.lumarc-0.lmtmp/y"), "") << "a temporary's name above";
}

// The form for writers that open their file by name: they are handed the temporary's path.
TEST(ReplacingFileTest, AWriterHandedTheTemporaryReplacesTheTargetOnlyWhenItSucceeds) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-through");
    const std::string target = folder + "/page.html";
    lumarc::testing::WriteFile(target, "old page");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    // A write that fails leaves the old file and nothing beside it.
    std::string handed;
    EXPECT_EQ(ReplaceFile(target,
                          [&](const std::string &temporary) {
                              handed = temporary;
                              lumarc::testing::WriteFile(temporary, "half a p");
                              return false;
                          }),
              EIO);
    EXPECT_EQ(fs::path(handed).parent_path().string(), folder);
    EXPECT_EQ(lumarc::testing::ReadFile(target), "old page");
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{"page.html"});

    // A complete write takes the old file's place; the temporary was the writer's own, empty,
    // and open to its owner only until it was complete, the writer opening it by name all the
    // same.
    EXPECT_EQ(ReplaceFile(target,
                          [&](const std::string &temporary) {
                              struct stat status {};
                              EXPECT_EQ(::lstat(temporary.c_str(), &status), 0);
                              EXPECT_TRUE(S_ISREG(status.st_mode));
                              EXPECT_EQ(status.st_uid, ::geteuid());
                              EXPECT_EQ(status.st_mode & 07777, 0600u);
                              EXPECT_EQ(status.st_size, 0);
                              lumarc::testing::WriteFile(temporary, "new page");
                              return true;
                          }),
              0);
    EXPECT_EQ(lumarc::testing::ReadFile(target), "new page");
    EXPECT_EQ(ModeOf(target) & 07777, 0640u);
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{"page.html"});

    // A link at the target is replaced by the file; what it points to is untouched, and a
    // dangling link does not make what it names.
    const std::string victim = lumarc::testing::MakeScratchDir("replacing-victim") + "/victim";
    lumarc::testing::WriteFile(victim, "untouched");
    const std::string absent = folder + "/absent";
    const std::pair<std::string, std::string> links[] = {{"linked.html", victim},
                                                         {"dangling.html", absent}};
    for (const auto &[name, pointed] : links) {
        fs::create_symlink(pointed, folder + "/" + name);
        EXPECT_EQ(ReplaceFile(folder + "/" + name,
                              [](const std::string &temporary) {
                                  lumarc::testing::WriteFile(temporary, "newer page");
                                  return true;
                              }),
                  0);
        EXPECT_FALSE(fs::is_symlink(folder + "/" + name));
        EXPECT_EQ(lumarc::testing::ReadFile(folder + "/" + name), "newer page");
    }
    EXPECT_EQ(lumarc::testing::ReadFile(victim), "untouched");
    EXPECT_FALSE(fs::exists(absent));

    // The temporary of a name as long as may be is cut between characters, never inside one.
    std::string wide;
    while (wide.size() + 3 <= static_cast<size_t>(::pathconf(folder.c_str(), _PC_NAME_MAX)))
        wide += "\xE5\x90\x8D";
    EXPECT_EQ(ReplaceFile(folder + "/" + wide,
                          [&](const std::string &temporary) {
                              handed = fs::path(temporary).filename().string();
                              return true;
                          }),
              0);
    ASSERT_EQ(handed.rfind('.', 0), 0u) << handed;
    const size_t stem = handed.rfind(".lumarc-");
    ASSERT_NE(stem, std::string::npos) << handed;
    EXPECT_EQ((stem - 1) % 3, 0u) << handed;
    EXPECT_EQ(wide.compare(0, stem - 1, handed, 1, stem - 1), 0) << handed;
}

// Refused before anything is written: the writer is never called and what stood there stays.
TEST(ReplacingFileTest, WhatMayNotBeReplacedIsRefusedBeforeTheWriterRuns) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-refused");
    struct Case {
        const char *name;
        std::function<void(const std::string &)> make;
        int error;
    };
    const Case cases[] = {
        {"read-only",
         [](const std::string &path) {
             lumarc::testing::WriteFile(path, "kept");
             ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
         },
         EACCES},
        {"owner-read-only",
         [](const std::string &path) {
             lumarc::testing::WriteFile(path, "kept");
             ASSERT_EQ(::chmod(path.c_str(), 0466), 0);
         },
         EACCES},
        {"fifo", [](const std::string &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         EPERM},
        {"folder", [](const std::string &path) { fs::create_directory(path); }, EISDIR},
        {"missing/file", [](const std::string &) {}, ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        c.make(path);
        const mode_t before = fs::exists(fs::symlink_status(path)) ? ModeOf(path) : 0;
        EXPECT_EQ(Replace(path, "new"), c.error);
        bool called = false;
        EXPECT_EQ(ReplaceFile(path,
                              [&](const std::string &) {
                                  called = true;
                                  return true;
                              }),
                  c.error);
        EXPECT_FALSE(called);
        if (before != 0) {
            EXPECT_EQ(ModeOf(path), before);
        }
        if (S_ISREG(before)) {
            EXPECT_EQ(lumarc::testing::ReadFile(path), "kept");
        }
    }
    EXPECT_EQ(FilesIn(folder),
              (std::set<std::string>{"fifo", "folder", "owner-read-only", "read-only"}));
}

// A write killed half-way leaves its temporary with no writer holding it: the next write of the
// name removes it, and those in its other slots too (where a killed write made its temporary
// while live ones held the first), so that none stays for ever.
TEST(ReplacingFileTest, TheNextWriteOfANameRemovesWhatKilledWritesLeft) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-killed");
    const std::string target = folder + "/report.csv";
    const std::vector<std::string> slots = TemporaryPaths(target);
    const lumarc::testing::ProcessResult killed =
        lumarc::testing::RunProcess({wintest::HelperPath(), "write-killed", target});
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    EXPECT_EQ(killed.out, slots[0]);
    EXPECT_EQ(lumarc::testing::ReadFile(slots[0]), "half");
    for (const size_t slot : {7, 15})
        lumarc::testing::WriteFile(slots[slot], "half");

    ASSERT_EQ(Replace(target, "whole"), 0);
    EXPECT_EQ(lumarc::testing::ReadFile(target), "whole");
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{"report.csv"});
}

// Two writes of one name at once, the second opened before the first commits: the second finds
// the first's temporary held, not left, and takes another; each commit puts its own bytes in
// place, whichever commits first.
TEST(ReplacingFileTest, TwoOverlappingWritesOfOneNameBothSucceed) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-overlap");
    const std::string target = folder + "/page.html";
    for (const bool firstCommitsFirst : {true, false}) {
        SCOPED_TRACE(firstCommitsFirst ? "the first commits first" : "the second commits first");
        ReplacingFile first(target);
        ReplacingFile second(target);
        ASSERT_EQ(first.Open(), 0);
        ASSERT_EQ(first.Write("first", 5), 0);
        ASSERT_EQ(second.Open(), 0);
        ASSERT_EQ(second.Write("second", 6), 0);
        EXPECT_NE(first.Temporary(), second.Temporary());
        EXPECT_EQ(lumarc::testing::ReadFile(first.Temporary()), "first");

        const std::pair<ReplacingFile *, std::string> commits[] = {{&first, "first"},
                                                                   {&second, "second"}};
        for (int i = 0; i < 2; ++i) {
            const auto &[file, bytes] = commits[firstCommitsFirst ? i : 1 - i];
            EXPECT_EQ(file->Commit(), 0) << bytes;
            EXPECT_EQ(lumarc::testing::ReadFile(target), bytes);
        }
        EXPECT_EQ(FilesIn(folder), std::set<std::string>{"page.html"});
    }
}

// True while `child` is in a call that waits for a lock another process may hold: flock without
// LOCK_NB, or fcntl's waiting forms. Read from /proc, so a test sees a writer that waits without
// waiting with it.
bool WaitsForALock(pid_t child) {
    std::ifstream in("/proc/" + std::to_string(child) + "/syscall");
    std::string number, first, second;
    if (!(in >> number >> first >> second) || number == "running")
        return false;
    const unsigned long long call = std::strtoull(number.c_str(), nullptr, 10);
    const unsigned long long operation = std::strtoull(second.c_str(), nullptr, 16);
    if (call == SYS_flock)
        return (operation & LOCK_NB) == 0;
    return call == SYS_fcntl && (operation == F_SETLKW || operation == F_OFD_SETLKW);
}

// waitpid for `child`; with `blocked`, watching meanwhile whether it waits for a lock, and
// calling `blocked` (once) when it does, so that a test can let the lock go rather than hang.
pid_t WaitForChild(pid_t child, int &status, const std::function<void()> &blocked) {
    bool told = !blocked;
    for (;;) {
        const pid_t got = ::waitpid(child, &status, told ? 0 : WNOHANG);
        if (got != 0)
            return got;
        if (WaitsForALock(child)) {
            told = true;
            blocked();
        } else {
            std::this_thread::yield();
        }
    }
}

// One system call of a traced helper: at its entry, or at its exit with the entry's arguments.
struct SystemCall : lumarc::testing::SystemCallStop {
    // The path an openat or a rename names (its new name), read at the entry.
    std::string path;
};

// What a helper run under ptrace did: whether it stopped for its tracer (where the machine
// refuses tracing, the words that say so), its exit status (-1 when it did not exit) and its words.
struct TracedRun {
    ::testing::AssertionResult started = ::testing::AssertionSuccess();
    int status = -1;
    std::string out;
};

// Runs the helper with `arguments` stopped at each system call: `stop` sees each entry and exit
// and answers whether to go on tracing; once it answers false the helper runs on untraced. With
// `blocked`, a helper that waits for a lock calls it (see WaitForChild). So a test acts at an
// exact moment of a write, whatever the machine's speed.
TracedRun TraceHelper(const std::vector<std::string> &arguments,
                      const std::function<bool(pid_t, const SystemCall &)> &stop,
                      const std::function<void()> &blocked = {}) {
    TracedRun result;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    const std::string helper = wintest::HelperPath();
    std::vector<const char *> argv = {helper.c_str()};
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    // The leak check at its exit stops the process by tracing it, which a traced one cannot be.
    std::vector<std::string> environment;
    std::string sanitizer = "ASAN_OPTIONS=";
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) == 0)
            sanitizer = *entry + std::string(":");
        else
            environment.emplace_back(*entry);
    }
    environment.push_back(sanitizer + "detect_leaks=0");
    std::vector<const char *> envp;
    for (const std::string &entry : environment)
        envp.push_back(entry.c_str());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        lumarc::testing::AskToBeTraced();
        ::execve(helper.c_str(), const_cast<char *const *>(argv.data()),
                 const_cast<char *const *>(envp.data()));
        ::_exit(127);
    }
    ::close(out[1]);
    int status = 0;
    ::waitpid(child, &status, 0); // stopped at its exec
    result.started = lumarc::testing::StoppedForTracing(status);
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    lumarc::testing::SystemCallStepper stepper(
        child, status, [&](pid_t traced, int &at) { return WaitForChild(traced, at, blocked); });
    SystemCall call;
    bool tracing = true;
    while (tracing && stepper.Next(call)) {
        if (!call.exit) {
            call.path.clear();
            if (call.number == SYS_openat)
                call.path = ReadChildString(child, call.args[1]);
#ifdef SYS_rename
            if (call.number == SYS_rename)
                call.path = ReadChildString(child, call.args[1]);
#endif
            if (call.number == SYS_renameat || call.number == SYS_renameat2)
                call.path = ReadChildString(child, call.args[3]);
        }
        tracing = stop(child, call);
    }
    status = stepper.Status();
    if (WIFSTOPPED(status))
        ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    while (!WIFEXITED(status) && !WIFSIGNALED(status))
        if (WaitForChild(child, status, blocked) != child)
            break;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char buffer[512];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<size_t>(got));
    ::close(out[0]);
    return result;
}

// The helper's write of `target` (TEXT), traced.
TracedRun TraceWrite(const std::string &target, const std::string &text,
                     const std::function<bool(pid_t, const SystemCall &)> &stop,
                     const std::function<void()> &blocked = {}) {
    return TraceHelper({"write", target, text}, stop, blocked);
}

// True for a rename of something to `target`.
bool Renaming(const SystemCall &call, const std::string &target) {
#ifdef SYS_rename
    if (call.number == SYS_rename)
        return call.path == target;
#endif
    return (call.number == SYS_renameat || call.number == SYS_renameat2) && call.path == target;
}

// True for the O_EXCL openat that makes (or fails to make) a temporary of `slots`.
bool Making(const SystemCall &call, const std::vector<std::string> &slots) {
    return call.number == SYS_openat && (call.args[2] & O_EXCL) != 0 &&
           std::find(slots.begin(), slots.end(), call.path) != slots.end();
}

// Writers of `target` holding every one of its temporary slots, each with a few bytes written;
// fewer, with the failure reported, when a slot could not be taken in order.
std::vector<std::unique_ptr<ReplacingFile>> HoldEverySlot(const std::string &target) {
    const std::vector<std::string> slots = TemporaryPaths(target);
    std::vector<std::unique_ptr<ReplacingFile>> holders;
    for (const std::string &slot : slots) {
        auto holder = std::make_unique<ReplacingFile>(target);
        if (holder->Open() != 0 || holder->Temporary() != slot || holder->Write("held", 4) != 0) {
            ADD_FAILURE() << "slot " << slot << " could not be held";
            break;
        }
        holders.push_back(std::move(holder));
    }
    return holders;
}

// Sixteen writes hold every slot; the one whose slot a write tries first finishes just after that
// try failed. Fifteen are then alive: the write must take the slot freed behind it, not fail
// for having found each one taken once.
TEST(ReplacingFileTest, AWriteTakesASlotFreedAfterItTriedIt) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-freed");
    const std::string target = folder + "/out.txt";
    const std::vector<std::string> slots = TemporaryPaths(target);
    std::vector<std::unique_ptr<ReplacingFile>> holders = HoldEverySlot(target);
    ASSERT_EQ(holders.size(), slots.size());
    bool fired = false;
    const TracedRun traced = TraceWrite(target, "traced", [&](pid_t, const SystemCall &call) {
        if (!call.exit || !Making(call, {slots[0]}) || call.result != -EEXIST)
            return true;
        EXPECT_EQ(holders[0]->Commit(), 0);
        fired = true;
        return false;
    });
    ASSERT_TRUE(traced.started);
    ASSERT_TRUE(fired) << "the write never tried the first slot (status " << traced.status << ")";
    EXPECT_EQ(traced.status, 0) << traced.out;
    EXPECT_EQ(lumarc::testing::ReadFile(target), "traced");
    holders.clear();
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{"out.txt"});
}

// With every slot held at once the write fails, saying so: not the system's "File exists" for a
// file that may not exist. Its words name one of the temporaries. Once one is let go, the next
// write goes through.
TEST(ReplacingFileTest, WithAllSixteenSlotsHeldAWriteFailsSayingSo) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-full");
    const std::string target = folder + "/out.txt";
    std::vector<std::unique_ptr<ReplacingFile>> holders = HoldEverySlot(target);
    ASSERT_EQ(holders.size(), 16u);
    const lumarc::testing::ProcessResult refused =
        lumarc::testing::RunProcess({wintest::HelperPath(), "write", target, "refused"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(refused.out,
              "the sixteen temporary names beside it are taken (\".out.txt.lumarc-0.lmtmp\" is "
              "the first)");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(FailureReason(target, ENOSPC), std::strerror(ENOSPC));

    holders[9].reset();
    ASSERT_EQ(Replace(target, "after"), 0);
    EXPECT_EQ(lumarc::testing::ReadFile(target), "after");
    holders.clear();
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{"out.txt"});
}

// Fifteen writers of one name, never sixteen alive at once, each replacing it over and over: no
// write may fail, and the name holds one writer's bytes whole.
TEST(ReplacingFileTest, ManyWritersOfOneNameNeverSixteenAtOnceAllSucceed) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-contention");
    const std::string target = folder + "/out.txt";
    constexpr int kWriters = 15;
    constexpr int kWritesEach = 100;
    std::atomic<int> failed{0};
    std::atomic<int> lastError{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            const std::string bytes(512, static_cast<char>('a' + w));
            for (int i = 0; i < kWritesEach; ++i) {
                if (const int error = Replace(target, bytes)) {
                    ++failed;
                    lastError = error;
                }
            }
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    EXPECT_EQ(failed.load(), 0) << FailureReason(target, lastError.load());
    const std::string written = lumarc::testing::ReadFile(target);
    ASSERT_EQ(written.size(), 512u);
    EXPECT_EQ(written, std::string(512, written[0]));
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{"out.txt"});
}

// A writer killed at any moment - while it writes, while it is synced, after it is renamed - leaves
// under the name the file before it or its own, whole; the next write of the name leaves nothing
// else beside it. Each file is a generation's number repeated, so a part of one is seen at once.
TEST(ReplacingFileTest, AWriterKilledAnywhereLeavesTheOldFileOrTheNewWhole) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-kills");
    const std::string target = folder + "/report.csv";
    constexpr size_t kPieces = 64;
    constexpr size_t kPiece = 4096;
    const auto generation = [](int number) {
        const std::string line = std::to_string(number) + ";";
        std::string piece;
        while (piece.size() + line.size() <= kPiece)
            piece += line;
        piece.resize(kPiece, '.');
        return piece;
    };
    const auto wholeGeneration = [&](const std::string &bytes) {
        if (bytes.size() != kPieces * kPiece)
            return -1;
        const int number = std::atoi(bytes.c_str());
        const std::string piece = generation(number);
        for (size_t at = 0; at < bytes.size(); at += kPiece)
            if (bytes.compare(at, kPiece, piece) != 0)
                return -1;
        return number;
    };
    // `opened` is told when the temporary is made.
    const auto writeGeneration = [&](int number, const std::function<void()> &opened) {
        ReplacingFile file(target);
        int error = file.Open();
        if (error == 0)
            opened();
        const std::string piece = generation(number);
        for (size_t i = 0; error == 0 && i < kPieces; ++i)
            error = file.Write(piece.data(), piece.size());
        return error == 0 ? file.Commit() : error;
    };
    // The kills are spread over a little more than the rest of a write takes here from the
    // moment its temporary is made, so that they land while it writes, while it syncs and after
    // it has renamed (a kill before it is made is the test above).
    std::chrono::steady_clock::time_point opened;
    ASSERT_EQ(writeGeneration(0, [&] { opened = std::chrono::steady_clock::now(); }), 0);
    const auto span =
        std::max<long long>(100, 5 *
                                     std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - opened)
                                         .count() /
                                     4);

    std::minstd_rand random(20261217);
    constexpr int kKills = 30;
    int leftovers = 0;
    int replaced = 0;
    int before = 0;
    for (int kill = 1; kill <= kKills; ++kill) {
        const int number = 2 * kill - 1;
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            ::_exit(writeGeneration(number, [&] { (void)!::write(ready[1], "w", 1); }) == 0 ? 0
                                                                                            : 1);
        }
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % span));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const int found = wholeGeneration(lumarc::testing::ReadFile(target));
        ASSERT_TRUE(found == before || found == number)
            << "kill " << kill << ": generation " << found << ", not " << before << " or "
            << number;
        replaced += found == number;
        for (const std::string &slot : TemporaryPaths(target))
            leftovers += fs::exists(fs::symlink_status(slot));

        const int next = 2 * kill;
        ASSERT_EQ(writeGeneration(next, [] {}), 0);
        ASSERT_EQ(wholeGeneration(lumarc::testing::ReadFile(target)), next);
        ASSERT_EQ(FilesIn(folder), std::set<std::string>{"report.csv"}) << "kill " << kill;
        before = next;
    }
    // Kills that land in each part of a write, or the test proves little.
    EXPECT_GT(leftovers, 0);
    std::printf("%d writers killed: %d had replaced the file, %d left a temporary, none a part\n",
                kKills, replaced, leftovers);
}

// A temporary's companions - the files a library writing by name keeps beside it - go with it:
// discarded with it, removed with a killed write's leftover, and never when they are no file of
// the writer's (a link, a folder). A file written for a name made at the time goes under that name
// only where nothing stands, through the temporaries of the fixed target.
TEST(ReplacingFileTest, CompanionsGoWithTheirTemporaryAndANewNameIsNeverReplaced) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-companions");
    const std::string target = folder + "/store.db";
    const std::vector<std::string> slots = TemporaryPaths(target);
    const std::vector<std::string> suffixes = {"-journal", "-wal"};
    {
        ReplacingFile discarded(target, suffixes);
        ASSERT_EQ(discarded.Open(), 0);
        for (const std::string &suffix : suffixes)
            lumarc::testing::WriteFile(discarded.Temporary() + suffix, "side");
    }
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{}) << "discarded with its companions";

    // A killed build's temporary and companions in two slots, and in a third a link and a folder
    // where companions would be, beside a temporary a live write holds.
    for (const size_t slot : {0, 5}) {
        lumarc::testing::WriteFile(slots[slot], "half");
        for (const std::string &suffix : suffixes)
            lumarc::testing::WriteFile(slots[slot] + suffix, "side");
    }
    lumarc::testing::WriteFile(folder + "/person", "kept");
    ReplacingFile live(target, suffixes);
    ASSERT_EQ(live.Open(), 0);
    ASSERT_EQ(live.Temporary(), slots[0]) << "the killed one's slot, cleared";
    fs::create_symlink(folder + "/person", slots[1] + "-journal");
    fs::create_directory(slots[1] + "-wal");
    lumarc::testing::WriteFile(slots[0] + "-wal", "live side");
    lumarc::testing::WriteFile(slots[1], "half");

    ReplacingFile next(target, suffixes);
    ASSERT_EQ(next.Open(), 0);
    EXPECT_EQ(lumarc::testing::ReadFile(slots[0] + "-wal"), "live side") << "a live one's kept";
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(slots[1] + "-journal")));
    EXPECT_TRUE(fs::is_directory(slots[1] + "-wal"));
    EXPECT_FALSE(fs::exists(slots[5]));
    EXPECT_FALSE(fs::exists(slots[5] + "-wal"));
    EXPECT_FALSE(fs::exists(slots[5] + "-journal"));
    ASSERT_EQ(next.Write("built", 5), 0);
    ASSERT_EQ(next.Commit(), 0);
    EXPECT_EQ(lumarc::testing::ReadFile(target), "built");
    live.Discard();
    EXPECT_FALSE(fs::exists(slots[0] + "-wal"));
    EXPECT_EQ(lumarc::testing::ReadFile(folder + "/person"), "kept");
    fs::remove(slots[1] + "-journal");
    fs::remove(slots[1] + "-wal");

    // Placed under a name of its own, never over what stands there.
    const std::string named = folder + "/0001.eml";
    ReplacingFile mail(target);
    ASSERT_EQ(mail.Open(), 0);
    ASSERT_EQ(mail.Write("first", 5), 0);
    ASSERT_EQ(mail.CommitAs(named), 0);
    EXPECT_EQ(lumarc::testing::ReadFile(named), "first");
    ASSERT_EQ(mail.Open(), 0);
    ASSERT_EQ(mail.Write("second", 6), 0);
    EXPECT_EQ(mail.CommitAs(named), EEXIST);
    EXPECT_EQ(lumarc::testing::ReadFile(named), "first");
    EXPECT_EQ(lumarc::testing::ReadFile(target), "built");
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"0001.eml", "person", "store.db"}));
}

// Nothing beside the target but a killed write's temporary is ever removed, in a folder anyone may
// write (sticky, as the temporary folder), where the super user's writer could remove any file:
// a person's files under the names temporaries once had or under names shaped like the writer's
// that it never makes, another target's temporary, and what stands at the writer's own names but
// is no leftover of it - a link (and what it leads to), a folder, a FIFO, a file of two links,
// another user's file. The write takes a free slot; with none free it is refused.
TEST(ReplacingFileTest, APersonsFilesBesideTheTargetAreNeverRemoved) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-kept");
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const std::string target = folder + "/x";
    const std::vector<std::string> slots = TemporaryPaths(target);
    const auto nameOf = [](const std::string &path) { return fs::path(path).filename().string(); };

    std::set<std::string> persons = {"x.part1",
                                     "x.part123456",
                                     "x.part0",
                                     "x.part",
                                     ".x.lumarc-g.lmtmp",
                                     ".x.lumarc-10.lmtmp",
                                     ".x.lumarc-.lmtmp",
                                     ".x.lumarc-0.lmtmp~",
                                     ".x.lumarc-0.tmp",
                                     "x.lumarc-0.lmtmp",
                                     "..x.lumarc-0.lmtmp",
                                     ".X.lumarc-0.lmtmp",
                                     ".x.LUMARC-0.lmtmp",
                                     nameOf(TemporaryPaths(folder + "/y")[0])};
    for (const std::string &name : persons)
        lumarc::testing::WriteFile(folder + "/" + name, "kept");

    struct AtASlot {
        const char *what;
        std::function<void(const std::string &)> make;
        bool (*stands)(const fs::file_status &);
    };
    std::vector<AtASlot> atSlots = {
        {"a link to a person's file",
         [&](const std::string &slot) { fs::create_symlink(folder + "/x.part1", slot); },
         [](const fs::file_status &status) { return fs::is_symlink(status); }},
        {"a dangling link",
         [&](const std::string &slot) { fs::create_symlink(folder + "/absent", slot); },
         [](const fs::file_status &status) { return fs::is_symlink(status); }},
        {"a folder", [](const std::string &slot) { fs::create_directory(slot); },
         [](const fs::file_status &status) { return fs::is_directory(status); }},
        {"a FIFO", [](const std::string &slot) { ASSERT_EQ(::mkfifo(slot.c_str(), 0644), 0); },
         [](const fs::file_status &status) { return fs::is_fifo(status); }},
        {"a second link to a person's file",
         [&](const std::string &slot) { fs::create_hard_link(folder + "/x.part123456", slot); },
         [](const fs::file_status &status) { return fs::is_regular_file(status); }},
    };
    if (::geteuid() == 0) {
        atSlots.push_back(
            {"another user's file",
             [](const std::string &slot) {
                 lumarc::testing::WriteFile(slot, "someone else's");
                 ASSERT_EQ(::chown(slot.c_str(), 4242, 4242), 0);
             },
             [](const fs::file_status &status) { return fs::is_regular_file(status); }});
    }
    for (size_t i = 0; i < atSlots.size(); ++i)
        atSlots[i].make(slots[i]);
    const auto expectAllKept = [&] {
        for (const std::string &name : persons)
            EXPECT_EQ(lumarc::testing::ReadFile(folder + "/" + name), "kept") << name;
        for (size_t i = 0; i < atSlots.size(); ++i)
            EXPECT_TRUE(atSlots[i].stands(fs::symlink_status(slots[i]))) << atSlots[i].what;
        EXPECT_FALSE(fs::exists(folder + "/absent"));
    };

    for (const char *bytes : {"written", "written again"}) {
        ASSERT_EQ(Replace(target, bytes), 0);
        EXPECT_EQ(lumarc::testing::ReadFile(target), bytes);
    }
    expectAllKept();

    // Every slot taken by what is no leftover: the write is refused and removes nothing.
    for (size_t i = atSlots.size(); i < slots.size(); ++i)
        fs::create_symlink(folder + "/x.part0", slots[i]);
    const std::set<std::string> before = FilesIn(folder);
    EXPECT_EQ(Replace(target, "refused"), EEXIST);
    EXPECT_EQ(lumarc::testing::ReadFile(target), "written again");
    EXPECT_EQ(FilesIn(folder), before);
    expectAllKept();
}

// A temporary is open to no one the finished file would not let in, from its first byte: another
// user (nobody) tries to open it the moment it is made, and its bits are looked at in every system
// call of the write up to the rename - never wider than the finished file's, and its owner's only
// while bytes go in and are synced. A private file, a file anyone may read and a new file.
TEST(ReplacingFileTest, ATemporaryIsOpenToNoOneTheFinishedFileWouldNotLetIn) {
    const ScopedUmask mask(022);
    const SharedFolder folder("replacing-private");
    if (folder.reach == AsOtherUser::kCannot)
        GTEST_SKIP() << "this process cannot act as another user";
    ASSERT_EQ(folder.reach, 0) << "another user must reach the folder for the test to prove much";
    struct Case {
        const char *name;
        mode_t before; // 0: no file yet
        mode_t finished;
    };
    const Case cases[] = {
        {"secret.txt", 0600, 0600}, {"shared.txt", 0644, 0644}, {"new.txt", 0, 0644}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = folder.path + "/" + c.name;
        if (c.before != 0) {
            lumarc::testing::WriteFile(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
        }
        if (c.before == 0600) {
            EXPECT_EQ(NobodyOpens(folder.fd, c.name), EACCES) << "the file itself is private";
        }
        const std::vector<std::string> slots = TemporaryPaths(target);
        std::string temporary;
        unsigned long long fd = ~0ull;
        int othersOpening = AsOtherUser::kNoAnswer;
        int looked = 0;
        int written = 0;
        std::string wider;  // the first moment the temporary was wider than the finished file
        std::string opened; // the first write or sync while others than its owner could open it
        const auto moment = [](mode_t bits, const SystemCall &call) {
            char text[64];
            std::snprintf(text, sizeof text, "bits %04o at call %llu", static_cast<unsigned>(bits),
                          call.number);
            return std::string(text);
        };
        const TracedRun traced =
            TraceWrite(target, "new content", [&](pid_t, const SystemCall &call) {
                if (temporary.empty()) {
                    if (call.exit && Making(call, slots) && call.result >= 0) {
                        temporary = call.path;
                        fd = static_cast<unsigned long long>(call.result);
                        othersOpening =
                            NobodyOpens(folder.fd, fs::path(temporary).filename().string());
                    }
                    return true;
                }
                struct stat status {};
                if (::lstat(temporary.c_str(), &status) != 0) {
                    ADD_FAILURE() << "the temporary went before the rename";
                    return false;
                }
                ++looked;
                const mode_t bits = status.st_mode & 07777;
                if ((bits & ~c.finished) != 0 && wider.empty())
                    wider = moment(bits, call);
                if (!call.exit && call.args[0] == fd &&
                    (call.number == SYS_write || call.number == SYS_fsync)) {
                    written += call.number == SYS_write;
                    if ((bits & 077) != 0 && opened.empty())
                        opened = moment(bits, call);
                }
                return call.exit || !Renaming(call, target); // traced up to the rename
            });
        ASSERT_TRUE(traced.started);
        ASSERT_FALSE(temporary.empty()) << "status " << traced.status << " " << traced.out;
        EXPECT_EQ(othersOpening, EACCES) << "another user opened the temporary as it was made";
        EXPECT_EQ(wider, "") << "wider than the finished file";
        EXPECT_EQ(opened, "") << "open to others while its bytes went in";
        EXPECT_GT(looked, 0);
        EXPECT_GT(written, 0);
        EXPECT_EQ(traced.status, 0) << traced.out;
        EXPECT_EQ(lumarc::testing::ReadFile(target), "new content");
        EXPECT_EQ(ModeOf(target) & 07777, c.finished);
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    }
}

// The same against a reader that never stops: a person rewrites a private file over and over
// while another user opens its temporary's name in a loop, from before the first write until
// after the last. It never opens one (a descriptor it opened would read on after the rename).
TEST(ReplacingFileTest, AnotherUserOpeningTheTemporaryInALoopNeverOpensOne) {
    const ScopedUmask mask(022);
    const SharedFolder folder("replacing-loop");
    if (folder.reach == AsOtherUser::kCannot)
        GTEST_SKIP() << "this process cannot act as another user";
    ASSERT_EQ(folder.reach, 0);
    const std::string target = folder.path + "/secret.txt";
    lumarc::testing::WriteFile(target, "secret");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const std::string temporary = fs::path(TemporaryPaths(target)[0]).filename().string();

    int ready[2];
    int stop[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC | O_NONBLOCK), 0);
    AsOtherUser reader(kNobody, kNobody, {}, [&] {
        ::close(stop[1]);
        (void)!::write(ready[1], "r", 1);
        int count = 0;
        char byte = 0;
        while (::read(stop[0], &byte, 1) < 0 && errno == EAGAIN) {
            const int fd = ::openat(folder.fd, temporary.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ++count;
                ::close(fd);
            }
        }
        return count;
    });
    ::close(ready[1]);
    ::close(stop[0]);
    char byte = 0;
    const bool running = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    constexpr int kRewrites = 1000;
    int failed = 0;
    for (int i = 0; running && i < kRewrites; ++i)
        failed += Replace(target, "secret " + std::to_string(i)) != 0;
    ::close(stop[1]);
    const int opened = reader.Answer();
    if (opened == AsOtherUser::kCannot)
        GTEST_SKIP() << "this process cannot act as another user";
    ASSERT_TRUE(running);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(opened, 0) << "another user opened the temporary of a private file";
    EXPECT_EQ(lumarc::testing::ReadFile(target), "secret " + std::to_string(kRewrites - 1));
    EXPECT_EQ(ModeOf(target) & 07777, 0600u);
}

// A writer killed while it writes leaves its temporary as it was made: its owner's only, and never
// wider than the file it would have become - a private file, a shared one, a key, a new file, and
// (written by the super user) another user's file whose owner bits are clear. The next write
// removes it and leaves the finished file's bits.
TEST(ReplacingFileTest, AWriterKilledMidWriteLeavesATemporaryNoWiderThanTheFile) {
    const ScopedUmask mask(022);
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-killed-bits");
    struct Case {
        const char *name;
        mode_t before; // 0: no file yet
        uid_t owner;   // the file's owner when it is not the writer
        mode_t newFileMode;
        mode_t finished;
    };
    std::vector<Case> cases = {{"private", 0600, 0, 0666, 0600},
                               {"shared", 0644, 0, 0666, 0644},
                               {"key", 0, 0, 0600, 0600},
                               {"new", 0, 0, 0666, 0644}};
    if (::geteuid() == 0)
        cases.push_back({"group-only", 0060, 4242, 0666, 0060});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = folder + "/" + c.name;
        if (c.before != 0) {
            lumarc::testing::WriteFile(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
            if (c.owner != 0) {
                ASSERT_EQ(::chown(target.c_str(), c.owner, c.owner), 0);
            }
        }
        const auto open = [&](ReplacingFile &file) {
            file.SetNewFileMode(c.newFileMode);
            return file.Open();
        };
        int path[2];
        ASSERT_EQ(::pipe2(path, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ReplacingFile file(target);
            if (open(file) != 0 || file.Write("half", 4) != 0)
                ::_exit(3);
            (void)!::write(path[1], file.Temporary().data(), file.Temporary().size());
            ::raise(SIGKILL);
            ::_exit(3);
        }
        ::close(path[1]);
        char buffer[PATH_MAX];
        const ssize_t got = ::read(path[0], buffer, sizeof buffer);
        ::close(path[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_GT(got, 0);
        const std::string leftover(buffer, static_cast<size_t>(got));
        EXPECT_EQ(lumarc::testing::ReadFile(leftover), "half");
        const mode_t bits = ModeOf(leftover) & 07777;
        EXPECT_EQ(bits & ~c.finished, 0u) << std::oct << bits;
        EXPECT_EQ(bits & 077, 0u) << std::oct << bits;

        ReplacingFile file(target);
        ASSERT_EQ(open(file), 0);
        ASSERT_EQ(file.Write("whole", 5), 0);
        ASSERT_EQ(file.Commit(), 0);
        EXPECT_EQ(ModeOf(target) & 07777, c.finished);
        EXPECT_EQ(lumarc::testing::ReadFile(target), "whole");
        EXPECT_FALSE(fs::exists(fs::symlink_status(leftover)));
    }
}

// A new file takes its bits less the umask at its name: 0666 by default, the bits set for it
// (a key's 0600), and the same when the writer opens the temporary by name.
TEST(ReplacingFileTest, ANewFileTakesItsBitsLessTheUmask) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-umask");
    for (const mode_t mask : {0000, 0002, 0022, 0027, 0077}) {
        const ScopedUmask scoped(mask);
        for (const mode_t mode : {0666, 0600, 0640}) {
            const std::string path =
                folder + "/new-" + std::to_string(mask) + "-" + std::to_string(mode);
            SCOPED_TRACE(path);
            ReplacingFile file(path);
            file.SetNewFileMode(mode);
            ASSERT_EQ(file.Open(), 0);
            ASSERT_EQ(file.Write("new", 3), 0);
            ASSERT_EQ(file.Commit(), 0);
            EXPECT_EQ(ModeOf(path) & 07777, mode & ~mask);
        }
        const std::string byName = folder + "/by-name-" + std::to_string(mask);
        EXPECT_EQ(ReplaceFile(byName,
                              [](const std::string &temporary) {
                                  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
                                  out << "by name";
                                  return static_cast<bool>(out);
                              }),
                  0);
        EXPECT_EQ(lumarc::testing::ReadFile(byName), "by name");
        EXPECT_EQ(ModeOf(byName) & 07777, 0666u & ~mask);
    }
}

// Where the umask cannot be read (no /proc: a child with an empty one of its own), a new file is
// its owner's alone - not 0666, whatever the umask.
TEST(ReplacingFileTest, ANewFileIsItsOwnersAloneWhereTheUmaskCannotBeRead) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-no-proc");
    const std::string target = folder + "/new.txt";
    int answer[2];
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        int mode = -2;
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0 &&
            ::access("/proc/self/status", F_OK) != 0) {
            ::umask(0);
            struct stat status {};
            mode = Replace(target, "new") == 0 && ::lstat(target.c_str(), &status) == 0
                       ? static_cast<int>(status.st_mode & 07777)
                       : -1;
        }
        (void)!::write(answer[1], &mode, sizeof mode);
        ::_exit(0);
    }
    ::close(answer[1]);
    int mode = -1;
    const bool answered = ::read(answer[0], &mode, sizeof mode) == sizeof mode;
    ::close(answer[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(answered);
    if (mode == -2)
        GTEST_SKIP() << "this process cannot give a child a /proc of its own";
    EXPECT_EQ(mode, 0600) << std::oct << mode;
}

// The access control lists of `paths` as getfacl (numeric ids) gives them, one outside call for
// all: the entries of each, one a line; the owner's and the group's header lines kept.
std::map<std::string, std::string> AclsOf(const std::vector<std::string> &paths) {
    std::vector<std::string> argv = {"getfacl", "-n", "--absolute-names"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const lumarc::testing::ProcessResult listed = lumarc::testing::RunProcess(argv);
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::map<std::string, std::string> acls;
    std::string file;
    for (const std::string &line : lumarc::testing::SplitLines(listed.out)) {
        if (line.rfind("# file: ", 0) == 0)
            file = line.substr(8);
        else if (!line.empty() && !file.empty())
            acls[file] += line + "\n";
    }
    return acls;
}

// Runs setfacl with `arguments`; false (with its words) when the file system has no lists.
::testing::AssertionResult SetAcl(const std::vector<std::string> &arguments) {
    std::vector<std::string> argv = {"setfacl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const lumarc::testing::ProcessResult set = lumarc::testing::RunProcess(argv);
    if (set.status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << set.err;
}

// A new file takes what creating it in its folder would give it: under a default access list
// the umask is ignored and the list is masked by the new file's bits (0666, or a key's 0600);
// the kernel's own creation of a file beside it, under the same umask, is the measure, and
// getfacl reads both. In the folder that names nobody with rw-, nobody reads the new file and
// the others do not; a key stays its owner's alone.
TEST(ReplacingFileTest, ANewFileTakesWhatItsFolderDefaultAclGivesIt) {
    struct Case {
        const char *name;
        const char *defaultAcl;
    };
    const Case cases[] = {
        {"named-user", "u::rwx,u:65534:rw,g::-,m::rw,o::-"},
        {"named-group-wide-mask", "u::rwx,g::r-x,g:65533:rwx,m::rwx,o::r-x"},
        {"no-mask", "u::rwx,g::r-x,o::---"},
    };
    const std::string root = lumarc::testing::MakeScratchDir("replacing-default-acl");
    ::chmod(root.c_str(), 0755);
    const OtherUser nobody{"nobody", 65534, 65534, {}};
    const OtherUser stranger{"a stranger", 65532, 65532, {}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = root + "/" + c.name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        const ::testing::AssertionResult set = SetAcl({"-d", "-m", c.defaultAcl, folder});
        if (!set)
            GTEST_SKIP() << "the test folder's file system keeps no access lists: "
                         << set.message();
        std::vector<std::string> written, made;
        for (const mode_t mask : {0000, 0022, 0077}) {
            const ScopedUmask scoped(mask);
            for (const mode_t mode : {0666, 0600}) {
                const std::string suffix = std::to_string(mode) + "-" + std::to_string(mask);
                written.push_back(folder + "/written-" + suffix);
                made.push_back(folder + "/made-" + suffix);
                ReplacingFile file(written.back());
                file.SetNewFileMode(mode);
                ASSERT_EQ(file.Open(), 0);
                ASSERT_EQ(file.Write("new", 3), 0);
                ASSERT_EQ(file.Commit(), 0);
                const int fd = ::open(made.back().c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
                ASSERT_GE(fd, 0);
                ::close(fd);
            }
        }
        std::vector<std::string> all = written;
        all.insert(all.end(), made.begin(), made.end());
        const std::map<std::string, std::string> acls = AclsOf(all);
        for (size_t i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(written[i]);
            EXPECT_EQ(ModeOf(written[i]) & 07777, ModeOf(made[i]) & 07777);
            ASSERT_EQ(acls.count(made[i]), 1u);
            EXPECT_EQ(acls.at(written[i]), acls.at(made[i]));
        }
    }
    // Who reads, in the first folder: the named user reads a new file and no one else does; a
    // key is its owner's alone.
    const int folder = ::open((root + "/named-user").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (const mode_t mask : {0000, 0022, 0077}) {
        const std::string suffix = "-" + std::to_string(mask);
        EXPECT_EQ(OpensAs(nobody, folder, "written-438" + suffix), 0) << mask;
        EXPECT_EQ(OpensAs(stranger, folder, "written-438" + suffix), EACCES) << mask;
        EXPECT_EQ(OpensAs(nobody, folder, "written-384" + suffix), EACCES) << mask;
    }
    ::close(folder);
}

// A rewrite keeps who may open the file: a file shared through its access list with nobody and
// closed to its own group keeps that list, owner and group - whether the writer is the file's
// owner or the super user, and whether the folder's default list would give the temporary
// another - and a file with no list gets none from the folder's default. A user the list lets
// write may not rewrite it (the new file would be theirs, and the list's owner entry would name
// them): refused in words that say so, the file as it was. getfacl reads the list (with the
// owner and group) of the file after the rewrite and of an untouched twin given the same list;
// who may open it is tried as each user, its owner included.
TEST(ReplacingFileTest, ARewriteKeepsWhoMayOpenTheFile) {
    enum class Writer { Owner, SuperUser, NamedUser };
    struct Case {
        const char *name;
        const char *fileAcl;   // "" for a file with its bits alone (0640)
        const char *folderAcl; // the folder's default list, "" for none
        Writer writer;         // the file's owner (uid 1000), the super user, or uid 65531 (rw-)
    };
    const char *const shared = "u::rw,u:65534:r,u:65531:rw,g::-,m::rw,o::-";
    const Case cases[] = {
        {"shared-by-owner", shared, "", Writer::Owner},
        {"shared-by-super-user", shared, "", Writer::SuperUser},
        {"shared-under-default", shared, "u::rwx,u:65533:rw,g::rwx,m::rwx,o::r", Writer::Owner},
        {"bits-under-default", "", "u::rwx,u:65534:rw,g::-,m::rw,o::-", Writer::Owner},
        {"bits-by-super-user", "", "", Writer::SuperUser},
        // A named user may write the file but not keep its list: refused, the file as it was.
        {"shared-by-named-user", shared, "", Writer::NamedUser},
    };
    const OtherUser users[] = {
        {"the owner", 1000, 1000, {1000}},
        {"nobody", 65534, 65534, {}},
        {"a member of the owner's group", 65533, 65533, {1000}},
        {"a stranger", 65532, 65532, {}},
    };
    const std::string root = lumarc::testing::MakeScratchDir("replacing-access-acl");
    ::chmod(root.c_str(), 0755);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = root + "/" + c.name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), 1000, 1000), 0);
        std::vector<std::string> paths;
        for (const char *name : {"/secret.txt", "/twin.txt"}) {
            paths.push_back(folder + name);
            lumarc::testing::WriteFile(paths.back(), "old");
            ASSERT_EQ(::chown(paths.back().c_str(), 1000, 1000), 0);
            ASSERT_EQ(::chmod(paths.back().c_str(), 0640), 0);
        }
        std::vector<std::vector<std::string>> setCalls;
        if (*c.fileAcl)
            setCalls.push_back({"--set", c.fileAcl, paths[0], paths[1]});
        if (*c.folderAcl)
            setCalls.push_back({"-d", "-m", c.folderAcl, folder});
        // The named user may make the new file beside it: the refusal is the writer's own.
        if (c.writer == Writer::NamedUser)
            setCalls.push_back({"-m", "u:65531:rwx", folder});
        for (const std::vector<std::string> &arguments : setCalls) {
            const ::testing::AssertionResult set = SetAcl(arguments);
            if (!set)
                GTEST_SKIP() << "the test folder's file system keeps no access lists: "
                             << set.message();
        }
        const int at = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(at, 0);
        std::vector<int> before;
        for (const OtherUser &user : users) {
            before.push_back(OpensAs(user, at, "secret.txt"));
            ASSERT_GE(before.back(), 0) << user.name << " cannot be acted as";
        }

        const auto rewrite = [&] {
            if (::fchdir(at) != 0)
                return errno;
            return Replace("secret.txt", "new");
        };
        const int rewritten =
            c.writer == Writer::Owner       ? AsOtherUser(1000, 1000, {1000}, rewrite).Answer()
            : c.writer == Writer::NamedUser ? AsOtherUser(65531, 65531, {}, rewrite).Answer()
                                            : Replace(paths[0], "new");
        if (c.writer == Writer::NamedUser) {
            EXPECT_EQ(rewritten, EACCES);
            const std::string words = FailureReason(paths[0], rewritten);
            EXPECT_NE(words.find("another user's file with an access list"), std::string::npos)
                << words;
            EXPECT_EQ(lumarc::testing::ReadFile(paths[0]), "old");
            EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"secret.txt", "twin.txt"}));
        } else {
            ASSERT_EQ(rewritten, 0);
            EXPECT_EQ(lumarc::testing::ReadFile(paths[0]), "new");
        }
        struct stat status {};
        ASSERT_EQ(::lstat(paths[0].c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 1000u) << "the file stays its owner's";
        EXPECT_EQ(status.st_gid, 1000u);

        const std::map<std::string, std::string> acls = AclsOf(paths);
        ASSERT_EQ(acls.count(paths[0]), 1u);
        ASSERT_EQ(acls.count(paths[1]), 1u);
        EXPECT_EQ(acls.at(paths[0]), acls.at(paths[1]));
        EXPECT_EQ(ModeOf(paths[0]) & 07777, ModeOf(paths[1]) & 07777);
        for (size_t i = 0; i < std::size(users); ++i)
            EXPECT_EQ(OpensAs(users[i], at, "secret.txt"), before[i]) << users[i].name;
        ::close(at);
    }
}

// On a file system with neither a rename that refuses to replace nor hard links, a file placed
// only where nothing stands fails with words that say so, rather than the system's "Operation not
// permitted" of a link, and leaves neither the file nor its temporary; replacing a file goes on.
TEST(ReplacingFileTest, WithoutHardLinksANewNameIsRefusedInWordsThatSayWhy) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-without-links");
    const std::string target = folder + "/fixed";
    const std::string named = folder + "/named";
    lumarc::testing::WriteFile(target, "old");
    int answer[2];
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        int results[2] = {-2, -2};
        if (lumarc::testing::ActWithoutHardLinks()) {
            ReplacingFile file(target);
            results[0] = file.Open() == 0 && file.Write("mail", 4) == 0 ? file.CommitAs(named) : -1;
            results[1] = Replace(target, "new");
        }
        (void)!::write(answer[1], results, sizeof results);
        ::_exit(0);
    }
    ::close(answer[1]);
    int results[2] = {-1, -1};
    const bool answered = ::read(answer[0], results, sizeof results) == sizeof results;
    ::close(answer[0]);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ASSERT_TRUE(answered);
    if (results[0] == -2)
        GTEST_SKIP() << "this system refuses seccomp filters";
    EXPECT_EQ(results[0], ENOTSUP);
    EXPECT_NE(
        FailureReason(named, results[0]).find("cannot place a new file without replacing one"),
        std::string::npos)
        << FailureReason(named, results[0]);
    EXPECT_EQ(results[1], 0) << "a replacing write needs no link";
    EXPECT_EQ(lumarc::testing::ReadFile(target), "new");
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{"fixed"});
}

// Another process that opens a temporary the moment it is made and locks it before its writer
// does (here the super user's, which may open any file; a process of the writing user could do
// the same): it takes temporaries it is told of through a pipe, answering 'h' when it holds one,
// and lets them all go when the pipe is closed.
class Holder {
public:
    Holder() {
        int commands[2];
        int replies[2];
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(commands[1]);
            ::close(replies[0]);
            std::string path;
            char byte = 0;
            while (::read(commands[0], &byte, 1) == 1) {
                if (byte != '\n') {
                    path += byte;
                    continue;
                }
                const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
                (void)!::write(replies[1], held ? "h" : "n", 1);
                path.clear();
            }
            ::_exit(0);
        }
        ::close(commands[0]);
        ::close(replies[1]);
        m_commands = commands[1];
        m_replies = replies[0];
    }
    ~Holder() { LetGo(); }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    bool Hold(const std::string &path) {
        const std::string line = path + "\n";
        char reply = 0;
        return m_commands >= 0 &&
               ::write(m_commands, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
               ::read(m_replies, &reply, 1) == 1 && reply == 'h';
    }

    void LetGo() {
        if (m_commands < 0)
            return;
        ::close(m_commands);
        ::close(m_replies);
        m_commands = m_replies = -1;
        int status = 0;
        ::waitpid(m_child, &status, 0);
    }

private:
    pid_t m_child = -1;
    int m_commands = -1;
    int m_replies = -1;
};

// True when another process holds the lock of the file at `path`.
bool LockedElsewhere(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// No write waits for a lock another process can take: with the holder taking the first
// temporary the write makes, the write goes on with the next slot; with the holder taking every
// one it makes, it fails at once saying so. Either way it has answered while the holder still
// holds (the holder lets go only after), and the next write clears what the holder held.
TEST(ReplacingFileTest, NoWriteWaitsForALockAnotherProcessHolds) {
    for (const bool everySlot : {false, true}) {
        SCOPED_TRACE(everySlot ? "the holder takes every slot" : "the holder takes the first");
        const std::string folder = lumarc::testing::MakeScratchDir("replacing-holder");
        const std::string target = folder + "/out.txt";
        const std::vector<std::string> slots = TemporaryPaths(target);
        Holder holder;
        int held = 0;
        bool waited = false;
        const TracedRun traced = TraceWrite(
            target, "traced",
            [&](pid_t, const SystemCall &call) {
                if (!call.exit || !Making(call, slots) || call.result < 0)
                    return true;
                EXPECT_TRUE(holder.Hold(call.path)) << call.path;
                ++held;
                return everySlot;
            },
            [&] {
                waited = true;
                holder.LetGo();
            });
        ASSERT_TRUE(traced.started);
        EXPECT_FALSE(waited) << "the write waited for the lock the holder held";
        ASSERT_GT(held, 0) << "status " << traced.status << " " << traced.out;
        EXPECT_TRUE(waited || LockedElsewhere(slots[0])) << "the holder still holds";
        holder.LetGo();
        if (everySlot) {
            EXPECT_EQ(held, 16);
            EXPECT_EQ(traced.status, 1);
            EXPECT_EQ(traced.out, FailureReason(target, EEXIST));
            EXPECT_FALSE(fs::exists(target));
        } else {
            EXPECT_EQ(held, 1);
            EXPECT_EQ(traced.status, 0) << traced.out;
            EXPECT_EQ(lumarc::testing::ReadFile(target), "traced");
        }
        ASSERT_EQ(Replace(target, "after"), 0);
        EXPECT_EQ(lumarc::testing::ReadFile(target), "after");
        EXPECT_EQ(FilesIn(folder), std::set<std::string>{"out.txt"});
    }
}

// The (device, inode) of every file `child` holds open, O_PATH descriptors included, with its
// link count.
std::map<std::pair<dev_t, ino_t>, nlink_t> FilesHeldBy(pid_t child) {
    std::map<std::pair<dev_t, ino_t>, nlink_t> held;
    std::error_code ignored;
    for (const auto &entry :
         fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ignored)) {
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) == 0)
            held[{status.st_dev, status.st_ino}] = status.st_nlink;
    }
    return held;
}

// A write that finds every slot held looks again, and fails only when two passes in a row find
// each slot held by the same file. Between its passes it holds each file it saw, so that one
// removed meanwhile keeps its inode and the file made in its place cannot look like it: here the
// first slot's writer ends between the passes and another takes the slot, and the write sees the
// new file and makes a third pass, not taking its second for the first's.
TEST(ReplacingFileTest, AWriteHoldsTheFilesItSawBetweenItsPasses) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-passes");
    const std::string target = folder + "/out.txt";
    const std::vector<std::string> slots = TemporaryPaths(target);
    std::vector<std::unique_ptr<ReplacingFile>> holders = HoldEverySlot(target);
    ASSERT_EQ(holders.size(), slots.size());
    int tries = 0;
    bool replaced = false;
    const TracedRun traced = TraceWrite(target, "traced", [&](pid_t child, const SystemCall &call) {
        if (call.exit || !Making(call, {slots[0]}) || ++tries != 2)
            return true;
        // Between the first pass and the second: each slot's file is held by the write.
        const auto held = FilesHeldBy(child);
        for (const std::string &slot : slots) {
            struct stat status {};
            EXPECT_EQ(::lstat(slot.c_str(), &status), 0) << slot;
            EXPECT_EQ(held.count({status.st_dev, status.st_ino}), 1u)
                << slot << " is not held between the passes";
        }
        struct stat first {};
        EXPECT_EQ(::lstat(slots[0].c_str(), &first), 0);
        holders[0] = std::make_unique<ReplacingFile>(target);
        EXPECT_EQ(holders[0]->Open(), 0);
        EXPECT_EQ(holders[0]->Temporary(), slots[0]);
        EXPECT_EQ(holders[0]->Write("held", 4), 0);
        const auto after = FilesHeldBy(child);
        const auto gone = after.find({first.st_dev, first.st_ino});
        EXPECT_TRUE(gone != after.end() && gone->second == 0)
            << "the first slot's removed file is no longer held: its inode may be given again";
        replaced = true;
        return true;
    });
    ASSERT_TRUE(traced.started);
    ASSERT_TRUE(replaced) << "status " << traced.status << " " << traced.out;
    EXPECT_EQ(tries, 3) << "a pass after the one that found the first slot changed";
    EXPECT_EQ(traced.status, 1);
    EXPECT_EQ(traced.out, FailureReason(target, EEXIST));
    holders.clear();
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{});
}

// A commit's order, as its system calls show it: the last byte written, the file synced, its
// finished bits given, the rename, and then the target's folder synced, so that a write that
// answered 0 survives a power loss.
TEST(ReplacingFileTest, ACommitSyncsTheFileBeforeTheRenameAndTheFolderAfterIt) {
    const std::string folder = lumarc::testing::MakeScratchDir("replacing-sync");
    const std::string target = folder + "/out.txt";
    lumarc::testing::WriteFile(target, "old");
    struct stat folderStatus {};
    ASSERT_EQ(::stat(folder.c_str(), &folderStatus), 0);
    const std::vector<std::string> slots = TemporaryPaths(target);
    unsigned long long fd = ~0ull;
    std::vector<std::string> steps;
    const TracedRun traced = TraceWrite(target, "synced", [&](pid_t child, const SystemCall &call) {
        // The folder's sync is looked for as it is called: what it answers the write ignores.
        if (!call.exit && call.number == SYS_fsync && call.args[0] != fd) {
            struct stat synced {};
            const std::string link =
                "/proc/" + std::to_string(child) + "/fd/" + std::to_string(call.args[0]);
            if (::stat(link.c_str(), &synced) == 0 && synced.st_dev == folderStatus.st_dev &&
                synced.st_ino == folderStatus.st_ino)
                steps.push_back("sync the folder");
        }
        if (!call.exit || call.result < 0)
            return true;
        if (Making(call, slots)) {
            fd = static_cast<unsigned long long>(call.result);
        } else if (call.number == SYS_write && call.args[0] == fd) {
            if (steps.empty() || steps.back() != "write")
                steps.push_back("write");
        } else if (call.number == SYS_fsync && call.args[0] == fd) {
            steps.push_back("sync the file");
        } else if (call.number == SYS_fchmod && call.args[0] == fd) {
            steps.push_back("give its bits");
        } else if (call.number == SYS_close && call.args[0] == fd) {
            fd = ~0ull; // the number may be the folder's next
        } else if (Renaming(call, target)) {
            steps.push_back("rename");
        }
        return true;
    });
    ASSERT_TRUE(traced.started);
    EXPECT_EQ(traced.status, 0) << traced.out;
    EXPECT_EQ(lumarc::testing::ReadFile(target), "synced");
    EXPECT_EQ(steps, (std::vector<std::string>{"write", "sync the file", "give its bits", "rename",
                                               "sync the folder"}));
}

// Where the machine refuses tracing, each case that traces a write fails with the words that say
// so, not with a status or a moment it never saw, so a locked-down machine is told apart from a
// broken writer: this program run again as such a machine runs it.
TEST(ReplacingFileTest, WhereTracingIsRefusedEachTracedCaseSaysSo) {
    EXPECT_TRUE(lumarc::testing::EachFailsSayingTracingIsRefused(
        {"ReplacingFileTest.AWriteTakesASlotFreedAfterItTriedIt",
         "ReplacingFileTest.ATemporaryIsOpenToNoOneTheFinishedFileWouldNotLetIn",
         "ReplacingFileTest.NoWriteWaitsForALockAnotherProcessHolds",
         "ReplacingFileTest.AWriteHoldsTheFilesItSawBetweenItsPasses",
         "ReplacingFileTest.ACommitSyncsTheFileBeforeTheRenameAndTheFolderAfterIt"}));
}

} // namespace
} // namespace lumarc::files::testing
