// Text by number: the module-state resource chain first, then the string tables of the platform
// libraries that are loaded; an unknown number gives an empty text and no failure.
#include "KeMessage.h"
#include "lumarc/PlatformMessages.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace {

// Builds a new message on each call, so the text is looked up afresh and follows libraries being
// loaded and unloaded in between.
std::wstring Text(int number) { return std::wstring(KeMessage(number).Msg()); }

// The order of steps matters: 5002 is asked before the load, during it and after the unload, and
// only the middle answer may have text.
TEST(MessageText, ComesFromTheChainThenFromLoadedPlatformLibraries) {
    EXPECT_EQ(L"Text of the application for %path%", Text(5001));
    EXPECT_EQ(5001, KeMessage(5001).ID());
    EXPECT_EQ(L"", Text(5002)) << "the platform library is not loaded yet";

    // The deleter unloads the library even when a later assertion leaves the test early, so its
    // texts do not leak into other tests.
    std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)> platform(
        LoadLibraryW(LUMARC_PLATFORM_TEXTS), &FreeLibrary);
    ASSERT_NE(nullptr, platform);
    EXPECT_EQ(L"Text of a platform library", Text(5002));
    EXPECT_EQ(L"Text of the application", Text(5003)) << "the chain is asked first";
    CString platformOnly;
    // Asks the platform registry directly. Number 5003 exists in both places, which is why
    // Text(5003) and this call give different texts.
    EXPECT_TRUE(lumarc::msg::FindPlatformMessage(5003, platformOnly));
    EXPECT_EQ(CString(L"Platform text that a module of the chain hides"), platformOnly);

    platform.reset();
    EXPECT_EQ(L"", Text(5002)) << "an unloaded library's texts are gone";
}

TEST(MessageText, UnknownNumberIsEmptyWithoutFailure) {
    const KeMessage message(5999);
    EXPECT_EQ(5999, message.ID());
    EXPECT_TRUE(message.Msg().IsEmpty());
    EXPECT_TRUE(message.FullMsg().IsEmpty());
    // The string starts filled because a failed lookup must clear it, not just return false.
    CString text(L"stale");
    EXPECT_FALSE(lumarc::msg::LoadMessageText(5999, text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(MessageText, TextByNumberIsFilledLikeAnyOther) {
    KeMessage message(5001);
    message.SetParam(L"path", L"/data/in.xml").SetType(3);
    EXPECT_EQ(CString(L"Text of the application for /data/in.xml"), message.GetFullMsg());
}

} // namespace
