// The one replacing writer, judged by lstat and the bytes on disk: the permission bits a replaced
// file keeps (never set-id bits, whoever owned it), names as long as a file name may be, the
// writer that is handed the temporary's path (picture encoders, page streams), what stands at the
// target refused before anything is written - a read-only file, a folder, a FIFO - or replaced
// without being followed - a link, and the temporaries: a killed write's removed by the next
// write, a live one's kept, and a person's files beside the target never taken for either; many
// writers of one name, one whose slot is freed just after it tried it, all sixteen held, and
// writers killed at any moment.
#include "lumarc/ReplacingFile.h"

#include "testing/test_support.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lumarc::files::testing {
namespace {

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

    // The super user replacing another user's set-id file: the new file is the super user's, so
    // set-id bits carried over would run anything written there with the super user's rights.
    if (::geteuid() == 0) {
        const std::string path = folder + "/foreign";
        lumarc::testing::WriteFile(path, "someone else's");
        ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
        ASSERT_EQ(::chmod(path.c_str(), 06777), 0);
        ASSERT_EQ(Replace(path, "exported"), 0);
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 0u);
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
    // and already had the bits the file keeps.
    EXPECT_EQ(ReplaceFile(target,
                          [&](const std::string &temporary) {
                              struct stat status {};
                              EXPECT_EQ(::lstat(temporary.c_str(), &status), 0);
                              EXPECT_TRUE(S_ISREG(status.st_mode));
                              EXPECT_EQ(status.st_mode & 07777, 0640u);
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

// The result of a helper's write run under ptrace: its status, its words, and whether the moment
// the test waited for came.
struct TracedWrite {
    int status = -1;
    std::string out;
    bool fired = false;
};

std::string ReadChildString(pid_t child, unsigned long long address) {
    std::string text;
    char buffer[256];
    while (text.size() < 4096) {
        iovec local{buffer, sizeof buffer};
        iovec remote{reinterpret_cast<void *>(address + text.size()), sizeof buffer};
        const ssize_t got = ::process_vm_readv(child, &local, 1, &remote, 1, 0);
        if (got <= 0)
            break;
        const size_t end = std::string(buffer, static_cast<size_t>(got)).find('\0');
        if (end != std::string::npos)
            return text + std::string(buffer, end);
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

// Runs the helper's write of `target` stopped at each system call, and calls `refused` once, the
// moment its O_EXCL making of `slot` has failed with EEXIST and before it tries anything else:
// so a test frees a slot exactly when the write has passed it, whatever the machine's speed.
TracedWrite TraceWrite(const std::string &target, const std::string &text, const std::string &slot,
                       const std::function<void()> &refused) {
    TracedWrite result;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    const std::string helper = wintest::HelperPath();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(126);
        const char *argv[] = {helper.c_str(), "write", target.c_str(), text.c_str(), nullptr};
        ::execv(helper.c_str(), const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(out[1]);
    int status = 0;
    ::waitpid(child, &status, 0); // stopped at its exec
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    bool making = false;
    int pass = 0;
    while (WIFSTOPPED(status) && !result.fired) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void *>(static_cast<long>(pass)));
        pass = 0;
        if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
            break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void *>(sizeof info),
                     &info) <= 0)
            continue;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            making = info.entry.nr == SYS_openat && (info.entry.args[2] & O_EXCL) != 0 &&
                     ReadChildString(child, info.entry.args[1]) == slot;
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && making) {
            making = false;
            if (info.exit.rval == -EEXIST) {
                refused();
                result.fired = true;
            }
        }
    }
    if (WIFSTOPPED(status))
        ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    while (!WIFEXITED(status) && !WIFSIGNALED(status))
        if (::waitpid(child, &status, 0) != child)
            break;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char buffer[512];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<size_t>(got));
    ::close(out[0]);
    return result;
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
    const TracedWrite traced =
        TraceWrite(target, "traced", slots[0], [&] { EXPECT_EQ(holders[0]->Commit(), 0); });
    ASSERT_TRUE(traced.fired) << "the write never tried the first slot (status " << traced.status
                              << ", 126: this machine lets no process trace its child)";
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

} // namespace
} // namespace lumarc::files::testing
