// A shared library loaded with dlopen and released with dlclose when the owner goes away.
#pragma once

#include <dlfcn.h>

#include <string>
#include <utility>

namespace notar2 {

class DynamicLibrary {
  public:
    DynamicLibrary() = default;

    // Loads `fileName` (a bare file name is searched as dlopen searches it: the caller's
    // RUNPATH, LD_LIBRARY_PATH, the system folders).  On failure the object is empty and
    // error() says why.
    explicit DynamicLibrary(const std::string& fileName, int flags = RTLD_NOW | RTLD_LOCAL) {
        dlerror();
        handle_ = dlopen(fileName.c_str(), flags);
        if (handle_ == nullptr) {
            const char* why = dlerror();
            error_ = why != nullptr ? why : "cannot load " + fileName;
        }
    }

    ~DynamicLibrary() { reset(); }

    DynamicLibrary(DynamicLibrary&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
            error_ = std::move(other.error_);
        }
        return *this;
    }

    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    void* handle() const { return handle_; }
    const std::string& error() const { return error_; }

    // The address of `name` as a pointer of type Fn, or null when the library is not loaded
    // or has no such symbol.
    template <typename Fn>
    Fn symbol(const char* name) const {
        if (handle_ == nullptr) {
            return nullptr;
        }
        return reinterpret_cast<Fn>(dlsym(handle_, name));
    }

    void reset() {
        if (handle_ != nullptr) {
            dlclose(handle_);
            handle_ = nullptr;
        }
    }

  private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace notar2
