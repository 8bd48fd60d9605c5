// Helpers for tests: the private home folder of the test process, scratch files and running
// outside programs (perl, xmllint, python3, sqlite3) as the checkers of what we write.
#pragma once

#include <string>
#include <vector>

namespace lumarc::testing {

// The $LUMARC_HOME the test main created for this process (removed when the process ends).
const std::string &TestHome();

// A fresh empty folder below the test home.
std::string MakeScratchDir(const std::string &name);

std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &content);

struct ProcessResult {
    int status = -1; // exit status, or -1 when the program could not be run or was killed
    std::string out;
    std::string err;
};

// Runs a program with an argument vector (no shell), feeding `input` to its standard input.
// `env` entries "NAME=value" are added to the current environment.
ProcessResult RunProcess(const std::vector<std::string> &argv, const std::string &input = "",
                         const std::vector<std::string> &env = {});

} // namespace lumarc::testing
