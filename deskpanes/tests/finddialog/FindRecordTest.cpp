// The "Find Record" dialog as a person meets it through Tools > Find Record in the desktop client
// logged on to the sample installation: the record types it offers (judged against the schema
// with the sqlite3 shell), the default type chosen and the id field ready; records found by
// display id and by database id, in the chosen type and in all of them, each opened in a form
// window of its own (a type without a stored form in a form of every field); unknown ids, a
// missing type and a missing id refused with the dialog kept open; the search-all box greying the
// type and kept in the registry store at every click (read back with the sqlite3 shell), also
// after Cancel; a form manager that makes no window or fails; and help.
#include "CFindDefect.h"
#include "DeskClientFixture.h"
#include "DeskClientFormMgr.h"
#include "DeskClientFrame.h"
#include "DeskpanesIds.h"
#include "DeskpanesStrings.h"

#include <KeMsgException.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/rform/rform_actions.h>
#include <lumarc/store/SampleInstallation.h>
#include <lumarc/store/testing/StoreTestSupport.h>
#include <lumarc/text.h>
#include <testing/test_support.h>

#include <functional>
#include <string>
#include <vector>

namespace finddialog_test {
namespace {

using deskclient::testing::DeskClientTest;
using lumarc::mfc::ChooseItem;
using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::PressKey;
using lumarc::mfc::TypeText;
using lumarc::rform::FormFieldText;
using Texts = std::vector<std::wstring>;

class FindRecordTest : public DeskClientTest {
protected:
    void SetUp() override {
        DeskClientTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(LogOn());
    }

    static const lumarc::store::sample::SampleInstallation &Sample() {
        return lumarc::store::testing::SampleStore();
    }
    CDeskClientFormMgr &Manager() { return m_app->m_formMgr; }

    // Tools > Find Record, the person acting on the dialog while it is shown; the answer the
    // client got from it.
    INT_PTR FindFromMenu(const std::function<void(HWND)> &person) {
        m_driver.dialogActions.push_back([person](const DialogRequest &request) {
            EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_FIND_RECORD));
            EXPECT_EQ(request.caption, L"Find Record");
            person(request.dialog);
        });
        EXPECT_TRUE(PickFromMenuBar(kFindRecordCommand));
        EXPECT_TRUE(m_driver.dialogActions.empty()) << "the dialog was shown";
        return Frame().m_lastToolResult;
    }

