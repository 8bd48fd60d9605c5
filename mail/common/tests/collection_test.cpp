// The keyed collection, in C++ and late-bound, and the error object's way out of a component.
#include "mail/collection_object.h"
#include "mail/late_calls.h"

#include "lumarc/com/late_binding.h"

#include "error_number.h"

#include <gtest/gtest.h>

namespace {

using lumarc::mail::BasicError;
using lumarc::mail::KeyedCollection;
using mailcommon_test::ErrorNumberOf;

// Checks the keyed collection at three levels: directly as a C++ template, through the late-bound
// object by member name, and by the error codes that leave a component. The same failures are
// followed across these levels, so a duplicate key is 457 in C++ and an HRESULT carrying 457 to an
// automation caller. The last test covers the error object that remembers a caught failure.
TEST(KeyedCollection, KeepsOrderAndFindsKeysWithoutCase) {
    KeyedCollection<std::wstring> types;
    types.Add(L"first", L"Defect");
    types.Add(L"second");
    types.Add(L"third", L"Straße");
    EXPECT_EQ(types.Count(), 3);
    EXPECT_EQ(types.Item(1), L"first");
    EXPECT_EQ(types.Item(2), L"second");
    EXPECT_EQ(types.Item(L"DEFECT"), L"first");
    // Full case folding: "STRASSE" is the same key as "Straße".
    EXPECT_EQ(types.Item(L"STRASSE"), L"third");
    // Removal closes the gap: "second" moves from position 2 to 1 and "third" from 3 to 2, so the
    // Remove(2) below takes "third" and leaves "second".
    types.Remove(L"defect");
    EXPECT_EQ(types.Count(), 2);
    EXPECT_EQ(types.Item(1), L"second");
    types.Remove(2);
    std::vector<std::wstring> left;
    for (const std::wstring &item : types)
        left.push_back(item);
    EXPECT_EQ(left, std::vector<std::wstring>{L"second"});
}

TEST(KeyedCollection, RaisesTheRuntimeErrors) {
    KeyedCollection<int> numbers;
    numbers.Add(1, L"One");
    numbers.Add(2); // several members without a key are fine
    numbers.Add(3);
    struct Case {
        const char *what;
        std::function<void()> action;
        long number;
    } cases[] = {
        {"duplicate key in other case", [&] { numbers.Add(4, L"ONE"); }, 457},
        {"missing key", [&] { numbers.Item(L"two"); }, 5},
        {"position 0", [&] { numbers.Item(0L); }, 5},
        {"position past the end", [&] { numbers.Item(4L); }, 5},
        {"remove missing key", [&] { numbers.Remove(L"none"); }, 5},
        {"empty key is no key", [&] { numbers.Item(L""); }, 5},
    };
    // All cases run against the same three members, and each must fail without changing them; the
    // count after the loop would show an Add that stored its value before raising.
    for (const auto &c : cases)
        EXPECT_EQ(ErrorNumberOf(c.action), c.number) << c.what;
    EXPECT_EQ(numbers.Count(), 3) << "a refused Add must not add";
}

TEST(CollectionObject, AnswersLateBoundCallsAndReportsErrors) {
    CComPtr<IDispatch> object;
    // Attach takes over the reference the new object starts with; assigning the pointer would add
    // a second one that nobody releases.
    object.Attach(lumarc::mail::CreateCollectionObject());
    lumarc::mail::Call(object, L"Add", {CComVariant(L"alpha"), CComVariant(L"k1")});
    // Added without a key, so this member can be reached by position 2 only. The lower-case name
    // also checks that member names ignore case.
    lumarc::mail::Call(object, L"add", {CComVariant(42)});
    EXPECT_EQ(lumarc::mail::AsLong(lumarc::mail::Call(object, L"COUNT")), 2);
    EXPECT_EQ(lumarc::mail::AsString(lumarc::mail::Call(object, L"Item", {CComVariant(L"K1")})),
              L"alpha");
    EXPECT_EQ(lumarc::mail::AsLong(lumarc::mail::Call(object, L"Item", {CComVariant(2)})), 42);

    // The C++ side sees the same members.
    lumarc::mail::VariantCollection *members = lumarc::mail::CollectionOf(object);
    // Stops the test here on null, because the next line goes through the pointer.
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->Count(), 2);

