// Runs read_mail.py on mail files and decodes what it prints.
#include "mail_reader.h"

#include "lumarc/text.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <sstream>

namespace lumarc::inet::testing {
namespace {

// Turns pairs of hex digits into bytes: "c3bc" gives the two bytes 0xC3 0xBC, the UTF-8 form of
// "ü". Digits are needed, as std::stoi throws on a pair such as "zz".
std::string Unhex(const std::string &hex) {
    std::string bytes;
    // Comparing i + 1 leaves out an odd last digit and copes with an empty string, where size() -
    // 1 would wrap round.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace

// Gives the same empty text for a field that is missing, null or empty; Has() tells an empty one
// from the other two.
std::wstring ReadMail::Field(const std::string &name) const {
    auto found = fields.find(name);
    return found == fields.end() || !found->second ? std::wstring() : *found->second;
}

bool ReadMail::Has(const std::string &name) const {
    auto found = fields.find(name);
    return found != fields.end() && found->second.has_value();
}

// Starts python once for all paths and parses tab-separated lines, with names plain and values in
// hex. Callers match results to paths by index.
std::vector<ReadMail> ReadWithPython(const std::vector<std::string> &paths) {
    std::vector<std::string> argv = {lumarc::testing::Python(), MAIL_READER_SCRIPT};
    argv.insert(argv.end(), paths.begin(), paths.end());
    auto run = lumarc::testing::RunProcess(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<ReadMail> mails;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "mail") {
            mails.emplace_back();
            continue;
        }
        // Without a mail begun, back() on the empty vector would be undefined.
        if (mails.empty())
            continue;
        std::vector<std::string> parts;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            parts.push_back(cell);
        if (parts.size() == 3 && parts[0] == "attachment") {
            mails.back().attachments.emplace_back(lumarc::text::FromUtf8(Unhex(parts[1])),
                                                  Unhex(parts[2]));
        } else if (parts.size() >= 1) {
            // std::getline yields no cell after a trailing tab, so "Subject" and a tab give one
            // part, taken as an empty value.
            std::string value = parts.size() > 1 ? parts[1] : "";
            // A dash is no hex digit, so it can mark a null field without being mistaken for a
            // value.
            if (value == "-")
                mails.back().fields[parts[0]] = std::nullopt;
            else
                mails.back().fields[parts[0]] = lumarc::text::FromUtf8(Unhex(value));
        }
    }
    EXPECT_EQ(mails.size(), paths.size());
    return mails;
}

std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> files;
    // A folder that cannot be opened, such as one not yet created, counts as empty.
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                files.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    // readdir promises no order, and callers compare whole lists.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace lumarc::inet::testing
