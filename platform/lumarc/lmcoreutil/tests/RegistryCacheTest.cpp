// The core settings as their readers see them: the user's value over the machine's, numbers only,
// and the first read kept for the process until the cache is cleared.
#include "AdRegistryCache.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

namespace {

// The function returns void because ASSERT_EQ leaves it with a plain return; a failure there ends
// only this helper, and the calling test goes on. `size` is in bytes.
void Store(HKEY root, const wchar_t *name, DWORD type, const void *data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, AdRegistry::Key_Core, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // This check does not stop the helper, so the key is closed even when the write fails.
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void StoreNumber(HKEY root, const wchar_t *name, DWORD value) {
    Store(root, name, REG_DWORD, &value, sizeof value);
}

// Turns GetValue's success flag and output into one comparable result, and checks on each failed
// read that the output was not touched.
std::optional<DWORD> Read(const wchar_t *name) {
    DWORD value = 0xdeadbeef;
    if (!AdRegistryCache::GetValue(AdRegistry::Key_Core, name, value)) {
        EXPECT_EQ(value, 0xdeadbeefu) << "a failed read leaves the caller's value";
        return std::nullopt;
    }
    return value;
}

// The cache is shared by the whole process, so it is emptied before and after each test. The
// stored registry values are not removed here: a new test needs value names that no other test
// writes, or it may find their leftovers.
class RegistryCache : public ::testing::Test {
protected:
    void SetUp() override { AdRegistryCache::Clear(); }
    void TearDown() override { AdRegistryCache::Clear(); }
};

TEST_F(RegistryCache, UserValueOverMachineValue) {
    StoreNumber(HKEY_LOCAL_MACHINE, L"Both", 7);
    StoreNumber(HKEY_CURRENT_USER, L"Both", 3);
    StoreNumber(HKEY_LOCAL_MACHINE, L"MachineOnly", 0);
    // The number lies above the signed 32-bit range, so a reader passing it through a signed type
    // and widening it would show up.
    StoreNumber(HKEY_CURRENT_USER, L"UserOnly", 4000000000u);

    EXPECT_EQ(Read(L"Both"), std::optional<DWORD>(3));
    EXPECT_EQ(Read(L"MachineOnly"), std::optional<DWORD>(0)) << "zero is a value, not absence";
    EXPECT_EQ(Read(L"UserOnly"), std::optional<DWORD>(4000000000u));
    EXPECT_EQ(Read(L"Nowhere"), std::nullopt);
}

TEST_F(RegistryCache, ValueThatIsNoNumberFallsBackToTheMachine) {
    const wchar_t text[] = L"5";
    // sizeof counts bytes and includes the terminating null, as RegSetValueExW expects for REG_SZ.
    // The text spells a number, yet it is not converted.
    Store(HKEY_CURRENT_USER, L"Level", REG_SZ, text, sizeof text);
    EXPECT_EQ(Read(L"Level"), std::nullopt);

    // The failed read above is remembered as absence. Without clearing, the machine value stored
    // next would not be seen.
    AdRegistryCache::Clear();
    StoreNumber(HKEY_LOCAL_MACHINE, L"Level", 5);
    EXPECT_EQ(Read(L"Level"), std::optional<DWORD>(5));
}

TEST_F(RegistryCache, FirstReadIsKeptUntilCleared) {
    StoreNumber(HKEY_CURRENT_USER, L"Depth", 2);
    EXPECT_EQ(Read(L"Depth"), std::optional<DWORD>(2));
    EXPECT_EQ(Read(L"Later"), std::nullopt);

    // These writes go straight to the registry and bypass the cache, which therefore keeps
    // answering 2 for Depth and nothing for Later.
    StoreNumber(HKEY_CURRENT_USER, L"Depth", 4);
    StoreNumber(HKEY_LOCAL_MACHINE, L"Later", 9);
    EXPECT_EQ(Read(L"Depth"), std::optional<DWORD>(2)) << "a changed value is read once";
    EXPECT_EQ(Read(L"Later"), std::nullopt) << "a value absent at first read stays absent";

    AdRegistryCache::Clear();
    EXPECT_EQ(Read(L"Depth"), std::optional<DWORD>(4));
    EXPECT_EQ(Read(L"Later"), std::optional<DWORD>(9));
}

// Either argument may be null. The call then reports failure and leaves the output alone, just as
// for a missing value.
TEST_F(RegistryCache, NullKeyOrNameReadsNothing) {
    DWORD value = 1;
    EXPECT_FALSE(AdRegistryCache::GetValue(nullptr, L"Depth", value));
    EXPECT_FALSE(AdRegistryCache::GetValue(AdRegistry::Key_Core, nullptr, value));
    EXPECT_EQ(value, 1u);
}

} // namespace
