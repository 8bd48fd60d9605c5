// The e-mail notification page as a person uses it: the machine's settings shown, the transport's
// boxes, the checks before anything is stored, and what an apply writes (the person's own set
// under HKEY_CURRENT_USER, the machine's left alone) or does not write.
#include "MailPageFixture.h"

#include "DeskClientFrame.h"

#include <KeMailMsg.h>
#include <LMOptionsSheet.h>
#include <lumarc/inet/outbox.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/store/SampleInstallation.h>
#include <lumarc/text.h>
#include <testing/test_support.h>

#include <windows.h>

namespace mailpage_test {
namespace {

using lumarc::mfc::ChooseItem;
using lumarc::mfc::ClickButton;
using lumarc::mfc::PressKey;
using lumarc::mfc::TypeText;
namespace sample = lumarc::store::sample;

HWND Control(HWND page, int id) { return ::GetDlgItem(page, id); }

// The sheet is still open on the mail page.
void ExpectStillOnMailPage(HWND sheet, HWND page) {
    EXPECT_TRUE(::IsWindow(sheet));
    // The same window handle as before the click shows that the page was neither left nor built
    // anew.
    EXPECT_EQ(CurrentPage(sheet), page);
}

TEST_F(MailPageTest, ShowsTheMachineSettingsWithTheSmtpBoxes) {
    const std::string machine = StoredMailValues("HKEY_LOCAL_MACHINE");
    // Without this check the comparison at the end could pass on two empty texts.
    ASSERT_NE(machine, "") << "the sample installation writes the machine's mail settings";
    // The action presses neither OK nor Apply, so whatever is found in the store afterwards would
    // have been written by merely opening the page.
    OnMailPage([&](HWND, HWND page) {
        EXPECT_TRUE(Checked(page, kEnable));
        EXPECT_EQ(Entries(page, kTransport), (std::vector<std::wstring>{L"MAPI", L"SMTP"}));
        EXPECT_EQ(Chosen(page, kTransport), L"SMTP");
        EXPECT_EQ(ControlText(page, kSmtpHost), sample::kSampleMailHost);
        EXPECT_EQ(ControlText(page, kSender), sample::kSampleMailSender);
        for (int id : {kSmtpHost, kSender, kSmtpHostLabel, kSenderLabel})
            EXPECT_TRUE(Shown(page, id)) << id;
        for (int id : {kProfile, kProfileLabel})
            EXPECT_FALSE(Shown(page, id)) << id;
        // The profile list is hidden here and yet enabled: the check box governs enabling, the
        // transport governs which pair is shown.
        for (int id : {kTransport, kSmtpHost, kSender, kProfile})
            EXPECT_TRUE(Enabled(page, id)) << id;
        EXPECT_EQ(Entries(page, kProfile), std::vector<std::wstring>{}) << "no MAPI profiles";
    });
    // Only looked at: nothing stored anywhere.
    EXPECT_EQ(StoredMailValues("HKEY_CURRENT_USER"), "");
    EXPECT_EQ(StoredMailValues("HKEY_LOCAL_MACHINE"), machine);
}

TEST_F(MailPageTest, TheCheckBoxAndTheTransportDecideWhatIsShownAndUsable) {
    // The sample settings open the page with the box ticked, so the first click turns it off and
    // the second turns it on again.
    OnMailPage([&](HWND, HWND page) {
        // Off: every setting greyed, the SMTP pair still the one shown.
        ASSERT_TRUE(ClickButton(page, kEnable));
        EXPECT_FALSE(Checked(page, kEnable));
        for (int id : {kTransport, kSmtpHost, kSender, kProfile})
            EXPECT_FALSE(Enabled(page, id)) << id;
        EXPECT_TRUE(Shown(page, kSmtpHost));
        // On again: a person chooses MAPI, then SMTP.
        ASSERT_TRUE(ClickButton(page, kEnable));
        for (int id : {kTransport, kSmtpHost, kSender, kProfile})
            EXPECT_TRUE(Enabled(page, id)) << id;
        ASSERT_TRUE(Choose(page, kTransport, L"MAPI"));
        for (int id : {kProfile, kProfileLabel})
            EXPECT_TRUE(Shown(page, id)) << id;
        for (int id : {kSmtpHost, kSender, kSmtpHostLabel, kSenderLabel})
            EXPECT_FALSE(Shown(page, id)) << id;
        // Going back to SMTP must both show the host box and hide the profile list, which proves
        // that the switch works in each direction and not just on the first choice.
        ASSERT_TRUE(Choose(page, kTransport, L"SMTP"));
        EXPECT_TRUE(Shown(page, kSmtpHost));
        EXPECT_FALSE(Shown(page, kProfile));
        // What was typed survives the switches.
        EXPECT_EQ(ControlText(page, kSmtpHost), sample::kSampleMailHost);
    });
}

// Each check keeps the sheet open on the page with its message, and nothing is stored.
TEST_F(MailPageTest, IncompleteSettingsAreRefusedInOrder) {
    // `change` spoils one thing on a page that is otherwise complete, and `message` is the id of
    // the box expected for it.
    struct Case {
        const char *what;
        std::function<void(HWND page)> change;
        UINT message;
    };
    // The sample settings hold a host and a sender but no profile exists, so choosing MAPI is
    // enough to fail. The last case empties both boxes and expects 1800, not 1801, which fixes the
    // order of the checks.
    const Case cases[] = {
        {"MAPI without any profile",
         [](HWND page) { ASSERT_TRUE(Choose(page, kTransport, L"MAPI")); }, 1761},
        {"no SMTP host", [](HWND page) { ASSERT_TRUE(TypeText(Control(page, kSmtpHost), L"")); },
         1800},
        {"no sender address", [](HWND page) { ASSERT_TRUE(TypeText(Control(page, kSender), L"")); },
         1801},
        {"neither: the host is asked for first",
         [](HWND page) {
             ASSERT_TRUE(TypeText(Control(page, kSmtpHost), L""));
             ASSERT_TRUE(TypeText(Control(page, kSender), L""));
         },
         1800},
    };
    // The cases can share one test because a refused sheet stores nothing: each new sheet starts
    // again from the machine's settings.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The driver keeps its boxes from one showing to the next, so without this the second case
        // would also count those of the first.
        m_driver.messageBoxes.clear();
        const INT_PTR answer = OnMailPage([&](HWND sheet, HWND page) {
            c.change(page);
            // OK and Apply must both run the checks. Each is refused once, which is why the
            // message is expected twice below.
            ASSERT_TRUE(ClickButton(sheet, IDOK));
            ExpectStillOnMailPage(sheet, page);
            ASSERT_TRUE(ClickButton(sheet, ID_APPLY_NOW));
            ExpectStillOnMailPage(sheet, page);
        });
        // The action ends with the sheet still open, and the showing then counts as canceled.
        EXPECT_EQ(answer, IDCANCEL);
        EXPECT_EQ(BoxIds(), (std::vector<UINT>{c.message, c.message}));
        EXPECT_EQ(StoredMailValues("HKEY_CURRENT_USER"), "");
        EXPECT_FALSE(Frame().m_lastOptionsMask & LMOptionsSheet::kEmailNotificationStored);
    }
}

TEST_F(MailPageTest, TheFirstChangeBecomesThePersonsOwnSetAndTheMachinesStaysAsItWas) {
    // Taken before the change, to prove at the end that the machine's values are the same text,
    // byte for byte.
    const std::string machine = StoredMailValues("HKEY_LOCAL_MACHINE");
    const INT_PTR answer = OnMailPage([&](HWND sheet, HWND page) {
        ASSERT_TRUE(TypeText(Control(page, kSmtpHost), L"mail.example.org"));
        ASSERT_TRUE(TypeText(Control(page, kSender), L"alice@example.org"));
        ASSERT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    // The mask tells the frame which pages were stored; the refused cases above expect this bit to
    // be clear.
    EXPECT_TRUE(Frame().m_lastOptionsMask & LMOptionsSheet::kEmailNotificationStored);
    EXPECT_EQ(BoxIds(), std::vector<UINT>{});

    // Read through a new component, so the values come from the store and not from the page's own
    // fields.
    const MailSettings later = Settings();
    EXPECT_EQ(later.machineDefaults, 0) << "the person's own set is shown from now on";
    EXPECT_EQ(later.sendActive, 1);
    EXPECT_EQ(later.host, L"mail.example.org");
    EXPECT_EQ(later.sender, L"alice@example.org");
    EXPECT_EQ(later.realName, L"Lumarc") << "the name the page does not show is kept";
    EXPECT_EQ(later.transport, L"SMTP");
    EXPECT_EQ(later.profile, L"");
    // Two boxes were changed but the whole set is written, even the empty profile. SendActive is
    // the number 1 as four bytes, lowest first, hence 01000000. Names sort without case, so
    // SendActive comes before SMTPHost; by plain character codes it would be the other way round.
    EXPECT_EQ(StoredMailValues("HKEY_CURRENT_USER"),
              "HKEY_CURRENT_USER|DefaultFrom|alice@example.org\n"
              "HKEY_CURRENT_USER|MAPIProfile|\n"
              "HKEY_CURRENT_USER|RealName|Lumarc\n"
              "HKEY_CURRENT_USER|SendActive|01000000\n"
              "HKEY_CURRENT_USER|SMTPHost|mail.example.org\n"
              "HKEY_CURRENT_USER|Transport|SMTP\n");
    EXPECT_EQ(StoredMailValues("HKEY_LOCAL_MACHINE"), machine);
}

TEST_F(MailPageTest, AnApplyWithoutAChangeWritesNothingButCountsAsStored) {
    const std::string machine = StoredMailValues("HKEY_LOCAL_MACHINE");
    // Both controls are worked as a person would, yet their final values equal those shown at the
    // start, so it is the values that decide whether to write, not the fact that a box was
    // touched.
    const INT_PTR answer = OnMailPage([&](HWND sheet, HWND page) {
        // Typed over with the same text, chosen again: no change.
        ASSERT_TRUE(TypeText(Control(page, kSmtpHost), sample::kSampleMailHost));
        ASSERT_TRUE(Choose(page, kTransport, L"SMTP"));
        ASSERT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    // The bit means that the page's apply was accepted, not that a value was written: it is set
    // here although the user's key stays empty.
    EXPECT_TRUE(Frame().m_lastOptionsMask & LMOptionsSheet::kEmailNotificationStored);
    EXPECT_EQ(StoredMailValues("HKEY_CURRENT_USER"), "");
    EXPECT_EQ(StoredMailValues("HKEY_LOCAL_MACHINE"), machine);
    // Still not zero: the person has no set of their own, so later changes to the machine's
    // settings would still be seen.
    EXPECT_NE(Settings().machineDefaults, 0);
}

TEST_F(MailPageTest, TheProfilesOfTheCurrentUserAreOfferedSortedAndTheChosenOneIsStored) {
    // Made in an order that is not alphabetical, so the sorted list expected below cannot be just
    // the order of creation.
    MakeProfiles(kNtProfiles, {L"Work", L"Home", L"Archive"});
    // The platform here is of the NT family: the other family's key is not read.
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionEx(&version));
    // The expected list rests on this: on another platform family "Elsewhere" would be the profile
    // to offer.
    ASSERT_EQ(version.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    MakeProfiles(kOtherProfiles, {L"Elsewhere"});

    const INT_PTR answer = OnMailPage([&](HWND sheet, HWND page) {
        EXPECT_EQ(Entries(page, kProfile),
                  (std::vector<std::wstring>{L"Archive", L"Home", L"Work"}));
        // The profile list is filled although SMTP is the transport and the list is hidden;
        // nothing in it is selected until a person chooses.
        EXPECT_EQ(Chosen(page, kProfile), L"") << "no profile stored yet";
        ASSERT_TRUE(Choose(page, kTransport, L"MAPI"));
        ASSERT_TRUE(Choose(page, kProfile, L"Home"));
        ASSERT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(BoxIds(), std::vector<UINT>{});
    const MailSettings later = Settings();
    EXPECT_EQ(later.machineDefaults, 0);
    EXPECT_EQ(later.transport, L"MAPI");
    EXPECT_EQ(later.profile, L"Home");
    // The host was never touched and its box was hidden at OK, but the first own set must still
    // carry it over from the machine's settings.
    EXPECT_EQ(later.host, sample::kSampleMailHost) << "the hidden SMTP boxes are kept";

    // The next showing preselects what was stored.
    OnMailPage([&](HWND, HWND page) {
        EXPECT_EQ(Chosen(page, kTransport), L"MAPI");
        EXPECT_EQ(Chosen(page, kProfile), L"Home");
        EXPECT_TRUE(Shown(page, kProfile));
        EXPECT_FALSE(Shown(page, kSmtpHost));
    });
}

// Over a set of the person's own (MAPI with profile "Home"), one list changed alone is written,
// without the default-setting step.
TEST_F(MailPageTest, ChangingOnlyTheTransportOrOnlyTheProfileIsWritten) {
    // `list` and `choice` are the one change made on the page; `transport` and `profile` are both
    // values expected in the store, the changed one and the one that must survive.
    struct Case {
        const char *what;
        int list;
        const wchar_t *choice;
        const wchar_t *transport;
        const wchar_t *profile;
    };
    const Case cases[] = {
        {"only the transport", kTransport, L"SMTP", L"SMTP", L"Home"},
        {"only the profile", kProfile, L"Work", L"MAPI", L"Work"},
    };
    // Both profiles must exist before the sheet opens: "Home" is the stored one and "Work" the one
    // chosen in the second case.
    MakeProfiles(kNtProfiles, {L"Home", L"Work"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Each pass puts back MAPI with "Home", as the first case leaves SMTP behind. The root
            // is set before the values so that they go to the user's key, and the block ends the
            // component's life before the sheet opens.
            KeMailMsg own;
            own.SetRegRootPath(HKEY_CURRENT_USER);
            own.SetDefaultSetting(1);
            own.SetTransport(L"MAPI");
            own.SetMAPIProfile(L"Home");
        }
        // Makes sure that the own set is in force; otherwise the test would take the path of the
        // first change, which another test covers.
        ASSERT_EQ(Settings().machineDefaults, 0);
        const INT_PTR answer = OnMailPage([&](HWND sheet, HWND page) {
            ASSERT_TRUE(Choose(page, c.list, c.choice));
            ASSERT_TRUE(ClickButton(sheet, IDOK));
        });
        EXPECT_EQ(answer, IDOK);
        const MailSettings later = Settings();
        EXPECT_EQ(later.transport, c.transport);
        EXPECT_EQ(later.profile, c.profile);
        // The block above set neither host nor sending: both were taken from the machine's
        // settings when the own set was made, and must outlast the page's write.
        EXPECT_EQ(later.host, sample::kSampleMailHost);
        EXPECT_EQ(later.sendActive, 1);
    }
}

TEST_F(MailPageTest, NotificationOffWithEmptyFieldsIsAcceptedAndWrittenAsItIs) {
    // The boxes are emptied while they are still enabled, then the notification is turned off,
    // which greys them. With the box ticked the same empty host would be refused with 1800.
    const INT_PTR answer = OnMailPage([&](HWND sheet, HWND page) {
        ASSERT_TRUE(TypeText(Control(page, kSmtpHost), L""));
        ASSERT_TRUE(TypeText(Control(page, kSender), L""));
        ASSERT_TRUE(ClickButton(page, kEnable));
        ASSERT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(BoxIds(), std::vector<UINT>{});
    const MailSettings later = Settings();
    EXPECT_EQ(later.machineDefaults, 0);
    EXPECT_EQ(later.sendActive, 0);
    EXPECT_EQ(later.host, L"");
    EXPECT_EQ(later.sender, L"");
    // The transport was not touched, so it is stored as the machine had it, beside the emptied
    // fields.
    EXPECT_EQ(later.transport, L"SMTP");

    // Sending is off for the mail the system sends from now on.
    lumarc::inet::OutgoingMail mail;
    mail.to = {L"bob@example.org"};
    mail.subject = L"Record changed";
    // DeliverMail answers with the reason for a failure, and with an empty text when the mail went
    // out. This mail has a recipient, so the reason given is the setting and not a missing
    // address.
    EXPECT_EQ(lumarc::inet::DeliverMail(mail), L"Sending mail is turned off");
}

// A machine without any mail settings: the page opens with nothing chosen and empty boxes; what
// the component reports for sending is shown; an apply with sending on asks for a transport.
TEST_F(MailPageTest, AMachineWithoutMailSettingsAsksForATransport) {
    RemoveMachineSettings();
    // Read before the sheet opens, so the check box is compared with what the component itself
    // reports and the test need not fix that default.
    const MailSettings before = Settings();
    const INT_PTR answer = OnMailPage([&](HWND sheet, HWND page) {
        EXPECT_EQ(Checked(page, kEnable), before.sendActive != 0);
        EXPECT_EQ(Chosen(page, kTransport), L"");
        EXPECT_EQ(ControlText(page, kSmtpHost), L"");
        EXPECT_EQ(ControlText(page, kSender), L"");
        for (int id : {kSmtpHost, kSender, kProfile})
            EXPECT_FALSE(Shown(page, id)) << "no transport: neither pair is shown";
        // Brings the page to sending on, whichever way it opened; the later click can then be
        // relied on to turn it off.
        if (!Checked(page, kEnable)) {
            ASSERT_TRUE(ClickButton(page, kEnable));
        }
        // Refused, as no transport is chosen while sending is on. The second OK, with sending off,
        // passes without a message, so exactly one 1760 is expected below.
        ASSERT_TRUE(ClickButton(sheet, IDOK));
        ExpectStillOnMailPage(sheet, page);
        // Off, and nothing else: accepted and written.
        ASSERT_TRUE(ClickButton(page, kEnable));
        ASSERT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(BoxIds(), std::vector<UINT>{1760});
    const MailSettings later = Settings();
    EXPECT_EQ(later.machineDefaults, 0);
    // An own set now exists although its transport is empty: turning sending off was enough to be
    // stored.
    EXPECT_EQ(later.sendActive, 0);
    EXPECT_EQ(later.transport, L"");
    EXPECT_EQ(StoredMailValues("HKEY_LOCAL_MACHINE"), "") << "the machine still has none";
}

// A transport the page does not offer, set for the machine, is a message, not a guess.
TEST_F(MailPageTest, AnUnknownTransportIsAskedForAgain) {
    {
        // Just the transport is replaced, so host and sender stay complete and cannot be the cause
        // of the refusal. The component is gone before the page reads the settings.
        KeMailMsg machine;
        machine.SetRegRootPath(HKEY_LOCAL_MACHINE);
        machine.SetTransport(L"Pigeon");
    }
    const INT_PTR answer = OnMailPage([&](HWND sheet, HWND page) {
        // "Pigeon" matches neither entry, so the list shows no choice at all instead of falling
        // back to one of them.
        EXPECT_EQ(Chosen(page, kTransport), L"");
        ASSERT_TRUE(ClickButton(sheet, IDOK));
        ExpectStillOnMailPage(sheet, page);
        // The refused sheet stays usable: choosing a known transport on the same page is enough
        // for the next OK to pass, which leaves one message in total.
        ASSERT_TRUE(Choose(page, kTransport, L"SMTP"));
        ASSERT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(BoxIds(), std::vector<UINT>{1760});
    EXPECT_EQ(Settings().transport, L"SMTP");
}

// Apply, then the value changed back and OK: the value shown is the value stored.
TEST_F(MailPageTest, AValueChangedBackAfterAnApplyIsWrittenToo) {
    // The host goes from the sample's to mail.example.org and back. A page that still compared
    // with the values it opened with would see no change at the second step and leave
    // mail.example.org stored.
    const INT_PTR answer = OnMailPage([&](HWND sheet, HWND page) {
        ASSERT_TRUE(TypeText(Control(page, kSmtpHost), L"mail.example.org"));
        ASSERT_TRUE(ClickButton(sheet, ID_APPLY_NOW));
        // Read while the sheet is still open, which shows that Apply writes at once and does not
        // wait for OK.
        ASSERT_EQ(Settings().host, L"mail.example.org");
        ASSERT_TRUE(TypeText(Control(page, kSmtpHost), sample::kSampleMailHost));
        ASSERT_TRUE(ClickButton(sheet, IDOK));
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(Settings().host, sample::kSampleMailHost);
}

TEST_F(MailPageTest, TheMailSentAfterAChangeGoesFromTheNewSender) {
    // Just the address is changed; the display name checked below comes from the machine's
    // settings, since the page has no box for it.
    OnMailPage([&](HWND sheet, HWND page) {
        ASSERT_TRUE(TypeText(Control(page, kSender), L"alice@example.org"));
        ASSERT_TRUE(ClickButton(sheet, IDOK));
    });
    // A notification without a sender of its own, as the system sends it.
    lumarc::inet::OutgoingMail mail;
    mail.to = {L"bob@example.org"};
    mail.subject = L"Record changed";
    mail.body = L"The record changed.";
    std::string path;
    // An empty answer means delivered, and `path` then names the file that holds the message.
    ASSERT_EQ(lumarc::inet::DeliverMail(mail, &path), L"");
    // Python's mail parser reads the header, so the test does not depend on how the From line is
    // quoted, encoded or folded. It prints name and address with a bar between them.
    auto read = lumarc::testing::RunProcess(
        {lumarc::testing::Python(), "-c",
         "import sys\n"
         "from email import policy, message_from_binary_file\n"
         "m = message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)\n"
         "a = m['From'].addresses[0]\n"
         "print(a.display_name + '|' + a.addr_spec)\n",
         path});
    ASSERT_EQ(read.status, 0) << read.err;
    // Name and address come from the settings alone, as the mail itself was given no sender.
    EXPECT_EQ(read.out, "Lumarc|alice@example.org\n");
}

TEST_F(MailPageTest, F1ShowsTheDefaultTopic) {
    OnMailPage([&](HWND, HWND page) {
        ::SetFocus(Control(page, kSmtpHost));
        // The key goes to a control inside the page, so the request for help has to find its way
        // up from there.
        PressKey(Control(page, kSmtpHost), VK_F1);
    });
    // Exactly one call: the page and the sheet must not both answer the same key. The size is
    // asserted first because the next line reads element 0.
    ASSERT_EQ(m_driver.helpCalls.size(), 1u);
    EXPECT_EQ(m_driver.helpCalls[0].file, L"lm_native_client/default_topic.htm");
}

} // namespace
} // namespace mailpage_test
