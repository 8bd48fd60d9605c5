// The shared fixture of lmquery's tests: the sample installation, alice's session on SAMPL, the
// Defect record type, reading every row of a result set as text, and a definition's archive form.
#pragma once

#include "QueryErrors.h"
#include "lmmetadata.h"
#include "lmquery.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/ReadingConnection.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/testing/QueryWorkers.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <AdArchive.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace lumarc::query::testing {

namespace sample = store::sample;
using metadata::testing::FailureOf;
using metadata::testing::MessageOf;

using Rows = std::vector<std::vector<std::wstring>>;

inline std::string Narrow(const std::wstring &text) {
    return std::string(text.begin(), text.end());
}

// The temporary files SQLite holds open for this process (it removes them from the folder at
// once, so only the open descriptors show them).
inline int OpenTemporaryFiles() { return store::testing::RemovedFilesHeld(getpid(), true).files; }

// What an archive wrote into `memory`, which is left empty.
inline std::vector<BYTE> TakeBytes(CMemFile &memory) {
    ULONGLONG size = memory.GetLength();
    BYTE *bytes = memory.Detach();
    std::vector<BYTE> copy(bytes, bytes + size);
    std::free(bytes);
    return copy;
}

// Of rows the sqlite3 shell listed ("a|b|c" a line, no cell holding "|" or a line end), how many
// a mail's answer of `bytes` holds: each row its cells' UTF-8 and kCellBytes a cell, as the mail
// counts, in order until the next would pass the bound.
inline size_t ListedRowsThatFit(const std::string &listed, int columns, int64_t bytes) {
    size_t rows = 0;
    int64_t used = 0;
    for (size_t start = 0; start < listed.size();) {
        size_t end = listed.find('\n', start);
        if (end == std::string::npos)
            end = listed.size();
        used += static_cast<int64_t>(end - start) - (columns - 1) + store::kCellBytes * columns;
        if (used > bytes)
            break;
        ++rows;
        start = end + 1;
    }
    return rows;
}

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override { StartOn(store::testing::SampleStore()); }

    // Alice's session on an installation already built in $LUMARC_HOME.
    void StartOn(const sample::SampleInstallation &installation) {
        installation_ = &installation;
        session_ = metadata::testing::LogOn(sample::kAlice);
        defects_ = GetEntityDef(session_, L"Defect");
    }

    AdQueryDefPtr DefectQuery(std::initializer_list<const wchar_t *> fields) {
        AdQueryDefPtr query = BuildQueryDef(session_, defects_, 0);
        for (const wchar_t *field : fields)
            query->BuildField(defects_->GetFieldPath(field, 0), 0);
        return query;
    }

    // A Defect query whose rows are those of hand-written `sql`.
    AdQueryDefPtr Declared(const std::wstring &sql) {
        AdQueryDefPtr query = DefectQuery({L"id"});
        query->SetDeclaredSQL(sql.c_str());
        return query;
    }

    // Every row of an executed result set, walked with MoveNext.
    static Rows ReadAll(AdResultSetPtr &results) {
        Rows rows;
        int status = 0;
        for (results->MoveNext(status); status == AD_ROW_OK || status == AD_ROW_DELETED;
             results->MoveNext(status)) {
            std::vector<std::wstring> row;
            for (long column = 1; column <= results->GetColumnCount(); ++column) {
                CString text;
                EXPECT_TRUE(results->GetColumnText(column, text, 0));
                row.emplace_back(text.GetString());
            }
            rows.push_back(row);
        }
        return rows;
    }

    // What a mail's request that executes `results` and reads every row answers: its rows, the
    // failure's text (empty when none), whether the result was limited and whether the request
    // was told it was cut.
    struct MailAnswer {
        Rows rows;
        std::wstring failure;
        bool limited = false;
        bool cut = false;
    };
    static MailAnswer AnswerAsMail(AdResultSetPtr &results) {
        store::MailQueryScope mail;
        MailAnswer answer;
        answer.failure = FailureOf([&] {
            results->Execute();
            answer.rows = ReadAll(results);
        });
        answer.limited = results->ResultIsLimited();
        answer.cut = mail.ResultCut();
        return answer;
    }
    // The same run by mail, or executed and read to its end as the grid reads it.
    static MailAnswer AnswerOnRoad(AdResultSetPtr &results, bool byMail) {
        if (byMail)
            return AnswerAsMail(results);
        MailAnswer answer;
        answer.failure = FailureOf([&] {
            results->Execute();
            answer.rows = ReadAll(results);
        });
        answer.limited = results->ResultIsLimited();
        return answer;
    }

    // The definition's archive form, as a workspace item stores it.
    std::vector<BYTE> StoreInArchive(const AdQueryDefPtr &query) {
        CMemFile memory;
        {
            AdArchive archive(&memory, CArchive::store, 4096, session_->GetDataCharset());
            query->Serialize(archive);
            archive.Close();
        }
        return TakeBytes(memory);
    }

    Rows Run(AdQueryDefPtr query) {
        AdResultSetPtr results = BuildResultSet(session_, query);
        results->Execute();
        return ReadAll(results);
    }

    const sample::SampleInstallation *installation_ = nullptr;
    AdSessionPtr session_;
    AdEntityDef *defects_ = nullptr;
};

} // namespace lumarc::query::testing
