// IRecordInfo over a record description: field layout with natural alignment, and the
// record-level copy, clear and field access built on the shared value storage.
#include "record_info.h"
#include "single_interface_object.h"

#include "lumarc/text.h"
#include "variant_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace lumarc::com::detail {
namespace {

// Computes the byte layout of a record from its description and serves it through IRecordInfo, so
// that callers can create, copy, clear and read raw record memory. The constructor fixes the field
// offsets and the total size once; later calls use that field table and hand the addresses to the
// shared stored-value helpers. CreateRecordInfo is the way in and checks the field kinds before it
// constructs anything. The object holds a reference to its owner until its own last Release.
class RecordInfo final : public lumarc::com::SingleInterfaceObject<RecordInfo, IRecordInfo> {
    // The last Release deletes the object.
    friend class lumarc::com::SingleInterfaceObject<RecordInfo, IRecordInfo>;

public:
    // Lays the fields out in description order. For a 2-byte field followed by a 4-byte one, each
    // aligned to its own size, the offsets come out as 0 and 4 and the size as 8.
    RecordInfo(const RecordDescription &description, IUnknown *owner)
        : name_(description.name), guid_(description.guid), owner_(owner) {
        owner_->AddRef();
        size_t offset = 0;
        size_t alignment = 1;
        for (const auto &field : description.fields) {
            size_t fieldAlignment = StoredAlignment(field.type);
            // Rounds up to the next multiple of the field's alignment: offset 2 with alignment 4
            // gives (2 + 3) / 4 * 4 = 4.
            offset = (offset + fieldAlignment - 1) / fieldAlignment * fieldAlignment;
            fields_.push_back({field.name, lumarc::text::FoldCase(field.name), field.type, offset});
            offset += StoredSize(field.type);
            alignment = std::max(alignment, fieldAlignment);
        }
        // The tail is padded to the strictest alignment so that records can stand side by side in
        // an array. A record without fields still gets size 1, since array creation refuses
        // elements of size 0.
        size_ = std::max<size_t>(1, (offset + alignment - 1) / alignment * alignment);
    }

    // Every field kind must be storable bare for the layout to mean anything.
    static bool IsUsable(const RecordDescription &description) {
        return std::all_of(
            description.fields.begin(), description.fields.end(),
            [](const RecordFieldDescription &field) { return IsStorableKind(field.type); });
    }

