// History (kept by actions and imported in batches) and attachments (file content in the
// database).
#include "RecordFixture.h"

#include "lumarc/text.h"
#include "testing/test_support.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace lumarc::userdata::testing {
namespace {

// Follows a record's history and its attachments from the record object into the database and
// back, with direct SQL as the check on what is really stored. Committed actions add history
// entries by themselves, while imported ones are staged on the session until they are committed or
// reverted together. Attachments are added or deleted on an open record and reach the database
// with its commit. The text value read from the attachment field is then the key for saving or
// deleting that attachment.
class History : public RecordTest {};

// Splits an entry at its tabs and keeps empty fields, so the result has one more field than there
// are tabs and can be matched with the header by position. "2\t\tx" gives "2", "" and "x"; an
// empty entry gives one empty field.
std::vector<std::string> Fields(const CString &entry) {
    std::vector<std::string> fields;
    std::string text = Narrow(entry);
    size_t start = 0;
    while (true) {
        size_t tab = text.find('\t', start);
        fields.push_back(
            text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        // After a trailing tab, start equals the text's length, which substr still accepts: "a\t"
        // ends with start 2 and adds an empty last field.
        start = tab + 1;
    }
}

TEST_F(History, EachCommittedActionAddsAnEntryInHeaderOrder) {
    AdEntityPtr defect = SubmitDefect(L"Track me");
    EditEntity(session_, defect, Action(L"Open"));
    ASSERT_EQ(defect->Commit(), CString());

    CStringArray header;
    defect->GetHistoryDisplayNameHeader(header);
    ASSERT_GE(header.GetSize(), 6);
    EXPECT_EQ(header[1], CString(L"action_timestamp"));
    CStringArray entries;
    defect->GetHistoryList()->GetValue(entries);
    // One entry comes from the submit and one from Open, oldest first, so index 1 is Open.
    ASSERT_EQ(entries.GetSize(), 2);
    std::vector<std::string> open = Fields(entries[1]);
    ASSERT_EQ(open.size(), static_cast<size_t>(header.GetSize()));
    EXPECT_EQ(open[0], "2");
    EXPECT_EQ(open[1].size(), 19u); // "YYYY-MM-DD HH:MM:SS"
    EXPECT_EQ(open[3], "alice");
    EXPECT_EQ(open[4], "Open");
    EXPECT_EQ(open[5], "Submitted");
    EXPECT_EQ(open[6], "Opened");
    EXPECT_EQ(defect->GetFieldValue(L"history")->GetValueStatus(), AD_HAS_VALUE);
}

// Fills a text field of an AdHistory block.
template <size_t N> void Put(char16_t (&field)[N], const wchar_t *text) {
    // The block holds 16-bit units whatever the width of wchar_t, so the text is converted before
    // its bytes are copied.
    std::u16string units = lumarc::text::ToUtf16(text);
    std::memset(field, 0, sizeof field);
    // At most N - 1 units are copied, which leaves the last one zero as the terminator: a field of
    // 4 units takes 3 units (6 bytes) of a longer text.
    std::memcpy(field, units.data(), std::min(units.size(), N - 1) * sizeof(char16_t));
}

// Builds one import block for the given record. Only the time and the action vary; the user,
// states and comment are fixed, so the tests can tell entries apart by action name.
AdHistory Entry(const AdEntityPtr &record, const wchar_t *when, const wchar_t *action) {
    AdHistory entry;
    // Zeroes the whole block first, so members not set below don't carry stray stack bytes into
    // the import.
    std::memset(&entry, 0, sizeof entry);
    entry.m_recordDbId = record->GetDbId();
    entry.m_entityDefDbId = record->GetEntityDef()->GetDbId();
    Put(entry.m_entityDefName, L"Defect");
    Put(entry.m_actionTimestamp, when);
    Put(entry.m_userName, L"olduser");
    Put(entry.m_actionName, action);
    Put(entry.m_oldState, L"Submitted");
    Put(entry.m_newState, L"Opened");
    Put(entry.m_comments, L"imported");
    return entry;
}

TEST_F(History, ImportedEntriesAreStagedCheckedAndCommittedTogether) {
    AdEntityPtr defect = SubmitDefect(L"With old history");
    // The bad time stamp stands between two good entries, to show that one refused entry doesn't
    // stop those after it.
    AdHistory batch[3] = {Entry(defect, L"2020-01-02 03:04:05", L"Open"),
                          Entry(defect, L"not a time", L"Broken"),
                          Entry(defect, L"2020-02-01 00:00:00", L"Resolve")};
    CArray<int, int> results;
    CString error;
    ImportHistoryData(session_, batch, 3, -1, results, error, nullptr, nullptr);
    EXPECT_TRUE(Contains(error, L"\"not a time\" is not a valid time stamp")) << Narrow(error);
    ASSERT_EQ(results.GetSize(), 3);
    // Results run parallel to the batch, and 1 at index 1 marks the refused entry.
    EXPECT_EQ(results[1], 1);
    std::string count =
        "SELECT count(*) FROM history WHERE entity_dbid = " + std::to_string(defect->GetDbId()) +
        ";";
    EXPECT_EQ(Sqlite3(database_, count), "1\n"); // staged entries are not written yet

    // Writes the two good entries beside the one from the submit, 1 + 2 = 3; the refused one was
    // never staged.
    CommitImportHistory(session_);
    EXPECT_EQ(Sqlite3(database_, count), "3\n");
    UpdateImportHistoryExpiredTimestamp(session_, defects_, defect->GetDbId());
    // Each entry expires when the next one by time begins, and the latest has no expiry. Open
    // therefore ends at Resolve's time and Resolve at the submit's. The inner query's output
    // already ends in a newline, so "Submit|" starts a new line.
    EXPECT_EQ(Sqlite3(database_, "SELECT action_name || '|' || expired_timestamp FROM history "
                                 "WHERE entity_dbid = " +
                                     std::to_string(defect->GetDbId()) +
                                     " ORDER BY action_timestamp;"),
              "Open|2020-02-01 00:00:00\nResolve|" +
                  Sqlite3(database_, "SELECT action_timestamp FROM history WHERE "
                                     "action_name = 'Submit' AND entity_dbid = " +
                                         std::to_string(defect->GetDbId()) + ";") +
                  "Submit|\n");

    AdHistory more[1] = {Entry(defect, L"2021-01-01 00:00:00", L"Close")};
    ImportHistoryData(session_, more, 1, -1, results, error, nullptr, nullptr);
    EXPECT_EQ(error, CString());
    RevertImportHistory(session_);
    // Committing after the revert shows that nothing was left staged, as the count stays at 3.
    CommitImportHistory(session_);
    EXPECT_EQ(Sqlite3(database_, count), "3\n");
}

class Attachments : public RecordTest {};

TEST_F(Attachments, FileContentIsStoredAndComesBack) {
    std::string folder = lumarc::testing::MakeScratchDir("attachments");
    std::string path = folder + "/trace.txt";
    // The explicit length must match the literal: 9 + 9 + 2 + 7 = 27 bytes. The space after \x02
    // also ends the escape, since a "b" directly behind it would be read as another hex digit.
    std::string content("line one\nline two\n\x01\x02 binary", 27);
    lumarc::testing::WriteFile(path, content);

    AdEntityPtr defect = SubmitDefect(L"With a trace", false);
    std::wstring widePath = lumarc::text::FromUtf8(path);
    EXPECT_EQ(defect->AddAttachment(L"attachments", widePath.c_str(), L"The trace"), CString());
    ASSERT_EQ(defect->Commit(), CString());

    CStringArray values;
    AdFieldInfoPtr field = defect->GetFieldValue(L"attachments");
    EXPECT_EQ(field->GetValueStatus(), AD_HAS_VALUE);
    field->GetValue(values);
    ASSERT_EQ(values.GetSize(), 1);
    std::string text = Narrow(values[0]);
    // The value is several lines of text. The check skips the first and compares the rest: file
    // name, size in bytes and description.
    EXPECT_EQ(text.substr(text.find('\n') + 1), "trace.txt\n27\nThe trace");
    EXPECT_EQ(Sqlite3(database_, "SELECT filename, filesize, length(content) FROM attachments "
                                 "WHERE entity_dbid = " +
                                     std::to_string(defect->GetDbId()) + ";"),
              "trace.txt|27|27\n");

    std::wstring copy = lumarc::text::FromUtf8(folder + "/copy.bin");
    EXPECT_EQ(defect->SaveAttachment(L"attachments", values[0], copy.c_str()), CString());
    EXPECT_EQ(lumarc::testing::ReadFile(folder + "/copy.bin"), content);
    // Saved again where a link stands, the copy replaces the link and never writes through it;
    // where a FIFO stands, nothing is written and the refusal names the path.
    const std::string elsewhere = folder + "/elsewhere.txt";
    lumarc::testing::WriteFile(elsewhere, "kept");
    std::filesystem::create_symlink(elsewhere, folder + "/linked.bin");
    EXPECT_EQ(defect->SaveAttachment(L"attachments", values[0],
                                     lumarc::text::FromUtf8(folder + "/linked.bin").c_str()),
              CString());
    EXPECT_EQ(lumarc::testing::ReadFile(elsewhere), "kept");
    EXPECT_FALSE(std::filesystem::is_symlink(folder + "/linked.bin"));
    EXPECT_EQ(lumarc::testing::ReadFile(folder + "/linked.bin"), content);
    // Nobody reads from this FIFO, so a plain blocking open for writing would hang here instead of
    // failing.
    ASSERT_EQ(::mkfifo((folder + "/fifo.bin").c_str(), 0600), 0);
    EXPECT_TRUE(
        Contains(defect->SaveAttachment(L"attachments", values[0],
                                        lumarc::text::FromUtf8(folder + "/fifo.bin").c_str()),
                 L"fifo.bin"));

    // The commit ended the earlier edit, so the record has to be opened again with an action
    // before its attachment can be deleted.
    EditEntity(session_, defect, Action(L"modify"));
    EXPECT_EQ(defect->DeleteAttachment(L"attachments", values[0]), CString());
    // The deletion counts on the open record at once: the same value is already unknown before the
    // commit.
    EXPECT_TRUE(
        Contains(defect->DeleteAttachment(L"attachments", values[0]), L"has no attachment"));
    ASSERT_EQ(defect->Commit(), CString());
    EXPECT_EQ(defect->GetFieldValue(L"attachments")->GetValueStatus(), AD_HAS_NO_VALUE);
    EXPECT_EQ(Sqlite3(database_, "SELECT count(*) FROM attachments WHERE entity_dbid = " +
                                     std::to_string(defect->GetDbId()) + ";"),
              "0\n");
}

TEST_F(Attachments, RefusedAttachmentsSayWhy) {
    AdEntityPtr defect = SubmitDefect(L"Bad attachments", false);
    EXPECT_TRUE(Contains(defect->AddAttachment(L"attachments", L"/no/such/file", L""),
                         L"\"/no/such/file\" cannot be read"));
    // The file must be readable, so that the wrong field is the only reason left for the refusal.
    std::string readable = lumarc::testing::MakeScratchDir("refused") + "/note.txt";
    lumarc::testing::WriteFile(readable, "a file that can be read");
    EXPECT_TRUE(
        Contains(defect->AddAttachment(L"headline", lumarc::text::FromUtf8(readable).c_str(), L""),
                 L"not an attachment field"));
    CStringArray names;
    defects_->GetAttachmentFieldDefNames(names);
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_EQ(names[0], CString(L"attachments"));
}

} // namespace
} // namespace lumarc::userdata::testing
