// Record types of a registered type library: the layout C++ code relies on, field access by
// name, and records inside variants and arrays.
#include "com_test_support.h"

#include "comtest_ids.h"
#include "lumarc/com/server_library.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Initialises COM, registers the calculator server and fetches the description of SampleRecord,
// which the tests use to create, fill and copy records.
class Records : public comtest::ComFixture {
protected:
    void SetUp() override {
        ComFixture::SetUp();
        // Has to come before the lookup below, which finds the type library by its LIBID and
        // version 1.0 among the registered ones.
        ASSERT_EQ(lumarc::com::RegisterServerLibrary(comtest::LibraryPath(L"comtest_calculator")),
                  S_OK);
        ASSERT_EQ(GetRecordInfoFromGuids(LIBID_ComTestLib, 1, 0, 0, GUID_SampleRecord, &info_),
                  S_OK);
    }

    CComPtr<IRecordInfo> info_;
};

TEST_F(Records, LayoutMatchesTheStructAndFieldsAreReachedByName) {
    ULONG size = 0;
    ASSERT_EQ(info_->GetSize(&size), S_OK);
    // The tests cast the record memory to SampleRecord, so the described layout must agree with
    // the compiler's, padding included.
    EXPECT_EQ(size, sizeof(SampleRecord));
    CComBSTR name;
    info_->GetName(&name);
    EXPECT_EQ(comtest::Text(name), L"SampleRecord");

    // The record belongs to the caller, and RecordDestroy at the end of the test frees both its
    // contents and its memory.
    auto *record = static_cast<SampleRecord *>(info_->RecordCreate());
    ASSERT_NE(record, nullptr);
    // The id is given as text on purpose: PutField converts to the field's own type, so "17" is
    // stored as the number 17.
    CComVariant id(L"17"), version(3), text(L"first"), extra(2.5);
    // The field is called id; "ID" here and "Name" below show that the lookup ignores case.
    ASSERT_EQ(info_->PutField(INVOKE_PROPERTYPUT, record, L"ID", &id), S_OK);
    ASSERT_EQ(info_->PutField(INVOKE_PROPERTYPUT, record, L"version", &version), S_OK);
    ASSERT_EQ(info_->PutField(INVOKE_PROPERTYPUT, record, L"Name", &text), S_OK);
    ASSERT_EQ(info_->PutField(INVOKE_PROPERTYPUT, record, L"extra", &extra), S_OK);
    EXPECT_EQ(record->id, 17);
    EXPECT_EQ(record->version, 3);
    EXPECT_EQ(comtest::Text(record->name), L"first");
    EXPECT_TRUE(CComVariant(record->extra) == CComVariant(2.5));

    CComVariant field;
    ASSERT_EQ(info_->GetField(record, L"name", &field), S_OK);
    EXPECT_TRUE(field == CComVariant(L"first"));
    EXPECT_NE(field.bstrVal, record->name) << "a field is read as a copy";
    EXPECT_EQ(info_->GetField(record, L"missing", &field), DISP_E_UNKNOWNNAME);
    CComVariant notNumber(L"many");
    // "many" does not convert to a number. The put fails, and the check below shows that the field
    // keeps its earlier 17.
    EXPECT_EQ(info_->PutField(INVOKE_PROPERTYPUT, record, L"id", &notNumber), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(record->id, 17);

    ULONG count = 0;
    // With no array for the names, the call only reports how many there are: id, version, name and
    // extra.
    info_->GetFieldNames(&count, nullptr);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(info_->RecordDestroy(record), S_OK);
}

TEST_F(Records, VariantsAndArraysHoldDeepCopies) {
    auto *record = static_cast<SampleRecord *>(info_->RecordCreate());
    CComVariant text(L"kept");
    info_->PutField(INVOKE_PROPERTYPUT, record, L"name", &text);

    CComVariant holder;
    holder.vt = VT_RECORD;
    holder.pRecInfo = info_;
    // The line above copies a bare pointer, but clearing a record variant releases its pRecInfo,
    // so the variant needs a reference of its own.
    info_->AddRef();
    holder.pvRecord = record; // the variant owns the record from here

    CComVariant copy(holder);
    ASSERT_EQ(copy.vt, VT_RECORD);
    auto *copied = static_cast<SampleRecord *>(copy.pvRecord);
    EXPECT_NE(copied, record);
    // Different string addresses show that the copy went into the fields and did not just
    // duplicate the structure's bytes; otherwise the same BSTR would be freed twice.
    EXPECT_NE(copied->name, record->name);
    EXPECT_EQ(comtest::Text(copied->name), L"kept");

    // The lower bound is 1 and there are two elements, so the valid indexes are 1 and 2, and the
    // test uses the last one.
    SAFEARRAY *array = SafeArrayCreateVectorEx(VT_RECORD, 1, 2, info_);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetElemsize(array), sizeof(SampleRecord));
    LONG index = 2;
    // The array stores its own copy, so holder still owns the original record.
    ASSERT_EQ(SafeArrayPutElement(array, &index, record), S_OK);
    SampleRecord out = {};
    ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
    EXPECT_EQ(comtest::Text(out.name), L"kept");
    // Frees what the copied fields own but not the structure, which is a local variable.
    info_->RecordClear(&out);
    CComPtr<IRecordInfo> arrayType;
    ASSERT_EQ(SafeArrayGetRecordInfo(array, &arrayType), S_OK);
    EXPECT_TRUE(arrayType->IsMatchingType(info_));
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST_F(Records, UnknownRecordTypesAreNotFound) {
    IRecordInfo *none = nullptr;
    // The library is found, but the GUID belongs to an interface and not to a record.
    EXPECT_EQ(GetRecordInfoFromGuids(LIBID_ComTestLib, 1, 0, 0, IID_ICalculator, &none),
              TYPE_E_ELEMENTNOTFOUND);
    // The record's GUID is right, but version 2.0 of the library is not registered, so the search
    // ends before any type is looked up.
    EXPECT_EQ(GetRecordInfoFromGuids(LIBID_ComTestLib, 2, 0, 0, GUID_SampleRecord, &none),
              TYPE_E_LIBNOTREGISTERED);
}

} // namespace
