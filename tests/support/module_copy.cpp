#include "support/module_copy.h"

#include "platform/smart_ptr.h"
#include "platform/system_error.h"
#include "support/folders.h"

namespace halvane::test {

ModuleCopy::ModuleCopy() {
    std::filesystem::copy_file(BuildFolder() / "Halvane.ocx", path_);
    module_ = LoadLibraryW(path_.c_str());
    if (!module_) {
        ThrowLastError();
    }
}

ModuleCopy::~ModuleCopy() {
    Unload();
}

void ModuleCopy::Unload() {
    if (module_) {
        FreeLibrary(std::exchange(module_, nullptr));
    }
}

Value ModuleCopy::NewObject(const char* name) const {
    return Variant(CInterfacePtr<IDispatch>::Adopt(Call<IDispatch*>("CreateNewObject", name)));
}

}  // namespace halvane::test