    // Zeroes the bytes without releasing what they held, so it suits raw storage; a record already
    // in use has to go through RecordClear first.
    STDMETHODIMP RecordInit(PVOID record) override {
        if (!record)
            return E_INVALIDARG;
        std::memset(record, 0, size_);
        return S_OK;
    }
    STDMETHODIMP RecordClear(PVOID record) override {
        if (!record)
            return E_INVALIDARG;
        for (const auto &field : fields_)
            ClearStored(field.type, nullptr, Address(record, field));
        return S_OK;
    }
    // The target must already hold an initialised record, because its old contents are released
    // before the fields are copied.
    STDMETHODIMP RecordCopy(PVOID existing, PVOID target) override {
        if (!existing || !target)
            return E_INVALIDARG;
        // Clearing the target would otherwise destroy the source before it is read.
        if (existing == target)
            return S_OK;
        RecordClear(target);
        for (const auto &field : fields_) {
            HRESULT hr =
                CopyStored(field.type, nullptr, Address(existing, field), Address(target, field));
            // A failure part way releases the fields copied so far, so no half-copied record is
            // left behind.
            if (FAILED(hr)) {
                RecordClear(target);
                return hr;
            }
        }
        return S_OK;
    }
    STDMETHODIMP GetGuid(GUID *guid) override {
        if (!guid)
            return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    STDMETHODIMP GetName(BSTR *name) override {
        if (!name)
            return E_INVALIDARG;
        *name = SysAllocString(name_.c_str());
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetSize(ULONG *size) override {
        if (!size)
            return E_INVALIDARG;
        *size = static_cast<ULONG>(size_);
        return S_OK;
    }
    // Find accepts a null name, which is then reported as DISP_E_UNKNOWNNAME; a null record or
    // value is reported first, as E_INVALIDARG.
    STDMETHODIMP GetField(PVOID record, LPCOLESTR name, VARIANT *value) override {
        const Field *field = Find(name);
        if (!record || !value)
            return E_INVALIDARG;
        if (!field)
            return DISP_E_UNKNOWNNAME;
        // VariantClear reads the old contents, so the caller must pass an initialised VARIANT.
        HRESULT hr = VariantClear(value);
        if (FAILED(hr))
            return hr;
        return StoredToVariant(field->type, nullptr, Address(record, *field), value);
    }
    // INVOKE_PROPERTYPUT has to be among the flags; INVOKE_PROPERTYPUTREF alone is refused.
    STDMETHODIMP PutField(ULONG flags, PVOID record, LPCOLESTR name, VARIANT *value) override {
        const Field *field = Find(name);
        if (!record || !value || !(flags & INVOKE_PROPERTYPUT))
            return E_INVALIDARG;
        if (!field)
            return DISP_E_UNKNOWNNAME;
        return VariantToStored(field->type, nullptr, value, Address(record, *field));
    }
    // Works in two calls: with null names it reports the number of fields, and with an array it
    // fills at most the incoming count and writes back how many entries it used. With 5 fields and
    // room for 3, count comes back as 3. The caller frees the strings.
    STDMETHODIMP GetFieldNames(ULONG *count, BSTR *names) override {
        if (!count)
            return E_INVALIDARG;
        if (!names) {
            *count = static_cast<ULONG>(fields_.size());
            return S_OK;
        }
        ULONG filled = std::min<ULONG>(*count, static_cast<ULONG>(fields_.size()));
        for (ULONG i = 0; i < filled; ++i)
            names[i] = SysAllocString(fields_[i].name.c_str());
        *count = filled;
        return S_OK;
    }
    // Compares GUIDs only, so objects made separately from descriptions with the same GUID match.
    STDMETHODIMP_(BOOL) IsMatchingType(IRecordInfo *other) override {
        GUID guid;
        return other && SUCCEEDED(other->GetGuid(&guid)) && guid == guid_;
    }
    // Zeroed memory takes the place of a RecordInit call. The block comes from calloc, which is
    // why RecordDestroy ends with free.
    STDMETHODIMP_(PVOID) RecordCreate() override {
        void *record = std::calloc(1, size_);
        return record;
    }
    STDMETHODIMP RecordCreateCopy(PVOID source, PVOID *copy) override {
        if (!source || !copy)
            return E_INVALIDARG;
        *copy = RecordCreate();
        if (!*copy)
            return E_OUTOFMEMORY;
        HRESULT hr = RecordCopy(source, *copy);
        if (FAILED(hr)) {
            std::free(*copy);
            *copy = nullptr;
        }
        return hr;
    }
    // Takes a block from RecordCreate or RecordCreateCopy; a record inside an array is not a block
    // of its own and must not be passed here.
    STDMETHODIMP RecordDestroy(PVOID record) override {
        if (!record)
            return S_OK;
        RecordClear(record);
        std::free(record);
        return S_OK;
    }

private:
    struct Field {
        std::wstring name;
        std::wstring folded;
        VARTYPE type;
        size_t offset;
    };

    ~RecordInfo() { owner_->Release(); }

    // Compares case-folded names; if two fields fold to the same text, the first in description
    // order wins.
    const Field *Find(LPCOLESTR name) const {
        if (!name)
            return nullptr;
        std::wstring folded = lumarc::text::FoldCase(name);
        for (const auto &field : fields_)
            if (field.folded == folded)
                return &field;
        return nullptr;
    }
    static void *Address(void *record, const Field &field) {
        return static_cast<unsigned char *>(record) + field.offset;
    }

    std::wstring name_;
    GUID guid_;
    IUnknown *owner_;
    std::vector<Field> fields_;
    size_t size_ = 1;
};

} // namespace

HRESULT CreateRecordInfo(const RecordDescription &description, IUnknown *owner,
                         IRecordInfo **recordInfo) {
    if (!recordInfo || !owner)
        return E_INVALIDARG;
    *recordInfo = nullptr;
    // Checked before construction, because the constructor asks for the size and alignment of each
    // field and has no result to report a failure with.
    if (!RecordInfo::IsUsable(description))
        return TYPE_E_ELEMENTNOTFOUND;
    auto *created = new (std::nothrow) RecordInfo(description, owner);
    if (!created)
        return E_OUTOFMEMORY;
    *recordInfo = created;
    return S_OK;
}

} // namespace lumarc::com::detail
