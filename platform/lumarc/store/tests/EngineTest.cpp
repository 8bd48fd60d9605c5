// The engine's own rules: value texts, hook programs, fault injection, record ids and password
// hashes.
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/HookScript.h"
#include "lumarc/store/Passwords.h"
#include "lumarc/store/Record.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/UserDatabase.h"
#include "lumarc/store/ValueText.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumarc::store {
namespace {

// Checks small store functions directly with in-process calls, and goes further only where
// behaviour depends on surroundings. The parser tests loop over tables in which an empty optional
// or a null text means refusal. Hook programs run against an in-memory target that keeps its
// values between runs, so later assertions rely on earlier ones. Armed faults outlive the call
// that sets them, and the environment switch is tried in child processes. The id test opens two
// sessions on one sample store.
TEST(ValueText, WholeNumbersWithin32Bits) {
    struct Case {
        const wchar_t *text;
        std::optional<int64_t> value;
    };
    // The result type is 64 bits wide, yet the limits are those of 32 bits: 2147483647 passes and
    // 2147483648 is refused. Spaces around the number are skipped, but one inside it is an error.
    const Case cases[] = {
        {L"42", 42},
        {L"  -7 ", -7},
        {L"+3", 3},
        {L"2147483647", 2147483647LL},
        {L"-2147483648", -2147483648LL},
        {L"2147483648", std::nullopt},
        {L"12a", std::nullopt},
        {L"", std::nullopt},
        {L"-", std::nullopt},
        {L"1 2", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseWholeNumber(c.text), c.value) << c.text[0];
}

TEST(ValueText, DatesAreStoredInOneForm) {
    struct Case {
        const wchar_t *text;
        const wchar_t *stored; // null: refused
    };
    // Missing parts become zero, so a bare date means midnight and 23:59 gains :00 seconds. With
    // AM or PM the hour is converted: 1:30 PM gives 13:30 and 12 AM gives 00. Calendar rules apply
    // too: 29 February passes in 2024 but not in 2023.
    const Case cases[] = {
        {L"2024-03-07 09:05:01", L"2024-03-07 09:05:01"},
        {L"2024-3-7 9:5:1", L"2024-03-07 09:05:01"},
        {L"2024-03-07", L"2024-03-07 00:00:00"},
        {L"2024-03-07T23:59", L"2024-03-07 23:59:00"},
        {L"3/7/2024 1:30 PM", L"2024-03-07 13:30:00"},
        {L"12/31/1999 12:00:00 AM", L"1999-12-31 00:00:00"},
        {L"2024-02-29", L"2024-02-29 00:00:00"},
        {L"2023-02-29", nullptr},
        {L"2024-13-01", nullptr},
        {L"2024-01-01 24:00", nullptr},
        {L"13:00 PM", nullptr},
        {L"yesterday", nullptr},
    };
    for (const Case &c : cases) {
        std::optional<std::wstring> stored = CanonicalDateTime(c.text);
        // The null check must come first, since a std::wstring cannot be built from a null
        // pointer.
        if (c.stored)
            EXPECT_EQ(stored, std::wstring(c.stored));
        else
            EXPECT_FALSE(stored.has_value());
    }
}

class RecordingTarget : public HookTarget {
public:
    // Indexing the map adds an empty entry for an unknown field, so a field never set reads as
    // empty text instead of failing.
    std::wstring FieldText(const std::wstring &field) override { return values[field]; }
    std::optional<Problem> SetFieldText(const std::wstring &field,
                                        const std::wstring &value) override {
        // The refusal comes before the map is touched, so a rejected write leaves no value behind.
        if (field == L"locked")
            return Problem{msg::kFieldReadOnly, {{L"field", field}}};
        values[field] = value;
        return std::nullopt;
    }
    std::map<std::wstring, std::wstring> values;
};

TEST(HookPrograms, StatementsRunInOrderUntilTheFirstFailure) {
    RecordingTarget target;
    // Lines starting with an apostrophe or REM do nothing. Inside quotes a doubled quote stands
    // for one, and a message statement fills the outcome without making it a failure.
    HookOutcome outcome = RunHookProgram(
        L"hook",
        {L"' prologue", L"set priority = 1\nset note = \"say \"\"hi\"\"\"\nmessage done",
         L"REM end"},
        target);
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(target.values[L"priority"], L"1");
    EXPECT_EQ(target.values[L"note"], L"say \"hi\"");
    EXPECT_EQ(outcome.message, L"done");

    // The target still holds priority 1 from the first run and has no owner. If the program went
    // on after the failed require, priority would become 2.
    outcome = RunHookProgram(L"hook", {L"", L"require owner\nset priority = 2", L""}, target);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->message, msg::kMandatoryEmpty);
    EXPECT_EQ(target.values[L"priority"], L"1");

    outcome = RunHookProgram(L"hook", {L"", L"set locked = x", L""}, target);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->message, msg::kFieldReadOnly);

    outcome = RunHookProgram(L"guard", {L"", L"ERROR \"stop here\"", L""}, target);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->params,
              (MessageParams{{L"hook", L"guard"}, {L"text", L"stop here"}}));
}

