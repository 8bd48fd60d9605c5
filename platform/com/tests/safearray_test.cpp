// SAFEARRAY: bounds with lower bound 0 or 1, element access and copies, several dimensions,
// locking, and arrays inside variants.
#include "com_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Owns an array for the test's lifetime.
struct ArrayHolder {
    // Takes ownership of the array. A failed creation is stored as null, so the tests that go on
    // to use the array assert on it first.
    explicit ArrayHolder(SAFEARRAY *a) : array(a) {}
    // The result is ignored, so an array still locked by SafeArrayAccessData would stay alive
    // here. Tests must balance their locks before the holder goes out of scope.
    ~ArrayHolder() { SafeArrayDestroy(array); }
    SAFEARRAY *array;
};

TEST(SafeArray, VectorsHaveTheirLowerBoundAndRefuseIndicesOutside) {
    for (LONG lower : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "lower bound " << lower);
        ArrayHolder held(SafeArrayCreateVector(VT_BSTR, lower, 3));
        ASSERT_NE(held.array, nullptr);
        // Neither lower bound can produce -5, so a call that reported success without writing its
        // output would be noticed below.
        LONG lbound = -5, ubound = -5;
        EXPECT_EQ(SafeArrayGetLBound(held.array, 1, &lbound), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(held.array, 1, &ubound), S_OK);
        EXPECT_EQ(lbound, lower);
        EXPECT_EQ(ubound, lower + 2);
        EXPECT_EQ(SafeArrayGetDim(held.array), 1u);
        // Dimensions are counted from 1, so 2 is the first number past the vector's single
        // dimension.
        EXPECT_EQ(SafeArrayGetLBound(held.array, 2, &lbound), DISP_E_BADINDEX);
        VARTYPE type = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(held.array, &type), S_OK);
        EXPECT_EQ(type, VT_BSTR);

        const wchar_t *words[] = {L"one", L"two", L"three"};
        for (LONG i = 0; i < 3; ++i) {
            // Element calls take the real index, not an offset from the start: with lower bound 1,
            // i = 2 addresses index 3.
            LONG index = lower + i;
            BSTR word = SysAllocString(words[i]);
            EXPECT_EQ(SafeArrayPutElement(held.array, &index, word), S_OK);
            SysFreeString(word); // the array keeps its own copy
        }
        for (LONG i = 0; i < 3; ++i) {
            LONG index = lower + i;
            BSTR word = nullptr;
            // The element comes back as a new string that belongs to the caller, which is why it
            // is freed after the comparison.
            ASSERT_EQ(SafeArrayGetElement(held.array, &index, &word), S_OK);
            EXPECT_EQ(comtest::Text(word), words[i]);
            SysFreeString(word);
        }
        // The nearest indices on both sides are tried: -1 and 3 for lower bound 0, 0 and 4 for
        // lower bound 1.
        for (LONG outside : {lower - 1, lower + 3}) {
            BSTR word = nullptr;
            EXPECT_EQ(SafeArrayGetElement(held.array, &outside, &word), DISP_E_BADINDEX);
            EXPECT_EQ(SafeArrayPutElement(held.array, &outside, word), DISP_E_BADINDEX);
        }
    }
}

