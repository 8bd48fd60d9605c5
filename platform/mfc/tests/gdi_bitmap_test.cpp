// Bitmaps of the recording GDI: resources found by id, the size a bitmap reports, pattern
// brushes, memory contexts that alone take a bitmap, and BitBlt recorded on the destination.
#include <afxwin.h>
#include <lumarc/mfc/drawing.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

namespace {

// Checks bitmaps through both the MFC classes and the raw GDI calls, and compares what the two
// report. Tests give a bitmap or icon resource an id and a size by registering it for the running
// module, then load it or look it up. Registrations outlast the objects of a test, so they are
// removed before it ends. The drawing tests open a popup window, work in an inner block with a
// client and a memory context, and read the recorded drawing or delete raw handles after that
// block has closed its contexts.
constexpr UINT IDB_TAB_ICON = 155;

TEST(GdiBitmaps, ResourcesLoadAtTheirRegisteredSize) {
    lumarc::mfc::RegisterBitmapResource(GetModuleHandleW(nullptr), IDB_TAB_ICON, 16, 15);
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(IDB_TAB_ICON));
    BITMAP info{};
    ASSERT_EQ(bitmap.GetBitmap(&info), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 15);
    EXPECT_EQ(info.bmBitsPixel, 24);
    // A row of 16 pixels at 24 bits takes 16 * 3 = 48 bytes, which is already a whole number of
    // words.
    EXPECT_EQ(info.bmWidthBytes, 48);

    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(IDB_TAB_ICON + 1));
    // Read straight after the failed load, before another call can change the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // A null module finds the resource registered for the running module too. The raw handle has
    // no CBitmap to release it, so it is deleted by hand.
    HBITMAP loaded = LoadBitmapW(nullptr, MAKEINTRESOURCE(IDB_TAB_ICON));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(DeleteObject(loaded));
    EXPECT_EQ(LoadBitmapW(nullptr, L"named"), nullptr);

    // Rows of an odd bit count are padded to whole words.
    CBitmap mono;
    ASSERT_TRUE(mono.CreateBitmap(17, 3, 1, 1, nullptr));
    mono.GetBitmap(&info);
    // 17 one-bit pixels need 3 bytes, and rounding up to 16-bit words makes that 4.
    EXPECT_EQ(info.bmWidthBytes, 4);
    CBitmap bad;
    EXPECT_FALSE(bad.CreateBitmap(4, 4, 2, 8, nullptr));
    // The next test registers an icon under this same id and expects to find no bitmap there, so
    // nothing may be left registered.
    lumarc::mfc::UnregisterBitmapResources(GetModuleHandleW(nullptr));
    EXPECT_FALSE(missing.LoadBitmap(IDB_TAB_ICON));
}

TEST(GdiBitmaps, IconsAreResourcesOfTheirOwnBesideBitmapsOfTheSameId) {
    const HMODULE module = GetModuleHandleW(nullptr);
    lumarc::mfc::RegisterIconResource(module, IDB_TAB_ICON, 16, 16);
    SIZE size{};
    ASSERT_TRUE(lumarc::mfc::FindIconResource(IDB_TAB_ICON, size));
    EXPECT_EQ(size.cx, 16);
    EXPECT_EQ(size.cy, 16);
    // An icon is no bitmap, and a bitmap of the same id is another picture.
    EXPECT_FALSE(lumarc::mfc::FindBitmapResource(IDB_TAB_ICON, size));
    // The size differs from the icon's on purpose: a lookup that mixed the two up would give a
    // width of 32 instead of 16.
    lumarc::mfc::RegisterBitmapResource(module, IDB_TAB_ICON, 32, 8);
    ASSERT_TRUE(lumarc::mfc::FindIconResource(IDB_TAB_ICON, size));
    EXPECT_EQ(size.cx, 16);
    EXPECT_FALSE(lumarc::mfc::FindIconResource(IDB_TAB_ICON + 1, size));
    // The call drops the module's icons together with its bitmaps.
    lumarc::mfc::UnregisterBitmapResources(module);
    EXPECT_FALSE(lumarc::mfc::FindIconResource(IDB_TAB_ICON, size));
}

