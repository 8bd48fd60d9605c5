// liblminetlib as an in-process server: the ATL module with KEINET.MAILMSG in its object map,
// the type library and the four standard exports. Loading the library does nothing else, so a
// bare process may load it by name.
#include "MailMessageObject.h"
#include "inet_ids.h"

#include "atlcom.h"
#include "lumarc/com/module_resources.h"
#include "lumarc/dllentry.h"

namespace {

CComModule inetModule;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_KeMailMessage, CKeMailMessage)
END_OBJECT_MAP()

} // namespace

LUMARC_TYPE_LIBRARY(DescribeKeInetLibrary)

LUMARC_COM_SERVER_LIBRARY(inetModule, ObjectMap, &LIBID_KEINETLib)
