// The open and save dialogs over the UiDriver, with the checks the real dialog makes on the
// person's choice before it closes.
#include "lumarc/mfc/file_dialog.h"

#include "lumarc/ui_driver.h"

#include <lumarc/text.h>

#include <cstring>
#include <filesystem>

// Runs the open and save dialogs by sending a request to the driver and checking the answer before
// accepting it. The constructor prepares m_ofn, which a caller may adjust before DoModal; DoModal
// reads owner, title, flags and default extension from it. An accepted path lands in m_strPath,
// from which the name, extension and title are cut on demand.
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)

namespace {

// The file name part of a path in either separator.
size_t NameStart(const std::wstring &path) {
    size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

// The position of the extension's dot in the name part, npos when there is none.
size_t ExtensionDot(const std::wstring &path) {
    size_t dot = path.rfind(L'.');
    // A dot inside a directory name does not count: in "dir.d/file" it is at 3 but the name starts
    // at 6. A dot that opens the name does count.
    return dot == std::wstring::npos || dot < NameStart(path) ? std::wstring::npos : dot;
}

bool Exists(const std::wstring &path) {
    std::error_code error;
    std::string narrow = lumarc::text::ToUtf8(path);
    // Both separators are accepted in a path, but the file system knows only the slash. Replacing
    // bytes is correct in UTF-8, where no part of a longer character equals a backslash.
    for (char &c : narrow)
        if (c == '\\')
            c = '/';
    // With the error argument a failed lookup returns false instead of throwing.
    return std::filesystem::exists(narrow, error);
}

// The owner stays disabled while the person answers, as under any modal dialog.
class DisabledOwner {
public:
    explicit DisabledOwner(HWND owner)
        : owner_(owner), wasEnabled_(owner != nullptr && IsWindowEnabled(owner)) {
        // An owner that was already disabled is left alone, and so is not enabled by mistake at
        // the end.
        if (wasEnabled_)
            EnableWindow(owner_, FALSE);
    }
    ~DisabledOwner() {
        // The owner may have been destroyed while the dialog was up.
        if (wasEnabled_ && IsWindow(owner_))
            EnableWindow(owner_, TRUE);
    }
    DisabledOwner(const DisabledOwner &) = delete;
    DisabledOwner &operator=(const DisabledOwner &) = delete;

private:
    HWND owner_;
    bool wasEnabled_;
};

} // namespace

CCommonDialog::CCommonDialog(CWnd *pParentWnd) { m_pParentWnd = pParentWnd; }

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName,
                         DWORD dwFlags, LPCTSTR lpszFilter, CWnd *pParentWnd)
    : CCommonDialog(pParentWnd), m_bOpenFileDialog(bOpenFileDialog) {
    std::memset(&m_ofn, 0, sizeof m_ofn);
    std::memset(m_szFileName, 0, sizeof m_szFileName);
    // The extension is kept without its dot, so ".txt" and "txt" mean the same.
    if (lpszDefExt != nullptr)
        m_strDefExt = lpszDefExt[0] == L'.' ? lpszDefExt + 1 : lpszDefExt;
    if (lpszFilter != nullptr)
        m_strFilter = lpszFilter;
    // The buffer was zeroed above, so copying at most 259 of its 260 characters leaves a
    // terminator.
    if (lpszFileName != nullptr)
        wcsncpy(m_szFileName, lpszFileName, 259);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.Flags = dwFlags;
    // m_ofn points into this object's own strings and buffer, so these must not be reassigned
    // while it is in use.
    m_ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : static_cast<LPCWSTR>(m_strFilter);
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = 260;
    m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : static_cast<LPCWSTR>(m_strDefExt);
}

INT_PTR CFileDialog::DoModal() {
    lumarc::mfc::FileDialogRequest request;
    request.owner = m_ofn.hwndOwner != nullptr ? m_ofn.hwndOwner : ModalOwner();
    request.open = m_bOpenFileDialog != FALSE;
    request.title = m_ofn.lpstrTitle != nullptr ? m_ofn.lpstrTitle
                    : m_bOpenFileDialog         ? L"Open"
                                                : L"Save As";
    request.filter = static_cast<LPCWSTR>(m_strFilter);
    request.defaultExtension = m_ofn.lpstrDefExt != nullptr ? m_ofn.lpstrDefExt : L"";
    if (!request.defaultExtension.empty() && request.defaultExtension[0] == L'.')
        request.defaultExtension.erase(0, 1);
    request.fileName = m_szFileName;
    request.flags = m_ofn.Flags;
    // Lives until the function returns, so the owner also stays disabled during the message boxes
    // below.
    DisabledOwner disabled(request.owner);
    for (;;) {
        // Each round starts from a fresh copy, so a rejected answer does not carry over into the
        // next question.
        lumarc::mfc::FileDialogRequest asked = request;
        // Cancelling, or an empty path, leaves the earlier m_strPath as it was.
        if (lumarc::mfc::AskFileDialog(asked) != IDOK || asked.path.empty())
            return IDCANCEL;
        std::wstring path = asked.path;
        // Done before the checks, so they test the name that will be used: "report" with default
        // "txt" is looked up as "report.txt".
        if (!request.defaultExtension.empty() && ExtensionDot(path) == std::wstring::npos)
            path += L"." + request.defaultExtension;
        lumarc::mfc::MessageBoxRequest question;
        question.caption = request.title;
        question.owner = request.owner;
        if (request.open && (request.flags & OFN_FILEMUSTEXIST) && !Exists(path)) {
            question.text = path + L"\nFile not found.\nCheck the file name and try again.";
            question.type = MB_OK | MB_ICONWARNING;
            lumarc::mfc::AskMessageBox(question);
            continue;
        }
        if (!request.open && (request.flags & OFN_OVERWRITEPROMPT) && Exists(path)) {
            question.text = path + L" already exists.\nDo you want to replace it?";
            question.type = MB_YESNO | MB_ICONWARNING;
            // Any answer but Yes returns to the dialog rather than cancelling it.
            if (lumarc::mfc::AskMessageBox(question) != IDYES)
                continue;
        }
        m_strPath = path.c_str();
        wcsncpy(m_szFileName, path.c_str(), 259);
        // wcsncpy writes no terminator when the path has 259 characters or more. m_strPath keeps
        // the full length.
        m_szFileName[259] = L'\0';
        return IDOK;
    }
}

CString CFileDialog::GetPathName() const { return m_strPath; }

CString CFileDialog::GetFileName() const {
    std::wstring path = static_cast<LPCWSTR>(m_strPath);
    return path.substr(NameStart(path)).c_str();
}

CString CFileDialog::GetFileExt() const {
    std::wstring path = static_cast<LPCWSTR>(m_strPath);
    size_t dot = ExtensionDot(path);
    return dot == std::wstring::npos ? L"" : path.substr(dot + 1).c_str();
}

CString CFileDialog::GetFileTitle() const {
    std::wstring path = static_cast<LPCWSTR>(m_strPath);
    // For "/a/report.txt" the name starts at 3 and the dot is at 9, so 6 characters, "report",
    // remain. Without a dot everything from the start of the name is taken.
    size_t start = NameStart(path), dot = ExtensionDot(path);
    return path.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start).c_str();
}
