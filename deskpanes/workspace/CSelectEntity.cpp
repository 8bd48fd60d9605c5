// The record-type chooser (see CSelectEntity.h).
#include "CSelectEntity.h"

#include "DeskpanesReport.h"

#include <AdEntityDef.h>
#include <AdEntityMgr.h>
#include <AdMetadataMgr.h>
#include <LMHelp.h>
#include <lumarc/mfc/message_map.h>

// Fills a list box with record types and hands back the one chosen. Each entry carries its
// definition pointer as item data, which OnOK reads together with the entry's text; a double click
// takes the same path.
BEGIN_MESSAGE_MAP(CSelectEntity, CDialog)
ON_LBN_DBLCLK(IDC_SELECT_ENTITY_LIST, OnDblclkList)
ON_COMMAND(IDC_SELECT_ENTITY_HELP, OnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CSelectEntity::CSelectEntity(AdSessionPtr session, int forSubmit, int mainTypesOnly, CWnd *parent)
    : CDialog(IDD_SELECT_ENTITY, parent), m_session(session), m_forSubmit(forSubmit),
      m_mainTypesOnly(mainTypesOnly) {}

BOOL CSelectEntity::OnInitDialog() {
    CDialog::OnInitDialog();
    // Clears an earlier choice, so a dialog that is opened again and cancelled does not report it.
    m_pEntityDef = nullptr;
    m_strEntityDefName.Empty();
    // The list box is attached by the DDX_Control that the base OnInitDialog runs, so filling has
    // to come after that call.
    FillList();
    if (m_listBox.GetCount() > 0)
        m_listBox.SetCurSel(0);
    return TRUE;
}

void CSelectEntity::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SELECT_ENTITY_LIST, m_listBox);
}

void CSelectEntity::FillList() {
    if (!m_session)
        return;
    // A failure is shown; the person still gets the dialog, with an empty list.
    const bool listed = DeskpanesReported<bool>([&] {
        AdEntityDefSetPtr defs = m_forSubmit
                                     ? AdEntityMgr::Get(m_session)->GetEntityDefsForSubmit()
                                     : AdMetadataMgr::Get(m_session)->GetEntityDefsAndFamilies();
        for (int index = 0; defs && index < defs->GetLength(); ++index) {
            AdEntityDef *def = defs->GetItem(index);
            const AdEntityType_t type = def->GetType();
            // Families are shown whatever the flags say. With m_mainTypesOnly set, a stateless
            // type is left out while a state-based one stays.
            const bool shown = def->IsFamily() || type == AD_STATE_BASED_TYPE ||
                               (type == AD_STATELESS_TYPE && !m_mainTypesOnly);
            CString name = def->GetName();
            if (!shown || name.IsEmpty())
                continue;
            // A sorted list puts the entry at its own place, so the returned index, not the
            // loop's, receives the pointer; a negative result means nothing was added.
            const int entry = m_listBox.AddString(name);
            if (entry >= 0)
                m_listBox.SetItemDataPtr(entry, def);
        }
        return true;
    });
    // Drops the entries added before the failure, so that no partial list is offered.
    if (!listed)
        m_listBox.ResetContent();
}

void CSelectEntity::OnOK() {
    const int selected = m_listBox.GetCurSel();
    if (selected < 0)
        return;
    m_pEntityDef = static_cast<AdEntityDef *>(m_listBox.GetItemDataPtr(selected));
    m_listBox.GetText(selected, m_strEntityDefName);
    EndDialog(IDOK);
}

void CSelectEntity::OnDblclkList() { OnOK(); }

LRESULT CSelectEntity::OnCommandHelp(WPARAM, LPARAM) { return LMHelp::LMShowHelp(kHelpTopic); }
