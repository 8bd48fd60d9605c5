// Helpers for tests: the private home folder of the test process, scratch files and running
// outside programs (perl, xmllint, python3, sqlite3) as the checkers of what we write.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace lumarc::testing {

// The $LUMARC_HOME the test main made for the running test (removed when the test ends).
const std::string &TestHome();

// A fresh empty folder below the test home.
std::string MakeScratchDir(const std::string &name);

std::string ReadFile(const std::string &path);

// `text` (UTF-8) as a JSON string literal, for the input of a Python checker.
std::string JsonString(const std::string &text);
void WriteFile(const std::string &path, const std::string &content);

// The lines of a program's output, each without its newline; a last line without one is kept.
std::vector<std::string> SplitLines(const std::string &text);

// The Python interpreter the build found (the real one, not a version manager's shim). A check
// that asks Python about many inputs starts it once with all of them.
const std::string &Python();

struct ProcessResult {
    int status = -1; // exit status, or -1 when the program could not be run or was killed
    int signal = 0;  // the signal that ended the program, 0 when it exited
    std::string out;
    std::string err; // also says why when the program could not be run or did not end in time
    bool timedOut = false;
};

// How long RunProcess waits for a program unless told otherwise: well inside a test's own limit,
// so a program that hangs fails its test with a message rather than stopping the test program.
constexpr std::chrono::seconds kProcessTimeLimit{60};

// Runs a program with an argument vector (no shell), feeding `input` to its standard input.
// `env` entries "NAME=value" are added to the current environment. A program still running after
// `limit` is killed (with whatever it started in its process group) and reported as timed out.
ProcessResult RunProcess(const std::vector<std::string> &argv, const std::string &input = "",
                         const std::vector<std::string> &env = {},
                         std::chrono::seconds limit = kProcessTimeLimit);

// The user nobody, in none of the test's groups: another user of a shared folder.
constexpr unsigned kNobody = 65534;

// A forked child acting as another user of the same machine - uid `user`, gid `group` and exactly
// the supplementary `groups` - that runs `work` (which answers 0 or an errno, never negative)
// while the test goes on; Answer() waits for it, and so does the destructor. A descriptor opened
// before the child was made reaches a folder the other user could not pass to.
class AsOtherUser {
public:
    // Answer()'s words when the child could not act as that user (the test program is not run
    // as root), or gave no answer.
    static constexpr int kCannot = -2;
    static constexpr int kNoAnswer = -1;

    AsOtherUser(uid_t user, gid_t group, const std::vector<gid_t> &groups,
                const std::function<int()> &work);
    ~AsOtherUser();
    AsOtherUser(const AsOtherUser &) = delete;
    AsOtherUser &operator=(const AsOtherUser &) = delete;

    // Waits for the child's answer.
    int Answer();

private:
    pid_t m_child = -1;
    int m_answer = -1;
    int m_result = kNoAnswer;
};

// Runs `work` as AsOtherUser does, acting as the user and group `user` (no supplementary groups),
// and waits for it: its answer, or -1 when the child could not change its user.
int AsUser(unsigned user, const std::function<int()> &work);

} // namespace lumarc::testing
