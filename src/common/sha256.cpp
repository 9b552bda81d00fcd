/*
 * Computes SHA-256 in one libcrypto call and throws vyn::Error when the call fails or the length
 * differs.
 */
#include "common/sha256.h"

#include <openssl/evp.h>

namespace vyn {

Digest sha256(ByteView data) {
    Digest out{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr) != 1 ||
        len != out.size()) {
        throw Error("SHA-256 failed");
    }
    return out;
}

}  // namespace vyn
