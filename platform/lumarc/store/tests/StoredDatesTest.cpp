// Dates that already have the stored form are taken as they are, within the same limits as any
// other spelling of a date.
#include "lumarc/store/ValueText.h"

#include <gtest/gtest.h>

namespace lumarc::store {
namespace {

TEST(StoredDates, TheStoredFormKeepsTheLimitsOfEveryOtherForm) {
    struct Case {
        const wchar_t *text;
        const wchar_t *stored; // null: refused
    };
    const Case cases[] = {
        {L"2024-02-29 23:59:59", L"2024-02-29 23:59:59"},
        {L"  0001-01-01 00:00:00\t", L"0001-01-01 00:00:00"},
        {L"9999-12-31 00:00:00", L"9999-12-31 00:00:00"},
        {L"2023-02-29 10:00:00", nullptr},
        {L"2024-04-31 10:00:00", nullptr},
        {L"0000-01-01 00:00:00", nullptr},
        {L"2024-00-10 00:00:00", nullptr},
        {L"2024-01-00 00:00:00", nullptr},
        {L"2024-01-01 24:00:00", nullptr},
        {L"2024-01-01 23:60:00", nullptr},
        {L"2024-01-01 23:59:60", nullptr},
        {L"2024-01-01T23:59:59", L"2024-01-01 23:59:59"},
        {L"2024-01-01 11:59:59", L"2024-01-01 11:59:59"},
        {L"2024-1-01 11:59:5 ", L"2024-01-01 11:59:05"},
    };
    for (const Case &c : cases) {
        std::optional<std::wstring> stored = CanonicalDateTime(c.text);
        if (c.stored) {
            ASSERT_TRUE(stored) << ::testing::PrintToString(std::wstring(c.text));
            EXPECT_EQ(*stored, c.stored);
        } else {
            EXPECT_FALSE(stored) << ::testing::PrintToString(std::wstring(c.text));
        }
    }
}

} // namespace
} // namespace lumarc::store