TEST(GdiBitmaps, PatternBrushesAndBlitsAreRecorded) {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr));
    {
        CClientDC dc(&window);
        CBitmap picture;
        ASSERT_TRUE(picture.CreateCompatibleBitmap(&dc, 20, 10));
        CBrush pattern;
        ASSERT_TRUE(pattern.CreatePatternBrush(&picture));
        LOGBRUSH brush{};
        ASSERT_EQ(pattern.GetObject(sizeof brush, &brush), static_cast<int>(sizeof brush));
        EXPECT_EQ(brush.lbStyle, static_cast<UINT>(BS_PATTERN));
        // For a pattern brush lbHatch carries the handle of the bitmap.
        EXPECT_EQ(brush.lbHatch, reinterpret_cast<ULONG_PTR>(picture.m_hObject));

        // A window context refuses a bitmap; a memory context takes it.
        EXPECT_EQ(::SelectObject(dc.m_hDC, static_cast<HBITMAP>(picture)), nullptr);
        CDC memory;
        ASSERT_TRUE(memory.CreateCompatibleDC(&dc));
        // Null here means that no bitmap was selected before, not that this one was refused. The
        // 20 and 10 ending the first blit record show it was taken.
        EXPECT_EQ(memory.SelectObject(&picture), nullptr);
        ASSERT_TRUE(dc.BitBlt(5, 6, 20, 10, &memory, 0, 0, SRCCOPY));
        // PATCOPY paints with the brush alone, so it needs no source context.
        ASSERT_TRUE(dc.BitBlt(0, 0, 4, 4, nullptr, 0, 0, PATCOPY));
    }
    std::vector<lumarc::mfc::DrawRecord> drawing = lumarc::mfc::GetWindowDrawing(window);
    std::vector<std::vector<long>> blits;
    for (const auto &record : drawing)
        if (record.operation == "BitBlt")
            blits.push_back(record.arguments);
    // A record holds the target position and size, the source position, the raster operation, and
    // last the size of the source's bitmap, which is 0, 0 without a source.
    EXPECT_EQ(blits, (std::vector<std::vector<long>>{{5, 6, 20, 10, 0, 0, SRCCOPY, 20, 10},
                                                     {0, 0, 4, 4, 0, 0, PATCOPY, 0, 0}}));
    window.DestroyWindow();
}

// What SelectObject hands back for an object the program never wrapped is an object of the asked
// class over that handle (a temporary one, as for any handle the program did not attach).
TEST(GdiBitmaps, SelectObjectGivesBackAnObjectOfTheAskedClass) {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr));
    // Declared outside the block because the handles are deleted after the contexts that use them
    // are gone.
    HBITMAP rawBitmap = nullptr;
    HPEN rawPen = nullptr;
    HBRUSH rawBrush = nullptr;
    {
        CClientDC dc(&window);
        CDC memory;
        ASSERT_TRUE(memory.CreateCompatibleDC(&dc));

        rawBitmap = ::CreateCompatibleBitmap(dc.m_hDC, 7, 3);
        ASSERT_NE(rawBitmap, nullptr);
        ::SelectObject(memory.m_hDC, rawBitmap);
        CBitmap picture;
        ASSERT_TRUE(picture.CreateCompatibleBitmap(&dc, 20, 10));
        CBitmap *before = memory.SelectObject(&picture);
        ASSERT_NE(before, nullptr);
        EXPECT_TRUE(before->IsKindOf(RUNTIME_CLASS(CBitmap)));
        EXPECT_EQ(before->m_hObject, reinterpret_cast<HGDIOBJ>(rawBitmap));
        BITMAP info{};
        ASSERT_EQ(before->GetBitmap(&info), static_cast<int>(sizeof(BITMAP)));
        EXPECT_EQ(info.bmWidth, 7);
        EXPECT_EQ(info.bmHeight, 3);
        // The program's own object comes back as itself.
        EXPECT_EQ(memory.SelectObject(before), &picture);

        rawPen = ::CreatePen(PS_DOT, 3, RGB(1, 2, 3));
        ASSERT_NE(rawPen, nullptr);
        ::SelectObject(dc.m_hDC, reinterpret_cast<HGDIOBJ>(rawPen));
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        CPen *previousPen = dc.SelectObject(&pen);
        ASSERT_NE(previousPen, nullptr);
        EXPECT_TRUE(previousPen->IsKindOf(RUNTIME_CLASS(CPen)));
        EXPECT_EQ(previousPen->m_hObject, reinterpret_cast<HGDIOBJ>(rawPen));
        LOGPEN logPen{};
        ASSERT_EQ(::GetObjectW(previousPen->m_hObject, sizeof logPen, &logPen),
                  static_cast<int>(sizeof logPen));
        EXPECT_EQ(logPen.lopnWidth.x, 3);

        rawBrush = ::CreateSolidBrush(RGB(9, 8, 7));
        ::SelectObject(dc.m_hDC, rawBrush);
        CBrush brush(RGB(0, 0, 0));
        CBrush *previousBrush = dc.SelectObject(&brush);
        ASSERT_NE(previousBrush, nullptr);
        EXPECT_TRUE(previousBrush->IsKindOf(RUNTIME_CLASS(CBrush)));
        EXPECT_FALSE(previousBrush->IsKindOf(RUNTIME_CLASS(CPen)));

        // The local pen and brush are destroyed before the contexts, so they must be selected out
        // first.
        dc.SelectObject(previousPen);
        dc.SelectObject(previousBrush);
        memory.SelectObject(before);
    }
    // The temporary objects go once no pointer to them is in scope. The raw handles still belong
    // to the test, and deleting them successfully shows they outlived their wrappers.
    CWnd::DeleteTempMap();
    EXPECT_TRUE(::DeleteObject(rawBitmap));
    EXPECT_TRUE(::DeleteObject(reinterpret_cast<HGDIOBJ>(rawPen)));
    EXPECT_TRUE(::DeleteObject(rawBrush));
    window.DestroyWindow();
}

} // namespace