    // A duplicate key comes back to a late-bound caller as the runtime's 457.
    CComVariant args[] = {CComVariant(L"beta"), CComVariant(L"k1")};
    lumarc::com::AutomationError error;
    // Calls CallByName directly, since Call would turn the failure into an exception and hide the
    // raw HRESULT.
    HRESULT hr = lumarc::com::CallByName(object, L"Add", DISPATCH_METHOD, args, 2, nullptr, &error);
    // The low word 0x01C9 is 457 in decimal.
    EXPECT_EQ(hr, static_cast<HRESULT>(0x800A01C9u));
    EXPECT_EQ(error.description,
              L"This key is already associated with an element of this collection");
    // Position 9 of 2 members: the error is raised inside the object, crosses Invoke as an HRESULT
    // and must come out of Call as a BasicError with its number and text restored.
    try {
        lumarc::mail::Call(object, L"Item", {CComVariant(9)});
        ADD_FAILURE() << "no error for a position out of range";
    } catch (const BasicError &e) {
        EXPECT_EQ(e.Number(), 5);
        EXPECT_EQ(e.Description(), L"Invalid procedure call or argument");
    }
    // The object answers that the name is unknown, and CallWith turns that into 438.
    EXPECT_EQ(ErrorNumberOf([&] { lumarc::mail::Call(object, L"NoSuchMember"); }), 438);

    CComPtr<IDispatch> other;
    other.Attach(lumarc::mail::CreateCollectionObject());
    // Two objects must not share members, which a static collection would make them do.
    EXPECT_NE(lumarc::mail::CollectionOf(other), members);
}

// A runtime number and a component's own number take different routes into an HRESULT: 457 gives
// 0x800A01C9, while 3005 above the object base gives 0x80040BBD, whose low word 0x0BBD is 3005.
TEST(BasicErrorTest, LeavesAComponentAsAnAutomationError) {
    const IID iid = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    struct Case {
        long number;
        HRESULT expected;
    } cases[] = {{457, static_cast<HRESULT>(0x800A01C9u)},
                 {lumarc::mail::kObjectErrorBase + 3005, static_cast<HRESULT>(0x80040BBDu)}};
    for (const auto &c : cases) {
        HRESULT hr = lumarc::mail::ReportAutomationError(
            BasicError(c.number, L"Postrider.MessageHandler", L"went wrong"), iid);
        EXPECT_EQ(hr, c.expected);
        CComPtr<IErrorInfo> info;
        // GetErrorInfo also clears the thread's error object, so each turn of the loop reads the
        // one just reported and not a leftover.
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        CComBSTR source, description;
        info->GetSource(&source);
        info->GetDescription(&description);
        EXPECT_STREQ(source.m_str, L"Postrider.MessageHandler");
        EXPECT_STREQ(description.m_str, L"went wrong");
    }
}

TEST(BasicErrorTest, ErrKeepsTheLastCaughtErrorUntilCleared) {
    auto &err = lumarc::mail::Err();
    try {
        lumarc::mail::Raise(13);
    } catch (const BasicError &e) {
        // Captured inside the handler and checked after it, so the values must outlast the
        // exception they came from.
        err.Capture(e);
    }
    EXPECT_EQ(err.Number(), 13);
    EXPECT_EQ(err.Description(), L"Type mismatch");
    // Raising again must throw the captured number, not a new or empty error.
    EXPECT_EQ(ErrorNumberOf([&] { err.Raise(); }), 13);
    err.Clear();
    EXPECT_EQ(err.Number(), 0);
    EXPECT_TRUE(err.Description().empty());
}

} // namespace
