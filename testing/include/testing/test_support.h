// Helpers for tests: the private home folder of the test process, scratch files and running
// outside programs (perl, xmllint, python3, sqlite3) as the checkers of what we write.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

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

// Runs `work` in a forked child acting as the user and group `user` (no supplementary groups),
// as another user of the same machine would; `work` answers 0 or an errno. Its answer, or -1 when
// the child could not change its user (the test program is not run as root). A descriptor opened
// before the call reaches a folder the other user could not pass to.
int AsUser(unsigned user, const std::function<int()> &work);

} // namespace lumarc::testing
