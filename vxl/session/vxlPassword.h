// vxlPassword.h - password hashes and the memory that holds secrets.
//
// A password is never kept: the catalog keeps a salted, iterated hash
// (PBKDF2 with HMAC-SHA-256 over OpenSSL's SHA-256), and buffers that briefly hold a
// password or a key derived from one are wiped before they are released.
#ifndef VXL_PASSWORD_H
#define VXL_PASSWORD_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

inline constexpr size_t VXL_SALT_SIZE = 16;
inline constexpr size_t VXL_KEY_SIZE = 32;

using VxlSalt = std::array<uint8_t, VXL_SALT_SIZE>;
using VxlKey = std::array<uint8_t, VXL_KEY_SIZE>;

// Bytes that are wiped when they are replaced or destroyed.
class VxlSecret {
public:
    VxlSecret() = default;
    VxlSecret(const void *data, size_t length) { assign(data, length); }
    VxlSecret(const VxlSecret &other) { assign(other.data(), other.length()); }
    VxlSecret &operator=(const VxlSecret &other);
    ~VxlSecret() { wipe(); }

    void assign(const void *data, size_t length);
    void wipe();
    const char *data() const { return bytes_ ? bytes_.get() : ""; }
    size_t length() const { return length_; }
    bool empty() const { return length_ == 0; }

private:
    std::unique_ptr<char[]> bytes_;
    size_t length_ = 0;
};

// Overwrites memory in a way the compiler keeps.
void vxlPassword_wipe(void *memory, size_t size);

// A new random salt; false when the system has no randomness to give.
bool vxlPassword_newSalt(VxlSalt &salt);

// PBKDF2 with HMAC-SHA-256: fills key[0..keyLength) from the password, the
// salt and the iteration count. A count of 0 gives a key of zeros, which
// matches no stored hash.
void vxlPassword_pbkdf2(const VxlSecret &password, const uint8_t *salt, size_t saltLength,
                        uint32_t iterations, uint8_t *key, size_t keyLength);

// The key derived from a password with a salt and an iteration count.
VxlKey vxlPassword_derive(const VxlSecret &password, const VxlSalt &salt, uint32_t iterations);

// One piece of a message to authenticate.
struct VxlMacPart {
    const void *data;
    size_t length;
};

// HMAC-SHA-256 under `key` of the parts one after the other.
VxlKey vxlPassword_mac(const VxlKey &key, std::initializer_list<VxlMacPart> parts);

// Compares two keys in time that does not depend on where they differ.
bool vxlPassword_sameKey(const VxlKey &a, const VxlKey &b);

#endif // VXL_PASSWORD_H
