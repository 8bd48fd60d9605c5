// IEnumVARIANT: items in order, partial fetches, skipping, resetting and clones that keep their
// own position over the same values.
#include "com_test_support.h"

#include "lumarc/com/enum_variant.h"

#include <gtest/gtest.h>

namespace {

TEST(VariantEnumerator, WalksItsCopiesAndClonesKeepTheirPlace) {
    CComVariant first(L"first"), second(2), third(L"third");
    CComPtr<IEnumVARIANT> items;
    ASSERT_EQ(lumarc::com::CreateVariantEnumerator({&first, &second, &third}, &items), S_OK);
    first = L"changed later"; // the enumerator holds copies

    VARIANT got[2];
    ULONG fetched = 0;
    ASSERT_EQ(items->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_TRUE(CComVariant(got[0]) == CComVariant(L"first"));
    EXPECT_TRUE(CComVariant(got[1]) == CComVariant(2));
    VariantClear(&got[0]);
    VariantClear(&got[1]);

    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(items->Clone(&clone), S_OK);
    EXPECT_EQ(items->Next(2, got, &fetched), S_FALSE) << "only one was left";
    EXPECT_EQ(fetched, 1u);
    EXPECT_TRUE(CComVariant(got[0]) == CComVariant(L"third"));
    VariantClear(&got[0]);
    EXPECT_EQ(items->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // The clone still stands before the third item.
    ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_TRUE(CComVariant(got[0]) == CComVariant(L"third"));
    VariantClear(&got[0]);

    ASSERT_EQ(items->Reset(), S_OK);
    EXPECT_EQ(items->Skip(2), S_OK);
    EXPECT_EQ(items->Skip(2), S_FALSE);
    items->Reset();
    ASSERT_EQ(items->Next(1, got, nullptr), S_OK);
    EXPECT_TRUE(CComVariant(got[0]) == CComVariant(L"first"));
    VariantClear(&got[0]);
}

} // namespace
