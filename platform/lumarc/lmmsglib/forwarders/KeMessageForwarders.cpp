// Compiled into each deliverable that exports the message forwarders: taking the address of every
// forwarder makes the library emit its own copy of each, and their default visibility puts them in
// its export table under their C++ names. The declared types pin the signatures callers link to.
#include "KeMessage.h"

namespace {

// Holds one constant member pointer for each Set and Get name of KeMessage and one for
// KeMsgHandler's assignment, 26 in all. Nothing here calls through them: their initialisers alone
// matter. Being constants in an unnamed namespace that nothing refers to, they could be dropped,
// which gnu::used prevents. A forwarder added to KeMessage.h needs a pointer here and its
// demangled name in kMessageForwarderNames, whose length the export test compares with 26.
[[gnu::used]] KeMessage &(KeMessage::*const setID)(int) = &KeMessage::SetID;
[[gnu::used]] KeMessage &(KeMessage::*const setMsg)(const CString &) = &KeMessage::SetMsg;
[[gnu::used]] KeMessage &(KeMessage::*const setHelpID)(int) = &KeMessage::SetHelpID;
[[gnu::used]] KeMessage &(KeMessage::*const setHelpModule)(const CString &) =
    &KeMessage::SetHelpModule;
// KeMsgType and KeMsgDest are typedefs of int, so the exported names read SetType(int) and
// SetDest(int); making either a distinct type would change the name callers link to.
[[gnu::used]] KeMessage &(KeMessage::*const setType)(KeMsgType) = &KeMessage::SetType;
[[gnu::used]] KeMessage &(KeMessage::*const setDest)(KeMsgDest) = &KeMessage::SetDest;
[[gnu::used]] KeMessage &(KeMessage::*const setDmod)(const CString &) = &KeMessage::SetDmod;
[[gnu::used]] KeMessage &(KeMessage::*const setSource)(const wchar_t *, const wchar_t *,
                                                       int) = &KeMessage::SetSource;
[[gnu::used]] KeMessage &(KeMessage::*const setParam)(const CString &,
                                                      const CString &) = &KeMessage::SetParam;
[[gnu::used]] KeMessage &(KeMessage::*const setDelivered)(int) = &KeMessage::SetDelivered;
[[gnu::used]] KeMessage &(KeMessage::*const setBeginDelim)(const CString &) =
    &KeMessage::SetBeginDelim;
[[gnu::used]] KeMessage &(KeMessage::*const setEndDelim)(const CString &) = &KeMessage::SetEndDelim;

[[gnu::used]] int (KeMessage::*const getID)() const = &KeMessage::GetID;
// An ordinary function's return type is not part of its exported name, so a change of it shows up
// only here, as a pointer that no longer compiles.
[[gnu::used]] const CString &(KeMessage::*const getMsg)() const = &KeMessage::GetMsg;
[[gnu::used]] int (KeMessage::*const getHelpID)() const = &KeMessage::GetHelpID;
[[gnu::used]] const CString &(KeMessage::*const getHelpModule)() const = &KeMessage::GetHelpModule;
[[gnu::used]] KeMsgType (KeMessage::*const getType)() const = &KeMessage::GetType;
[[gnu::used]] KeMsgDest (KeMessage::*const getDest)() const = &KeMessage::GetDest;
[[gnu::used]] const CString &(KeMessage::*const getDmod)() const = &KeMessage::GetDmod;
[[gnu::used]] const CString &(KeMessage::*const getSource)() const = &KeMessage::GetSource;
[[gnu::used]] int (KeMessage::*const getDelivered)() const = &KeMessage::GetDelivered;
// GetFullMsg is overloaded, and the declared pointer type is what selects the overload.
[[gnu::used]] CString &(KeMessage::*const getFullMsgInto)(CString &) const = &KeMessage::GetFullMsg;
[[gnu::used]] CString (KeMessage::*const getFullMsg)() const = &KeMessage::GetFullMsg;
[[gnu::used]] CString (KeMessage::*const getBeginDelim)() const = &KeMessage::GetBeginDelim;
[[gnu::used]] CString (KeMessage::*const getEndDelim)() const = &KeMessage::GetEndDelim;

[[gnu::used]] KeMsgHandler &(KeMsgHandler::*const assignHandler)(const KeMsgHandler &) =
    &KeMsgHandler::operator=;

} // namespace
