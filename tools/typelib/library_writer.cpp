#include "library_writer.h"

#include <algorithm>
#include <forward_list>
#include <stdexcept>

#include "platform/format.h"
#include "platform/scope_exit.h"
#include "type_records.h"

namespace halvane {
namespace {

/// A temporary for the system's text parameters, which are not const.
class OleText {
public:
    explicit OleText(std::string_view text) : text_(Widen(text, CP_UTF8)) {}
    operator LPOLESTR() { return text_.data(); }

private:
    std::wstring text_;
};

CInterfacePtr<ITypeInfo> Readable(const CInterfacePtr<ICreateTypeInfo>& type) {
    return Query<ITypeInfo>(type.Get());
}

HREFTYPE Refer(ICreateTypeInfo& user, const CInterfacePtr<ITypeInfo>& target) {
    HREFTYPE reference = 0;
    Check(user.AddRefTypeInfo(target.Get(), &reference));
    return reference;
}

/// Types of another library are referred to by GUID. An alias without one, such as IFontDisp, gives way to its target.
CInterfacePtr<ITypeInfo> Identifiable(const CInterfacePtr<ITypeInfo>& type) {
    TYPEATTR* attributes = nullptr;
    Check(type->GetTypeAttr(&attributes));
    const ScopeExit release([&] { type->ReleaseTypeAttr(attributes); });
    if (attributes->guid != GUID_NULL) {
        return type;
    }
    if (attributes->typekind != TKIND_ALIAS || attributes->tdescAlias.vt != VT_USERDEFINED) {
        throw std::logic_error("A standard type without a GUID cannot be referred to");
    }
    CInterfacePtr<ITypeInfo> target;
    Check(type->GetRefTypeInfo(attributes->tdescAlias.hreftype, target.Receive()));
    return Identifiable(target);
}

void Implement(ICreateTypeInfo& coclass, UINT index, const CInterfacePtr<ICreateTypeInfo>& implemented, int flags) {
    Check(coclass.AddImplType(index, Refer(coclass, Readable(implemented))));
    Check(coclass.SetImplTypeFlags(index, flags));
}

void AddConstant(ICreateTypeInfo& owner, UINT index, const char* name, VARTYPE type, Variant value) {
    constexpr MEMBERID FirstVariableId = 0x40000000;
    VARDESC constant{};
    constant.memid = FirstVariableId + static_cast<MEMBERID>(index);
    constant.varkind = VAR_CONST;
    constant.lpvarValue = &value;
    constant.elemdescVar.tdesc.vt = type;
    Check(owner.AddVarDesc(index, &constant));
    Check(owner.SetVarName(index, OleText(name)));
}

bool IsObject(const TypeDescription& type) {
    return type.type == VT_DISPATCH || type.type == VT_UNKNOWN;
}

WORD FlagsOf(const Member& member) {
    if (member.id == DISPID_NEWENUM) {
        return FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN;
    }
    return member.visibility == Member::Visibility::Hidden ? FUNCFLAG_FHIDDEN : 0;
}

short CountTrailingOptional(std::span<const TypeDescription> parameters) {
    const auto required = std::find_if(parameters.rbegin(), parameters.rend(),
                                       [](const TypeDescription& parameter) { return !parameter.optional; });
    return static_cast<short>(required - parameters.rbegin());
}

void SetNames(ICreateTypeInfo& owner, UINT index, const char* name, const ParameterNames& parameterNames) {
    std::vector<OleText> texts{OleText(name)};
    for (const char* parameter : parameterNames) {
        texts.emplace_back(parameter);
    }
    std::vector<LPOLESTR> names(texts.begin(), texts.end());
    Check(owner.SetFuncAndParamNames(index, names.data(), names.size()));
}

}  // namespace

/// A method, an event, or one accessor of a property.
struct LibraryWriter::Function {
    DISPID id;
    const char* name;
    ParameterNames parameterNames;
    std::string_view help;
    INVOKEKIND kind;
    std::span<const TypeDescription> parameters;
    TypeDescription result = {};
    WORD flags = 0;
};

/// Keeps what the pointer types of one function point to.
struct LibraryWriter::TypeChain {
    TYPEDESC PointerTo(const TYPEDESC& type) {
        TYPEDESC pointer{};
        pointer.vt = VT_PTR;
        pointer.lptdesc = &targets.emplace_front(type);
        return pointer;
    }

