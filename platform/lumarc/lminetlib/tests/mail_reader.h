// The tests' outside judge of mail files: python3's email package reads a file and the fields
// it sees come back as texts (see read_mail.py).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::inet::testing {

struct ReadMail {
    std::map<std::string, std::optional<std::wstring>> fields;     // "From", "Subject", "body", ...
    std::vector<std::pair<std::wstring, std::string>> attachments; // file name, content
    std::wstring Field(const std::string &name) const;             // "" when absent
    bool Has(const std::string &name) const;
};

// Reads each file with python3 (fails the test when python cannot read them).
std::vector<ReadMail> ReadWithPython(const std::vector<std::string> &paths);

// The files of a folder (not hidden ones), sorted.
std::vector<std::string> FilesIn(const std::string &folder);

} // namespace lumarc::inet::testing
