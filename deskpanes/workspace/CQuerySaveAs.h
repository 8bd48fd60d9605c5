// CQuerySaveAs: asks for the name under which an item is stored for the first time, in the folder
// of the workspace item given, and checks it: not empty, no slashes, storable in the database's
// data code page. A name that an item of the folder already has may be replaced after the person
// agrees, but only by the item being saved and only when the existing item is of the same kind:
// its definition is then stored into the existing item, which keeps its id (the caller adopts
// that item, see GetReplacedBucketID). A folder or an item of another kind is never replaced.
#pragma once

#include "DeskpanesApi.h"

#include <AdBucket.h>
#include <AdSession.h>
#include <afxwin.h>

class CPTreeNode;
class CWkspTree;

enum : UINT { IDD_QUERY_SAVE_AS = 186 };
enum : int {
    IDC_SAVE_AS_LABEL = 5108,
    IDC_SAVE_AS_NAME = 5167,
    IDC_SAVE_AS_HELP = 5328,
};

class DESKPANES_API CQuerySaveAs : public CDialog {
public:
    enum { IDD = IDD_QUERY_SAVE_AS };
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/save_as_dialog.htm";
    // The most characters a name may have.
    static constexpr int kNameLimit = 64;

    // `item`: the workspace item whose folder receives the name (its parent, or the item itself
    // when it has none); `saving`: the item being saved (may be null); `tree`: the workspace tree
    // window (may be null; kept for the caller).
    CQuerySaveAs(AdSessionPtr session, AdBucketPtr item, CString &label, CWnd *parent,
                 CPTreeNode *saving, CWkspTree *tree);

    AdSessionPtr GetSession() const { return m_session; }
    CWkspTree *GetWkspTree() const { return m_pTree; }
    // The id of the existing item that the item being saved replaced in place (the dialog then
    // ended with IDOK); 0 otherwise.
    long GetReplacedBucketID() const { return m_replacedBucketId; }

    // Asks whether the item `name` that exists in `folderName` is to be overwritten (Yes and No);
    // TRUE for Yes. The save-as dialogs share the question.
    static BOOL AskOverwrite(const CString &name, const CString &folderName);

    // The accepted name after IDOK (may be preset by the caller).
    CString m_strName;
    CString m_strLabel;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    void OnOK() override;
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Whether the name may be used as it is; every refusal is shown.
    bool IsNameAcceptable();
    // The existing item `existingId` of the name in `folder`: replaced after the person agrees
    // (the dialog ends), or the dialog stays open.
    void ReplaceExisting(AdBucketPtr folder, long existingId);

    AdBucketPtr m_item;
    CPTreeNode *m_pSaving;
    AdSessionPtr m_session;
    CWkspTree *m_pTree;
    long m_replacedBucketId = 0;
};
