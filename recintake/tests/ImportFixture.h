// The fixture of recintake's import tests: the sample installation, alice's session on SAMPL, an
// importer on it, packet builders whose every packet xmllint checks before it is imported, and
// the sqlite3 shell reading the results back from the database file.
#pragma once

#include "AdImporter.h"

#include <lmmetadata.h>
#include <lmuserdata.h>

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace recintake::testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Escapes a value for a field element; TAB and line feed as references, as hosts write them.
inline std::string Esc(const std::string &value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#x9;";
            break;
        case '\n':
            out += "&#xA;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

inline std::string RecordXml(const Fields &fields, bool pretty = false) {
    std::string nl = pretty ? "\n    " : "";
    std::string out = std::string(pretty ? "  " : "") + "<record>";
    for (const auto &field : fields)
        out += nl + "<field name=\"" + field.first + "\">" + Esc(field.second) + "</field>";
    out += std::string(pretty ? "\n  " : "") + "</record>" + (pretty ? "\n" : "");
    return out;
}

inline std::string DataPacket(const std::vector<Fields> &records, bool pretty = false) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    out += pretty ? "\n<records>\n" : "<records>";
    for (const Fields &record : records)
        out += RecordXml(record, pretty);
    return out + "</records>";
}

struct Config {
    std::string recordType = "Defect";
    std::string originalId = "headline";
    std::string duplicateId;
    std::string importData = "record";
    std::map<std::string, std::string> flags;                 // importstate, updaterecord, ...
    std::vector<std::pair<std::string, std::string>> mapping; // target -> reference field
};

inline std::string ConfigPacket(const Config &config) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n";
    out += "  <record_type name=\"" + config.recordType + "\"/>\n";
    out += "  <original_id name=\"" + config.originalId + "\"/>\n";
    if (!config.duplicateId.empty())
        out += "  <duplicate_id name=\"" + config.duplicateId + "\"/>\n";
    out += "  <import_data name=\"" + config.importData + "\"/>\n";
    for (const auto &flag : config.flags)
        out += "  <" + flag.first + " name=\"" + flag.second + "\"/>\n";
    if (!config.mapping.empty()) {
        out += "  <record_reference_mapping_list>\n";
        for (const auto &pair : config.mapping)
            out += "    <entry target_field=\"" + pair.first + "\" reference_field=\"" +
                   pair.second + "\"/>\n";
        out += "  </record_reference_mapping_list>\n";
    }
    return out + "</configuration>\n";
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumarc::store::testing::SampleStore();
        session_ = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
        importer_.SetSession(session_);
        database_ = lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase);
        // Attachment files of the tests live in scratch folders, which this one holds.
        attachmentFolder_ = lumarc::testing::TestHome() + "/scratch";
        std::filesystem::create_directories(attachmentFolder_);
        importer_.SetAttachmentFolder(lumarc::text::FromUtf8(attachmentFolder_).c_str());
    }

    // Imports a packet after xmllint has accepted it; gives the importer's answer as UTF-8.
    std::string Import(const std::string &xml) {
        std::string path = lumarc::testing::MakeScratchDir("packets") + "/packet.xml";
        lumarc::testing::WriteFile(path, xml);
        auto lint = lumarc::testing::RunProcess({"xmllint", "--noout", path});
        EXPECT_EQ(lint.status, 0) << lint.err << xml;
        return ImportUnchecked(xml);
    }

    // Imports a packet without asking xmllint (one built to be more than a reader should take).
    std::string ImportUnchecked(const std::string &xml) {
        std::wstring wide = lumarc::text::FromUtf8(xml);
        return lumarc::text::ToUtf8(importer_.Import(wide.c_str()).GetString());
    }

    std::string Sql(const std::string &sql) const {
        return lumarc::store::testing::Sqlite3(database_, sql);
    }

    // One column of the Defect whose headline is given, as the file holds it.
    std::string DefectColumn(const std::string &headline, const std::string &column) const {
        return Sql("SELECT " + column + " FROM Defect WHERE headline = '" + headline + "';");
    }

    std::string DefectDbId(const std::string &headline) const {
        std::string dbid = DefectColumn(headline, "dbid");
        if (!dbid.empty() && dbid.back() == '\n')
            dbid.pop_back();
        return dbid;
    }

    AdSessionPtr session_;
    AdImporter importer_;
    std::string attachmentFolder_;
    std::filesystem::path database_;
};

// The text of one of recintake's messages with its parameters, as the tests expect it.
inline std::string Expected(std::string text,
                            const std::vector<std::pair<std::string, std::string>> &params) {
    for (const auto &param : params) {
        std::string placeholder = "%_" + param.first + "_%";
        size_t at = text.find(placeholder);
        if (at != std::string::npos)
            text.replace(at, placeholder.size(), param.second);
    }
    return text;
}

} // namespace recintake::testing