    std::forward_list<TYPEDESC> targets;
};

LibraryWriter::LibraryWriter(SYSKIND system, const std::filesystem::path& path) : system_(system), path_(path) {
    Check(LoadTypeLibEx(L"stdole2.tlb", REGKIND_NONE, standardLibrary_.Receive()));
    Check(CreateTypeLib2(system, path.c_str(), library_.Receive()));
    Check(library_->SetName(OleText("HalvaneVesk")));
    Check(library_->SetDocString(OleText("Halvane")));
    Check(library_->SetGuid(TypeLibraryId));
    Check(library_->SetVersion(TypeLibraryMajorVersion, TypeLibraryMinorVersion));
    Check(library_->SetLcid(LOCALE_NEUTRAL));
    Check(library_->SetLibFlags(LIBFLAG_FCONTROL));
}

void LibraryWriter::AddClasses(std::span<const ClassEntry> classes) {
    // Classes refer to each other, so every interface exists before any has members.
    for (const ClassEntry& entry : classes) {
        const ClassDescription& description = entry.describe();
        interfaces_[&description] =
            NewDispatchInterface(Format("I%s", description.name), description.InterfaceId(), description.help);
    }
    for (const ClassEntry& entry : classes) {
        try {
            AddClass(entry);
        } catch (const std::exception& error) {
            throw std::runtime_error(Format("%s: %s", entry.describe().name, error.what()));
        }
    }
}

void LibraryWriter::AddEnumeration(const EnumDescription& enumeration) {
    Type& type = enumerations_[&enumeration];
    if (type) {
        return;
    }
    type = NewType(TKIND_ENUM, enumeration.name);
    for (UINT index = 0; const EnumDescription::Constant& constant : enumeration.constants) {
        AddConstant(*type, index++, constant.name, VT_INT, constant.value);
    }
}

void LibraryWriter::AddConstants(const char* name, const char* help, std::span<const StringConstant> constants) {
    const Type module = NewType(TKIND_MODULE, name, help);
    for (UINT index = 0; const StringConstant& constant : constants) {
        AddConstant(*module, index++, constant.name, VT_BSTR, constant.value);
    }
}

void LibraryWriter::Save() {
    for (const Type& type : types_) {
        Check(type->LayOut());
    }
    Check(library_->SaveAllChanges());
    NormaliseTypeRecords(path_, system_);
}

LibraryWriter::Type LibraryWriter::NewType(TYPEKIND kind, const std::string& name, std::string_view help) {
    Type type;
    Check(library_->CreateTypeInfo(OleText(name), kind, type.Receive()));
    if (!help.empty()) {
        Check(type->SetDocString(OleText(help)));
    }
    return types_.emplace_back(type);
}

LibraryWriter::Type LibraryWriter::NewDispatchInterface(const std::string& name, REFGUID id, std::string_view help) {
    Type type = NewType(TKIND_DISPATCH, name, help);
    Check(type->SetGuid(id));
    Check(type->SetTypeFlags(TYPEFLAG_FDISPATCHABLE));
    Check(type->AddImplType(0, Refer(*type, StandardType("IDispatch"))));
    return type;
}

void LibraryWriter::AddClass(const ClassEntry& entry) {
    const ClassDescription& description = entry.describe();
    const Type& members = interfaces_.at(&description);
    AddFunctions(*members, FunctionsOf(description.members));

    const Type coclass = NewType(TKIND_COCLASS, entry.CoclassName(), description.help);
    Check(coclass->SetGuid(description.ClassId()));
    Implement(*coclass, 0, members, IMPLTYPEFLAG_FDEFAULT);

    if (description.events) {
        const Type events = NewDispatchInterface(Format("I%sEvents", description.name), description.EventsId(), {});
        AddFunctions(*events, FunctionsOf(*description.events));
        Implement(*coclass, 1, events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    }
    // Last, because adding an interface changes the flags.
    Check(coclass->SetTypeFlags((entry.create ? TYPEFLAG_FCANCREATE : 0) | (entry.control ? TYPEFLAG_FCONTROL : 0)));
}

void LibraryWriter::AddFunctions(ICreateTypeInfo& owner, std::span<const Function> functions) {
    for (UINT index = 0; const Function& function : functions) {
        try {
            AddFunction(owner, index++, function);
        } catch (const std::exception& error) {
            throw std::runtime_error(Format("%s: %s", function.name, error.what()));
        }
    }
}

void LibraryWriter::AddFunction(ICreateTypeInfo& owner, UINT index, const Function& function) {
    TypeChain chain;
    std::vector<ELEMDESC> parameters;
    for (const TypeDescription& type : function.parameters) {
        ELEMDESC& parameter = parameters.emplace_back();
        parameter.tdesc = Translate(owner, type, chain);
        parameter.paramdesc.wParamFlags =
            PARAMFLAG_FIN | (type.byReference ? PARAMFLAG_FOUT : 0) | (type.optional ? PARAMFLAG_FOPT : 0);
    }
    FUNCDESC description{.memid = function.id,
                         .lprgelemdescParam = parameters.data(),
                         .funckind = FUNC_DISPATCH,
                         .invkind = function.kind,
                         .callconv = CC_STDCALL,
                         .cParams = static_cast<short>(parameters.size()),
                         .cParamsOpt = CountTrailingOptional(function.parameters),
                         .elemdescFunc = {.tdesc = Translate(owner, function.result, chain)},
                         .wFuncFlags = function.flags};
    Check(owner.AddFuncDesc(index, &description));
    SetNames(owner, index, function.name, function.parameterNames);
    if (!function.help.empty()) {
        Check(owner.SetFuncDocString(index, OleText(function.help)));
    }
}

std::vector<LibraryWriter::Function> LibraryWriter::FunctionsOf(const DispatchTable& members) {
    std::vector<Function> functions;
    for (const Member& member : members.Members()) {
        if (member.visibility == Member::Visibility::Undeclared) {
            continue;
        }
        const auto add = [&](INVOKEKIND kind, const Accessor& accessor) {
            functions.push_back({member.id, member.name, member.parameterNames, member.help, kind, accessor.parameters,
                                 accessor.result, FlagsOf(member)});
        };
        // A member that can be neither read nor written is there to be declared.
        if (member.read || !member.write) {
            add(member.isMethod ? INVOKE_FUNC : INVOKE_PROPERTYGET, member.read);
        }
        if (member.write) {
            add(INVOKE_PROPERTYPUT, member.write);
        }
        if (member.write && IsObject(member.write.parameters.back())) {
            add(INVOKE_PROPERTYPUTREF, member.write);
        }
    }
    return functions;
}

std::vector<LibraryWriter::Function> LibraryWriter::FunctionsOf(std::span<const EventDescription> events) {
    std::vector<Function> functions;
    for (const EventDescription& event : events) {
        functions.push_back({event.id, event.name, event.parameterNames, event.help, INVOKE_FUNC, event.parameters});
    }
    return functions;
}

TYPEDESC LibraryWriter::Translate(ICreateTypeInfo& user, const TypeDescription& type, TypeChain& chain) {
    TYPEDESC result{};
    result.vt = type.type;
    if (const CInterfacePtr<ITypeInfo> named = NamedType(type)) {
        result.vt = VT_USERDEFINED;
        result.hreftype = Refer(user, named);
        if (IsObject(type)) {
            result = chain.PointerTo(result);
        }
    } else if (type.type == VT_INT_PTR) {
        result.vt = system_ == SYS_WIN64 ? VT_I8 : VT_I4;
    }
    return type.byReference ? chain.PointerTo(result) : result;
}

CInterfacePtr<ITypeInfo> LibraryWriter::NamedType(const TypeDescription& type) {
    if (type.enumeration) {
        AddEnumeration(type.enumeration());
        return Readable(enumerations_.at(&type.enumeration()));
    }
    if (type.objectClass) {
        const auto found = interfaces_.find(&type.objectClass());
        if (found == interfaces_.end()) {
            throw std::logic_error(Format("%s is not in the class table", type.objectClass().name));
        }
        return Readable(found->second);
    }
    return type.standardType ? StandardType(type.standardType) : nullptr;
}

CInterfacePtr<ITypeInfo> LibraryWriter::StandardType(std::string_view name) const {
    for (UINT index = 0; index < standardLibrary_->GetTypeInfoCount(); ++index) {
        Bstr found;
        Check(standardLibrary_->GetDocumentation(static_cast<int>(index), found.Receive(), nullptr, nullptr, nullptr));
        if (Narrow(found.View()) == name) {
            CInterfacePtr<ITypeInfo> type;
            Check(standardLibrary_->GetTypeInfo(index, type.Receive()));
            return Identifiable(type);
        }
    }
    throw std::logic_error(Format("%s is not in the standard OLE library", name));
}

}  // namespace halvane
