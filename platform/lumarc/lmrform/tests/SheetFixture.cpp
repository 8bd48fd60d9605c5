// The form sheet tests' fixture (see SheetFixture.h).
#include "SheetFixture.h"

#include "lumarc/text.h"

namespace lmrform_testing {

using namespace lumarc::rform;

std::string Narrow(const std::wstring &text) { return lumarc::text::ToUtf8(text); }

// Codes come in order of arrival and repeats are kept, so a test can compare the whole sequence.
std::vector<WPARAM> SheetParent::Codes() const {
    std::vector<WPARAM> codes;
    for (const FormNotice &notice : notices)
        codes.push_back(notice.code);
    return codes;
}

// Messages other than kFormMsg take the normal CWnd path and leave no notice. The sheet gets
// openAnswer back for kFormOpenReference and 0 for its other notices.
LRESULT SheetParent::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kFormMsg)
        return CWnd::WindowProc(message, wParam, lParam);
    FormNotice notice{wParam, lParam, L""};
    if (wParam == kFormStatusText && lParam != 0)
        notice.text = reinterpret_cast<const wchar_t *>(lParam);
    if (wParam == kFormOpenReference && lParam != 0) {
        auto *reference = reinterpret_cast<const RFormReference *>(lParam);
        // Starting from a std::wstring makes each + join text: L"Defect" and L"7" give
        // L"Defect:7".
        notice.text = std::wstring(reference->entityDefName) + L":" + reference->recordId;
    }
    notices.push_back(notice);
    return wParam == kFormOpenReference ? openAnswer : 0;
}

void SheetTest::SetUp() {
    WorkspaceTest::SetUp();
    sample_ = &lumarc::store::testing::SampleStore();
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, L"form view", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                 nullptr, nullptr));
}

void SheetTest::TearDown() {
    // Google Test runs TearDown even after the ASSERT in SetUp has failed, so there may be no
    // window. It goes before the base's teardown, while the session its sheets were made with is
    // still there.
    if (::IsWindow(parent_.m_hWnd))
        parent_.DestroyWindow();
    WorkspaceTest::TearDown();
}

AdEntityPtr SheetTest::Record(const wchar_t *type, const std::wstring &displayId) {
    return GetEntity(alice_, GetEntityDef(alice_, type), displayId.c_str());
}

RFormSheet *SheetTest::MakeSheet(const wchar_t *type) {
    AdEntityDef *entityDef = GetEntityDef(alice_, type);
    AdFormDef *form = entityDef->GetDefaultFormDef();
    RFormLayout layout = form != nullptr ? RFormLayout::FromStoredForm(form, entityDef)
                                         : RFormLayout::EveryField(entityDef, type);
    auto *sheet = new RFormSheet;
    // A sheet whose Create fails is deleted here and null is returned, which Showing checks before
    // it sends kFormShow.
    if (!sheet->Create(alice_, entityDef, std::move(layout), &parent_, 1)) {
        delete sheet;
        return nullptr;
    }
    return sheet;
}

RFormSheet *SheetTest::Showing(const wchar_t *type, const AdEntityPtr &record) {
    RFormSheet *sheet = MakeSheet(type);
    if (sheet != nullptr)
        Command(sheet, kFormShow, record.get());
    return sheet;
}

// SendMessage returns after the sheet has handled the command, so notices it sent meanwhile are
// already in parent_. The sheet must not be null.
LRESULT SheetTest::Command(RFormSheet *sheet, WPARAM code, const void *data) {
    return sheet->SendMessage(kFormCmd, code, reinterpret_cast<LPARAM>(data));
}

std::string SheetTest::Columns(const char *table, const std::wstring &displayId,
                               const char *columns) {
    // The columns text goes in unquoted, so it may be a list: "a, b" for table "t" and id L"7"
    // runs SELECT a, b FROM "t" WHERE id = '7';
    return Stored(std::string("SELECT ") + columns + " FROM \"" + table + "\" WHERE id = '" +
                  Narrow(displayId) + "';");
}

std::string SheetTest::HistoryActions(const char *table, const std::wstring &displayId) {
    // The innermost query turns the display id into the dbid that history rows carry. Sorting
    // happens inside, before group_concat joins the names: Submit, then Modify, gives
    // Submit,Modify.
    return Stored("SELECT group_concat(action_name, ',') FROM (SELECT action_name FROM history "
                  "WHERE entity_dbid = (SELECT dbid FROM \"" +
                  std::string(table) + "\" WHERE id = '" + Narrow(displayId) +
                  "') ORDER BY history_id);");
}

} // namespace lmrform_testing
