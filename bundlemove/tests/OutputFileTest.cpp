// The writers' files, whatever already stands at the path a host names: a link (to a file, or to
// nothing yet), a second name of a file, a file nobody may write, a set-id file, a FIFO, a folder.
// Each is judged by what the file system holds afterwards (lstat, the bytes of every name
// involved) and by the writer's own failure; a write still waiting after a bound is released and
// reported, so a writer that opens a FIFO fails the test rather than hanging it.
#include "AdXMLBucketFormatter.h"
#include "AdXMLRecordFormatter.h"
#include "Fixture.h"
#include "RecordFixture.h"

#include <AdQueryFunctions.h>
#include <lumarc/ReplacingFile.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bundlemove::testing;
namespace fs = std::filesystem;

namespace {

enum class Planted { Nothing, File, LinkToFile, DanglingLink, SecondName, Fifo, Folder };

struct Case {
    const char *name;
    Planted planted;
    mode_t mode;  // of the file, FIFO or folder planted
    int refusal;  // 0 when the document replaces what stood there; else the errno named
    mode_t after; // the permission bits at the path afterwards (0: not judged)
};

const Case kCases[] = {
    {"new file", Planted::Nothing, 0, 0, 0},
    {"group file", Planted::File, 0640, 0, 0640},
    {"set-id file", Planted::File, 06777, 0, 0777},
    {"read-only file", Planted::File, 0444, EACCES, 0444},
    {"link to a file", Planted::LinkToFile, 0644, 0, 0},
    {"dangling link", Planted::DanglingLink, 0, 0, 0},
    {"second name", Planted::SecondName, 0644, 0, 0644},
    {"FIFO", Planted::Fifo, 0644, EPERM, 0644},
    {"folder", Planted::Folder, 0755, EISDIR, 0755},
};

constexpr char kOld[] = "what was there before\n";
// Far more than a refused write or a plain one needs; only a writer stuck on a FIFO reaches it.
constexpr std::chrono::seconds kWriteBound{20};

struct Outcome {
    bool blocked = false;
    bool otherException = false;
    Failure failure;
};

// Runs the write on a thread of its own. A write that has not ended within the bound is waiting
// for a reader of a FIFO: opening the FIFO's other end lets it end, and it is reported as blocked.
Outcome WriteWithin(const std::function<void()> &write, const std::string &path) {
    auto running = std::async(std::launch::async, [&] {
        Outcome outcome;
        try {
            outcome.failure = FailureOf(write);
        } catch (...) {
            outcome.otherException = true;
        }
        return outcome;
    });
    if (running.wait_for(kWriteBound) == std::future_status::ready)
        return running.get();
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    Outcome outcome = running.get();
    if (reader >= 0)
        ::close(reader);
    outcome.blocked = true;
    return outcome;
}

// Plants the case at `path`; `victim` is the file a link or a second name leads to.
void Plant(const Case &c, const std::string &path, const std::string &victim) {
    switch (c.planted) {
    case Planted::Nothing:
        return;
    case Planted::File:
        lumarc::testing::WriteFile(path, kOld);
        break;
    case Planted::LinkToFile:
        lumarc::testing::WriteFile(victim, kOld);
        fs::create_symlink(victim, path);
        return;
    case Planted::DanglingLink:
        fs::create_symlink(victim, path);
        return;
    case Planted::SecondName:
        lumarc::testing::WriteFile(victim, kOld);
        fs::create_hard_link(victim, path);
        break;
    case Planted::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Planted::Folder:
        ASSERT_TRUE(fs::create_directory(path));
        break;
    }
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
}

// Every case through one writer: `write` writes the document to the path, `checkWritten` judges
// a file the writer wrote, `checkRefused` the writer after a refusal.
void WriteOverEveryKindOfTarget(const std::function<void(const std::string &)> &write,
                                const std::function<void(const std::string &)> &checkWritten,
                                const std::function<void()> &checkRefused) {
    const std::string folder = lumarc::testing::MakeScratchDir("targets");
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name + ".xml";
        const std::string victim = folder + "/" + c.name + " victim.xml";
        Plant(c, path, victim);
        if (::testing::Test::HasFatalFailure())
            return;

        const Outcome outcome = WriteWithin([&] { write(path); }, path);
        EXPECT_FALSE(outcome.blocked) << "the write waited for a reader of the FIFO";
        EXPECT_FALSE(outcome.otherException) << "the write failed with no message of its own";

        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        if (c.after != 0) {
            EXPECT_EQ(status.st_mode & 07777, c.after);
        }
        if (c.refusal != 0) {
            EXPECT_TRUE(outcome.failure.thrown);
            EXPECT_EQ(outcome.failure.id, 29049);
            EXPECT_EQ(outcome.failure.type, 3);
            EXPECT_EQ(outcome.failure.text,
                      "Error: can not write the file " + path + ": " + std::strerror(c.refusal));
            EXPECT_EQ(S_ISFIFO(status.st_mode), c.planted == Planted::Fifo);
            EXPECT_EQ(S_ISDIR(status.st_mode), c.planted == Planted::Folder);
            if (c.planted == Planted::File) {
                EXPECT_EQ(lumarc::testing::ReadFile(path), kOld);
            }
            checkRefused();
            continue;
        }
        EXPECT_FALSE(outcome.failure.thrown) << outcome.failure.text;
        // The path holds a file of its own now: no link, no name shared with another file.
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_nlink, 1u);
        checkWritten(path);
        if (c.planted == Planted::LinkToFile || c.planted == Planted::SecondName) {
            EXPECT_EQ(lumarc::testing::ReadFile(victim), kOld);
        }
        if (c.planted == Planted::DanglingLink) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
        }
        // Nothing else is left beside it (no temporary).
        size_t entries = 0;
        for (const auto &entry : fs::directory_iterator(folder))
            entries += entry.path().filename().string().find(c.name) == 0 ? 1 : 0;
        EXPECT_EQ(entries,
                  c.planted == Planted::LinkToFile || c.planted == Planted::SecondName ? 2u : 1u);
    }
}

