// CFileDialog: the open and save dialogs. DoModal hands a FileDialogRequest to the UiDriver
// (lumarc/ui_driver.h), which chooses the path as a person would; the dialog then does what the
// real one does with the choice: the default extension is added to a name without one, a save
// over an existing file asks first (OFN_OVERWRITEPROMPT) and an open of a missing file is refused
// (OFN_FILEMUSTEXIST), the person being asked again in both cases.
#pragma once

#include "lumarc/mfc/dialog.h"

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
};
typedef OPENFILENAMEW OPENFILENAME;

class CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd *pParentWnd = nullptr);
};

class CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // The filter is "text|pattern|text|pattern||"; the default extension may start with a dot.
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr,
                         LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         LPCTSTR lpszFilter = nullptr, CWnd *pParentWnd = nullptr);

    // IDOK with the chosen path, or IDCANCEL.
    INT_PTR DoModal() override;

    CString GetPathName() const;
    // The name without its folder.
    CString GetFileName() const;
    // The extension without its dot.
    CString GetFileExt() const;
    // The name without its folder and extension.
    CString GetFileTitle() const;

    // The caller may set the title, the flags, the initial folder and the filter index here
    // before DoModal.
    OPENFILENAME m_ofn;

private:
    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFilter;
    CString m_strPath;
    wchar_t m_szFileName[260];
};
