// Record forms and their layout blocks.
#include "AdFormDef.h"

#include "AdEntityDef.h"
#include "AdSession.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
namespace store = lumarc::store;

// Exposes a record form and the bytes of its layout. AdFormDef keeps an id and finds the form in
// the session's model through FormOf, while the layout is copied into an AdBlob on first request
// and then held by the form.
IMPLEMENT_DYNAMIC(AdBlob, AdObject)
IMPLEMENT_DYNAMIC(AdFormDef, AdDataObject)

AdBlob::AdBlob(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}

AdBlob::~AdBlob() = default;

long AdBlob::GetSizeInBytes() const { return static_cast<long>(m_bytes.size()); }

// An empty blob gives null, so callers must go by GetSizeInBytes() before reading.
const unsigned char *AdBlob::GetData() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }

AdFormDef::AdFormDef(AdSession *owner, long id) {
    AttachToOwner(owner);
    m_dbId = id;
}

AdFormDef::~AdFormDef() = default;

namespace {

const store::FormDef &FormOf(const AdSession *session, long id) {
    const store::FormDef *form = EngineOf(session).Model().FindFormById(id);
    if (!form)
        store::Fail(store::msg::kUnknownRecordType, {{L"name", std::to_wstring(id)}});
    return *form;
}

} // namespace

CString AdFormDef::GetName() const {
    return AdStoreCall([&] { return Text(FormOf(SessionOf(), m_dbId).name); });
}

AdEntityDef *AdFormDef::GetEntityDef() const {
    return AdStoreCall(
        [&] { return SessionOf()->State().EntityDef(FormOf(SessionOf(), m_dbId).recordTypeId); });
}

AdBlob *AdFormDef::GetBlob(int) {
    return AdStoreCall([&] {
        // While m_blob is set, later calls return the same object without looking at the form
        // again. The form keeps ownership, so callers must not delete the pointer; the int
        // argument has no effect.
        if (!m_blob)
            m_blob = std::make_unique<AdBlob>(FormOf(SessionOf(), m_dbId).layout);
        return m_blob.get();
    });
}