class OutputFile : public SampleTest {};

TEST_F(OutputFile, AWorkspaceDocumentIsWrittenByTheRulesOfEveryFile) {
    AdXMLBucketFormatter writer(alice_);
    writer.FormatBucket(L"Personal Queries/Written & kept", 4, nullptr, 0);
    const std::string expected = AsUtf8Document(writer.WriteToString());
    WriteOverEveryKindOfTarget([&](const std::string &path) { writer.WriteToFile(Wide(path)); },
                               [&](const std::string &path) {
                                   const std::string content = lumarc::testing::ReadFile(path);
                                   EXPECT_EQ(content, expected);
                                   EXPECT_EQ(Lint(content, "workspace.xsd"), "");
                               },
                               [] {});
}

TEST_F(OutputFile, ARecordPageIsWrittenByTheRulesOfEveryFileAndARefusalTakesNoRecords) {
    AdEntityDef *defect = GetEntityDef(alice_, L"Defect");
    const std::string elsewhere = lumarc::testing::MakeScratchDir("elsewhere");
    std::unique_ptr<AdXMLRecordFormatter> writer;
    int refused = 0;
    WriteOverEveryKindOfTarget(
        [&](const std::string &path) {
            AdQueryDefPtr query = BuildQueryDef(alice_, defect, 0);
            query->BuildField(defect->GetFieldPath(L"headline", 0));
            writer = std::make_unique<AdXMLRecordFormatter>(alice_);
            writer->FormatRecord(BuildResultSet(alice_, query));
            writer->WriteToFile(Wide(path), 100);
        },
        [&](const std::string &path) {
            const std::string content = lumarc::testing::ReadFile(path);
            EXPECT_EQ(content.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u);
            EXPECT_EQ(Lint(content, "record.xsd"), "");
            EXPECT_EQ(ReadRecords(alice_, Wide(content)).size(), 4u);
            EXPECT_FALSE(writer->HasNext());
        },
        [&] {
            // The page is still to be written, all four sample Defects of it.
            ASSERT_TRUE(writer->HasNext());
            const std::string page = elsewhere + "/page" + std::to_string(++refused) + ".xml";
            writer->WriteToFile(Wide(page), 100);
            EXPECT_EQ(ReadRecords(alice_, Wide(lumarc::testing::ReadFile(page))).size(), 4u);
        });
}

// A write killed half-way leaves its temporary with no writer holding it: the next write of the
// same name removes such leftovers, and nothing else - not a temporary a live write still holds
// (its lock), not a person's file named as temporaries once were, not another file's temporary,
// not a link in a temporary's place nor what it leads to.
TEST_F(OutputFile, TheNextWriteOfANameRemovesOnlyTheLeftoversOfKilledWrites) {
    const std::string folder = lumarc::testing::MakeScratchDir("leftovers");
    const std::string path = folder + "/items.xml";
    const std::vector<std::string> slots = lumarc::files::TemporaryPaths(path);
    const auto nameOf = [](const std::string &file) { return fs::path(file).filename().string(); };
    for (const size_t slot : {0, 2, 15})
        lumarc::testing::WriteFile(slots[slot], "<half");
    const std::set<std::string> kept = {
        nameOf(slots[1]), // held by a write that still runs
        nameOf(slots[3]), // a link to the victim
        "items.xml.part0",
        "items.xml.part42",
        "items.xml.part999999",
        "items.xml.partial",
        nameOf(lumarc::files::TemporaryPaths(folder + "/other.xml")[0]),
        "victim"};
    for (const std::string &name : kept)
        if (name != nameOf(slots[3]))
            lumarc::testing::WriteFile(folder + "/" + name, "kept");
    fs::create_symlink(folder + "/victim", slots[3]);
    const int held = ::open(slots[1].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    AdXMLBucketFormatter writer(alice_);
    writer.FormatBucket(L"Personal Queries/Written & kept", 4, nullptr, 0);
    const Failure failure = FailureOf([&] { writer.WriteToFile(Wide(path)); });
    ::close(held);
    EXPECT_FALSE(failure.thrown) << failure.text;

    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    std::set<std::string> expected = kept;
    expected.insert("items.xml");
    EXPECT_EQ(names, expected);
    for (const std::string &name : kept)
        EXPECT_EQ(lumarc::testing::ReadFile(folder + "/" + name), "kept") << name;
    EXPECT_EQ(Lint(lumarc::testing::ReadFile(path), "workspace.xsd"), "");
}

} // namespace
