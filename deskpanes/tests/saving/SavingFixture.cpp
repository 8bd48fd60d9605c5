// The save dialog tests' fixture (see SavingFixture.h).
#include "SavingFixture.h"

#include "CPBuckets.h"
#include "CUtils.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <lumarc/store/FaultInjection.h>

namespace saving_test {

// Logs the client on and gives the save tests two kinds of helper: those that store items or
// change them in the client, and those that read back what the dialogs show and what the database
// holds. SetUp finds the personal folder first, because the Store methods fall back on personal_
// when given folder 0 and Shown builds its paths from personalName_. Tests call ShowPersonal after
// storing and before Shown, then compare Change's effect in memory with the stored row.
void SavingTest::SetUp() {
    ItemTreeTest::SetUp();
    ASSERT_TRUE(LogOn(L"alice"));
    personal_ = Personal(Session());
    ASSERT_NE(personal_, 0);
    personalName_ = GetBucket(Session(), personal_)->GetName();
}

void SavingTest::TearDown() {
    // Cleared before the base class tears down, so that a fault a test did not use up cannot
    // strike the store calls of the teardown or of a later test.
    lumarc::store::ClearInjectedFaults();
    ItemTreeTest::TearDown();
}

AdQueryDefPtr SavingTest::GridQuery(std::initializer_list<const wchar_t *> more) {
    CUtils utils(Session());
    AdQueryDefPtr query = utils.BuildQueryDef(0, 0, GetEntityDef(Session(), L"Defect"), nullptr);
    utils.AddFieldToQuery(query, L"headline");
    for (const wchar_t *field : more)
        utils.AddFieldToQuery(query, field);
    return query;
}

long SavingTest::StoreQuery(const wchar_t *name, long folder, bool chart) {
    CString named = name;
    AdQueryDefPtr query = GridQuery();
    if (chart) {
        AdEntityDef *defects = GetEntityDef(Session(), L"Defect");
        // A chart does not extend the grid query made above but takes its place, with severity as
        // its one field.
        query = BuildQueryDef(Session(), defects, 1);
        query->BuildField(defects->GetFieldPath(L"severity", 0));
    }
    AdBucketPtr made = CPBuckets(Session()).BuildQueryBucket(folder != 0 ? folder : personal_,
                                                             named, chart ? 1 : 0, query);
    // EXPECT rather than ASSERT, which can only be used in functions returning void; a failure is
    // recorded and 0 returned.
    EXPECT_TRUE(made);
    return made ? made->GetDbId() : 0;
}

long SavingTest::StoreFolder(const wchar_t *name, long folder) {
    CString named = name;
    AdBucketPtr made =
        CPBuckets(Session()).BuildFolderBucket(folder != 0 ? folder : personal_, named);
    EXPECT_TRUE(made);
    return made ? made->GetDbId() : 0;
}

void SavingTest::ShowPersonal() {
    Tree().EmptyTree();
    ASSERT_NE(Tree().ShowFolder(personal_), nullptr);
}

CPTreeQuery *SavingTest::Shown(const wchar_t *name) {
    HTREEITEM entry = Tree().FindEntry(personalName_ + L"\\" + name);
    // Null both when there is no such entry and when the entry is not a query.
    return entry != nullptr ? dynamic_cast<CPTreeQuery *>(Tree().NodeOf(entry)) : nullptr;
}

void SavingTest::Change(CPTreeQuery *item, const wchar_t *field) {
    ASSERT_NE(item, nullptr);
    AdQueryDefPtr query = item->GetQueryDef();
    ASSERT_TRUE(query);
    // Only the definition in memory changes; the stored one keeps its old fields until the item is
    // saved.
    CUtils(Session()).AddFieldToQuery(query, field);
    item->SetModified(1);
    ASSERT_TRUE(item->IsModified());
}

std::string SavingTest::StoredOf(long id, const std::string &what) {
    // The text goes into the statement as an SQL expression, so "type || ' ' || name" can give "1
    // Target" and a newline.
    return Stored("SELECT " + what + " FROM buckets WHERE dbid = " + std::to_string(id) + ";");
}

bool SavingTest::StoredMentions(long id, const char *text) {
    // instr gives a position counted from 1, or 0 when nothing is found; the cast makes it compare
    // bytes with bytes. An id without a row prints nothing and so gives false.
    return StoredOf(id, "instr(data, CAST('" + std::string(text) + "' AS BLOB)) > 0") == "1\n";
}

std::string SavingTest::CountNamed(long folder, const char *name) {
    return Stored("SELECT count(*) FROM buckets WHERE parent_dbid = " + std::to_string(folder) +
                  " AND name = '" + name + "';");
}

std::wstring SavingTest::TextOf(HWND dialog, int id) {
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

std::vector<std::wstring> SavingTest::Entries(HWND list) {
    std::vector<std::wstring> entries;
    // An error gives LB_ERR, which is -1, so the loop does not run and the list stays empty.
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) {
        wchar_t text[256] = {};
        ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(text));
        entries.emplace_back(text);
    }
    return entries;
}

} // namespace saving_test
