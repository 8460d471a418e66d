#include "type_reader.h"

#include <algorithm>
#include <map>
#include <span>

#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/variant.h"

namespace halvane {
namespace {

std::string Utf8(const Bstr& text) {
    return Narrow(text.View(), CP_UTF8);
}

std::string NameOf(ITypeInfo& type, MEMBERID member = MEMBERID_NIL) {
    Bstr name;
    Check(type.GetDocumentation(member, name.Receive(), nullptr, nullptr, nullptr));
    return Utf8(name);
}

std::string HelpOf(ITypeInfo& type, MEMBERID member = MEMBERID_NIL) {
    Bstr help;
    Check(type.GetDocumentation(member, nullptr, help.Receive(), nullptr, nullptr));
    return Utf8(help);
}

/// Only the fields that are no pointers may be used.
TYPEATTR AttributesOf(ITypeInfo& type) {
    TYPEATTR* attributes = nullptr;
    Check(type.GetTypeAttr(&attributes));
    const ScopeExit release([&] { type.ReleaseTypeAttr(attributes); });
    return *attributes;
}

CInterfacePtr<ITypeInfo> Referred(ITypeInfo& user, HREFTYPE reference) {
    CInterfacePtr<ITypeInfo> type;
    Check(user.GetRefTypeInfo(reference, type.Receive()));
    return type;
}

std::string TypeName(ITypeInfo& user, const TYPEDESC& type) {
    static const std::map<VARTYPE, std::string> names{
        {VT_VOID, ""},
        {VT_BOOL, "Boolean"},
        {VT_UI1, "Byte"},
        {VT_I2, "Integer"},
        {VT_I4, "Long"},
        {VT_I8, "LongPtr"},
        {VT_R4, "Single"},
        {VT_R8, "Double"},
        {VT_DATE, "Date"},
        {VT_BSTR, "String"},
        {VT_VARIANT, "Variant"},
        {VT_DISPATCH, "Object"},
        {VT_UNKNOWN, "IUnknown"},
    };
    if (type.vt == VT_PTR) {
        return TypeName(user, *type.lptdesc);
    }
    if (type.vt == VT_USERDEFINED) {
        // Hosts know an interface of ours by the name of its class.
        const std::string name = NameOf(*Referred(user, type.hreftype));
        return name.starts_with("IDicom") ? name.substr(1) : name;
    }
    if (!names.contains(type.vt)) {
        throw std::logic_error(Format("Variant type %i has no name here", type.vt));
    }
    return names.at(type.vt);
}

std::vector<std::string> ReadParameters(ITypeInfo& owner, MEMBERID member, std::span<const ELEMDESC> parameters) {
    std::vector<BSTR> names(1 + parameters.size());
    UINT count = 0;
    Check(owner.GetNames(member, names.data(), names.size(), &count));
    const ScopeExit release([&] { std::ranges::for_each(names, SysFreeString); });

    std::vector<std::string> texts;
    for (const ELEMDESC& parameter : parameters) {
        const USHORT flags = parameter.paramdesc.wParamFlags;
        const std::string text = Format("%s%s As %s", flags & PARAMFLAG_FOUT ? "ByRef " : "",
                                        ViewBstr(names[1 + texts.size()]), TypeName(owner, parameter.tdesc));
        texts.push_back(flags & PARAMFLAG_FOPT ? Format("[%s]", text) : text);
    }
    return texts;
}

void AddFunction(ITypeInfo& owner, const FUNCDESC& function, std::vector<MemberEntry>& members) {
    const bool writes = function.invkind == INVOKE_PROPERTYPUT || function.invkind == INVOKE_PROPERTYPUTREF;
    auto member = std::ranges::find(members, function.memid, &MemberEntry::id);
    if (member == members.end()) {
        // A new value is the last parameter.
        const std::span<const ELEMDESC> all(function.lprgelemdescParam, function.cParams);
        member =
            members.insert(member, {.id = function.memid,
                                    .name = NameOf(owner, function.memid),
                                    .help = HelpOf(owner, function.memid),
                                    .parameters = ReadParameters(owner, function.memid, all.first(all.size() - writes)),
                                    .type = TypeName(owner, (writes ? all.back() : function.elemdescFunc).tdesc)});
    }
    member->isMethod = function.invkind == INVOKE_FUNC;
    member->canRead |= function.invkind == INVOKE_PROPERTYGET;
    member->canWrite |= writes;
}

std::vector<MemberEntry> ReadMembers(ITypeInfo& owner) {
    std::vector<MemberEntry> members;
    for (UINT index = 0; index < AttributesOf(owner).cFuncs; ++index) {
        FUNCDESC* function = nullptr;
        Check(owner.GetFuncDesc(index, &function));
        const ScopeExit release([&] { owner.ReleaseFuncDesc(function); });
        if ((function->wFuncFlags & (FUNCFLAG_FHIDDEN | FUNCFLAG_FRESTRICTED)) == 0) {
            AddFunction(owner, *function, members);
        }
    }
    std::ranges::sort(members, {}, [](const MemberEntry& member) { return ToUpper(member.name); });
    return members;
}

ConstantEntry ReadConstant(ITypeInfo& owner, UINT index) {
    VARDESC* constant = nullptr;
    Check(owner.GetVarDesc(index, &constant));
    const ScopeExit release([&] { owner.ReleaseVarDesc(constant); });
    return {NameOf(owner, constant->memid), Variant::CopyOf(*constant->lpvarValue).As<std::string>()};
}

TypeEntry ReadType(ITypeInfo& type) {
    const TYPEATTR attributes = AttributesOf(type);
    TypeEntry entry{.kind = attributes.typekind, .id = attributes.guid, .name = NameOf(type), .help = HelpOf(type)};
    for (UINT index = 0; index < attributes.cImplTypes; ++index) {
        HREFTYPE reference = 0;
        int flags = 0;
        Check(type.GetRefTypeOfImplType(index, &reference));
        Check(type.GetImplTypeFlags(index, &flags));
        (flags & IMPLTYPEFLAG_FSOURCE ? entry.events : entry.members) = ReadMembers(*Referred(type, reference));
    }
    for (UINT index = 0; index < attributes.cVars; ++index) {
        entry.constants.push_back(ReadConstant(type, index));
    }
    return entry;
}

}  // namespace

std::vector<TypeEntry> ReadTypes(ITypeLib& library) {
    std::vector<TypeEntry> types;
    for (UINT index = 0; index < library.GetTypeInfoCount(); ++index) {
        CInterfacePtr<ITypeInfo> type;
        Check(library.GetTypeInfo(index, type.Receive()));
        if (AttributesOf(*type).typekind != TKIND_DISPATCH) {  // an interface is read with its class
            types.push_back(ReadType(*type));
        }
    }
    std::ranges::sort(types, {}, [](const TypeEntry& type) { return ToUpper(type.name); });
    return types;
}

}  // namespace halvane