TEST(HookPrograms, SyntaxErrorsNameTheirLines) {
    std::vector<Problem> problems =
        CheckHookProgram({L"' one", L"set x\nmessage \"unterminated\n\nfly away", L""});
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].params[0].second, L"2");
    EXPECT_EQ(problems[1].params[0].second, L"3");
    EXPECT_EQ(problems[2].params[0].second, L"5");
    EXPECT_TRUE(CheckHookProgram(HookTemplate(L"Defect", L"H", 1)).empty());
}

TEST(FaultInjection, TheArmedCallFailsOnceAndOnlyThatOne) {
    // Calls are counted per name, so the call to Other does not bring Probe closer to its third.
    FailOnCall("Probe", 3);
    FaultPoint("Probe");
    FaultPoint("Other");
    FaultPoint("Probe");
    try {
        FaultPoint("Probe");
        FAIL() << "the third call did not fail";
    } catch (const StoreError &error) {
        EXPECT_EQ(error.Message(), msg::kInjectedFault);
    }
    FaultPoint("Probe");
    // Armed for the very next call and then cleared; a leftover fault would throw out of the test
    // and fail it.
    FailOnCall("Probe", 1);
    ClearInjectedFaults();
    FaultPoint("Probe");
}

TEST(FaultInjection, OnlyTheTestsSwitchLibraryArmsAProgramThroughTheEnvironment) {
    // The arguments after the program are the points it passes, in order.
    const std::vector<std::string> probe = {LMSTORE_FAULT_PROBE, "Probe", "Probe", "Other",
                                            "Probe"};
    // Each entry keeps its own count: the second Probe and the first Other fail, while the third
    // Probe succeeds again.
    const std::string armed = "LUMARC_STORE_FAIL=Probe:2,Other:1";

    auto preloaded = lumarc::testing::RunProcess(
        probe, "", {armed, "LD_PRELOAD=" LUMARC_SWITCHES_PRELOAD, "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(preloaded.status, 0) << preloaded.err;
    EXPECT_EQ(preloaded.out, "Probe ok\nProbe failed\nOther failed\nProbe ok\n");

    // The store on its own ignores the variable.
    auto plain = lumarc::testing::RunProcess(probe, "", {armed});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "Probe ok\nProbe ok\nOther ok\nProbe ok\n");

    // A "kill@" entry ends the program at its point, with nothing after it done.
    auto killed = lumarc::testing::RunProcess(probe, "",
                                              {"LUMARC_STORE_FAIL=Other:1,kill@Probe:2",
                                               "LD_PRELOAD=" LUMARC_SWITCHES_PRELOAD,
                                               "ASAN_OPTIONS=detect_leaks=0"});
    // The second Probe ends the process before Other is reached, so the entry for Other never
    // takes effect and only the first line is printed.
    EXPECT_EQ(killed.status, -1);
    EXPECT_EQ(killed.out, "Probe ok\n");
}

TEST(Passwords, HashesAreSaltedAndVerifyOnlyTheirPassword) {
    testing::UseFastPasswordHashes();
    std::string first = HashPassword(L"s\u00e9cret");
    // Equal passwords give different texts because of the salt, so a stored hash can only be
    // checked through VerifyPassword, never by comparing strings.
    std::string second = HashPassword(L"s\u00e9cret");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(VerifyPassword(first, L"s\u00e9cret"));
    EXPECT_FALSE(VerifyPassword(first, L"secret"));
    // An empty stored hash matches nothing, not even an empty password, and a malformed one
    // returns false instead of throwing.
    EXPECT_FALSE(VerifyPassword("", L""));
    EXPECT_FALSE(VerifyPassword("$argon2id$garbage", L"s\u00e9cret"));
}

TEST(RecordIds, BlocksGrowAndSessionsNeverShareAnId) {
    testing::SampleStore();
    LogonRequest request{SessionKind::User, L"alice", L"alice-secret", L"SAMPL", L""};
    std::unique_ptr<Session> first = Session::Open(request);
    std::unique_ptr<Session> second = Session::Open(request);
    // The set drops duplicates, so 80 entries after 2 x 40 draws prove that no id was given twice.
    // It is also sorted, which makes its last element the largest id.
    std::set<long> ids;
    for (int i = 0; i < 40; ++i) {
        ids.insert(first->NewRecordDbId());
        ids.insert(second->NewRecordDbId());
    }
    EXPECT_EQ(ids.size(), 80u);
    for (long id : ids)
        EXPECT_EQ(SiteOfDbId(id), 1);
    // Ids stay below 2^31 and name the site in their display form.
    EXPECT_LT(*ids.rbegin(), 1L << 31);
    // The number is padded to eight digits after the site's prefix, so 42 at site 2 becomes
    // EAST00000042.
    EXPECT_EQ(first->DisplayIdOf(MakeDbId(2, 42)), L"EAST00000042");
    // Reading back ignores the case of the prefix, and a text with a non-digit in its number
    // yields 0 as the sign of no id.
    EXPECT_EQ(first->DbIdFromDisplayId(L"east00000042"), MakeDbId(2, 42));
    EXPECT_EQ(first->DbIdFromDisplayId(L"EAST0000004x"), 0);
}

} // namespace
} // namespace lumarc::store
