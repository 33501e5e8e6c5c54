/*
 * Keeps a secret text in a heap buffer and zeroes that buffer before it is given up or replaced.
 */
#include "dialogs/Secret.h"

#include <openssl/crypto.h>

namespace notar2 {

Secret::Secret(std::string_view text) : bytes_(text.size() + 1, '\0') {
    text.copy(bytes_.data(), text.size());
}

Secret::~Secret() { wipe(); }

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        // The old bytes are wiped first, because the vector's move assignment frees their buffer
        // without clearing it.
        wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

void Secret::wipe() {
    // OPENSSL_cleanse, unlike memset, is not removed as a dead store.
    if (!bytes_.empty()) {
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
}

void wipeString(std::string& text) {
    if (text.capacity() > 0) {
        OPENSSL_cleanse(text.data(), text.capacity());
    }
    text.clear();
}

}  // namespace notar2
