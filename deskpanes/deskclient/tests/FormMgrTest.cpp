// The client's form manager as the library meets it: handed out by the workspace tree; a form
// sheet in the record form's view for a stored form and for a record type without one; any
// other caller gets a window of its own that shows the record read-only, passes the sheet's
// requests to the main window (which opens a referenced record in another such window) and goes
// when the person closes the sheet; a form that does not exist is refused by a throw the caller
// reports.
#include "DeskClientFixture.h"

#include "CPFormDoc.h"
#include "CPFormView.h"
#include "DeskpanesIds.h"

#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>
#include <KeMsgException.h>
#include <lumarc/rform/rform_actions.h>
#include <lumarc/store/testing/StoreTestSupport.h>

#include <lumarc/mfc/window_manager.h>

namespace deskclient::testing {
namespace {

using namespace lumarc::rform;

// An item that opens a grid document without running anything.
class QuietItem : public CCmdTarget {
public:
    BOOL OnCmdMsg(UINT nID, INT_PTR, void *pExtra, AFX_CMDHANDLERINFO *) override {
        if (nID == UM_GETDISPLAYNAME || nID == UM_GETDBNAME) {
            *static_cast<CString *>(pExtra) = L"Form test";
            return TRUE;
        }
        return nID == UM_RUN || nID == UM_CLOSE;
    }
};

class FormMgrTest : public DeskClientTest {
protected:
    void SetUp() override {
        DeskClientTest::SetUp();
        ASSERT_TRUE(LogOn());
        session_ = m_app->GetSession();
        sample_ = &lumarc::store::testing::SampleStore();
        document_ = m_app->m_pGridTemplate->OpenDocumentFile(reinterpret_cast<LPCTSTR>(&item_));
        ASSERT_NE(document_, nullptr);
        view_ = static_cast<CPFormDoc *>(document_)->GetFormView();
        ASSERT_NE(view_, nullptr);
    }
    void TearDown() override {
        if (document_ != nullptr)
            document_->OnCloseDocument();
        lumarc::mfc::PumpMessages();
        DeskClientTest::TearDown();
    }

    AdEntityPtr Record(const wchar_t *type, const std::wstring &id) {
        return GetEntity(session_, GetEntityDef(session_, type), id.c_str());
    }
    CDeskClientFormMgr &Manager() { return m_app->m_formMgr; }

    QuietItem item_;
    AdSessionPtr session_;
    const lumarc::store::sample::SampleInstallation *sample_ = nullptr;
    CDocument *document_ = nullptr;
    CPFormView *view_ = nullptr;
};

TEST_F(FormMgrTest, TheWorkspaceTreeHandsOutTheClientsManager) {
    CPFormMgr *manager = nullptr;
    EXPECT_TRUE(Workspace().OnCmdMsg(UM_GETFORMMGR, 0, &manager, nullptr));
    EXPECT_EQ(manager, &Manager());
}

TEST_F(FormMgrTest, TheRecordFormsViewGetsASheetOfItsOwnForEachRecordType) {
    AdEntityPtr typo = Record(L"Defect", sample_->typoDefect);
    int ownWindow = -1;
    CWnd *made = Manager().CreateStoredForm(L"Defect", L"Defect_Base", session_, typo, view_, 1, 1,
                                            0, 0, 0, &ownWindow, 1, 0);
    auto *sheet = dynamic_cast<RFormSheet *>(made);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(ownWindow, 0);
    EXPECT_EQ(sheet->GetParent(), view_);
    EXPECT_EQ(sheet->GetEntity(), typo);
    EXPECT_EQ(sheet->Layout().Pages().size(), 3u);
    EXPECT_EQ(FormFieldText(sheet->GetSafeHwnd(), L"headline"), L"Typo in the About box");

    AdEntityPtr thread = Record(L"Thread", sample_->openThread);
    auto *named =
        dynamic_cast<RFormSheet *>(Manager().CreateNamedForm(L"", thread, session_, view_, 0));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetParent(), view_);
    ASSERT_EQ(named->Layout().Pages().size(), 1u);
    EXPECT_EQ(named->Layout().Pages()[0].caption, CString(L"Thread"));
    EXPECT_EQ(FormFieldText(named->GetSafeHwnd(), L"Text"),
              L"Which editor settings should be the default?");
    EXPECT_EQ(Manager().CreateNamedForm(L"", AdEntityPtr(), session_, view_, 0), nullptr);

    ASSERT_EQ(Manager().m_calls.size(), 3u);
    EXPECT_TRUE(Manager().m_calls[0].stored);
    EXPECT_FALSE(Manager().m_calls[1].stored);
    EXPECT_FALSE(Manager().m_calls[0].ownWindow);
}

TEST_F(FormMgrTest, AnyOtherCallerGetsAReadOnlyWindowOfItsOwn) {
    AdEntityPtr crash = Record(L"Defect", sample_->crashDefect);
    int ownWindow = -1;
    CWnd *made = Manager().CreateStoredForm(L"Defect", L"Defect_Base", session_, crash, &Frame(), 1,
                                            0, 1, 0, 0, &ownWindow, 1, 0);
    auto *window = dynamic_cast<CDeskClientFormWnd *>(made);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ownWindow, 1);
    HWND handle = window->GetSafeHwnd();
    EXPECT_EQ(::GetWindow(handle, GW_OWNER), Frame().GetSafeHwnd());
    EXPECT_TRUE(::IsWindowVisible(handle));
    CString title;
    window->GetWindowText(title);
    EXPECT_EQ(title, CString((L"Defect " + sample_->crashDefect).c_str()));

    HWND sheet = window->GetSheet()->GetSafeHwnd();
    EXPECT_EQ(FormFieldText(sheet, L"headline"), L"Crash when saving a file");
    EXPECT_FALSE(FormFieldTakesInput(sheet, L"headline"));
    EXPECT_FALSE(SetFormField(sheet, L"headline", L"Changed"));

    // The sheet's request to open a reference reaches the main window, which opens the owner's
    // record in a window of its own.
    EXPECT_TRUE(OpenFormReference(sheet, L"owner"));
    std::vector<DeskClientMessage> requests = Frame().Received(UM_FORMMSG);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].wParam, static_cast<WPARAM>(kFormOpenReference));
    ASSERT_EQ(Manager().m_calls.size(), 2u);
    EXPECT_EQ(Manager().m_calls[1].entityDefName, CString(L"users"));
    EXPECT_EQ(Manager().m_calls[1].parent, Frame().GetSafeHwnd());
    EXPECT_TRUE(Manager().m_calls[1].ownWindow);

    EXPECT_TRUE(PressSheetButton(sheet, SheetButton::Close));
    lumarc::mfc::PumpMessages();
    EXPECT_FALSE(::IsWindow(handle));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FormMgrTest, AFormThatDoesNotExistIsRefusedByAThrow) {
    AdEntityPtr typo = Record(L"Defect", sample_->typoDefect);
    int thrown = 0;
    try {
        Manager().CreateStoredForm(L"Defect", L"No_Such_Form", session_, typo, view_, 1, 1, 0, 0, 0,
                                   nullptr, 1, 0);
    } catch (KeMsgException *failure) {
        const ExcpMsg &messages = failure->GetExcpMsg();
        thrown = messages.GetCount() ? messages.GetAtPos(messages.FirstPos()).GetID() : -1;
        failure->Delete();
    }
    EXPECT_EQ(thrown, 12806);
    EXPECT_TRUE(Manager().m_calls.empty());
}

} // namespace
} // namespace deskclient::testing
