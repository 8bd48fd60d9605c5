// The process's clipboard at the Windows API level: one opener at a time, calls refused while
// it is closed, data replaced and emptied (the blocks freed by the clipboard, which the
// sanitizer's leak check would otherwise report), and global memory blocks that know their size.
#include <windows.h>
#include <winuser.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Stores the bytes without a terminating null, so GlobalSize of the block equals text.size() and
// Text gives back exactly the string put in.
HGLOBAL Block(const std::string &text) {
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, text.size());
    std::memcpy(::GlobalLock(mem), text.data(), text.size());
    ::GlobalUnlock(mem);
    return mem;
}

// The block's size alone sets the length, so nulls are kept: a zeroed block of 64 bytes gives 64
// '\0' characters, not an empty string.
std::string Text(HANDLE mem) {
    return std::string(static_cast<const char *>(::GlobalLock(mem)), ::GlobalSize(mem));
}

TEST(Clipboard, OneOpenerAtATimeAndNothingWhileClosed) {
    EXPECT_EQ(::GetClipboardData(CF_TEXT), nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_FALSE(::EmptyClipboard());
    EXPECT_FALSE(::CloseClipboard());
    // A refused SetClipboardData leaves the block with the caller, hence the GlobalFree below; the
    // blocks accepted in the next test are not freed there.
    HGLOBAL unused = Block("never set");
    EXPECT_EQ(::SetClipboardData(CF_TEXT, unused), nullptr);
    ::GlobalFree(unused);

    ASSERT_TRUE(::OpenClipboard(nullptr));
    EXPECT_FALSE(::OpenClipboard(nullptr));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(::CloseClipboard());
    EXPECT_TRUE(::OpenClipboard(nullptr));
    EXPECT_TRUE(::CloseClipboard());
}

TEST(Clipboard, DataIsReplacedPerFormatAndGoneWhenEmptied) {
    ASSERT_TRUE(::OpenClipboard(nullptr));
    // Starts from an empty clipboard, so that the count of two formats below holds whatever was on
    // it before.
    ASSERT_TRUE(::EmptyClipboard());
    HGLOBAL first = Block("first");
    EXPECT_EQ(::SetClipboardData(CF_TEXT, first), first);
    EXPECT_NE(::SetClipboardData(CF_DIB, Block("picture")), nullptr);
    // Takes the place of "first" under CF_TEXT, so with CF_DIB the count stays at 2.
    EXPECT_NE(::SetClipboardData(CF_TEXT, Block("second")), nullptr);
    // A null handle adds no format here: CF_UNICODETEXT is still unavailable below.
    EXPECT_EQ(::SetClipboardData(CF_UNICODETEXT, nullptr), nullptr);
    ASSERT_TRUE(::CloseClipboard());

    EXPECT_EQ(::CountClipboardFormats(), 2);
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(::IsClipboardFormatAvailable(CF_UNICODETEXT));
    ASSERT_TRUE(::OpenClipboard(nullptr));
    EXPECT_EQ(Text(::GetClipboardData(CF_TEXT)), "second");
    EXPECT_EQ(Text(::GetClipboardData(CF_DIB)), "picture");
    ASSERT_TRUE(::EmptyClipboard());
    EXPECT_EQ(::GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(::CloseClipboard());
    EXPECT_EQ(::CountClipboardFormats(), 0);
}

TEST(Clipboard, GlobalBlocksKnowTheirSizeAndStartZeroedWhenAsked) {
    HGLOBAL zeroed = ::GlobalAlloc(GHND, 64);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(::GlobalSize(zeroed), 64u);
    EXPECT_EQ(Text(zeroed), std::string(64, '\0'));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(::GlobalLock(zeroed)) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(::GlobalFree(zeroed), nullptr);
    // A request for zero bytes still gives a handle, so null can only mean failure.
    HGLOBAL empty = ::GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(::GlobalSize(empty), 0u);
    ::GlobalFree(empty);
    EXPECT_EQ(::GlobalSize(nullptr), 0u);
    // The largest SIZE_T must fail outright, not wrap round to a small block.
    EXPECT_EQ(::GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(-1)), nullptr);
}

} // namespace
