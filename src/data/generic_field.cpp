/*
 * Gives database fields of different object libraries one interface for their size and for reading
 * and writing chunks. `Of` examines the object: an ADO field is known by its interface, and the
 * others are tried through late-bound calls until one set of members yields a size. The size is
 * asked once, when the field is wrapped.
 */
#include "data/generic_field.h"

#include "com/dispatch_call.h"
#include "data/ado_field.h"
#include "frame/error.h"

namespace halvane {
namespace {

class AdoField final : public CGenericField {
public:
    // The size is asked while `field` still holds the object, since the base is built before the
    // member takes it over.
    explicit AdoField(CInterfacePtr<IAdoField> field) : CGenericField(ActualSize(*field)), field_(std::move(field)) {}

    // GetChunk continues where the previous call ended, so the offset is not passed on and chunks
    // must be read in order.
    Variant Read(long /*offset*/, long count) override {
        Variant chunk;
        if (FAILED(field_->GetChunk(count, &chunk))) {
            ThrowDicomError(Error::EndOfField);
        }
        return chunk;
    }

    void Write(const Variant& chunk) override { Check(field_->AppendChunk(chunk)); }

private:
    static long ActualSize(IAdoField& field) {
        std::int64_t size = 0;
        Check(field.get_ActualSize(&size));
        return static_cast<long>(size);
    }

    CInterfacePtr<IAdoField> field_;
};

/// The members by which a late-bound field is known and used.
struct FieldMembers {
    DISPID size;
    // Whether the size is asked as a method or as a property.
    WORD sizeCall;
    DISPID appendChunk;
    DISPID getChunk;
    // Whether getChunk takes an offset besides the count.
    bool takesOffset;
};

constexpr FieldMembers Dao30{0x60030020, DISPATCH_METHOD, 0x6003001E, 0x6003001F, true};
// Differs from Dao30 only in how the size is asked.
constexpr FieldMembers Dao35{0x60030025, DISPATCH_PROPERTYGET, 0x6003001E, 0x6003001F, true};
constexpr FieldMembers Rdo20{14, DISPATCH_METHOD, 12, 13, false};

class LateBoundField final : public CGenericField {
public:
    LateBoundField(IDispatch& field, const FieldMembers& members, long size)
        : CGenericField(size), field_(&field), members_(members) {}

    Variant Read(long offset, long count) override {
        const Variant arguments[] = {offset, count};
        // For a field without offsets, `last(1)` drops the offset and leaves the count.
        return InvokeOrThrow(*field_, members_.getChunk, DISPATCH_METHOD,
                             std::span(arguments).last(members_.takesOffset ? 2 : 1));
    }

    void Write(const Variant& chunk) override {
        InvokeOrThrow(*field_, members_.appendChunk, DISPATCH_METHOD, {&chunk, 1});
    }

private:
    CInterfacePtr<IDispatch> field_;
    FieldMembers members_;
};

std::optional<long> AskSize(IDispatch& field, const FieldMembers& members) {
    // A failed call and a result that is no number both give no size, which makes `Of` try the
    // next set.
    const std::optional<Variant> size = TryInvoke(field, members.size, members.sizeCall);
    return size ? size->TryAs<long>() : std::nullopt;
}

}  // namespace

std::unique_ptr<CGenericField> CGenericField::Of(IDispatch* field) {
    if (!field) {
        ThrowDicomError(Error::UnknownFieldObject);
    }
    CInterfacePtr<IAdoField> ado;
    const HRESULT result = field->QueryInterface(IAdoField::Id, reinterpret_cast<void**>(ado.Receive()));
    // Only E_NOINTERFACE means another kind of object. Any other failure is thrown by Check
    // instead of leading to the late-bound attempts.
    if (result != E_NOINTERFACE) {
        Check(result);
        return std::make_unique<AdoField>(std::move(ado));
    }
    // The first set that yields a size is taken, so the order matters for an object that answers
    // to more than one.
    for (const FieldMembers& members : {Dao30, Dao35, Rdo20}) {
        if (const std::optional<long> size = AskSize(*field, members)) {
            return std::make_unique<LateBoundField>(*field, members, *size);
        }
    }
    ThrowDicomError(Error::UnknownFieldObject);
}

}  // namespace halvane
