// Test support for glyphaudit: the sample installation in a connection set of its own, runs of
// the program in-process and as a child, and direct writes of bad text into the sample database.
#pragma once

#include <string>
#include <vector>

namespace glyphaudit_test {

// The connection set the tests use; upper case, as the program upper-cases the typed name.
extern const char kSet[];
extern const char kDatabase[];

// Builds the sample installation for the running test (once, whatever the calls).
void UseSampleStore();

struct Outcome {
    int status = -1;
    std::string out; // the console output as UTF-8
};

// RUMain with "glyphaudit" and `words`, the console captured.
Outcome RunInProcess(const std::vector<std::string> &words, const std::string &input = "");
// The program as a child process; its standard output.
Outcome RunChild(const std::vector<std::string> &words, const std::string &input = "",
                 const std::vector<std::string> &env = {});

// The analyze_tables words for the admin account: set, database, login, password, code page,
// output file, then `rest`.
std::vector<std::string> AnalyzeWords(const std::string &codePage, const std::string &output,
                                      const std::vector<std::string> &rest,
                                      const std::string &database = kDatabase);

// Runs `sql` on the sample database with the texts bound to ?1, ?2 ... (UTF-8).
void Sql(const std::string &sql, const std::vector<std::string> &texts = {},
         const std::string &database = kDatabase);
// A path for a report file in a fresh scratch folder (the file does not exist).
std::string ReportPath(const std::string &name);

// Runs python3 with `script` and `args`, feeding `input`; fails the test when python fails.
std::string Python(const std::string &script, const std::vector<std::string> &args,
                   const std::string &input = "");

bool Contains(const std::string &text, const std::string &part);

} // namespace glyphaudit_test
