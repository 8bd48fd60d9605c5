// The XML permissions report of the folder permissions dialog (Save Report): for the dialog's root
// folder and every folder below it, one element per group of the dialog's filter with the
// permissions applied to the folder and the group's effective permissions; folders nest as in the
// workspace. The whole text is built in memory over the committed permissions, then written
// as UTF-8 through the one replacing writer (a temporary file beside the chosen one, renamed over
// it), so a failure never leaves a partial or damaged file. A folder whose name an XML document
// cannot carry (stored by an earlier version) is left out with everything below it, and the
// person is told which, once the report is written.
#include "AclWkspace.h"

#include "DeskpanesStrings.h"

#include <AdAccessControl.h>
#include <AdStringList.h>
#include <LumarcXmlNamespaces.h>
#include <OXmlStream.h>
#include <afxdlgs.h>
#include <lumarc/ReplacingFile.h>
#include <lumarc/text.h>

#include <cstring>
#include <string>

namespace {

// Tells the person which text cannot be written and stops the report (nothing is written).
[[noreturn]] void RefuseControlCharacter(const CString &text, wchar_t bad) {
    CString shown;
    for (int i = 0; i < text.GetLength(); ++i)
        shown += OXmlStream::CanHold(text[i]) ? text[i] : L'?';
    CString code;
    code.Format(L"U+%04X", static_cast<unsigned>(bad));
    CString message;
    AfxFormatString2(message, IDS_ACLREPORT_CONTROL_CHARACTER, shown, code);
    AfxMessageBox(message, MB_OK | MB_ICONSTOP);
    AfxThrowUserException();
}

// An attribute value: the XML escapes, and TAB, CR and LF as character references; any other
// character XML cannot hold refuses the report.
CString Attribute(const CString &text) {
    CString out;
    if (wchar_t refused = OXmlStream::EscapeAttribute(text, out))
        RefuseControlCharacter(text, refused);
    return out;
}

// The first character of the text XML cannot hold; 0 when there is none.
wchar_t FirstNotHeld(const CString &text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        if (!OXmlStream::CanHold(text[i]))
            return text[i];
    }
    return 0;
}

// A folder's path for people, what XML cannot hold written as a code, \u{7}.
CString ShownPath(const CString &path) {
    CString shown;
    for (int i = 0; i < path.GetLength(); ++i) {
        if (OXmlStream::CanHold(path[i])) {
            shown += path[i];
        } else {
            CString code;
            code.Format(L"\\u{%X}", static_cast<unsigned>(path[i]));
            shown += code;
        }
    }
    return shown;
}

// A folder start tag's attributes: the folder's name and the path of the folder above it.
CString FolderAttributes(AdFolderPtr folder, AdFolderPtr parent) {
    return L" lmw:name=\"" + Attribute(folder->GetName()) + L"\" lmw:path=\"" +
           Attribute(PlainFolderPath(parent)) + L"\"";
}

} // namespace

