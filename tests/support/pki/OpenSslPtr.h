// Owning pointers for OpenSSL objects in the tests: OpenSslPtr<X509, X509_free>.
#pragma once

#include <memory>

namespace notar2::test {

template <auto Free>
struct OpenSslDeleter {
    template <typename T>
    void operator()(T* p) const {
        Free(p);
    }
};

template <typename T, auto Free>
using OpenSslPtr = std::unique_ptr<T, OpenSslDeleter<Free>>;

}  // namespace notar2::test
