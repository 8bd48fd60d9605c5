// IEnumVARIANT over shared copies of a list of values.
#include "lumarc/com/enum_variant.h"
#include "single_interface_object.h"

#include <atomic>
#include <memory>
#include <new>

namespace lumarc::com {
namespace {

// Hands out a fixed list of VARIANTs through IEnumVARIANT. CreateVariantEnumerator deep-copies the
// caller's values into one Items block, which clears them when its last shared owner goes.
// Enumerators share that block as const and differ just in their position, so a clone costs no
// value copies and moves independently of its source.
struct Items {
    std::vector<VARIANT> values;
    ~Items() {
        for (auto &value : values)
            VariantClear(&value);
    }
};

class VariantEnumerator final
    : public lumarc::com::SingleInterfaceObject<VariantEnumerator, IEnumVARIANT> {
    // The last Release deletes the object.
    friend class lumarc::com::SingleInterfaceObject<VariantEnumerator, IEnumVARIANT>;

public:
    VariantEnumerator(std::shared_ptr<const Items> items, size_t position)
        : items_(std::move(items)), position_(position) {}

    // S_FALSE when fewer than `count` items were left.
    STDMETHODIMP Next(ULONG count, VARIANT *items, ULONG *fetched) override {
        if (!items && count)
            return E_POINTER;
        ULONG given = 0;
        // Stops at whichever runs out first, the request or the list, so position_ stays at or
        // below the list's size.
        while (given < count && position_ < items_->values.size()) {
            // The caller's slots may be uninitialised, and VariantCopy clears its destination
            // first, so each needs a valid empty state.
            VariantInit(&items[given]);
            HRESULT hr = VariantCopy(&items[given], &items_->values[position_]);
            if (FAILED(hr)) {
                // A failed call leaves the caller nothing to free, so the copies already given are
                // released here.
                for (ULONG i = 0; i < given; ++i)
                    VariantClear(&items[i]);
                return hr;
            }
            ++given;
            ++position_;
        }
        if (fetched)
            *fetched = given;
        // With three values and position 2, a request for two gives one item and S_FALSE. A
        // request for zero gives S_OK.
        return given == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        // Comparing with what is left avoids running past the end: with five values at position 3,
        // Skip(4) moves to 5 and returns S_FALSE.
        size_t left = items_->values.size() - position_;
        position_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumVARIANT **copy) override {
        if (!copy)
            return E_POINTER;
        *copy = new (std::nothrow) VariantEnumerator(items_, position_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~VariantEnumerator() = default;

    std::shared_ptr<const Items> items_;
    size_t position_;
};

} // namespace

HRESULT CreateVariantEnumerator(const std::vector<const VARIANT *> &items,
                                IEnumVARIANT **enumerator) {
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    auto copies = std::make_shared<Items>();
    copies->values.reserve(items.size());
    for (const VARIANT *item : items) {
        copies->values.emplace_back();
        VariantInit(&copies->values.back());
        HRESULT hr = VariantCopy(&copies->values.back(), item);
        // An early return drops the only shared owner, and ~Items then clears the values copied so
        // far.
        if (FAILED(hr))
            return hr;
    }
    *enumerator = new (std::nothrow) VariantEnumerator(std::move(copies), 0);
    return *enumerator ? S_OK : E_OUTOFMEMORY;
}

} // namespace lumarc::com
