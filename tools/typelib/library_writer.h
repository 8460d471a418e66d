#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string_view>

#include "com/member.h"
#include "constants.h"
#include "module/class_table.h"

namespace halvane {

/// Writes the module's type library from the descriptions that IDispatch works from.
class LibraryWriter {
public:
    LibraryWriter(SYSKIND system, const std::filesystem::path& path);

    /// With their interfaces, and the enumerations that their members mention. Members may refer to these classes only.
    void AddClasses(std::span<const ClassEntry> classes);
    void AddConstants(const char* name, const char* help, std::span<const StringConstant> constants);

    void Save();

private:
    using Type = CInterfacePtr<ICreateTypeInfo>;
    struct Function;
    struct TypeChain;

    Type NewType(TYPEKIND kind, const std::string& name, std::string_view help = {});
    Type NewDispatchInterface(const std::string& name, REFGUID id, std::string_view help);
    void AddClass(const ClassEntry& entry);
    /// Does nothing for an enumeration that is already there.
    void AddEnumeration(const EnumDescription& enumeration);
    void AddFunctions(ICreateTypeInfo& owner, std::span<const Function> functions);
    void AddFunction(ICreateTypeInfo& owner, UINT index, const Function& function);

    static std::vector<Function> FunctionsOf(const DispatchTable& members);
    static std::vector<Function> FunctionsOf(std::span<const EventDescription> events);

    TYPEDESC Translate(ICreateTypeInfo& user, const TypeDescription& type, TypeChain& chain);
    /// Null for a type that has no name.
    CInterfacePtr<ITypeInfo> NamedType(const TypeDescription& type);
    CInterfacePtr<ITypeInfo> StandardType(std::string_view name) const;

    SYSKIND system_;
    std::filesystem::path path_;
    CInterfacePtr<ITypeLib> standardLibrary_;
    CInterfacePtr<ICreateTypeLib2> library_;
    std::vector<Type> types_;
    std::map<const ClassDescription*, Type> interfaces_;
    std::map<const EnumDescription*, Type> enumerations_;
};

}  // namespace halvane
