// The IDL text of described interfaces and libraries.
#include "lumarc/com/idl_writer.h"

#include "lumarc/com/guid.h"

#include <string>

namespace lumarc::com {
namespace {

// The GUID as IDL writes it: without braces.
std::wstring Uuid(const GUID &guid) {
    std::wstring text = FormatGuid(guid);
    // FormatGuid puts one brace at each end, so dropping two characters from the length, starting
    // at 1, leaves the 36 between them.
    return text.substr(1, text.size() - 2);
}

// Quotes and backslashes get a backslash in front so that they do not end or alter the IDL string:
// a"b is written as "a\"b".
std::wstring Quote(const std::wstring &text) {
    std::wstring quoted = L"\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\')
            quoted += L'\\';
        quoted += c;
    }
    return quoted + L"\"";
}

std::wstring TypeName(VARTYPE type) {
    // Strips the array flag and names the element type by recursion: VT_ARRAY | VT_BSTR becomes
    // SAFEARRAY(BSTR).
    if (type & VT_ARRAY)
        return L"SAFEARRAY(" + TypeName(type & ~VT_ARRAY) + L")";
    switch (type) {
    case VT_I2:
        return L"short";
    case VT_I4:
        return L"long";
    case VT_INT:
        return L"INT";
    case VT_UI1:
        return L"unsigned char";
    case VT_BOOL:
        return L"VARIANT_BOOL";
    case VT_R8:
        return L"double";
    case VT_DATE:
        return L"DATE";
    case VT_BSTR:
        return L"BSTR";
    case VT_DISPATCH:
        return L"IDispatch*";
    case VT_UNKNOWN:
        return L"IUnknown*";
    case VT_VARIANT:
        return L"VARIANT";
    case VT_ERROR:
        return L"SCODE";
    // A type without a case above is written as void rather than reported, so a newly described
    // type needs its own case here.
    default:
        return L"void";
    }
}

// Builds the bracketed prefix of a parameter: kParamOut with kParamRetval gives "[out, retval] ".
// With none of the four flags it is empty, with no stray brackets or space.
std::wstring Attributes(unsigned flags) {
    std::wstring attributes;
    auto add = [&attributes](const wchar_t *attribute) {
        // The first attribute opens the bracket and later ones add a comma, so an empty string
        // also means that no bracket is open.
        attributes += attributes.empty() ? L"[" : L", ";
        attributes += attribute;
    };
    if (flags & kParamIn)
        add(L"in");
    if (flags & kParamOut)
        add(L"out");
    if (flags & kParamRetval)
        add(L"retval");
    if (flags & kParamOptional)
        add(L"optional");
    return attributes.empty() ? attributes : attributes + L"] ";
}

// Produces one method line. A property get with id 1 and one long result named value reads:
// [propget, id(1)] HRESULT Name([out, retval] long* value);
std::wstring MemberLine(const MemberDescription &member) {
    std::wstring line = L"    [";
    switch (member.kind) {
    case MemberKind::kPropertyGet:
        line += L"propget, ";
        break;
    case MemberKind::kPropertyPut:
        line += L"propput, ";
        break;
    case MemberKind::kPropertyPutRef:
        line += L"propputref, ";
        break;
    // A plain method has no keyword, so its attributes start at the id.
    case MemberKind::kMethod:
        break;
    }
    line += L"id(" + std::to_wstring(member.id) + L")";
    if (!member.help.empty())
        line += L", helpstring(" + Quote(member.help) + L")";
    line += L"] HRESULT " + member.name + L"(";
    for (size_t i = 0; i < member.params.size(); ++i) {
        const ParamDescription &param = member.params[i];
        if (i > 0)
            line += L", ";
        // The stored type is the pointed-to one; byPointer adds the star. An IDispatch result thus
        // comes out as IDispatch**.
        line += Attributes(param.flags) + TypeName(param.type) + (param.byPointer ? L"*" : L"") +
                L" " + param.name;
    }
    return line + L");\n";
}

} // namespace

std::wstring WriteInterfaceIdl(const InterfaceDescription &interfaceDescription) {
    std::wstring text = L"[\n    object,\n    uuid(" + Uuid(interfaceDescription.iid) +
                        L"),\n    dual,\n    oleautomation,\n";
    // The optional line carries its own trailing comma, and pointer_default always follows, so the
    // attribute list is well formed with or without help text.
    if (!interfaceDescription.help.empty())
        text += L"    helpstring(" + Quote(interfaceDescription.help) + L"),\n";
    text += L"    pointer_default(unique)\n]\ninterface " + interfaceDescription.name +
            L" : IDispatch\n{\n";
    for (const auto &member : interfaceDescription.members)
        text += MemberLine(member);
    return text + L"};\n";
}

std::wstring WriteTypeLibraryIdl(const TypeLibraryDescription &library) {
    std::wstring text = L"import \"oaidl.idl\";\nimport \"ocidl.idl\";\n";
    // Interfaces are written ahead of the library block, so the coclasses inside it can refer to
    // them by name.
    for (const auto &interfaceDescription : library.interfaces)
        text += L"\n" + WriteInterfaceIdl(interfaceDescription);
    text += L"\n[\n    uuid(" + Uuid(library.libid) + L"),\n    version(" +
            std::to_wstring(library.major) + L"." + std::to_wstring(library.minor) + L"),\n";
    if (!library.help.empty())
        text += L"    helpstring(" + Quote(library.help) + L")\n";
    text += L"]\nlibrary " + library.name +
            L"\n{\n    importlib(\"stdole32.tlb\");\n    importlib(\"stdole2.tlb\");\n";
    for (const auto &record : library.records) {
        text += L"\n    typedef [uuid(" + Uuid(record.guid) + L")";
        if (!record.help.empty())
            text += L", helpstring(" + Quote(record.help) + L")";
        text += L"]\n    struct " + record.name + L"\n    {\n";
        for (const auto &field : record.fields)
            text += L"        " + TypeName(field.type) + L" " + field.name + L";\n";
        // The name appears twice, as the struct tag and as the typedef's name.
        text += L"    } " + record.name + L";\n";
    }
    for (const auto &coclass : library.coclasses) {
        text += L"\n    [\n        uuid(" + Uuid(coclass.clsid) + L")";
        if (!coclass.help.empty())
            text += L",\n        helpstring(" + Quote(coclass.help) + L")";
        text += L"\n    ]\n    coclass " + coclass.name + L"\n    {\n";
        for (size_t i = 0; i < coclass.interfaces.size(); ++i) {
            // Coclasses list interfaces by IID, so the name is looked up among the library's own.
            // An IID that is not described there is written as IUnknown.
            std::wstring name = L"IUnknown";
            for (const auto &described : library.interfaces)
                if (described.iid == coclass.interfaces[i])
                    name = described.name;
            // The first interface in the list becomes the default one, so the order in the
            // description matters.
            text += std::wstring(L"        ") + (i == 0 ? L"[default] " : L"") + L"interface " +
                    name + L";\n";
        }
        text += L"    };\n";
    }
    return text + L"};\n";
}

} // namespace lumarc::com
