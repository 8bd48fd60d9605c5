// The message helpers every control wrapper uses: a message sent to the wrapped window and its
// answer read as the type the member gives back.
#pragma once

#include "lumarc/mfc/window.h"

namespace lumarc::mfc {

template <class Base> class ControlMessages : public Base {
protected:
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(this->m_hWnd, message, wParam, lParam);
    }
    int Int(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return static_cast<int>(Send(message, wParam, lParam));
    }
    BOOL Bool(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return static_cast<BOOL>(Send(message, wParam, lParam));
    }
    int Text(UINT message, WPARAM wParam, LPCTSTR text) const {
        return Int(message, wParam, reinterpret_cast<LPARAM>(text));
    }
    template <typename T> static LPARAM Ptr(T *pointer) {
        return reinterpret_cast<LPARAM>(pointer);
    }
};

} // namespace lumarc::mfc
