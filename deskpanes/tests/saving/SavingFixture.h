// The fixture of the save dialog tests: the desktop client logged on as alice, her personal folder
// shown in the client's tree, grid queries stored there on request, the dialogs' controls read as
// a person reads them, and the stored items read with the sqlite3 shell.
#pragma once

#include "CPTreeQuery.h"
#include "DeskClientFixture.h"
#include "ItemTestTree.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace saving_test {

class SavingTest : public deskclient::testing::ItemTreeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    AdSessionPtr Session() { return m_app->GetSession(); }

    // A grid query of defects showing the headline and the fields given.
    AdQueryDefPtr GridQuery(std::initializer_list<const wchar_t *> more = {});
    // Stores a grid query (a chart when `chart`) in the folder (the personal one unless told);
    // its id.
    long StoreQuery(const wchar_t *name, long folder = 0, bool chart = false);
    long StoreFolder(const wchar_t *name, long folder = 0);
    // Shows the personal folder afresh; the query item of that name in it (null when none).
    void ShowPersonal();
    CPTreeQuery *Shown(const wchar_t *name);
    // Adds a field to the item's definition and marks it modified, as its editor would.
    void Change(CPTreeQuery *item, const wchar_t *field);

    // What the sqlite3 shell prints for `what` of the stored item.
    static std::string StoredOf(long id, const std::string &what);
    // Whether the stored definition of the item mentions the text.
    static bool StoredMentions(long id, const char *text);
    // How many stored items of that name the folder holds.
    static std::string CountNamed(long folder, const char *name);

    // A control's text, and the entries of a list box, as the dialog shows them.
    static std::wstring TextOf(HWND dialog, int id);
    static std::vector<std::wstring> Entries(HWND list);

    long personal_ = 0;
    CString personalName_;
};

} // namespace saving_test
