#pragma once

#include <concepts>
#include <cstddef>
#include <utility>

namespace halvane {

/// Holds one reference on anything that has AddRef and Release.
template <class T>
class SmartPtr {
public:
    SmartPtr() = default;
    SmartPtr(std::nullptr_t) {}

    /// Takes a reference of its own.
    SmartPtr(T* object) : object_(object) {
        if (object_) {
            object_->AddRef();
        }
    }

    SmartPtr(const SmartPtr& other) : SmartPtr(other.object_) {}
    SmartPtr(SmartPtr&& other) noexcept : object_(other.Detach()) {}

    template <class U>
    requires std::convertible_to<U*, T*> SmartPtr(SmartPtr<U> other) : object_(other.Detach()) {}

    ~SmartPtr() { Release(); }

    SmartPtr& operator=(SmartPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    /// Takes over a reference that the caller already owns.
    static SmartPtr Adopt(T* object) {
        SmartPtr holder;
        holder.object_ = object;
        return holder;
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    friend bool operator==(const SmartPtr& a, const T* b) { return a.object_ == b; }
    friend bool operator==(const SmartPtr& a, const SmartPtr& b) { return a.object_ == b.object_; }

    void Release() {
        if (T* object = Detach()) {
            object->Release();
        }
    }

    /// Hands the reference to the caller.
    [[nodiscard]] T* Detach() { return std::exchange(object_, nullptr); }

    /// The address for an out-parameter that delivers a reference.
    T** Receive() {
        Release();
        return &object_;
    }

private:
    T* object_ = nullptr;
};

/// A holder of one of the module's automation objects.
template <class T>
using CDispPtr = SmartPtr<T>;

/// A holder of a bare COM interface.
template <class Interface>
using CInterfacePtr = SmartPtr<Interface>;

/// Makes a counted object. Such objects start with one reference, which goes to the holder.
template <class T, class... Arguments>
SmartPtr<T> Make(Arguments&&... arguments) {
    return SmartPtr<T>::Adopt(new T(std::forward<Arguments>(arguments)...));
}

}  // namespace halvane
