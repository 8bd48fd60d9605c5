// Parameter objects of grids and browser grids, and the grid's update hint.
#include "lumarc/grid/grid_param.h"

// Each parameter object points to a styles map and a property set, with a flag beside each pointer
// that says whether this object must delete it.
IMPLEMENT_DYNAMIC(CGXGridParam, CObject)
IMPLEMENT_DYNAMIC(CGXBrowseParam, CGXGridParam)
IMPLEMENT_DYNAMIC(CGXGridHint, CObject)

CGXGridParam::CGXGridParam() = default;

CGXGridParam::~CGXGridParam() {
    if (m_bOwnStylesMap)
        delete m_pStylesMap;
    if (m_bOwnProperties)
        delete m_pProperties;
}

void CGXGridParam::SetStylesMap(CGXStylesMap *pStylesMap, BOOL bMustDelete) {
    // Passing the pointer already held deletes nothing and just updates the ownership flag.
    if (m_bOwnStylesMap && m_pStylesMap != pStylesMap)
        delete m_pStylesMap;
    m_pStylesMap = pStylesMap;
    m_bOwnStylesMap = bMustDelete;
}

void CGXGridParam::SetProperties(CGXProperties *pProperties, BOOL bMustDelete) {
    if (m_bOwnProperties && m_pProperties != pProperties)
        delete m_pProperties;
    m_pProperties = pProperties;
    m_bOwnProperties = bMustDelete;
}
