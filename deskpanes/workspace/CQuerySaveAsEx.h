// CQuerySaveAsEx: the "Save As" dialog that stores a query under a folder the person chooses in
// a folders-only picker tree, and its static Save, which stores a definition into the user's
// existing query at a path.
#pragma once

#include "CDisplayWkspTree.h"
#include "DeskpanesApi.h"

#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxwin.h>

#include <memory>

class DESKPANES_API CQuerySaveAsEx : public CDialog {
    DECLARE_DYNAMIC(CQuerySaveAsEx)

public:
    enum : UINT {
        IDD = 1220,
        IDC_SAVEAS_FOLDERS = 5287,
        IDC_SAVEAS_NAME = 5167,
        IDC_SAVEAS_LABEL = 5108,
        IDC_SAVEAS_HELP = 5335,
    };
    // The longest name the name edit takes.
    static constexpr int kMaxNameLength = 64;

    CQuerySaveAsEx(AdSessionPtr session, AdQueryDefPtr queryDef, CString &label,
                   CWnd *parent = nullptr);
    ~CQuerySaveAsEx() override;

    AdSessionPtr GetSession() const { return m_session; }
    // After IDOK: the folder the query was stored in, and the stored query's path (the
    // folder's path as the tree shows it, "/", the name).
    long GetSelectedBucketID() const { return m_selectedBucketId; }
    CString &GetQueryPath() { return m_queryPath; }
    // The folder tree, made when the dialog opens (its window lives while the dialog does) and
    // freed with the dialog.
    CDisplayWkspTree *GetTree() const { return m_tree.get(); }

    // Stores the definition into the session user's existing query at `path` of that record
    // type; 1, or 0 without a word when there is none or anything fails.
    static int Save(AdQueryDefPtr queryDef, CString &recordTypeName, CString &path);

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    afx_msg void OnHelpButton();
    afx_msg LRESULT OnCommandHelp(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // Yes to "overwrite?": the existing item of that name takes the definition in place when it
    // is of the query's own kind. FALSE (shown) when it is not or the store refuses.
    BOOL ReplaceExisting(long existingId, const CString &name, const CString &folderName);

    CString m_name;
    CString m_label;
    std::unique_ptr<CDisplayWkspTree> m_tree;
    AdQueryDefPtr m_queryDef;
    AdSessionPtr m_session;
    long m_selectedBucketId = 0;
    CString m_queryPath;
};
