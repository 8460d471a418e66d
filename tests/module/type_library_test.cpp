#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "module/built_type_library.h"
#include "module/class_table.h"
#include "platform/scope_exit.h"

namespace halvane::test {
namespace {

using testing::Contains;
using testing::IsSupersetOf;
using testing::Pair;

std::string HelpOf(ITypeInfo& type, MEMBERID id = MEMBERID_NIL) {
    Bstr help;
    Check(type.GetDocumentation(id, nullptr, help.Receive(), nullptr, nullptr));
    return Narrow(help.View(), CP_UTF8);
}

TYPEATTR AttributesOf(ITypeInfo& type) {
    TYPEATTR* attributes = nullptr;
    Check(type.GetTypeAttr(&attributes));
    const ScopeExit release([&] { type.ReleaseTypeAttr(attributes); });
    return *attributes;
}

struct Function {
    std::string name;
    DISPID id;
    INVOKEKIND kind;
    std::vector<VARTYPE> parameters;
    VARTYPE result;
    WORD flags = 0;

    bool operator==(const Function&) const = default;
};

std::vector<Function> FunctionsOf(ITypeInfo& type) {
    std::vector<Function> functions;
    for (FUNCDESC* found = nullptr; SUCCEEDED(type.GetFuncDesc(functions.size(), &found));) {
        const ScopeExit release([&] { type.ReleaseFuncDesc(found); });
        std::vector<VARTYPE> parameters;
        for (const ELEMDESC& parameter : std::span(found->lprgelemdescParam, found->cParams)) {
            parameters.push_back(parameter.tdesc.vt);
        }
        functions.push_back({NameOf(type, found->memid), found->memid, found->invkind, parameters,
                             found->elemdescFunc.tdesc.vt, found->wFuncFlags});
    }
    return functions;
}

TEST(TypeLibrary, HasItsNameAndVersion) {
    const CInterfacePtr<ITypeLib> library = LoadLibraryOfModule();
    Bstr name;
    Check(library->GetDocumentation(-1, name.Receive(), nullptr, nullptr, nullptr));
    EXPECT_EQ(Narrow(name.View()), "HalvaneVesk");

    TLIBATTR* attributes = nullptr;
    Check(library->GetLibAttr(&attributes));
    const ScopeExit release([&] { library->ReleaseTLibAttr(attributes); });
    EXPECT_EQ(attributes->wMajorVerNum, 4);
    EXPECT_EQ(attributes->wMinorVerNum, 2);
    EXPECT_EQ(attributes->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
}

TEST(TypeLibrary, GivesMembersTheirIdsAndTypes) {
    const std::vector<Function> functions = FunctionsOf(*TypeNamed("IDicomGlobal"));
    EXPECT_THAT(functions, testing::Not(Contains(testing::Field(&Function::name, "QueryInterface"))));
    EXPECT_THAT(functions, IsSupersetOf<Function>({
                               {"Version", 201, INVOKE_PROPERTYGET, {}, VT_BSTR},
                               {"RegWord", 205, INVOKE_PROPERTYGET, {VT_BSTR}, VT_I4},
                               {"RegWord", 205, INVOKE_PROPERTYPUT, {VT_BSTR, VT_I4}, VT_VOID},
                               {"Log", 210, INVOKE_FUNC, {VT_I4, VT_BSTR}, VT_VOID},
                               {"_Address", 999, INVOKE_PROPERTYGET, {}, VT_I4, FUNCFLAG_FHIDDEN},
                           }));
}

TEST(TypeLibrary, ListsEveryClassWithEveryDeclaredMember) {
    for (const ClassEntry& entry : ClassTable()) {
        const ClassDescription& description = entry.describe();
        SCOPED_TRACE(description.name);
        const TYPEATTR coclass = AttributesOf(*TypeNamed(entry.CoclassName()));
        EXPECT_EQ(coclass.guid, description.ClassId());
        EXPECT_EQ(coclass.cImplTypes, description.events ? 2 : 1);
        EXPECT_EQ((coclass.wTypeFlags & TYPEFLAG_FCANCREATE) != 0, entry.create != nullptr);
        EXPECT_EQ((coclass.wTypeFlags & TYPEFLAG_FCONTROL) != 0, entry.control != nullptr);

        const CInterfacePtr<ITypeInfo> members = TypeNamed(std::string("I") + description.name);
        for (const Member& member : description.members.Members()) {
            if (member.visibility != Member::Visibility::Undeclared) {
                EXPECT_EQ(NameOf(*members, member.id), member.name);
                EXPECT_EQ(HelpOf(*members, member.id), member.help);
            }
        }
    }
}

TEST(TypeLibrary, DeclaresTheReservedClassWithoutOfferingIt) {
    EXPECT_EQ(AttributesOf(*TypeNamed("IDirectShowFilter")).typekind, TKIND_DISPATCH);
    EXPECT_EQ(AttributesOf(*TypeNamed("DirectShowFilter")).wTypeFlags & TYPEFLAG_FCANCREATE, 0);
}

TEST(TypeLibrary, HoldsTheUidConstants) {
    const CInterfacePtr<ITypeInfo> module = TypeNamed("Constants");
    EXPECT_EQ(AttributesOf(*module).typekind, TKIND_MODULE);
    EXPECT_EQ(HelpOf(*module), "UID Constants");

    std::map<std::string, std::string> constants;
    VARDESC* found = nullptr;
    for (UINT index = 0; SUCCEEDED(module->GetVarDesc(index, &found)); ++index) {
        const ScopeExit release([&] { module->ReleaseVarDesc(found); });
        constants[NameOf(*module, found->memid)] = Variant::CopyOf(*found->lpvarValue).As<std::string>();
    }
    EXPECT_EQ(constants.size(), 127U);
    EXPECT_THAT(constants, testing::Each(Pair(testing::StartsWith("hv"), testing::StartsWith("1.2.840.10008."))));
    EXPECT_THAT(constants, Contains(Pair("hvTS_ImplicitVRLittleEndian", "1.2.840.10008.1.2")));
    EXPECT_THAT(constants, Contains(Pair("hvSOP_CT", "1.2.840.10008.5.1.4.1.1.2")));
    EXPECT_THAT(constants, Contains(Pair("hvMeta_BasicGrayscalePrint", "1.2.840.10008.5.1.1.9")));
    EXPECT_THAT(constants, Contains(Pair("hvInstance_PrintQueue", "1.2.840.10008.5.1.1.25")));
}

}  // namespace
}  // namespace halvane::test
