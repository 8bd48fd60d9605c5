// javaferry loaded by a host in a child process, over scratch installations whose preload rows
// are stub libraries that log their own load and unload: the order of loading and freeing, the
// three places each library is looked for, and the ways a load ends the process.
#include "support/scratch_installation.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace javaferry::testing {
namespace {

using Folder = ScratchInstallation::Folder;

const char kFatalSuffix[] = "\".\nCheck that Lumarc is installed properly.\n";
const int kFatalExitStatus = 255; // exit(-1) as the system reports it

struct HostRun {
    int status;
    std::string out;
    std::string err;
    std::string log;
};

// mode "exit": load javaferry and end the process; "unload": load and unload it twice.
HostRun RunHost(const ScratchInstallation &installation, const char *mode = "exit",
                const std::string &javaferry = "") {
    const std::string log = installation.Root() + "/debug.log";
    auto result = lumarc::testing::RunProcess(
        {JAVAFERRY_TEST_HOST, javaferry.empty() ? installation.Javaferry() : javaferry, mode}, "",
        {"LUMARC_DEBUG_LOG=" + log, "LD_LIBRARY_PATH=" + installation.SystemSearchDir()});
    std::string text = std::filesystem::exists(log) ? lumarc::testing::ReadFile(log) : "";
    return {result.status, result.out, result.err, text};
}

// Where each preload row is loaded from, and what failed before it was, in a normal run.
struct RowOutcome {
    std::string path;
    std::string failures; // debugger lines written while looking for it
};

std::vector<RowOutcome> DefaultOutcomes(const ScratchInstallation &installation) {
    std::vector<RowOutcome> outcomes;
    for (const PreloadRow &row : PreloadRows())
        outcomes.push_back({installation.PathOf(ScratchInstallation::HomeOf(row), row.file), ""});
    return outcomes;
}

// The debugger output of loading rows [0, count): each file logs its load once, even a file
// that stands on two rows.
std::string ExpectedLoads(const std::vector<RowOutcome> &rows, size_t count) {
    std::string log;
    std::map<std::string, int> loaded;
    for (size_t i = 0; i < count; ++i) {
        log += rows[i].failures;
        if (loaded[rows[i].path]++ == 0)
            log += "loaded " + rows[i].path + "\n";
    }
    return log;
}

// The "Freeing library" lines of the unload: the bridge first, then the rows from the last to
// the first.
std::vector<std::string> FreedInOrder(const std::vector<RowOutcome> &rows,
                                      const std::string &bridge) {
    std::vector<std::string> freed = {bridge};
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        freed.push_back(row->path);
    return freed;
}

// The debugger output of the unload at the end of the process: each file unloads as soon as the
// last row that holds it is freed.
std::string ExpectedFreesAtExit(const std::vector<RowOutcome> &rows, const std::string &bridge) {
    std::map<std::string, int> references;
    for (const RowOutcome &row : rows)
        ++references[row.path];
    std::string log;
    for (const std::string &path : FreedInOrder(rows, bridge)) {
        log += "Freeing library " + path + "\n";
        if (references.count(path) && --references[path] == 0)
            log += "unloaded " + path + "\n";
    }
    return log;
}

// A host that loads javaferry and ends the process.
std::string ExpectedExitRun(const std::vector<RowOutcome> &rows, const std::string &bridge) {
    return "host: loading\n" + ExpectedLoads(rows, rows.size()) + "host: loaded\n" +
           "host: exiting\n" + ExpectedFreesAtExit(rows, bridge);
}

TEST(LibraryLoader, LoadsTheRowsInOrderThenTheBridgeAndFreesAllInReverseAtExit) {
    ScratchInstallation installation("order");
    installation.PlaceAllRows(BridgeLibrary());
    const std::string bridge = installation.PathOf(Folder::Common, "liblmjniproxy.so");

    HostRun run = RunHost(installation);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.log, ExpectedExitRun(DefaultOutcomes(installation), bridge));
}

