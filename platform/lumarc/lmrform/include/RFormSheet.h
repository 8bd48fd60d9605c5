// RFormSheet: the form sheet that shows one record of a record type as a child window of a
// record form's view: the beam (the record's id and state) at the top, a button per page, one
// labelled control per field of the page shown (an edit, a multi-line edit for long texts and
// lists, a drop-down for fields with a choice list), and the Save, Apply, Revert and Close
// buttons. The controls take input only while the record is in an action and the field may be
// changed in the state the action leads to.
//
// The view drives it with kFormCmd (RFormProtocol.h) and direct calls; the sheet reports what a
// person finished with kFormMsg to its parent. Direct calls (OnSaveForm, OnReverseForm) report
// nothing: their caller knows what it asked for. Every refusal of the store is shown to the
// person once, as a message box.
//
// The window object deletes itself when its window is destroyed (with its parent, as a rule).
#pragma once

#include "RFormLayout.h"
#include "RFormProtocol.h"

#include <AdEntity.h>
#include <AdFieldDef.h>
#include <AdSession.h>
#include <afxwin.h>

#include <vector>

// Child ids of the sheet, for person actions and tests.
constexpr int RFORM_IDC_BEAM = 100;
constexpr int RFORM_IDC_FIRST_PAGE = 200; // + the page's index
constexpr int RFORM_IDC_SAVE = 301;
constexpr int RFORM_IDC_APPLY = 302;
constexpr int RFORM_IDC_REVERT = 303;
constexpr int RFORM_IDC_CLOSE = 304;
constexpr int RFORM_IDC_FIRST_LABEL = 1000;     // + 2 * the field's index in the layout
constexpr int RFORM_IDC_FIRST_CONTROL = 1001;   // + 2 * the field's index in the layout
constexpr int RFORM_IDC_FIRST_REFERENCE = 5000; // + the field's index: "open" of a reference

class RFormSheet : public CWnd {
    DECLARE_DYNAMIC(RFormSheet)

public:
    RFormSheet();
    ~RFormSheet() override;

    // Makes the sheet's window as child `id` of `parent`, at the parent's top left, laid out
    // for records of `entityDef`. FALSE when the window could not be made.
    BOOL Create(AdSessionPtr session, AdEntityDef *entityDef, RFormLayout layout, CWnd *parent,
                UINT id);

    // The record shown (null when none).
    AdEntityPtr GetEntity() const { return m_record; }
    AdEntityDef *GetEntityDef() const { return m_entityDef; }
    // Sets the person's edits into the record, validates and commits: non-zero when saved. A
    // refusal is shown once; the record stays in its action with the person's values.
    int OnSaveForm();
    // Drops the edit: a record in an action is reverted, the controls show the stored values.
    void OnReverseForm();
    // Whether the person changed values since the record was shown or saved; 0 forgets the
    // changes typed so far (the controls keep showing them until the record is shown again).
    void SetEntityModified(int modified);
    BOOL IsEntityModified() const;
    // Reads the record's values again into the page shown; the other pages read theirs when
    // they are shown next.
    void RefreshCurrentPageOnly();
    // The beam: the strip showing the record's id and state (never null once created).
    CWnd *BeamWnd();
    // Whether the beam takes input (0 for record types without states).
    void EnableBeamEdit(int enable);
    BOOL IsBeamEditEnabled() const { return m_beamEdit; }
    // The controls take the user's default font (the grid font when one is set).
    void SetupPageFont();
    const LOGFONT &GetPageFont() const { return m_pageFont; }

    // The menu tracking of the host: whether a menu selection belongs to an action, and the last
    // menu id selected.
    BOOL IsMenuSelectionInAction() const { return m_menuSelectionInAction; }
    UINT GetLastSelectedMenu() const { return m_lastSelectedMenu; }
    void SetLastSelectedMenu(UINT id) { m_lastSelectedMenu = id; }
    void SetMenuSelectionInAction(int inAction) { m_menuSelectionInAction = inAction != 0; }

    // The layout and where things are, for person actions: the page of a field (-1 when the
    // sheet does not show it), the field's control, the page shown.
    const RFormLayout &Layout() const { return m_layout; }
    int PageOfField(const wchar_t *fieldName) const;
    HWND FieldControl(const wchar_t *fieldName) const;
    int CurrentPage() const { return m_currentPage; }
    // What the field's control shows, as a person reads it ("" when the sheet does not show it).
    CString FieldText(const wchar_t *fieldName) const;
    // Whether the sheet edits its record now.
    BOOL IsEditing() const;

protected:
    void PostNcDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg LRESULT OnFormCmd(WPARAM code, LPARAM data);
    DECLARE_MESSAGE_MAP()

private:
    // One field of the layout and its controls.
    struct FieldSlot {
        CString name;
        AdFieldType_t type = 0;
        int page = 0;
        // A drop-down of the field's choice list; a list-only one offers nothing else.
        bool choices = false;
        bool limitToList = false;
        // Shown in a multi-line edit: line ends are CR LF in the control, LF in the record.
        bool multiLine = false;
        bool modified = false;
        HWND label = nullptr;
        HWND control = nullptr;
        HWND reference = nullptr;
    };

    void MakeControls();
    void ShowPage(int page);
    void ShowRecord(AdEntity *record);
    int StartEdit(AdEntity *record);
    int Apply();
    // Fills the controls of one page (-1: every page) from the record.
    void Fill(int page);
    void FillSlot(FieldSlot &slot);
    void UpdateBeamAndButtons();
    // Sets the typed values into the record; FALSE (shown) at the first one refused.
    BOOL ApplyEdits();
    void CloseSheet();
    LRESULT Notify(WPARAM code, LPARAM data = 0);
    BOOL SetButtonCaption(const lumarc::rform::RFormButtonCaption *caption);
    void OpenReference(size_t slot);

    AdSessionPtr m_session;
    AdEntityDef *m_entityDef = nullptr;
    RFormLayout m_layout;
    AdEntityPtr m_record;
    std::vector<FieldSlot> m_slots;
    std::vector<bool> m_pageStale;
    HWND m_beam = nullptr;
    int m_currentPage = 0;
    // True while the sheet writes into its controls, so that their change notices are not
    // taken for a person's typing.
    bool m_filling = false;
    bool m_entityModified = false;
    bool m_viewGone = false;
    BOOL m_beamEdit = TRUE;
    bool m_menuSelectionInAction = false;
    UINT m_lastSelectedMenu = 0;
    LOGFONT m_pageFont{};
    CFont m_font;
};
