// The fixture of the record dialogs' tests: the record form open over one defect of the test's
// own (its document is the dialogs' source of the session and of forms), the sample
// installation's records by their ids, and a modal run of a dialog answered by the person's
// actions.
#pragma once

#include "RecordFormFixture.h"

#include "lumarc/store/SampleInstallation.h"

#include <functional>
#include <string>

namespace recorddialogs_test {

class RecordDialogsTest : public recordform_test::RecordFormTest {
protected:
    void SetUp() override;

    static const lumarc::store::sample::SampleInstallation &Sample();
    // The record of that type with that display id, as the session reads it now.
    AdEntityPtr Record(const wchar_t *type, const std::wstring &id);
    // Runs the dialog modally; `person` acts on its window while it is shown (the dialog is
    // cancelled when it is still open after that). The result of DoModal.
    int RunModal(CDialog &dialog, const std::function<void(HWND)> &person);
    // What the sqlite3 shell prints for one value, without the line end.
    static std::string StoredValue(const std::string &sql);
    // The dbid of a sample record of that type, read with the sqlite3 shell.
    static long StoredDbId(const wchar_t *type, const std::wstring &id);
};

} // namespace recorddialogs_test