void AclWkspace::OnSaveReport() {
    // The report shows committed permissions; pending changes stay in the grid and the folder.
    WithCommittedPermissions([this] { BuildReport(GetRootFolder()); });
    CFileDialog dialog(FALSE, L"xml", GetRootFolder()->GetName(), OFN_OVERWRITEPROMPT,
                       L"XML File (*.xml)||", nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    if (!WriteReport(dialog.GetPathName()) || m_reportLeftOut.IsEmpty())
        return;
    CString message;
    for (int i = 0; i < m_reportLeftOut.GetSize(); ++i)
        message += (i ? L"\n" : L"") + m_reportLeftOut[i];
    AfxMessageBox(message, MB_OK | MB_ICONINFORMATION);
}

void AclWkspace::BuildReport(AdFolderPtr root) {
    m_report.Empty();
    m_reportLeftOut.RemoveAll();
    m_reportGroupIds.RemoveAll();
    m_reportGroupNames.RemoveAll();
    AdAccessControlMgr *access = AdAccessControlMgr::Get(m_session);
    auto *groups = static_cast<CComboBox *>(GetDlgItem(IDC_ACL_GROUPS));
    auto *users = static_cast<CComboBox *>(GetDlgItem(IDC_ACL_USERS));
    if (IsDlgButtonChecked(IDC_ACL_FILTER_GROUP)) {
        const int chosen = groups != nullptr ? groups->GetCurSel() : -1;
        if (chosen > 0) {
            CString name;
            groups->GetLBText(chosen, name);
            m_reportGroupNames.Add(name);
            m_reportGroupIds.Add(static_cast<long>(groups->GetItemData(chosen)));
        } else {
            access->GetAllKnownGroups(m_reportGroupIds, m_reportGroupNames, 1, 3);
        }
    } else if (IsDlgButtonChecked(IDC_ACL_FILTER_USER)) {
        const int chosen = users != nullptr ? users->GetCurSel() : -1;
        if (chosen > 0) {
            access->GetAllGroupsForUser(static_cast<long>(users->GetItemData(chosen)),
                                        m_reportGroupIds);
            for (int i = 0; i < m_reportGroupIds.GetSize(); ++i) {
                AdGroup *group = access->LookupGroupByDbId(m_reportGroupIds[i]);
                m_reportGroupNames.Add(group != nullptr ? group->GetName() : CString());
            }
        } else {
            access->GetAllKnownGroups(m_reportGroupIds, m_reportGroupNames, 1, 3);
        }
    }

    const CString uri = lumarc::xmlns::kWorkspaceNamespaceUri;
    const CString prefix = lumarc::xmlns::kWorkspacePrefix;
    try {
        m_report += L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        m_report += L"<folder xmlns=\"" + uri + L"\" xmlns:" + prefix + L"=\"" + uri + L"\"" +
                    FolderAttributes(root, root->LookupParentFolder()) + L">\n";
        AppendFolderReport(root, 1);
        m_report += L"</folder>\n";
    } catch (...) {
        // A refused name leaves no half-built report behind.
        m_report.Empty();
        m_reportLeftOut.RemoveAll();
        throw;
    }
}

void AclWkspace::AppendFolderReport(AdFolderPtr folder, int depth) {
    CWaitCursor wait;
    const CString changeText = ChangePermissionText();
    CStringArray lines;
    for (int i = 0; i < m_reportGroupIds.GetSize(); ++i) {
        const long groupId = m_reportGroupIds[i];
        bool access = false;
        bool change = false;
        AdPermissionSetPtr applied = folder->GetAppliedPermissionsForGroup(groupId);
        for (int p = 0; applied && p < applied->GetLength(); ++p) {
            if (applied->GetItem(p)->GetKind() == AD_PERMISSION_CHANGE)
                change = true;
            else
                access = true;
        }
        CString effective;
        PermissionToText(folder->GetPermissionForGroup(groupId), effective);
        const CString appliedText =
            (access ? effective : CString()) + L" " + (change ? changeText : CString());
        const CString effectiveText =
            effective + L" " +
            (folder->CanGroupChangePermissions(groupId) ? changeText : CString());
        lines.Add(L"<permissions lmw:group=\"" + Attribute(m_reportGroupNames[i]) +
                  L"\" lmw:applied=\"" + Attribute(appliedText) + L"\" lmw:effective=\"" +
                  Attribute(effectiveText) + L"\"/>");
    }
    AdSortStrings(lines, AD_SORT_CASE_INSENSITIVE, AD_SORT_ASCENDING, AD_SORT_DROP_DUPLICATES);
    const CString indent(L' ', 3 * depth);
    for (int i = 0; i < lines.GetSize(); ++i)
        m_report += indent + lines[i] + L"\n";

    AdFolderSetPtr subfolders = folder->GetSubfolders();
    for (int i = 0; subfolders && i < subfolders->GetLength(); ++i) {
        AdFolderPtr subfolder(subfolders->GetItem(i));
        if (wchar_t bad = FirstNotHeld(subfolder->GetName())) {
            CString code;
            code.Format(L"U+%04X", static_cast<unsigned>(bad));
            CString leftOut;
            AfxFormatString2(leftOut, IDS_ACLREPORT_FOLDER_LEFT_OUT,
                             ShownPath(PlainFolderPath(folder) + L"/" + subfolder->GetName()),
                             code);
            m_reportLeftOut.Add(leftOut);
            continue;
        }
        m_report += indent + L"<folder" + FolderAttributes(subfolder, folder) + L">\n";
        AppendFolderReport(subfolder, depth + 1);
        m_report += indent + L"</folder>\n";
    }
}

BOOL AclWkspace::WriteReport(const CString &path) {
    const std::string bytes = lumarc::text::ToUtf8(static_cast<const wchar_t *>(m_report));
    const std::string target = lumarc::text::ToUtf8(static_cast<const wchar_t *>(path));
    const int error = lumarc::files::ReplaceFile(target, bytes.data(), bytes.size());
    if (error == 0)
        return TRUE;
    CString message;
    AfxFormatString2(message, IDS_ACLREPORT_NOT_WRITTEN, path,
                     lumarc::text::FromUtf8(lumarc::files::FailureReason(target, error)).c_str());
    AfxMessageBox(message, MB_OK | MB_ICONSTOP);
    return FALSE;
}
