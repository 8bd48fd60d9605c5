// alertrules' identifiers and its type library: one table for _Email_Rules, the class and the
// rule-cache record.
#include "AlertRulesIds.h"

extern "C" {
// A const object at namespace scope has internal linkage in C++, even inside an extern "C" block.
// The extern declarations in the header make these ids visible to the other sources, so the header
// must stay included here.
const GUID LIBID_Lumarc_Email = {
    0x09FD12BE, 0x2B7C, 0x4A6A, {0x82, 0x5F, 0x8B, 0x4A, 0xA4, 0xC9, 0x14, 0x95}};
const CLSID CLSID_Email_Rules = {
    0x88E47804, 0x7914, 0x4891, {0x8E, 0x84, 0x37, 0xEA, 0x7C, 0x0E, 0x42, 0x4E}};
const IID IID__Email_Rules = {
    0x43623023, 0x898F, 0x4769, {0xA9, 0x7F, 0xC0, 0x9B, 0xCF, 0x59, 0xC1, 0x11}};
const GUID GUID_EmailRuleCacheItem = {
    0x3C512146, 0xF81B, 0x466C, {0xAD, 0xC0, 0x24, 0x1C, 0x44, 0xEB, 0x81, 0x86}};
}

// Built by the lambda on the first call and kept until the process ends, so callers may hold the
// reference. The language makes that first initialisation safe when several threads arrive
// together.
const lumarc::com::TypeLibraryDescription &DescribeLumarcEmailLibrary() {
    using namespace lumarc::com;
    static const TypeLibraryDescription library = [] {
        TypeLibraryDescription description;
        description.name = L"Lumarc_Email";
        description.libid = LIBID_Lumarc_Email;
        // RuleRecordVariant asks for the record description by library id and version 1.1, so a
        // new version number must be changed there too.
        description.major = 1;
        description.minor = 1;
        description.help = L"Lumarc_Email";
        // Each entry repeats one C++ signature in parameter order, with the return slot last:
        // SHORT *addrtype becomes InOut<VT_I2>, and the final BSTR *result becomes
        // Retval<VT_BSTR>. A changed method in _Email_Rules needs the same change here, since
        // late-bound callers go by this table.
        description.interfaces.push_back(
            InterfaceBuilder<_Email_Rules>(L"_Email_Rules", IID__Email_Rules, L"")
                .Method(L"GetRule", kDispGetRule, &_Email_Rules::GetRule, L"",
                        InOut<VT_DISPATCH>(L"rules"), Retval<VT_DISPATCH>(L"result"))
                .Method(L"GetTextAddrs", kDispGetTextAddrs, &_Email_Rules::GetTextAddrs, L"",
                        InOut<VT_DISPATCH>(L"rule"), InOut<VT_BSTR>(L"fname"),
                        InOut<VT_I2>(L"addrtype"), Retval<VT_BSTR>(L"result"))
                .Method(L"ProcessEmailRules", kDispProcessEmailRules,
                        &_Email_Rules::ProcessEmailRules, L"", InOut<VT_VARIANT>(L"v"))
                .Method(L"SetSession", kDispSetSession, &_Email_Rules::SetSession, L"",
                        InOut<VT_VARIANT>(L"s"))
                .Method(L"ClearSession", kDispClearSession, &_Email_Rules::ClearSession, L"")
                .Method(L"ResetCache", kDispResetCache, &_Email_Rules::ResetCache, L"")
                .Method(L"GetPublicQueries", kDispGetPublicQueries, &_Email_Rules::GetPublicQueries,
                        L"", Retval<VT_VARIANT>(L"result"))
                .Method(L"GetCachedRule", kDispGetCachedRule, &_Email_Rules::GetCachedRule, L"",
                        InOut<VT_DISPATCH>(L"rules"), Retval<VT_VARIANT>(L"result"))
                .Method(L"Get_TextAddrsList", kDispGet_TextAddrsList,
                        &_Email_Rules::Get_TextAddrsList, L"", InOut<VT_BSTR>(L"TextAddrs"),
                        InOut<VT_I2>(L"addrtype"), Retval<VT_BSTR>(L"result"))
                .Build());
        description.coclasses.push_back(
            {L"Email_Rules", CLSID_Email_Rules, L"", {IID__Email_Rules}});
        // Order and types must match the struct EmailRuleCacheItem, because RuleRecordVariant
        // casts memory created from this description to that struct. With 64-bit pointers dbid
        // takes bytes 0 to 3, version 4 and 5, and Display_Fields starts at 8 after two bytes of
        // padding. A field moved or retyped on one side alone would make later writes land in the
        // wrong place.
        description.records.push_back({L"EmailRuleCacheItem",
                                       GUID_EmailRuleCacheItem,
                                       L"",
                                       {{L"dbid", VT_I4},
                                        {L"version", VT_I2},
                                        {L"Display_Fields", VT_BSTR},
                                        {L"Include_Defect", VT_I2},
                                        {L"Show_Previous", VT_I2},
                                        {L"CC_Actioner", VT_I2},
                                        {L"To_Users", VT_BSTR},
                                        {L"CC_Users", VT_BSTR},
                                        {L"To_Groups", VT_BSTR},
                                        {L"CC_Groups", VT_BSTR},
                                        {L"To_Addr_Fields", VT_BSTR},
                                        {L"CC_Addr_Fields", VT_BSTR},
                                        {L"To_Additional", VT_BSTR},
                                        {L"CC_Additional", VT_BSTR},
                                        {L"From_Addr", VT_BSTR},
                                        {L"Subject_Fields", VT_BSTR},
                                        {L"Name", VT_BSTR}}});
        return description;
    }();
    return library;
}
