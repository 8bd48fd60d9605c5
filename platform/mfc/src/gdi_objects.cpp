// CGdiObject, CPen, CBrush and CFont over the recording GDI.
#include "lumarc/mfc/gdi_objects.h"

#include "handle_maps.h"

#include <cwchar>

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)

namespace lumarc::mfc::internal {

HandleMap<HGDIOBJ, CGdiObject> &GdiObjectMap() {
    static auto *map = new HandleMap<HGDIOBJ, CGdiObject>(
        [](HGDIOBJ handle) {
            // A temporary object is of the class its handle's kind asks for, so that a caller
            // given a CPen* or a CBitmap* back from SelectObject holds a real one.
            CGdiObject *object = nullptr;
            switch (::GetObjectType(handle)) {
            case OBJ_PEN:
                object = new CPen;
                break;
            case OBJ_BRUSH:
                object = new CBrush;
                break;
            case OBJ_FONT:
                object = new CFont;
                break;
            case OBJ_BITMAP:
                object = new CBitmap;
                break;
            default:
                object = new CGdiObject;
                break;
            }
            object->m_hObject = handle;
            return object;
        },
        [](CGdiObject *object) { object->m_hObject = nullptr; });
    return *map;
}

} // namespace lumarc::mfc::internal

using lumarc::mfc::internal::GdiObjectMap;

CGdiObject::CGdiObject() : m_hObject(nullptr) {}

CGdiObject::~CGdiObject() { DeleteObject(); }

CGdiObject *PASCAL CGdiObject::FromHandle(HGDIOBJ hObject) {
    return GdiObjectMap().FromHandle(hObject);
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    if (hObject == nullptr || m_hObject != nullptr)
        return FALSE;
    if (!GdiObjectMap().AddPermanent(hObject, this))
        return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    if (object != nullptr)
        GdiObjectMap().RemovePermanent(object, this);
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (m_hObject == nullptr)
        return FALSE;
    return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int nIndex) {
    HGDIOBJ stock = ::GetStockObject(nIndex);
    return stock != nullptr && Attach(stock);
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
    return ::GetObjectW(m_hObject, nCount, lpObject);
}

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return Attach(reinterpret_cast<HGDIOBJ>(::CreatePen(nPenStyle, nWidth, crColor)));
}

CBrush::CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    return Attach(reinterpret_cast<HGDIOBJ>(::CreateSolidBrush(crColor)));
}

BOOL CFont::CreateFontIndirect(const LOGFONT *lpLogFont) {
    return Attach(reinterpret_cast<HGDIOBJ>(::CreateFontIndirectW(lpLogFont)));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName) {
    LOGFONTW font{};
    // Tenths of a point at 96 dots per inch, as a character height (negative).
    font.lfHeight = -::MulDiv(nPointSize, 96, 720);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    if (lpszFaceName != nullptr)
        std::wcsncpy(font.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&font);
}

int CFont::GetLogFont(LOGFONT *pLogFont) const { return GetObject(sizeof(LOGFONT), pLogFont); }
