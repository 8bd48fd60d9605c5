// What the form sheet tests share: the sample installation with alice logged on, a top-level
// window that is the sheet's parent and keeps every notice the sheet sends it, sheets made as the
// client's form manager makes them, and the sqlite3 shell reading what the store holds.
#pragma once

#include <lmrform.h>
#include <lmuserdata.h>
#include <lumarc/rform/rform_actions.h>
#include <lumarc/ui_driver.h>

#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include <string>
#include <vector>

namespace lmrform_testing {

struct FormNotice {
    WPARAM code;
    LPARAM data;
    // kFormStatusText's text, or kFormOpenReference's "type:id", copied while valid.
    std::wstring text;
};

class SheetParent : public CWnd {
public:
    std::vector<FormNotice> notices;
    std::vector<WPARAM> Codes() const;
    // What the parent answers kFormOpenReference with.
    LRESULT openAnswer = 1;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class SheetTest : public lumarc::userdata::testing::WorkspaceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A record of the sample installation by its display id.
    AdEntityPtr Record(const wchar_t *type, const std::wstring &displayId);
    // A sheet for the record type: from its default stored form when it has one, else one
    // control per field; the window belongs to the parent.
    RFormSheet *MakeSheet(const wchar_t *type);
    // The same sheet showing the record (kFormShow), as the view shows a record it loaded.
    RFormSheet *Showing(const wchar_t *type, const AdEntityPtr &record);
    LRESULT Command(RFormSheet *sheet, WPARAM code, const void *data);
    // What the sqlite3 shell prints for a record's columns, and its history lines.
    std::string Columns(const char *table, const std::wstring &displayId, const char *columns);
    std::string HistoryActions(const char *table, const std::wstring &displayId);

    lumarc::mfc::RecordingUiDriver driver_;
    lumarc::mfc::ScopedUiDriver installed_{&driver_};
    SheetParent parent_;
    const lumarc::store::sample::SampleInstallation *sample_ = nullptr;
};

std::string Narrow(const std::wstring &text);

} // namespace lmrform_testing
