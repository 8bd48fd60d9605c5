// AdFormDef, a record form of a record type with its layout, and AdBlob, a block of bytes.
#pragma once

#include "AdObject.h"

#include <memory>
#include <vector>

class AdBlob : public AdObject {
    DECLARE_DYNAMIC(AdBlob)

public:
    explicit AdBlob(std::vector<unsigned char> bytes);
    ~AdBlob() override;

    long GetSizeInBytes() const;
    const unsigned char *GetData() const;

private:
    std::vector<unsigned char> m_bytes;
};

class AdFormDef : public AdDataObject {
    DECLARE_DYNAMIC(AdFormDef)

public:
    AdFormDef(AdSession *owner, long id);
    ~AdFormDef() override;

    CString GetName() const override;
    AdEntityDef *GetEntityDef() const;
    // The form's layout, owned by the form (null or empty when the form has none).
    AdBlob *GetBlob(int reserved = 1);

private:
    std::unique_ptr<AdBlob> m_blob;
};
