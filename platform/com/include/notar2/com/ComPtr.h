// An owning pointer to an interface: holds one reference and gives it back when it goes.
#pragma once

#include <cstddef>
#include <utility>

#include "notar2/com/Guid.h"
#include "notar2/com/Types.h"

namespace notar2::com {

template <typename T>
class ComPtr {
  public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}

    // Shares `p`: takes a reference of its own.  Use attach() to adopt one already held.
    explicit ComPtr(T* p) noexcept : p_(p) { addRef(); }

    ComPtr(const ComPtr& other) noexcept : p_(other.p_) { addRef(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}

    ~ComPtr() { release(); }

    ComPtr& operator=(const ComPtr& other) noexcept {
        // Take the new reference before dropping the old: both may be the same object.
        ComPtr copy(other);
        swap(copy);
        return *this;
    }

    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr moved(std::move(other));
        swap(moved);
        return *this;
    }

    ComPtr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // For out-parameters: drops the current reference and hands out the slot.
    T** put() noexcept {
        release();
        return &p_;
    }

    // Gives the reference to the caller, who must release it.
    T* detach() noexcept { return std::exchange(p_, nullptr); }

    // Adopts a reference the caller already holds.
    void attach(T* p) noexcept {
        release();
        p_ = p;
    }

    void reset() noexcept { release(); }

    void swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

    // Asks the object for another of its interfaces.
    template <typename U>
    HRESULT queryInterface(REFIID iid, ComPtr<U>& out) const noexcept {
        if (p_ == nullptr) {
            return E_POINTER;
        }
        void* object = nullptr;
        const HRESULT hr = p_->QueryInterface(iid, &object);
        out.attach(SUCCEEDED(hr) ? static_cast<U*>(object) : nullptr);
        return hr;
    }

  private:
    void addRef() const noexcept {
        if (p_ != nullptr) {
            p_->AddRef();
        }
    }

    void release() noexcept {
        if (T* p = std::exchange(p_, nullptr)) {
            p->Release();
        }
    }

    T* p_ = nullptr;
};

template <typename T, typename U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) noexcept {
    return a.get() == b.get();
}

template <typename T, typename U>
bool operator!=(const ComPtr<T>& a, const ComPtr<U>& b) noexcept {
    return a.get() != b.get();
}

}  // namespace notar2::com
