// A keyed collection of automation values that is itself an automation object, so it can be
// kept where only a VARIANT fits (a session's named value) and found again by a later object:
// late-bound members Count, Item(index or key), Add(item[, key]), Remove(index or key), with
// the collection's errors as automation errors.
#pragma once

#include "mail/keyed_collection.h"

#include "atlcom.h"
#include "oleauto.h"

namespace lumarc::mail {

using VariantCollection = KeyedCollection<CComVariant>;

// Makes a new, empty collection object (reference count 1, owned by the caller).
IDispatch *CreateCollectionObject();

// The collection behind an object made by CreateCollectionObject (of this or any other module
// linking mailcommon), or null for any other object. Valid while the object lives.
VariantCollection *CollectionOf(IUnknown *object);

} // namespace lumarc::mail
