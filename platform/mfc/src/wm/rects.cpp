// Rectangle arithmetic of the Windows API. A rectangle is empty when it has no width or no
// height; the right and bottom edges lie outside it.
#include "winuser.h"

#include <algorithm>

extern "C" {

// The edges are stored exactly as given. Nothing swaps a left that exceeds its right, so such a
// rectangle counts as empty in IsRectEmpty.
BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (rect == nullptr)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL WINAPI CopyRect(LPRECT destination, const RECT *source) {
    if (destination == nullptr || source == nullptr)
        return FALSE;
    *destination = *source;
    return TRUE;
}

// Each edge moves on its own, so the width grows by twice dx: {10, 10, 20, 20} inflated by 2 and 3
// becomes {8, 7, 22, 23}. Negative amounts shrink it, and may push the edges past each other,
// which leaves an empty rectangle.
BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy) {
    if (rect == nullptr)
        return FALSE;
    rect->left -= dx;
    rect->top -= dy;
    rect->right += dx;
    rect->bottom += dy;
    return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy) {
    if (rect == nullptr)
        return FALSE;
    rect->left += dx;
    rect->top += dy;
    rect->right += dx;
    rect->bottom += dy;
    return TRUE;
}

// Crossed edges are as empty as equal ones, and a null pointer counts as empty too.
BOOL WINAPI IsRectEmpty(const RECT *rect) {
    return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top;
}

// The left and top edges belong to the rectangle: {0, 0, 10, 10} holds (0, 0) and (9, 9) but not
// (10, 5).
BOOL WINAPI PtInRect(const RECT *rect, POINT point) {
    return rect != nullptr && point.x >= rect->left && point.x < rect->right &&
           point.y >= rect->top && point.y < rect->bottom;
}

BOOL WINAPI EqualRect(const RECT *first, const RECT *second) {
    return first != nullptr && second != nullptr && first->left == second->left &&
           first->top == second->top && first->right == second->right &&
           first->bottom == second->bottom;
}

BOOL WINAPI IntersectRect(LPRECT destination, const RECT *first, const RECT *second) {
    if (destination == nullptr || first == nullptr || second == nullptr)
        return FALSE;
    // Built in a local first, so destination may be the same rectangle as either input. {0, 0, 10,
    // 10} and {10, 0, 20, 10} give left 10 and right 10, so rectangles that merely touch do not
    // intersect.
    RECT result{std::max(first->left, second->left), std::max(first->top, second->top),
                std::min(first->right, second->right), std::min(first->bottom, second->bottom)};
    if (IsRectEmpty(&result)) {
        SetRectEmpty(destination);
        return FALSE;
    }
    *destination = result;
    return TRUE;
}

BOOL WINAPI UnionRect(LPRECT destination, const RECT *first, const RECT *second) {
    if (destination == nullptr || first == nullptr || second == nullptr)
        return FALSE;
    // An empty operand is ignored; otherwise its corner would stretch the union towards a place
    // that covers nothing.
    if (IsRectEmpty(first)) {
        *destination = *second;
    } else if (IsRectEmpty(second)) {
        *destination = *first;
    } else {
        *destination =
            RECT{std::min(first->left, second->left), std::min(first->top, second->top),
                 std::max(first->right, second->right), std::max(first->bottom, second->bottom)};
    }
    // Reached with an empty result when both inputs were empty; the copied edges are then replaced
    // by zeros.
    if (IsRectEmpty(destination)) {
        SetRectEmpty(destination);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI SubtractRect(LPRECT destination, const RECT *first, const RECT *second) {
    if (destination == nullptr || first == nullptr || second == nullptr)
        return FALSE;
    // Copied before destination is written, since the two may be the same rectangle.
    RECT result = *first;
    RECT overlap;
    // Only a cut that spans a whole side leaves a rectangle; otherwise the first stays whole.
    if (IntersectRect(&overlap, first, second)) {
        bool fullWidth = overlap.left == first->left && overlap.right == first->right;
        bool fullHeight = overlap.top == first->top && overlap.bottom == first->bottom;
        if (fullWidth && fullHeight) {
            SetRectEmpty(destination);
            return FALSE;
        }
        // The cut must also touch one end of the side it spans. {0, 0, 10, 10} less {0, 0, 4, 10}
        // spans the height at the left, so left becomes 4. A cut of {3, 0, 6, 10} touches neither
        // side edge and changes nothing.
        if (fullWidth && overlap.top == first->top)
            result.top = overlap.bottom;
        else if (fullWidth && overlap.bottom == first->bottom)
            result.bottom = overlap.top;
        else if (fullHeight && overlap.left == first->left)
            result.left = overlap.right;
        else if (fullHeight && overlap.right == first->right)
            result.right = overlap.left;
    }
    *destination = result;
    return !IsRectEmpty(&result);
}

} // extern "C"
