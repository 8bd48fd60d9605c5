// The fixture of the action list's tests: the desktop client on the sample installation with
// alice logged on (after a test has added the actions it needs to Defect in its own copy of the
// schema), records of Defect in each of its states and of Thread, and the items of a menu as a
// person reads them.
#pragma once

#include "DeskClientFixture.h"

#include <CActionList.h>

#include <ostream>
#include <string>
#include <vector>

namespace actionlist_test {

// An action a test adds to Defect: legal in every state, changing no state.
struct NewAction {
    std::wstring name;
    AdActionType_t kind;
    // The menu text when it is not the name.
    std::wstring label;
};

// One item of a menu: its command (0 for a separator), its text as stored, greyed, the menu's
// default.
struct MenuEntry {
    UINT id;
    std::wstring text;
    bool greyed;
    bool isDefault;
};
bool operator==(const MenuEntry &left, const MenuEntry &right);
void PrintTo(const MenuEntry &entry, std::ostream *out);

// `count` change-state actions "Step 001", "Step 002" ..., more than the menus have commands for.
std::vector<NewAction> ChangeStateSteps(int count);

class ActionListTest : public deskclient::testing::DeskClientTest {
protected:
    // Each test starts as a freshly started client does: no placeholder text captured yet.
    void SetUp() override;

    // Adds `added` to Defect as the schema designer does, upgrades the sample database to the new
    // revision, then logs alice on.
    bool Start(const std::vector<NewAction> &added = {});
    AdSessionPtr Session();
    // The record of that type with that display id.
    AdEntityPtr Record(const wchar_t *type, const std::wstring &id);
    // A new defect of alice's, committed, then taken through each of `actions` in turn.
    AdEntityPtr NewDefect(const std::vector<std::wstring> &actions = {});
};

std::vector<MenuEntry> EntriesOf(CMenu &menu);
// The entries of `menu` from position `first` on.
std::vector<MenuEntry> EntriesFrom(CMenu &menu, int first);

} // namespace actionlist_test
