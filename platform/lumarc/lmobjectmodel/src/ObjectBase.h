// The base of every object-model class: single-threaded reference counting, IDispatch answered
// from the registered type library, and error information for its one interface.
#pragma once

#include "ObjectSupport.h"

namespace lumarc::objectmodel {

template <class I>
class ObjectBase
    : public CComObjectRootEx<CComSingleThreadModel>,
      public ISupportErrorInfoImpl<&lumarc::com::IidOf<I>::value>,
      public IDispatchImpl<I, &lumarc::com::IidOf<I>::value, &LIBID_LUMARCOBJECTMODELLib> {};

} // namespace lumarc::objectmodel

#define LUMARC_OBJECT_MODEL_MAP(Class, Interface)                                                  \
    BEGIN_COM_MAP(Class)                                                                           \
    COM_INTERFACE_ENTRY(Interface)                                                                 \
    COM_INTERFACE_ENTRY(IDispatch)                                                                 \
    COM_INTERFACE_ENTRY(ISupportErrorInfo)                                                         \
    END_COM_MAP()