TEST(LibraryLoader, FindsTheInstallationFromItsOwnFileWhateverItIsCalled) {
    // Neither the host program (in the build tree) nor the current folder says where the
    // installation is, and no module named "javaferry" is loaded: only javaferry's own file does.
    ScratchInstallation installation("renamed");
    installation.PlaceAllRows(BridgeLibrary());
    const std::string renamed = installation.PathOf(Folder::Product, "libjnibridge.so");
    std::filesystem::rename(installation.Javaferry(), renamed);

    HostRun run = RunHost(installation, "exit", renamed);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.log, ExpectedExitRun(DefaultOutcomes(installation),
                                       installation.PathOf(Folder::Common, "liblmjniproxy.so")));
}

TEST(LibraryLoader, UnloadFreesEverythingAndLoadingAgainRunsTheWholeLoadAgain) {
    ScratchInstallation installation("reload");
    installation.PlaceAllRows(BridgeLibrary());
    const std::vector<RowOutcome> rows = DefaultOutcomes(installation);

    HostRun run = RunHost(installation, "unload");
    ASSERT_EQ(run.status, 0) << run.err;

    // The frees come in reverse order, but the system finishes unloading a library freed while
    // javaferry itself is being unloaded only when that unload is over, in an order of its own:
    // every stub must have unloaded, once, before the host regains control.
    std::string freeing;
    for (const std::string &path :
         FreedInOrder(rows, installation.PathOf(Folder::Common, "liblmjniproxy.so")))
        freeing += "Freeing library " + path + "\n";
    std::set<std::string> files;
    for (const RowOutcome &row : rows)
        files.insert(row.path);
    std::multiset<std::string> unloads;
    for (const std::string &file : files)
        unloads.insert("unloaded " + file);

    const std::string start = "host: loading\n" + ExpectedLoads(rows, rows.size()) +
                              "host: loaded\nhost: unloading\n" + freeing;
    size_t at = 0;
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle + 1));
        ASSERT_EQ(run.log.compare(at, start.size(), start), 0) << run.log.substr(at);
        at += start.size();
        const size_t end = run.log.find("host: unloaded\n", at);
        ASSERT_NE(end, std::string::npos);
        std::multiset<std::string> seen;
        std::istringstream lines(run.log.substr(at, end - at));
        for (std::string line; std::getline(lines, line);)
            seen.insert(line);
        EXPECT_EQ(seen, unloads);
        at = end + std::strlen("host: unloaded\n");
    }
    EXPECT_EQ(at, run.log.size());
}

struct SearchCase {
    const char *name;
    void (*arrange)(ScratchInstallation &, const std::string &file);
    Folder loadedFrom;
    bool productFileFails;
};

const SearchCase kSearchCases[] = {
    {"ProductFolderBeforeCommonFolder",
     [](ScratchInstallation &i, const std::string &file) { i.PlaceStub(Folder::Product, file); },
     Folder::Product, false},
    {"CommonFolderWhenTheProductFolderLacksIt", [](ScratchInstallation &, const std::string &) {},
     Folder::Common, false},
    {"SystemSearchWhenNeitherFolderHasIt",
     [](ScratchInstallation &i, const std::string &file) {
         i.Remove(Folder::Common, file);
         i.PlaceStub(Folder::SystemSearch, file);
     },
     Folder::SystemSearch, false},
    {"UnloadableProductFileIsReportedAndPassedOver",
     [](ScratchInstallation &i, const std::string &file) { i.PlaceGarbage(Folder::Product, file); },
     Folder::Common, true},
};

// Cases print as their names in test listings.
void PrintTo(const SearchCase &c, std::ostream *out) { *out << c.name; }

class SearchPlaces : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchPlaces, FindTheRowWhereExpected) {
    const SearchCase &c = GetParam();
    ScratchInstallation installation(c.name);
    const PreloadRow &row = PreloadRows()[8]; // liblmstrutil.so, an ordinary common library
    installation.PlaceAllRows(BridgeLibrary());
    c.arrange(installation, row.file);