TEST(SafeArray, TwoDimensionsKeepTheirOwnBoundsAndDimensionOneVariesFastest) {
    // A bound is written as element count first, then lower bound.
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 0}}; // dimension 1: 1..2, dimension 2: 0..2
    ArrayHolder held(SafeArrayCreate(VT_I4, 2, bounds));
    ASSERT_NE(held.array, nullptr);
    LONG lbound, ubound;
    SafeArrayGetLBound(held.array, 2, &lbound);
    SafeArrayGetUBound(held.array, 2, &ubound);
    EXPECT_EQ(lbound, 0);
    EXPECT_EQ(ubound, 2);
    for (LONG j = 0; j <= 2; ++j)
        for (LONG i = 1; i <= 2; ++i) {
            LONG indices[2] = {i, j};
            // The value spells out its own position, so the memory order can be read back below: i
            // = 2, j = 1 stores 21.
            LONG value = 10 * i + j;
            ASSERT_EQ(SafeArrayPutElement(held.array, indices, &value), S_OK);
        }
    LONG *data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(held.array, reinterpret_cast<void **>(&data)), S_OK);
    // There are 2 * 3 = 6 elements. The tens digit, which is i, changes between neighbours, while
    // j moves on after a full run of i.
    EXPECT_EQ(std::vector<LONG>(data, data + 6), (std::vector<LONG>{10, 20, 11, 21, 12, 22}));
    // Access to the data holds a lock, so destruction is refused and the array stays valid for the
    // holder to destroy later.
    EXPECT_EQ(SafeArrayDestroy(held.array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(held.array), S_OK);
    // The one lock is already gone, so a second release has nothing to match.
    EXPECT_EQ(SafeArrayUnaccessData(held.array), E_UNEXPECTED);
}

TEST(SafeArray, VariantElementsAndCopiesAreDeep) {
    ArrayHolder held(SafeArrayCreateVector(VT_VARIANT, 1, 2));
    CComVariant text(L"text");
    CComVariant number(5);
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(held.array, &index, &text), S_OK);
    index = 2;
    ASSERT_EQ(SafeArrayPutElement(held.array, &index, &number), S_OK);

    SAFEARRAY *copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(held.array, &copy), S_OK);
    // The copy is a separate array and needs its own owner.
    ArrayHolder copied(copy);
    // Replacing an element of the original leaves the copy's.
    CComVariant replaced(L"replaced");
    index = 1;
    ASSERT_EQ(SafeArrayPutElement(held.array, &index, &replaced), S_OK);
    CComVariant element;
    ASSERT_EQ(SafeArrayGetElement(copy, &index, &element), S_OK);
    EXPECT_TRUE(element == CComVariant(L"text"));
    index = 2;
    ASSERT_EQ(SafeArrayGetElement(copy, &index, &element), S_OK);
    EXPECT_TRUE(element == CComVariant(5));
}

TEST(SafeArray, VariantsOwnTheirArrays) {
    VARIANT holder;
    VariantInit(&holder);
    // The type and the pointer must agree, because VariantClear relies on vt to know that parray
    // is an array it has to destroy.
    holder.vt = VT_ARRAY | VT_I2;
    holder.parray = SafeArrayCreateVector(VT_I2, 0, 1);
    LONG index = 0;
    SHORT value = 7;
    SafeArrayPutElement(holder.parray, &index, &value);

    CComVariant copy(holder);
    ASSERT_EQ(copy.vt, VT_ARRAY | VT_I2);
    // Copying the variant duplicates the array. Shared pointers would make the two variants
    // destroy the same array twice.
    EXPECT_NE(copy.parray, holder.parray);
    SHORT read = 0;
    SafeArrayGetElement(copy.parray, &index, &read);
    EXPECT_EQ(read, 7);
    // An array of another element kind does not convert.
    CComVariant converted;
    EXPECT_EQ(VariantChangeType(&converted, &holder, 0, VT_ARRAY | VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantClear(&holder), S_OK);
}

TEST(SafeArray, UnusableKindsAndShapesGiveNoArray) {
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_RECORD, 0, 1), nullptr) << "a record array needs its type";
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, nullptr), nullptr);
    // Zero elements is a valid shape, unlike zero dimensions. The upper bound is lower + count -
    // 1, here 1 + 0 - 1 = 0.
    ArrayHolder empty(SafeArrayCreateVector(VT_I4, 1, 0));
    ASSERT_NE(empty.array, nullptr);
    LONG ubound = 99;
    SafeArrayGetUBound(empty.array, 1, &ubound);
    EXPECT_EQ(ubound, 0) << "an empty vector from 1 ends below its start";
}

} // namespace
