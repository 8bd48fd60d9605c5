// VaultAuto's identifiers and its type library, one table per interface.
#include "VaultAutoIds.h"

extern "C" {
const GUID LIBID_VAULTAUTOLib = {
    0x81FEAE9C, 0xB48A, 0x4050, {0xA7, 0x09, 0xA0, 0x20, 0xDF, 0x5B, 0xCC, 0x90}};
const CLSID CLSID_VaultAutoObject = {
    0x4718660E, 0x5009, 0x4FC1, {0x9F, 0xA1, 0xEC, 0x22, 0x0B, 0xB5, 0x58, 0xA2}};
const IID IID_IVaultAutoObject = {
    0x27CE932F, 0xF5A3, 0x4641, {0x8B, 0x6C, 0xFD, 0x48, 0x8B, 0x52, 0x45, 0x29}};
const CLSID CLSID_LMDBAccess = {
    0x8E9AFBA3, 0x7633, 0x4308, {0xB2, 0xB3, 0x38, 0x91, 0x5C, 0x1B, 0x7E, 0xE9}};
const IID IID_ILMDBAccess = {
    0xCBEDCA34, 0xFB3E, 0x4F5C, {0xA3, 0x72, 0x17, 0xD7, 0x32, 0x37, 0xE9, 0x86}};
const CLSID CLSID_LMDBSetup = {
    0xAF04A418, 0x7659, 0x4493, {0xAA, 0xB4, 0xB8, 0x9F, 0x7D, 0x04, 0xCB, 0x0E}};
const IID IID_ILMDBSetup = {
    0xF23F9C82, 0x4102, 0x4BF0, {0xBB, 0x14, 0x5B, 0xEB, 0x6A, 0xE2, 0xCF, 0x3D}};
}

const lumarc::com::TypeLibraryDescription &DescribeVaultAutoLibrary() {
    using namespace lumarc::com;
    static const TypeLibraryDescription library = [] {
        TypeLibraryDescription description;
        description.name = L"VAULTAUTOLib";
        description.libid = LIBID_VAULTAUTOLib;
        description.help = L"VaultAuto 1.0 Type Library";
        description.interfaces.push_back(
            InterfaceBuilder<ILMDBAccess>(L"ILMDBAccess", IID_ILMDBAccess, L"ILMDBAccess Interface")
                .Method(L"Initialize", kDispInitialize, &ILMDBAccess::Initialize,
                        L"method Initialize", In<VT_BSTR>(L"bsDbName"), In<VT_BSTR>(L"bsDBSetName"))
                .Method(L"Execute", kDispExecute, &ILMDBAccess::Execute, L"method Execute",
                        In<VT_BSTR>(L"bsSQL"), Retval<VT_INT>(L"piRowsAffected"))
                .Method(L"CloseConnection", kDispCloseConnection, &ILMDBAccess::CloseConnection,
                        L"method CloseConnection")
                .Method(L"FetchLong", kDispFetchLong, &ILMDBAccess::FetchLong, L"method FetchLong",
                        In<VT_BSTR>(L"bsSQL"), Retval<VT_I4>(L"rv"))
                .Method(L"AllocateDbid", kDispAllocateDbid, &ILMDBAccess::AllocateDbid,
                        L"method AllocateDbid", In<VT_INT>(L"iCount"), Retval<VT_INT>(L"iFirstID"))
                .Build());
        description.coclasses.push_back(
            {L"LMDBAccess", CLSID_LMDBAccess, L"LMDBAccess Class", {IID_ILMDBAccess}});
        return description;
    }();
    return library;
}
