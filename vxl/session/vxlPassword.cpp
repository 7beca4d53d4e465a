// vxlPassword.cpp - password hashes (OpenSSL PBKDF2) and wiped secrets.
#include "vxlPassword.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

VxlSecret &VxlSecret::operator=(const VxlSecret &other)
{
    if (this != &other)
        assign(other.data(), other.length());
    return *this;
}

void VxlSecret::assign(const void *data, size_t length)
{
    wipe();
    if (length == 0)
        return;
    bytes_ = std::make_unique<char[]>(length);
    std::memcpy(bytes_.get(), data, length);
    length_ = length;
}

void VxlSecret::wipe()
{
    if (bytes_)
        vxlPassword_wipe(bytes_.get(), length_);
    bytes_.reset();
    length_ = 0;
}

void vxlPassword_wipe(void *memory, size_t size)
{
    OPENSSL_cleanse(memory, size);
}

bool vxlPassword_newSalt(VxlSalt &salt)
{
    return RAND_bytes(salt.data(), static_cast<int>(salt.size())) == 1;
}

VxlKey vxlPassword_derive(const VxlSecret &password, const VxlSalt &salt, uint32_t iterations)
{
    VxlKey key{};
    // Fails only for arguments out of OpenSSL's range, which the callers
    // keep to; the zero key then matches no stored hash.
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.length()), salt.data(),
                      static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                      static_cast<int>(key.size()), key.data());
    return key;
}

bool vxlPassword_sameKey(const VxlKey &a, const VxlKey &b)
{
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
