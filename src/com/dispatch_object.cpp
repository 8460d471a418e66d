/*
 * Answers IDispatch calls from the member table in an object's Description: names become ids, and
 * an id with its flags selects a getter, setter or method to run. Invoke works through
 * InvokeMember, which may pass the arguments on to the default member of the object that a
 * property returns. A BadCall leaves as its own HRESULT, other exceptions as DISP_E_EXCEPTION with
 * their details in the EXCEPINFO. Apart from that, a book guarded by a lock leads from the numbers
 * given out by Address back to live objects.
 */
#include "com/dispatch_object.h"

#include <algorithm>
#include <unordered_map>

#include "com/arguments.h"
#include "com/dispatch_exception.h"
#include "com/member.h"
#include "platform/critical_section.h"
#include "platform/this_module.h"

namespace halvane {
namespace {

/// The objects whose address has been read. Most never are, and cost nothing here.
struct AddressBook {
    CriticalSection lock;
    // These pointers hold no reference. The object's destructor removes its entry, so an entry may
    // be used only under the lock.
    std::unordered_map<long, DispatchObject*> objects;
    std::uint32_t lastToken = 0x48560000;  // away from the small numbers that a foreign member 999 might hold
    bool givesTokens = sizeof(void*) > sizeof(long);

    long NewAddress(const DispatchObject* object) {
        if (!givesTokens) {
            return static_cast<long>(reinterpret_cast<std::intptr_t>(object));
        }
        // Passes over 0, which in `address_` means that no address has been given out, and over
        // tokens still in use once the counter has wrapped. The first token is 0x48560001. The
        // caller must hold the lock.
        while (++lastToken == 0 || objects.contains(static_cast<long>(lastToken))) {
        }
        return static_cast<long>(lastToken);
    }
} addressBook;

// A parameter's id is its position in the table: with the names "Index" and "Value", "value" gives
// 1.
DISPID ParameterId(const Member& member, std::string_view name) {
    const auto found = std::ranges::find_if(member.parameterNames,
                                            [&](const char* parameter) { return EqualsIgnoreCase(parameter, name); });
    return found == member.parameterNames.end() ? DISPID_UNKNOWN : found - member.parameterNames.begin();
}

Variant InvokeMember(DispatchObject& object, DISPID id, WORD flags, const DISPPARAMS& call);

Variant Call(DispatchObject& object, const Accessor& accessor, const DISPPARAMS& call, bool isAssignment = false) {
    return accessor.call(object, Arguments(call, accessor.parameters, isAssignment));
}

/// Script hosts leave `image.Attributes(16, 16)` to the object: the arguments are for the default member of what the
/// property returns.
bool IsForResult(const Member& member, std::size_t argumentCount) {
    return !member.isMethod && member.read && member.read.result.objectClass && member.read.parameters.empty() &&
           argumentCount > 0;
}

Variant InvokeOnResult(DispatchObject& object, const Member& member, WORD flags, const DISPPARAMS& call) {
    // Read without arguments; `call` goes whole to the inner object, including the new value of an
    // assignment. The holder has to outlive that call because `inner` is a bare pointer taken from
    // it.
    const Variant result = Call(object, member.read, DISPPARAMS{});
    auto* inner = static_cast<DispatchObject*>(result.pdispVal);
    if (!inner || !inner->Description().members.Find(DISPID_VALUE)) {
        throw BadCall{DISP_E_BADPARAMCOUNT};
    }
    return InvokeMember(*inner, DISPID_VALUE, flags, call);
}

Variant InvokeMember(DispatchObject& object, DISPID id, WORD flags, const DISPPARAMS& call) {
    const Member* member = object.Description().members.Find(id);
    const bool isAssignment = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // A member that lacks only its getter or only its setter passes this test and gets a more
    // telling error below.
    if (!member || (!member->read && !member->write) || flags == 0 || (isAssignment && member->isMethod)) {
        throw BadCall{DISP_E_MEMBERNOTFOUND};
    }
    // An assignment's new value doesn't count as an index: `image.Attributes(16, 16) = v` has
    // three arguments, so two remain and the default member gets all three, while
    // `image.Attributes = v` leaves none and addresses the property itself. Testing cArgs first
    // keeps the unsigned subtraction from wrapping. This has to precede the read-only test, or a
    // property without a setter could not pass an indexed assignment on.
    if (IsForResult(*member, isAssignment && call.cArgs > 0 ? call.cArgs - 1 : call.cArgs)) {
        return InvokeOnResult(object, *member, flags, call);
    }
    if (isAssignment && !member->write) {
        throw DispatchException(CTL_E_SETNOTSUPPORTED, "Property is read-only.");
    }
    if (!isAssignment && !member->read) {
        throw DispatchException(CTL_E_GETNOTSUPPORTED, "Property is write-only.");
    }
    // DISPATCH_METHOD and DISPATCH_PROPERTYGET both end at `read`, so a host may send either or
    // both.
    return Call(object, isAssignment ? member->write : member->read, call, isAssignment);
}

// Each count is matched with its array here, so that later code doesn't meet a null array with a
// count above 0.
bool IsWellFormed(const DISPPARAMS* call) {
    return call && call->cNamedArgs <= call->cArgs && (call->cArgs == 0 || call->rgvarg) &&
           (call->cNamedArgs == 0 || call->rgdispidNamedArgs);
}

}  // namespace

DispatchObject::~DispatchObject() {
    if (address_ != 0) {
        const std::scoped_lock lock(addressBook.lock);
        addressBook.objects.erase(address_);
    }
}

long DispatchObject::Address() {
    const std::scoped_lock lock(addressBook.lock);
    if (address_ == 0) {
        // Assigned once and kept until destruction, so later reads give the same number even if
        // HideAddresses is called in between.
        address_ = addressBook.objects.emplace(addressBook.NewAddress(this), this).first->first;
    }
    return address_;
}

CDispPtr<DispatchObject> DispatchObject::FromAddress(long address) {
    const std::scoped_lock lock(addressBook.lock);
    const auto found = addressBook.objects.find(address);
    // TryAddRef runs under the lock because the destructor needs that lock to erase the entry: an
    // object found here can't finish its destruction in the meantime. The reference gained passes
    // to the returned pointer.
    const bool alive = found != addressBook.objects.end() && found->second->TryAddRef();
    return CDispPtr<DispatchObject>::Adopt(alive ? found->second : nullptr);
}

void DispatchObject::HideAddresses() {
    const std::scoped_lock lock(addressBook.lock);
    // Numbers given out earlier stay in the book and can still be looked up.
    addressBook.givesTokens = true;
}

IUnknown* DispatchObject::FindInterface(REFIID id) {
    return id == Description().InterfaceId() ? this : nullptr;
}

STDMETHODIMP DispatchObject::GetTypeInfoCount(UINT* count) {
    if (!count) {
        return E_POINTER;
    }
    // A class numbered None has no entry in the type library to describe it.
    return Guarded([&] { *count = Description().number == ClassNumber::None ? 0 : 1; });
}

STDMETHODIMP DispatchObject::GetTypeInfo(UINT index, LCID /*locale*/, ITypeInfo** information) {
    return Deliver(information, [&] {
        if (index != 0) {
            throw SystemError(DISP_E_BADINDEX);
        }
        return LoadTypeInfo(Description().InterfaceId());
    });
}

STDMETHODIMP DispatchObject::GetIDsOfNames(REFIID /*reserved*/, LPOLESTR* names, UINT count, LCID /*locale*/,
                                           DISPID* ids) {
    if (!names || !ids || count == 0 || std::count(names, names + count, nullptr) > 0) {
        return E_INVALIDARG;
    }
    return Guarded([&] {
        // The first name is the member's, the rest are names of its parameters. An unknown name
        // doesn't end the loop, so every id is filled in before the result is chosen.
        const Member* member = Description().members.Find(Narrow(names[0]));
        ids[0] = member ? member->id : DISPID_UNKNOWN;
        for (UINT i = 1; i < count; ++i) {
            ids[i] = member ? ParameterId(*member, Narrow(names[i])) : DISPID_UNKNOWN;
        }
        return std::count(ids, ids + count, DISPID_UNKNOWN) > 0 ? DISP_E_UNKNOWNNAME : S_OK;
    });
}

STDMETHODIMP DispatchObject::Invoke(DISPID id, REFIID /*reserved*/, LCID /*locale*/, WORD flags, DISPPARAMS* call,
                                    VARIANT* result, EXCEPINFO* exception, UINT* badArgument) {
    if (!IsWellFormed(call)) {
        return E_INVALIDARG;
    }
    const CDispPtr<DispatchObject> keepAlive(this);  // an event handler may drop the host's last reference
    return Guarded([&] {
        try {
            Variant value = InvokeMember(*this, id, flags, *call);
            if (result) {
                *result = value.Detach();
            }
            return S_OK;
        } catch (const BadCall& error) {
            // A call that doesn't fit the member is reported by its HRESULT and, where known, the
            // argument at fault; the EXCEPINFO stays untouched.
            if (badArgument && error.argument) {
                *badArgument = *error.argument;
            }
            return error.result;
        } catch (...) {
            if (exception) {
                // Has to be called inside this handler, as it examines the exception being
                // handled. Should it throw, the outer Guarded turns that into an HRESULT.
                CurrentDispatchException().Fill(*exception);
            }
            return DISP_E_EXCEPTION;
        }
    });
}

CInterfacePtr<ITypeInfo> LoadTypeInfo(REFGUID id) {
    CInterfacePtr<ITypeLib> library;
    // REGKIND_NONE loads the library without registering it.
    Check(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, library.Receive()));
    CInterfacePtr<ITypeInfo> information;
    Check(library->GetTypeInfoOfGuid(id, information.Receive()));
    return information;
}

}  // namespace halvane
