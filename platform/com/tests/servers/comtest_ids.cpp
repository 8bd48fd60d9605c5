// The test servers' identifiers and the calculator's type library description: one table for
// ICalculator.
#include "comtest_ids.h"

extern "C" {
// The type library is registered and looked up under this identifier. The description below and
// the calculator's IDispatchImpl both use it, so they have to stay in step.
const GUID LIBID_ComTestLib = {
    0xA72A2F0D, 0x54C4, 0x474B, {0xB6, 0x1B, 0x20, 0x19, 0x27, 0x78, 0x02, 0x31}};
const CLSID CLSID_Calculator = {
    0xBB3DC1D3, 0x7C0D, 0x4C1D, {0xA2, 0x86, 0x7D, 0x05, 0xE4, 0x9B, 0xE0, 0xC7}};
// Names the interface in the description, in the class's dispatch base and in the error
// information it reports, so one constant serves all three.
const IID IID_ICalculator = {
    0xDD281914, 0x62D7, 0x434F, {0x91, 0xC4, 0x89, 0xFB, 0x63, 0x05, 0x54, 0xD9}};
const CLSID CLSID_Holder = {
    0x4B9DBEC8, 0xA74E, 0x4964, {0x8B, 0x82, 0x59, 0x45, 0x6D, 0xE6, 0x4C, 0x1B}};
const GUID GUID_SampleRecord = {
    0xE809FBE9, 0xCCF0, 0x4ED0, {0xB7, 0xDE, 0x3B, 0x71, 0x9A, 0xAC, 0x76, 0xC1}};
}

// Returns a reference to one shared description that lasts until the program or library shuts
// down. Callers must not keep it beyond that.
const lumarc::com::TypeLibraryDescription &DescribeComTestLibrary() {
    using namespace lumarc::com;
    // Built on the first call. Initialization of a local static is thread-safe in C++, so
    // simultaneous first calls still build it once.
    static const TypeLibraryDescription library = [] {
        TypeLibraryDescription description;
        description.name = L"COMTESTLib";
        description.libid = LIBID_ComTestLib;
        // This text also becomes the value of the library's version key at registration, which the
        // registration test reads.
        description.help = L"ComTest 1.0 Type Library";
        // Ties each member's name and dispatch id to its C++ method. Parameters are listed in the
        // order of the method's signature, and their kinds must match it: Increment's SHORT
        // pointer is an InOut VT_I2. Total and Name each appear twice under one id, as get and as
        // put, and the kind of call chooses between them. Optional lets a caller leave out
        // Describe's second argument.
        description.interfaces.push_back(
            InterfaceBuilder<ICalculator>(L"ICalculator", IID_ICalculator, L"ICalculator Interface")
                .Method(L"Add", kDispAdd, &ICalculator::Add, L"method Add", In<VT_INT>(L"a"),
                        In<VT_INT>(L"b"), Retval<VT_INT>(L"sum"))
                .Method(L"Concat", kDispConcat, &ICalculator::Concat, L"method Concat",
                        In<VT_BSTR>(L"first"), In<VT_BSTR>(L"second"), Retval<VT_BSTR>(L"joined"))
                .Method(L"Swap", kDispSwap, &ICalculator::Swap, L"method Swap",
                        InOut<VT_VARIANT>(L"first"), InOut<VT_VARIANT>(L"second"))
                .PropertyGet(L"Total", kDispTotal, &ICalculator::get_Total, L"property Total",
                             Retval<VT_I4>(L"total"))
                .PropertyPut(L"Total", kDispTotal, &ICalculator::put_Total, L"property Total",
                             In<VT_I4>(L"total"))
                .Method(L"Fail", kDispFail, &ICalculator::Fail, L"method Fail",
                        In<VT_BSTR>(L"description"))
                .Method(L"FailQuietly", kDispFailQuietly, &ICalculator::FailQuietly,
                        L"method FailQuietly")
                .Method(L"Increment", kDispIncrement, &ICalculator::Increment, L"method Increment",
                        InOut<VT_I2>(L"value"))
                .Method(L"SplitWords", kDispSplitWords, &ICalculator::SplitWords,
                        L"method SplitWords", In<VT_BSTR>(L"text"), Retval<VT_VARIANT>(L"words"))
                .Method(L"Describe", kDispDescribe, &ICalculator::Describe, L"method Describe",
                        In<VT_VARIANT>(L"value"), Optional<VT_VARIANT>(L"extra"),
                        Retval<VT_BSTR>(L"text"))
                .PropertyGet(L"Name", kDispName, &ICalculator::get_Name, L"property Name",
                             Retval<VT_BSTR>(L"name"))
                .PropertyPut(L"Name", kDispName, &ICalculator::put_Name, L"property Name",
                             In<VT_BSTR>(L"name"))
                .Build());
        // The class lists its interface by IID, which has to be one described above.
        description.coclasses.push_back(
            {L"Calculator", CLSID_Calculator, L"Calculator Class", {IID_ICalculator}});
        // The record mixes plain numbers with a string and a variant, so its fields include kinds
        // that own memory.
        description.records.push_back(
            {L"SampleRecord",
             GUID_SampleRecord,
             L"",
             {{L"id", VT_I4}, {L"version", VT_I2}, {L"name", VT_BSTR}, {L"extra", VT_VARIANT}}});
        return description;
    }();
    return library;
}
