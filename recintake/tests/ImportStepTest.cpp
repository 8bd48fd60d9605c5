// What one import step makes permanent together, and how imports that run at once are ordered:
// separate processes (the probe program) import packets, stopped, held or killed at the store's
// switch points, and the sqlite3 shell reads what the file holds afterwards.
#include "ImportFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <thread>

extern char **environ;

namespace recintake::testing {
namespace {

// A run of the probe program in a process group of its own, its output in a file. The test sees
// it stop at an armed switch point, continues it and waits for its end; every wait is bounded by
// the time limit of the test support's programs.
class Probe {
public:
    Probe(const std::vector<std::string> &packets, const std::string &storeSwitches,
          const std::string &output)
        : output_(output) {
        std::vector<std::string> args = {RECINTAKE_IMPORT_PROBE};
        args.insert(args.end(), packets.begin(), packets.end());
        std::vector<std::string> env;
        for (char **entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("ASAN_OPTIONS=", 0) != 0 &&
                text.rfind("LUMARC_STORE_FAIL=", 0) != 0)
                env.push_back(text);
        }
        env.push_back("LD_PRELOAD=" LUMARC_SWITCHES_PRELOAD);
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        env.push_back("LUMARC_STORE_FAIL=" + storeSwitches);
        std::vector<char *> argv, envp;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (std::string &entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Probe() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    // True once the program stopped at its armed point; false when it ended (or did not stop in
    // time: it is then killed).
    bool WaitStopped() {
        int status = 0;
        if (!Await(WUNTRACED, status))
            return false;
        if (WIFSTOPPED(status))
            return true;
        Ended(status);
        return false;
    }

    void Continue() { ::kill(pid_, SIGCONT); }

    // The program's exit status, 128 + the signal that ended it, or -1 when it did not end in
    // time (it is then killed).
    int Wait() {
        int status = 0;
        while (pid_ > 0) {
            if (!Await(0, status))
                return -1;
            if (!WIFSTOPPED(status)) {
                Ended(status);
                break;
            }
        }
        return end_;
    }

    std::string Output() const { return lumarc::testing::ReadFile(output_); }

private:
    bool Await(int options, int &status) {
        if (pid_ <= 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + lumarc::testing::kProcessTimeLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            pid_t done = ::waitpid(pid_, &status, options | WNOHANG);
            if (done == pid_)
                return true;
            if (done < 0) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "the probe did not stop or end within "
                      << lumarc::testing::kProcessTimeLimit.count() << " s: " << Output();
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return false;
    }
    void Ended(int status) {
        end_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
    }

    std::string output_;
    pid_t pid_ = -1;
    int end_ = -1;
};

// The counts of the probe's last line, "created N updated M" ({-1, -1} when it has none).
std::pair<int, int> Done(const std::string &output) {
    int created = -1, updated = -1;
    const size_t at = output.rfind("created ");
    if (at != std::string::npos)
        std::sscanf(output.c_str() + at, "created %d updated %d", &created, &updated);
    return {created, updated};
}

class ImportStep : public ImportTest {
protected:
    std::string PacketFile(const std::string &name, const std::string &xml) {
        const std::string path = lumarc::testing::MakeScratchDir("step-" + name) + "/" + name;
        lumarc::testing::WriteFile(path, xml);
        return path;
    }
    std::string OutputFile(const std::string &name) {
        return lumarc::testing::MakeScratchDir("out-" + name) + "/output.txt";
    }
};

std::string HistoryLine(const std::string &comment) {
    return "1\t2020-01-02 03:04:05\tolduser\tModify\tSubmitted\tSubmitted\t" + comment;
}

// An update, stopped or failing at each point of its way: the record's new values and its history
// line are found both or neither, never the one without the other.
TEST_F(ImportStep, AnUpdateAndItsHistoryLineAreBothThereOrNeither) {
    ASSERT_EQ(Import(ConfigPacket(Config{})), "");
    Config update;
    update.flags = {{"updaterecord", "TRUE"}, {"updateinsert", "FALSE"}};
    const std::string config = PacketFile("config.xml", ConfigPacket(update));
    struct Case {
        std::string name;
        std::string switches; // what the store's switches do to the updating process
        std::string end;      // the probe's last answer, or "killed"
        bool changed;         // whether the update stands afterwards
    };
    const Case cases[] = {
        {"killed-writing-the-record", "kill@Commit:1", "killed", false},
        {"killed-writing-the-history", "kill@ImportHistory:1", "killed", false},
        {"history-refused", "ImportHistory:1", "refused", false},
        {"left-alone", "", "imported", true},
    };
    for (const Case &run : cases) {
        SCOPED_TRACE(run.name);
        const std::string headline = "step-" + run.name;
        ASSERT_EQ(Import(DataPacket({{{"headline", headline}}})), "");
        auto stored = [&] {
            return Sql("SELECT d.row_version || '|' || d.severity || '|' || (SELECT count(*) FROM "
                       "history h WHERE h.entity_dbid = d.dbid) FROM Defect d WHERE d.headline = "
                       "'" +
                       headline + "';");
        };
        ASSERT_EQ(stored(), "1|3-Average|0\n");
        const std::string data = PacketFile(
            run.name + ".xml", DataPacket({{{"headline", headline},
                                            {"severity", "2-Major"},
                                            {"history", HistoryLine("severity raised")}}}));
        Probe probe({config, data}, run.switches, OutputFile(run.name));
        const int end = probe.Wait();
        const std::string output = probe.Output();
        if (run.end == "killed") {
            EXPECT_EQ(end, 128 + SIGKILL) << output;
        } else {
            EXPECT_EQ(end, 0) << output;
            EXPECT_EQ(output.rfind("imported\n" + run.end, 0), 0u) << output;
        }
        EXPECT_EQ(stored(), run.changed ? "2|2-Major|1\n" : "1|3-Average|0\n") << output;
    }
}

// Processes importing one update-or-insert packet at once, round after round. In each round the
// first is held after its lookup found nothing and before it creates, and the second where it
// first asks for the write lock, until both are held; a third runs freely. Each original id is
// then stored once, every import's history line is there, and the imports together say they
// created each record once.
TEST_F(ImportStep, UpdateOrInsertImportsRunAtOnceStoreEachOriginalIdOnce) {
    Config config;
    config.flags = {{"updaterecord", "TRUE"}, {"updateinsert", "TRUE"}};
    const std::string configFile = PacketFile("config.xml", ConfigPacket(config));
    constexpr int kRecords = 12;
    constexpr int kRounds = 3;
    const char *const holds[] = {"stop@BuildEntity:1", "stop@BeginWrite:1", ""};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string prefix = "at-once-" + std::to_string(round) + "-";
        std::vector<Fields> records;
        for (int i = 0; i < kRecords; ++i)
            records.push_back({{"headline", prefix + std::to_string(i)},
                               {"priority", std::to_string(1 + i % 5)},
                               {"history", HistoryLine("round " + std::to_string(round))}});
        const std::string data =
            PacketFile("data-" + std::to_string(round) + ".xml", DataPacket(records));
        std::vector<std::unique_ptr<Probe>> probes;
        for (const char *hold : holds) {
            probes.push_back(std::make_unique<Probe>(
                std::vector<std::string>{configFile, data}, hold,
                OutputFile(std::to_string(round) + "-" + std::to_string(probes.size()))));
            if (*hold != '\0') {
                ASSERT_TRUE(probes.back()->WaitStopped())
                    << hold << " did not stop: " << probes.back()->Output();
            }
        }
        for (auto &probe : probes)
            probe->Continue();
        int created = 0;
        for (auto &probe : probes) {
            EXPECT_EQ(probe->Wait(), 0) << probe->Output();
            const std::string output = probe->Output();
            EXPECT_EQ(output.rfind("imported\nimported\ncreated ", 0), 0u) << output;
            const auto [made, changed] = Done(output);
            EXPECT_EQ(made + changed, kRecords) << output;
            created += made;
        }
        EXPECT_EQ(created, kRecords);
        EXPECT_EQ(Sql("SELECT count(*) || '|' || count(DISTINCT headline) FROM Defect WHERE "
                      "headline LIKE '" +
                      prefix + "%';"),
                  std::to_string(kRecords) + "|" + std::to_string(kRecords) + "\n");
        // One history line of each import on every record, none elsewhere.
        EXPECT_EQ(Sql("SELECT d.headline FROM Defect d LEFT JOIN history h ON h.entity_dbid = "
                      "d.dbid AND h.user_name = 'olduser' WHERE d.headline LIKE '" +
                      prefix + "%' GROUP BY d.dbid HAVING count(h.entity_dbid) <> " +
                      std::to_string(std::size(holds)) + ";"),
                  "");
    }
}

} // namespace
} // namespace recintake::testing