    static HWND Control(HWND dialog, int id) { return ::GetDlgItem(dialog, id); }
    static Texts ComboItems(HWND dialog) {
        HWND combo = Control(dialog, IDC_FIND_TYPE);
        Texts items;
        const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int index = 0; index < count; ++index) {
            wchar_t text[256] = {};
            ::SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    static std::wstring ChosenType(HWND dialog) {
        HWND combo = Control(dialog, IDC_FIND_TYPE);
        const LRESULT chosen = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (chosen < 0)
            return L"";
        wchar_t text[256] = {};
        ::SendMessageW(combo, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(text));
        return text;
    }
    static void ChooseType(HWND dialog, const std::wstring &type) {
        const Texts items = ComboItems(dialog);
        for (size_t index = 0; index < items.size(); ++index) {
            if (items[index] == type) {
                ASSERT_TRUE(ChooseItem(Control(dialog, IDC_FIND_TYPE), static_cast<int>(index)));
                return;
            }
        }
        FAIL() << "no record type " << lumarc::text::ToUtf8(type) << " offered";
    }
    static bool SearchAllTicked(HWND dialog) {
        return ::SendMessageW(Control(dialog, IDC_FIND_ALL), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // Ticks or clears the search-all box with a click, as a person does.
    static void SetSearchAll(HWND dialog, bool ticked) {
        if (SearchAllTicked(dialog) != ticked) {
            ASSERT_TRUE(ClickButton(dialog, IDC_FIND_ALL));
        }
        ASSERT_EQ(SearchAllTicked(dialog), ticked);
    }
    // Types the id and presses Enter in the id field.
    static void Find(HWND dialog, const std::wstring &id) {
        HWND edit = Control(dialog, IDC_FIND_ID);
        ASSERT_TRUE(TypeText(edit, id));
        ::SetFocus(edit);
        PressKey(edit, VK_RETURN);
    }

    // What the sqlite3 shell prints for `sql` on the sample database, without the last line end.
    static std::string StoredValue(const std::string &sql) {
        std::string out = Stored(sql);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    static std::string DbId(const wchar_t *type, const std::wstring &id) {
        return StoredValue("SELECT dbid FROM " + lumarc::text::ToUtf8(type) + " WHERE id = '" +
                           lumarc::text::ToUtf8(id) + "';");
    }
    // The record types of the current schema revision records are submitted to, with states or
    // without, in the schema's order, one a line.
    static std::string SubmitTypes(const std::string &kinds) {
        return Stored("SELECT e.name FROM entitydef e WHERE e.schema_rev = (SELECT max(schema_rev) "
                      "FROM entitydef) AND e.is_family = 0 AND e.is_system = 0 AND e.is_aux = 0 "
                      "AND e.is_submittable = 1 AND e.type IN (" +
                      kinds +
                      ") AND EXISTS (SELECT 1 FROM actiondef a WHERE a.entitydef_id = e.id AND "
                      "a.schema_rev = e.schema_rev AND a.type = 1) ORDER BY e.seq;");
    }
    // The name of the record type's default form, from the schema.
    static std::string DefaultForm(const char *type) {
        return StoredValue("SELECT f.name FROM entitydef e JOIN formdef f ON f.id = "
                           "e.default_formdef_id AND f.schema_rev = e.schema_rev WHERE e.name = '" +
                           std::string(type) +
                           "' AND e.schema_rev = (SELECT max(schema_rev) FROM entitydef);");
    }
    // The registry store's "FindRecordAll" under "Preference", as hex bytes ("" when absent).
    static std::string StoredSearchAll() {
        std::string out = lumarc::store::testing::Sqlite3(
            lumarc::testing::TestHome() + "/registry.db",
            "SELECT hex(v.data) FROM value v JOIN key k ON k.id = v.key_id WHERE k.name = "
            "'Preference' AND v.name = 'FindRecordAll';");
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    static std::wstring WindowText(HWND window) {
        wchar_t text[256] = {};
        ::GetWindowTextW(window, text, 256);
        return text;
    }
    static bool Playing(HWND dialog) {
        return ::SendMessageW(Control(dialog, IDC_FIND_ANIMATION), ACM_ISPLAYING, 0, 0) != 0;
    }
};

TEST_F(FindRecordTest, OffersTheSubmitTypesWithTheDefaultChosenAndTheIdReady) {
    const size_t notices = m_app->Requests(UM_BEFOREDBACCESS).size();
    const INT_PTR result = FindFromMenu([&](HWND dialog) {
        // Only types with states (1) or without (2) are offered: families and system types never.
        std::wstring listed;
        for (const std::wstring &item : ComboItems(dialog))
            listed += item + L"\n";
        EXPECT_EQ(lumarc::text::ToUtf8(listed), SubmitTypes("1, 2"));
        EXPECT_NE(listed.find(L"Thread\n"), std::wstring::npos);
        EXPECT_NE(listed.find(L"Customer\n"), std::wstring::npos);
        // The platform's default type: the first submit type with states.
        const std::string stateBased = SubmitTypes("1");
        EXPECT_EQ(lumarc::text::ToUtf8(ChosenType(dialog)),
                  stateBased.substr(0, stateBased.find('\n')));
        EXPECT_EQ(ChosenType(dialog), L"Defect");
        EXPECT_EQ(::GetFocus(), Control(dialog, IDC_FIND_ID));
        EXPECT_FALSE(SearchAllTicked(dialog));
        EXPECT_TRUE(::IsWindowEnabled(Control(dialog, IDC_FIND_TYPE)));
        EXPECT_EQ(WindowText(Control(dialog, IDC_FIND_ID)), L"");
        EXPECT_FALSE(Playing(dialog));
        ASSERT_TRUE(ClickButton(dialog, IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(m_app->Requests(UM_BEFOREDBACCESS).size(), notices + 1) << "told before reading";
    EXPECT_TRUE(Manager().m_calls.empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FindRecordTest, ARecordFoundOpensInAFormWindowAndTheDialogAnswersOk) {
    struct Case {
        const char *label;
        const wchar_t *type; // the type chosen; null: search all
        std::wstring typed;
        const wchar_t *foundType;
        std::wstring foundId;
        const char *field; // a field the form shows, checked against the database
    };
    const Case cases[] = {
        {"display id, blanks around", L"Defect", L"  " + Sample().typoDefect + L" ", L"Defect",
         Sample().typoDefect, "headline"},
        {"database id in the chosen type", L"Defect",
         lumarc::text::FromUtf8(DbId(L"Defect", Sample().crashDefect)), L"Defect",
         Sample().crashDefect, "headline"},
        // Too long for the display-id lookup, which takes up to ten digits as a database id
        // itself: only the dialog's own database-id lookup finds it.
        {"zero-padded database id", L"Defect",
         L"000000000000" + lumarc::text::FromUtf8(DbId(L"Defect", Sample().typoDefect)), L"Defect",
         Sample().typoDefect, "headline"},
        {"display id, all types", nullptr, Sample().eastDefect, L"Defect", Sample().eastDefect,
         "headline"},
        {"database id, all types", nullptr,
         lumarc::text::FromUtf8(DbId(L"Customer", Sample().customer)), L"Customer",
         Sample().customer, "name"},
        {"zero-padded database id, all types", nullptr,
         L"000000000000" + lumarc::text::FromUtf8(DbId(L"Customer", Sample().customer)),
         L"Customer", Sample().customer, "name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Manager().m_calls.clear();
        const INT_PTR result = FindFromMenu([&](HWND dialog) {
            SetSearchAll(dialog, c.type == nullptr);
            if (c.type != nullptr)
                ChooseType(dialog, c.type);
            Find(dialog, c.typed);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(Boxes().empty());
        ASSERT_EQ(Manager().m_calls.size(), 1u);
        const CDeskClientFormMgr::Call &call = Manager().m_calls[0];
        const std::string type = lumarc::text::ToUtf8(c.foundType);
        // The type's stored form when the schema gives it one, else a form of every field.
        const std::string form = DefaultForm(type.c_str());
        EXPECT_EQ(call.stored, !form.empty());
        EXPECT_EQ(call.entityDefName, CString(c.foundType));
        EXPECT_EQ(lumarc::text::ToUtf8(call.formName.GetString()), form);
        if (call.stored) {
            EXPECT_EQ(call.flags, (std::vector<int>{1, 0, 1, 0, 0, 1, 1, 0}));
        }
        EXPECT_EQ(call.parent, Frame().GetSafeHwnd()) << "the dialog's parent owns the form";
        EXPECT_TRUE(call.ownWindow);
        ASSERT_TRUE(::IsWindow(call.made));
        EXPECT_TRUE(::IsWindowVisible(call.made));
        auto *window = dynamic_cast<CDeskClientFormWnd *>(CWnd::FromHandle(call.made));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(WindowText(call.made), std::wstring(c.foundType) + L" " + c.foundId);
        const std::string shown =
            StoredValue(std::string("SELECT ") + c.field + " FROM " + type + " WHERE id = '" +
                        lumarc::text::ToUtf8(c.foundId) + "';");
        EXPECT_FALSE(shown.empty());
        EXPECT_EQ(lumarc::text::ToUtf8(FormFieldText(window->GetSheet()->GetSafeHwnd(),
                                                     lumarc::text::FromUtf8(c.field).c_str())),
                  shown);
        window->DestroyWindow();
    }
    ASSERT_EQ(DefaultForm("Defect"), "Defect_Base") << "the cases open at least one stored form";
    // The search-all box of the last cases was stored; it stays so for the next opening.
    EXPECT_EQ(StoredSearchAll(), "01000000");
}

TEST_F(FindRecordTest, ATypeWithoutAStoredFormOpensInAFormOfEveryField) {
    ASSERT_EQ(DefaultForm("Thread"), "") << "the sample's threads have no stored form";
    const INT_PTR result = FindFromMenu([&](HWND dialog) {
        ChooseType(dialog, L"Thread");
        Find(dialog, Sample().openThread);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(Boxes().empty());
    ASSERT_EQ(Manager().m_calls.size(), 1u);
    const CDeskClientFormMgr::Call &call = Manager().m_calls[0];
    EXPECT_FALSE(call.stored);
    EXPECT_EQ(call.entityDefName, CString(L"Thread"));
    EXPECT_EQ(call.formName, CString(L""));
    ASSERT_TRUE(::IsWindow(call.made));
    EXPECT_EQ(WindowText(call.made), L"Thread " + Sample().openThread);
    auto *window = dynamic_cast<CDeskClientFormWnd *>(CWnd::FromHandle(call.made));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FormFieldText(window->GetSheet()->GetSafeHwnd(), L"id"), Sample().openThread);
    window->DestroyWindow();
}

TEST_F(FindRecordTest, AnIdFoundNowhereIsReportedAndTheDialogStaysWithTheIdReady) {
    const std::wstring customerDbId = lumarc::text::FromUtf8(DbId(L"Customer", Sample().customer));
    struct Case {
        const char *label;
        const wchar_t *type; // null: search all
        std::wstring typed;
        std::wstring shown;
    };
    const std::wstring absent = L"NOSUCH-404";
    const Case cases[] = {
        {"unknown display id, trimmed in the text", L"Defect", L"  " + absent + L"  ",
         L"Invalid ID " + absent + L" specified for entity Defect. Please try again."},
        {"another type's database id", L"Defect", customerDbId,
         L"Invalid ID " + customerDbId + L" specified for entity Defect. Please try again."},
        {"another type's display id", L"Thread", Sample().typoDefect,
         L"Invalid ID " + Sample().typoDefect + L" specified for entity Thread. Please try again."},
        {"a database id no record has", L"Customer", L"987654321",
         L"Invalid ID 987654321 specified for entity Customer. Please try again."},
        {"unknown id, all types", nullptr, L" " + absent,
         L"Invalid ID " + absent + L" specified. Please try again."},
        {"digits with a sign are no database id", nullptr, L"-" + customerDbId,
         L"Invalid ID -" + customerDbId + L" specified. Please try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_driver.messageBoxes.clear();
        const INT_PTR result = FindFromMenu([&](HWND dialog) {
            SetSearchAll(dialog, c.type == nullptr);
            if (c.type != nullptr)
                ChooseType(dialog, c.type);
            Find(dialog, c.typed);
            ASSERT_EQ(Boxes(), Texts{c.shown});
            EXPECT_EQ(m_driver.messageBoxes[0].type & MB_ICONMASK, 0u) << "a plain box";
            EXPECT_TRUE(::IsWindowVisible(dialog));
            EXPECT_EQ(::GetFocus(), Control(dialog, IDC_FIND_ID));
            EXPECT_FALSE(Playing(dialog)) << "the animation stopped";
            ASSERT_TRUE(ClickButton(dialog, IDCANCEL));
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(Manager().m_calls.empty());
    }
}

TEST_F(FindRecordTest, AMissingTypeOrIdIsAskedForAndNothingIsSearched) {
    struct Case {
        const char *label;
        bool noType;
        bool searchAll;
        std::wstring typed;
        UINT asked; // 0: searched (and not found)
    };
    const Case cases[] = {
        {"no type", true, false, Sample().typoDefect, IDS_FIND_SPECIFY_TYPE},
        {"no id", false, false, L"", IDS_FIND_SPECIFY_ID},
        {"blanks only", false, false, L"  \t ", IDS_FIND_SPECIFY_ID},
        {"no type and no id", true, false, L"", IDS_FIND_SPECIFY_TYPE},
        {"no type but all types searched", true, true, L"NOSUCH-1", 0},
        {"blanks only, all types", true, true, L"   ", IDS_FIND_SPECIFY_ID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_driver.messageBoxes.clear();
        FindFromMenu([&](HWND dialog) {
            SetSearchAll(dialog, c.searchAll);
            // A type list with nothing chosen: the state of an empty list of types.
            if (c.noType)
                ::SendMessageW(Control(dialog, IDC_FIND_TYPE), CB_SETCURSEL,
                               static_cast<WPARAM>(-1), 0);
            Find(dialog, c.typed);
            if (c.asked != 0) {
                EXPECT_EQ(BoxIds(), std::vector<UINT>{c.asked});
            } else {
                EXPECT_EQ(Boxes(), Texts{L"Invalid ID NOSUCH-1 specified. Please try again."});
            }
            EXPECT_TRUE(::IsWindowVisible(dialog));
            ASSERT_TRUE(ClickButton(dialog, IDCANCEL));
        });
        EXPECT_TRUE(Manager().m_calls.empty());
    }
}

TEST_F(FindRecordTest, SearchAllGreysTheTypeAndIsStoredAtEveryClickEvenWhenCancelled) {
    FindFromMenu([&](HWND dialog) {
        HWND combo = Control(dialog, IDC_FIND_TYPE);
        const std::string stored[] = {"01000000", "00000000", "01000000"};
        for (const std::string &expected : stored) {
            ASSERT_TRUE(ClickButton(dialog, IDC_FIND_ALL));
            const bool ticked = SearchAllTicked(dialog);
            EXPECT_EQ(::IsWindowEnabled(combo) != FALSE, !ticked);
            EXPECT_EQ(StoredSearchAll(), expected) << "stored at the click";
        }
        ASSERT_TRUE(ClickButton(dialog, IDCANCEL));
    });
    EXPECT_EQ(StoredSearchAll(), "01000000");
    // The next opening shows the stored tick, the type greyed and the id ready.
    FindFromMenu([&](HWND dialog) {
        EXPECT_TRUE(SearchAllTicked(dialog));
        EXPECT_FALSE(::IsWindowEnabled(Control(dialog, IDC_FIND_TYPE)));
        EXPECT_EQ(ChosenType(dialog), L"Defect");
        EXPECT_EQ(::GetFocus(), Control(dialog, IDC_FIND_ID));
        ASSERT_TRUE(ClickButton(dialog, IDC_FIND_ALL));
        ASSERT_TRUE(ClickButton(dialog, IDCANCEL));
    });
    EXPECT_EQ(StoredSearchAll(), "00000000");
    FindFromMenu([&](HWND dialog) {
        EXPECT_FALSE(SearchAllTicked(dialog));
        EXPECT_TRUE(::IsWindowEnabled(Control(dialog, IDC_FIND_TYPE)));
        ASSERT_TRUE(ClickButton(dialog, IDCANCEL));
    });
}

// A form manager that makes no window: without a word, or failing with a message.
class BrokenFormMgr : public CPFormMgr {
public:
    explicit BrokenFormMgr(bool throws) : m_throws(throws) {}
    CWnd *CreateNamedForm(const wchar_t *, AdEntityPtr, AdSessionPtr, CWnd *, int) override {
        return Fail();
    }
    CWnd *CreateStoredForm(const wchar_t *, const wchar_t *formName, AdSessionPtr, AdEntityPtr,
                           CWnd *, int, int, int, int, int, int *, int, int) override {
        m_formNames.push_back(formName);
        return Fail();
    }
    std::vector<std::wstring> m_formNames;
    int m_calls = 0;

private:
    CWnd *Fail() {
        ++m_calls;
        if (m_throws)
            throw new KeMsgException(KeMessage(CString(L"The stored form could not be read.")));
        return nullptr;
    }
    bool m_throws;
};

TEST_F(FindRecordTest, ARecordNoFormWindowIsMadeForIsReportedAndAnswersCancel) {
    struct Case {
        const char *label;
        bool throws;
        const wchar_t *type;
        std::wstring shown;
    };
    const std::wstring id = Sample().crashDefect;
    const Case cases[] = {
        {"no window made", false, L"Defect",
         L"The record " + id + L" was found but could not be opened in a form window."},
        {"the manager fails", true, L"Defect", L"The stored form could not be read."},
        {"no window made for a type without a form", false, L"Thread",
         L"The record " + Sample().openThread +
             L" was found but could not be opened in a form window."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_driver.messageBoxes.clear();
        BrokenFormMgr manager(c.throws);
        CFindDefect dialog(&manager, m_app->GetSession(), &Frame());
        const std::wstring typed =
            std::wstring(c.type) == L"Thread" ? Sample().openThread : Sample().crashDefect;
        m_driver.dialogActions.push_back([&](const DialogRequest &request) {
            ChooseType(request.dialog, c.type);
            Find(request.dialog, typed);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(manager.m_calls, 1);
        EXPECT_EQ(Boxes(), Texts{c.shown}) << "one message, never a second";
        if (std::wstring(c.type) == L"Defect") {
            EXPECT_EQ(manager.m_formNames, std::vector<std::wstring>{L"Defect_Base"});
        } else {
            EXPECT_TRUE(manager.m_formNames.empty()) << "asked for a form of every field";
        }
    }
}

TEST_F(FindRecordTest, F1AndTheHelpButtonShowTheDialogsTopic) {
    FindFromMenu([&](HWND dialog) {
        HWND edit = Control(dialog, IDC_FIND_ID);
        ::SetFocus(edit);
        PressKey(edit, VK_F1);
        ASSERT_TRUE(ClickButton(dialog, IDC_FIND_HELP));
        EXPECT_TRUE(::IsWindowVisible(dialog));
        ASSERT_TRUE(ClickButton(dialog, IDCANCEL));
    });
    ASSERT_EQ(m_driver.helpCalls.size(), 2u);
    for (const auto &call : m_driver.helpCalls)
        EXPECT_EQ(call.file, L"lm_native_client/find_record_dialog.htm");
}

} // namespace
} // namespace finddialog_test
