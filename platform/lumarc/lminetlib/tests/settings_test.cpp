// The notification mail settings: the user's own set over the machine defaults, written through
// so a later object shows what was stored.
#include "KeMailMsg.h"
#include "lumarc/store/testing/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

CString Host(KeMailMsg &settings) {
    CString value;
    settings.GetSMTPHost(value);
    return value;
}

TEST(KeMailMsgSettings, ShowsMachineDefaultsUntilTheUserHasASet) {
    {
        KeMailMsg empty;
        EXPECT_NE(empty.IsHKLMDefaultSetting(), 0);
        EXPECT_EQ(empty.GetSendActive(), 1) << "sending is on when nothing is configured";
        EXPECT_TRUE(Host(empty).IsEmpty());
    }
    {
        KeMailMsg machine;
        machine.SetRegRootPath(HKEY_LOCAL_MACHINE);
        machine.SetSMTPHost(L"smtp.example.org");
        machine.SetTransport(L"SMTP");
    }
    KeMailMsg user;
    EXPECT_NE(user.IsHKLMDefaultSetting(), 0);
    EXPECT_EQ(Host(user), CString(L"smtp.example.org"));

    // Making the shown values the user's own copies them under the user's key.
    user.SetDefaultSetting(1);
    EXPECT_EQ(user.IsHKLMDefaultSetting(), 0);
    user.SetDefaultFrom(L"Benoît <benoit@example.org>");
    user.SetSendActive(0);

    KeMailMsg later;
    EXPECT_EQ(later.IsHKLMDefaultSetting(), 0);
    EXPECT_EQ(Host(later), CString(L"smtp.example.org"));
    CString from, transport;
    later.GetDefaultFrom(from);
    later.GetTransport(transport);
    EXPECT_EQ(from, CString(L"Benoît <benoit@example.org>"));
    EXPECT_EQ(transport, CString(L"SMTP"));
    EXPECT_EQ(later.GetSendActive(), 0);
}

TEST(KeMailMsgSettings, EveryTextRoundTrips) {
    KeMailMsg settings;
    settings.SetSMTPHost(L"host");
    settings.SetDefaultFrom(L"from@example.org");
    settings.SetRealName(L"Notifier 😀");
    settings.SetTransport(L"MAPI");
    settings.SetMAPIProfile(L"Default Profile");
    KeMailMsg later;
    CString values[5];
    later.GetSMTPHost(values[0]);
    later.GetDefaultFrom(values[1]);
    later.GetRealName(values[2]);
    later.GetTransport(values[3]);
    later.GetMAPIProfile(values[4]);
    const wchar_t *expected[] = {L"host", L"from@example.org", L"Notifier 😀", L"MAPI",
                                 L"Default Profile"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], CString(expected[i])) << i;
    EXPECT_EQ(later.IsHKLMDefaultSetting(), 0);
}

// A fresh desktop on the sample installation: the machine's settings the installation wrote are
// what a person sees until they store their own, and they pass the mail page's checks (a
// transport it offers, a host and a sender for SMTP).
TEST(KeMailMsgSettings, TheSampleInstallationGivesUsableMachineDefaults) {
    namespace sample = lumarc::store::sample;
    lumarc::store::testing::SampleStore();
    KeMailMsg settings;
    EXPECT_NE(settings.IsHKLMDefaultSetting(), 0);
    EXPECT_EQ(settings.GetSendActive(), 1);
    CString transport, from, name;
    settings.GetTransport(transport);
    settings.GetDefaultFrom(from);
    settings.GetRealName(name);
    EXPECT_EQ(transport, CString(L"SMTP"));
    EXPECT_EQ(Host(settings), CString(sample::kSampleMailHost));
    EXPECT_EQ(from, CString(sample::kSampleMailSender));
    EXPECT_EQ(name, CString(L"Lumarc"));
}

} // namespace
