// The record dialogs' test fixture (see DialogsFixture.h).
#include "DialogsFixture.h"

#include "lumarc/store/testing/StoreTestSupport.h"

#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>
#include <lumarc/text.h>

namespace recorddialogs_test {

// Puts one record form over a fresh defect in place before each dialog test, and lets the tests
// check results by two roads: records through the session, stored values through the sqlite3
// shell.
void RecordDialogsTest::SetUp() {
    RecordFormTest::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so without this check
    // a defect would be added to a broken session.
    if (HasFatalFailure())
        return;
    AddDefect(L"shown in the form");
    ASSERT_TRUE(OpenForm());
}

const lumarc::store::sample::SampleInstallation &RecordDialogsTest::Sample() {
    return lumarc::store::testing::SampleStore();
}

AdEntityPtr RecordDialogsTest::Record(const wchar_t *type, const std::wstring &id) {
    return GetEntity(Session(), GetEntityDef(Session(), type), id.c_str());
}

int RecordDialogsTest::RunModal(CDialog &dialog, const std::function<void(HWND)> &person) {
    // Queued before DoModal, which does not return until the dialog ends; `person` is captured by
    // reference, so the action must run within this call.
    m_driver.dialogActions.push_back(
        [&](const lumarc::mfc::DialogRequest &request) { person(request.dialog); });
    return static_cast<int>(dialog.DoModal());
}

std::string RecordDialogsTest::StoredValue(const std::string &sql) {
    std::string out = Stored(sql);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

long RecordDialogsTest::StoredDbId(const wchar_t *type, const std::wstring &id) {
    const std::string table = lumarc::text::ToUtf8(type);
    // The leading "0" keeps stol from throwing on an empty answer: no row reads as 0, and "42"
    // becomes "042", still 42 in base 10.
    return std::stol("0" + StoredValue("SELECT dbid FROM " + table + " WHERE id = '" +
                                       lumarc::text::ToUtf8(id) + "';"));
}

} // namespace recorddialogs_test
