// CPoint, CSize and CRect: the Windows POINT, SIZE and RECT with the framework's operators.
#pragma once

#include "winuser.h"

#include <utility>

// Adds constructors, arithmetic and comparison to the plain Windows point, size and rectangle
// structs, so values can be passed to Windows calls as they are. The classes derive from the
// structs and add no data, and CRect's corner accessors depend on that. Points and sizes convert
// into each other implicitly, x pairing with cx and y with cy. Much of CRect forwards to the
// global rectangle functions, with this object as the rectangle read or written, while its
// operators build on those same calls. Nothing forces left <= right or top <= bottom; a caller
// that needs that order calls NormalizeRect first.
class CSize;
class CRect;

class CPoint : public tagPOINT {
public:
    CPoint() : tagPOINT{0, 0} {}
    CPoint(int initX, int initY) : tagPOINT{initX, initY} {}
    CPoint(POINT point) : tagPOINT(point) {}
    CPoint(SIZE size) : tagPOINT{size.cx, size.cy} {}
    // The coordinates packed in a mouse message's lParam.
    explicit CPoint(LPARAM packed)
        : tagPOINT{static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))} {}

    void Offset(int dx, int dy) {
        x += dx;
        y += dy;
    }
    void Offset(POINT point) { Offset(point.x, point.y); }
    void SetPoint(int newX, int newY) {
        x = newX;
        y = newY;
    }
    BOOL operator==(POINT point) const { return x == point.x && y == point.y; }
    BOOL operator!=(POINT point) const { return !(*this == point); }
    CPoint &operator+=(POINT point) {
        Offset(point);
        return *this;
    }
    // Goes through Offset with both coordinates negated, so (10, 10) less (3, 4) becomes (7, 6) in
    // place.
    CPoint &operator-=(POINT point) {
        Offset(-point.x, -point.y);
        return *this;
    }
    CPoint operator+(POINT point) const { return CPoint(x + point.x, y + point.y); }
    CPoint operator-(POINT point) const { return CPoint(x - point.x, y - point.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
};

class CSize : public tagSIZE {
public:
    CSize() : tagSIZE{0, 0} {}
    CSize(int initCX, int initCY) : tagSIZE{initCX, initCY} {}
    CSize(SIZE size) : tagSIZE(size) {}
    CSize(POINT point) : tagSIZE{point.x, point.y} {}

    void SetSize(int newCX, int newCY) {
        cx = newCX;
        cy = newCY;
    }
    BOOL operator==(SIZE size) const { return cx == size.cx && cy == size.cy; }
    BOOL operator!=(SIZE size) const { return !(*this == size); }
    CSize &operator+=(SIZE size) {
        cx += size.cx;
        cy += size.cy;
        return *this;
    }
    CSize &operator-=(SIZE size) {
        cx -= size.cx;
        cy -= size.cy;
        return *this;
    }
    CSize operator+(SIZE size) const { return CSize(cx + size.cx, cy + size.cy); }
    CSize operator-(SIZE size) const { return CSize(cx - size.cx, cy - size.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
};

class CRect : public tagRECT {
public:
    CRect() : tagRECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
    CRect(const RECT &rect) : tagRECT(rect) {}
    // Copies through the pointer without a check, so it must not be null.
    CRect(LPCRECT rect) : tagRECT(*rect) {}
    // The type of the second argument decides its meaning. From (10, 20), a size of (30, 40) gives
    // right 40 and bottom 60, while a point of (30, 40) is taken as the corner itself.
    CRect(POINT point, SIZE size)
        : tagRECT{point.x, point.y, point.x + size.cx, point.y + size.cy} {}
    CRect(POINT topLeft, POINT bottomRight)
        : tagRECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // Negative when the sides are reversed: left 30 and right 10 give -20. Height and Size follow
    // the same rule.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // Views left and top as the x and y of a CPoint, so writing through the reference moves that
    // corner alone and changes the size. This holds only while CPoint has exactly POINT's layout;
    // a data member or virtual function added there would break it.
    CPoint &TopLeft() { return *reinterpret_cast<CPoint *>(this); }
    CPoint &BottomRight() { return *reinterpret_cast<CPoint *>(&right); }
    const CPoint &TopLeft() const { return *reinterpret_cast<const CPoint *>(this); }
    const CPoint &BottomRight() const { return *reinterpret_cast<const CPoint *>(&right); }
    // Integer division drops the fraction toward zero: sides 0 and 5 give 2, sides -5 and 0 give
    // -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // Stricter than having no area: (5, 5, 5, 5) has zero width and height but is not null.
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    BOOL PtInRect(POINT point) const { return ::PtInRect(this, point); }
    void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
    void SetRectEmpty() { ::SetRectEmpty(this); }
    void CopyRect(LPCRECT source) { ::CopyRect(this, source); }
    BOOL EqualRect(LPCRECT other) const { return ::EqualRect(this, other); }
    void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
    void InflateRect(SIZE size) { ::InflateRect(this, size.cx, size.cy); }
    // Each side moves by the amount given, so the width shrinks by twice dx. Deflating a width of
    // 10 by 6 leaves it at -2, with the sides reversed.
    void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
    void DeflateRect(SIZE size) { ::InflateRect(this, -size.cx, -size.cy); }
    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    void OffsetRect(POINT point) { ::OffsetRect(this, point.x, point.y); }
    void OffsetRect(SIZE size) { ::OffsetRect(this, size.cx, size.cy); }
    // Shifts by the distance from the present corner, which keeps the size: with left 10, moving
    // to x 25 adds 15 to both left and right.
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    // Treats the two axes separately, so (30, 5, 10, 20) becomes (10, 5, 30, 20) with top and
    // bottom left alone.
    void NormalizeRect() {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }
    BOOL IntersectRect(LPCRECT first, LPCRECT second) {
        return ::IntersectRect(this, first, second);
    }
    BOOL UnionRect(LPCRECT first, LPCRECT second) { return ::UnionRect(this, first, second); }

    BOOL operator==(const RECT &rect) const { return ::EqualRect(this, &rect); }
    BOOL operator!=(const RECT &rect) const { return !(*this == rect); }
    CRect &operator=(const RECT &rect) {
        ::CopyRect(this, &rect);
        return *this;
    }
    CRect &operator+=(POINT point) {
        OffsetRect(point);
        return *this;
    }
    CRect &operator-=(POINT point) {
        OffsetRect(-point.x, -point.y);
        return *this;
    }
    CRect operator+(POINT point) const {
        CRect result(*this);
        result.OffsetRect(point);
        return result;
    }
    CRect operator-(POINT point) const {
        CRect result(*this);
        result.OffsetRect(-point.x, -point.y);
        return result;
    }
    // The success flag of the global call is dropped here, so a caller learns that nothing
    // overlapped by testing the result for emptiness.
    CRect operator&(const RECT &rect) const {
        CRect result;
        ::IntersectRect(&result, this, &rect);
        return result;
    }
    // Gives the bounding rectangle, including any gap: spans 0 to 10 and 20 to 30 on one axis
    // become 0 to 30.
    CRect operator|(const RECT &rect) const {
        CRect result;
        ::UnionRect(&result, this, &rect);
        return result;
    }
};
