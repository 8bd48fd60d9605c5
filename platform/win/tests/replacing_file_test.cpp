// The one replacing writer, judged by lstat and the bytes on disk: the permission bits a replaced
// file keeps (never set-id bits, whoever owned it), names as long as a file name may be, the
// writer that is handed the temporary's path (picture encoders, page streams), what stands at the
// target refused before anything is written - a read-only file, a folder, a FIFO - or replaced
// without being followed - a link, and the temporaries: a killed write's removed by the next
// write, a live one's kept, and a person's files beside the target never taken for either.
#include "lumarc/ReplacingFile.h"

#include "testing/test_support.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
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
