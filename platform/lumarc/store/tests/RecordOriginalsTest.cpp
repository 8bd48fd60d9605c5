// A record's original values read while it is open for change: a read that fails half-way leaves
// the record holding its own current values, which its commit then writes (read back with the
// sqlite3 shell).
#include "lumarc/store/Record.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::store {
namespace {

// Every statement the connection steps while it lives is interrupted, as a read failing in the
// database would fail.
class InterruptedReads {
public:
    explicit InterruptedReads(Connection &connection) : db_(connection.Handle()) {
        sqlite3_progress_handler(
            db_, 1, [](void *) { return 1; }, nullptr);
    }
    ~InterruptedReads() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    InterruptedReads(const InterruptedReads &) = delete;
    InterruptedReads &operator=(const InterruptedReads &) = delete;

private:
    sqlite3 *db_;
};

class RecordOriginals : public ::testing::Test {
protected:
    void SetUp() override {
        testing::SampleStore();
        session_ = Session::Open(LogonRequest{SessionKind::User, sample::kAlice.login,
                                              sample::kAlice.password, sample::kDatabase, L""});
    }

    const RecordTypeDef &Type(const wchar_t *name) { return *session_->Model().FindType(name); }

    // A committed record of the type with the given texts.
    long Committed(const wchar_t *type,
                   const std::vector<std::pair<const wchar_t *, std::wstring>> &texts) {
        std::unique_ptr<Record> record = Record::CreateImported(*session_, Type(type), L"");
        for (const auto &[field, text] : texts) {
            const FieldDef &def = *record->Type().FindField(field);
            EXPECT_FALSE(def.type == FieldType::ReferenceList ? record->AddText(def, text)
                                                              : record->SetText(def, text));
        }
        EXPECT_TRUE(record->Commit().empty());
        return record->DbId();
    }

    std::unique_ptr<Session> session_;
};

// A defect answered by one text, open for change with a second answer added: reading its
// answers as they were fails (the referenced texts' rows cannot be read), and the record still
// holds both answers afterwards, reads its originals again once reads work, and commits both.
TEST_F(RecordOriginals, AReadOfAListsOriginalThatFailsLeavesTheCurrentValue) {
    const struct {
        const char *reader;
        std::function<void(Record &, const FieldDef &)> read;
    } readers[] = {
        {"OriginalText", [](Record &record, const FieldDef &field) { record.OriginalText(field); }},
        {"OriginalListTexts",
         [](Record &record, const FieldDef &field) { record.OriginalListTexts(field); }},
    };
    for (const auto &reader : readers) {
        SCOPED_TRACE(reader.reader);
        const std::wstring prefix = text::FromUtf8(reader.reader);
        const std::wstring first = prefix + L" first answer";
        const std::wstring second = prefix + L" second answer";
        Committed(L"Text", {{L"subject", first}});
        Committed(L"Text", {{L"subject", second}});
        const long dbid = Committed(
            L"Defect", {{L"headline", prefix}, {L"severity", L"2-Major"}, {L"responses", first}});
        std::unique_ptr<Record> defect = Record::Load(*session_, Type(L"Defect"), dbid);
        defect->BeginImport();
        const FieldDef &responses = *defect->Type().FindField(L"responses");
        ASSERT_FALSE(defect->AddText(responses, second));
        {
            InterruptedReads interrupted(session_->DataDb());
            EXPECT_THROW(reader.read(*defect, responses), StoreError);
        }
        EXPECT_EQ(defect->Text(responses), first + L"\n" + second);
        EXPECT_EQ(defect->OriginalText(responses), first);
        EXPECT_EQ(defect->OriginalListTexts(responses), std::vector<std::wstring>{first});
        ASSERT_TRUE(defect->Commit().empty());
        EXPECT_EQ(testing::Sqlite3(testing::DatabaseFile(sample::kDatabase),
                                   "SELECT t.subject FROM ref_list r JOIN Text t ON t.dbid = "
                                   "r.target_dbid WHERE r.entity_dbid = " +
                                       std::to_string(dbid) + " ORDER BY t.subject;"),
                  text::ToUtf8(first) + "\n" + text::ToUtf8(second) + "\n");
    }
}

} // namespace
} // namespace lumarc::store
