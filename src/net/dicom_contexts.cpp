#include "net/dicom_contexts.h"

#include "com/enumerator.h"
#include "net/dicom_context.h"

namespace halvane {
namespace {

/// Remembers an id and not a place, so the host may remove contexts as it goes.
class CContextsEnumerator {
public:
    explicit CContextsEnumerator(SmartPtr<CPresCxtList> list) : list_(std::move(list)) {}

    CInterfacePtr<IDispatch> operator()() {
        std::shared_ptr<CPresCxt> context = list_->After(lastId_);
        if (!context) {
            return nullptr;
        }
        lastId_ = context->id;
        return Make<DicomContext>(list_, std::move(context));
    }

private:
    SmartPtr<CPresCxtList> list_;
    int lastId_ = 0;
};

CDispPtr<DicomContext> Item(DicomContexts& contexts, short id) {
    std::shared_ptr<CPresCxt> context = contexts.List()->Find(id);
    if (!context) {
        ThrowDicomError(Error::System, "No such DicomContext");
    }
    return Make<DicomContext>(contexts.List(), std::move(context));
}

void Remove(DicomContexts& contexts, short id) {
    contexts.List()->Remove(id);
}

bool Exists(DicomContexts& contexts, short id) {
    return contexts.List()->Find(id) != nullptr;
}

CDispPtr<DicomContext> Add(DicomContexts& contexts, const std::string& abstractSyntax) {
    return Item(contexts, contexts.List()->AddAbstractSyntax(abstractSyntax, {}, false));
}

CInterfacePtr<IDispatch> NewEnum(DicomContexts& contexts) {
    return MakeEnumerator(CContextsEnumerator(contexts.List()));
}

}  // namespace

const ClassDescription& DicomContexts::Class() {
    static const ClassDescription description{
        "DicomContexts",
        ClassNumber::DicomContexts,
        "An object representing collection of DICOM presenation contexts",
        {
            Get<&Item>(1, "Item", {"ContextID"}, "Provides access to the members of a DicomContexts collection")
                .Default("_Item"),
            Method<&Remove>(2, "Remove", {"ContextID"}, "Removes a DicomContext item from a collection"),
            Get<&Exists>(3, "Exists", {"ContextID"},
                         "Checks whether a particular presentation context ID exists in a collection"),
            Method<&Add>(4, "Add", {"AbstractSyntax"}, "Adds a DicomContext item to a DicomContexts collection"),
            ObjectTypeProperty(5),
            Get<&NewEnum>(DISPID_NEWENUM, "_NewEnum", "").Hidden(),
            AddressProperty(),
        }};
    return description;
}

}  // namespace halvane