    std::vector<RowOutcome> rows = DefaultOutcomes(installation);
    rows[8].path = installation.PathOf(c.loadedFrom, row.file);
    if (c.productFileFails)
        rows[8].failures =
            "Failed load " + installation.PathOf(Folder::Product, row.file) + ", error is 126";

    HostRun run = RunHost(installation);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.log,
              ExpectedExitRun(rows, installation.PathOf(Folder::Common, "liblmjniproxy.so")));
}

INSTANTIATE_TEST_SUITE_P(LibraryLoader, SearchPlaces, ::testing::ValuesIn(kSearchCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct FatalCase {
    const char *name;
    void (*arrange)(ScratchInstallation &);
    size_t rowsLoadedFirst;
    std::string (*failures)(const ScratchInstallation &); // debugger lines of the failed search
    const char *missing;                                  // what the fatal text names
};

const FatalCase kFatalCases[] = {
    {"LibraryInNoPlace",
     [](ScratchInstallation &i) { i.Remove(Folder::Common, "liblmstrutil.so"); }, 8,
     [](const ScratchInstallation &) {
         return std::string("Failed load liblmstrutil.so, error is 126");
     },
     "liblmstrutil.so"},
    {"LibraryFilesThatDoNotLoad",
     [](ScratchInstallation &i) {
         i.PlaceGarbage(Folder::Product, "liblmstrutil.so");
         i.PlaceGarbage(Folder::Common, "liblmstrutil.so");
     },
     8,
     [](const ScratchInstallation &i) {
         return "Failed load " + i.PathOf(Folder::Product, "liblmstrutil.so") +
                ", error is 126Failed load " + i.PathOf(Folder::Common, "liblmstrutil.so") +
                ", error is 126Failed load liblmstrutil.so, error is 126";
     },
     "liblmstrutil.so"},
    {"BridgeInNoPlace",
     [](ScratchInstallation &i) { i.Remove(Folder::Common, "liblmjniproxy.so"); }, 52,
     [](const ScratchInstallation &) {
         return std::string("Failed load liblmjniproxy.so, error is 126");
     },
     "liblmjniproxy.so"},
    // The gapped bridge lacks LMAdminSession.Logon (binding order 5) and a later entry point;
    // only the first in binding order is named.
    {"EntryPointMissingFromTheBridge",
     [](ScratchInstallation &i) {
         i.PlaceCopy(Folder::Common, "liblmjniproxy.so", GappedBridgeLibrary());
     },
     52, [](const ScratchInstallation &) { return std::string(); },
     "Java_com_velmora_lumarc_lmjni_LMAdminSession_Logon"},
};

void PrintTo(const FatalCase &c, std::ostream *out) { *out << c.name; }

class FatalLoad : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalLoad, EndsTheProcessNamingWhatIsMissingAndFreesNothing) {
    const FatalCase &c = GetParam();
    ScratchInstallation installation(c.name);
    installation.PlaceAllRows(BridgeLibrary());
    c.arrange(installation);

    HostRun run = RunHost(installation);
    EXPECT_EQ(run.status, kFatalExitStatus) << run.err;
    EXPECT_EQ(run.out, std::string("Could not load library \"") + c.missing + kFatalSuffix);

    const std::string expectedStart =
        "host: loading\n" + ExpectedLoads(DefaultOutcomes(installation), c.rowsLoadedFirst) +
        c.failures(installation);
    EXPECT_EQ(run.log.substr(0, expectedStart.size()), expectedStart) << run.log;
    // The process ends inside the load: the host never gets control back, and javaferry frees
    // nothing (the system's own teardown of the process may still unload the stubs).
    const std::string rest = run.log.substr(std::min(expectedStart.size(), run.log.size()));
    EXPECT_EQ(rest.find("Failed load"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("Freeing library"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("host: loaded"), std::string::npos) << rest;
}

INSTANTIATE_TEST_SUITE_P(LibraryLoader, FatalLoad, ::testing::ValuesIn(kFatalCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace javaferry::testing
