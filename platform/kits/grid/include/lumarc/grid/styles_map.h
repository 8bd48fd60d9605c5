// The named base styles of a grid (the standard style, the row and column header styles, and
// any a program adds) and their defaults in the settings store.
#pragma once

#include "lumarc/grid/style.h"

#include <map>
#include <memory>

// Ids of the standard base styles.
constexpr WORD GX_IDS_STYLE_STANDARD = 52000;
constexpr WORD GX_IDS_STYLE_ROWHEADER = 52001;
constexpr WORD GX_IDS_STYLE_COLHEADER = 52002;

class CGXStylesMap : public CObject {
    DECLARE_DYNAMIC(CGXStylesMap)
public:
    // The style class is what new styles are made of (CGXStyle when null).
    explicit CGXStylesMap(CRuntimeClass *pStyleClass = nullptr);
    ~CGXStylesMap() override;

    // The standard, row-header and column-header styles with the kit's look: the standard
    // style is an enabled default static cell on white; headers are disabled, grey and centred.
    void CreateStandardStyles();
    // Adds (or returns) the base style `id` named `name`.
    CGXStyle *RegisterStyle(WORD id, LPCTSTR name);
    BOOL LookupStyle(WORD id, CGXStyle *&pStyle) const;
    CGXStyle *LookupStyle(WORD id) const;
    CString GetStyleName(WORD id) const;

    // Saved defaults: each registered style's text under the profile's "Styles" section; a
    // saved text replaces the style. FALSE when nothing was saved.
    BOOL ReadProfile();
    void WriteProfile() const;

    CGXStylesMap &operator=(const CGXStylesMap &other);

private:
    struct Entry {
        CString name;
        std::unique_ptr<CGXStyle> style;
    };
    CRuntimeClass *m_pStyleClass;
    std::map<WORD, Entry> m_styles;
};
