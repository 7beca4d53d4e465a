// vxlPassword.cpp - password hashes (PBKDF2 with HMAC-SHA-256 over
// OpenSSL's SHA-256) and wiped secrets.
#include "vxlPassword.h"

// The derivation runs on OpenSSL's SHA-256 block function, which the
// digest interface of OpenSSL 3 marks as deprecated but still provides.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>

namespace {

constexpr size_t BLOCK = SHA256_CBLOCK;        // 64
constexpr size_t DIGEST = SHA256_DIGEST_LENGTH; // 32

// The HMAC-SHA-256 states after the key's inner and outer pads, computed
// once per derivation; every HMAC of the derivation starts from copies.
struct HmacStates {
    SHA256_CTX inner, outer;

    HmacStates(const void *secret, size_t length)
    {
        uint8_t key[BLOCK] = {};
        if (length > BLOCK)
            SHA256(static_cast<const uint8_t *>(secret), length, key);
        else if (length > 0)
            std::memcpy(key, secret, length);
        uint8_t pad[BLOCK];
        for (size_t i = 0; i < BLOCK; i++)
            pad[i] = key[i] ^ 0x36;
        SHA256_Init(&inner);
        SHA256_Update(&inner, pad, BLOCK);
        for (size_t i = 0; i < BLOCK; i++)
            pad[i] = key[i] ^ 0x5c;
        SHA256_Init(&outer);
        SHA256_Update(&outer, pad, BLOCK);
        vxlPassword_wipe(key, sizeof key);
        vxlPassword_wipe(pad, sizeof pad);
    }
    ~HmacStates()
    {
        vxlPassword_wipe(&inner, sizeof inner);
        vxlPassword_wipe(&outer, sizeof outer);
    }
    HmacStates(const HmacStates &) = delete;
    HmacStates &operator=(const HmacStates &) = delete;
};

// A message of one digest after a pad block fills exactly one more block:
// the digest, the 0x80 end mark, zeros and the bit length of pad and digest.
// Iterations hash such blocks with the block function alone.
struct DigestBlock {
    uint8_t bytes[BLOCK] = {};

    DigestBlock()
    {
        bytes[DIGEST] = 0x80;
        uint64_t bits = (BLOCK + DIGEST) * 8;
        for (size_t i = 0; i < 8; i++)
            bytes[BLOCK - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    ~DigestBlock() { vxlPassword_wipe(bytes, sizeof bytes); }

    // Replaces the digest at the front with the HMAC half that hashes
    // this block from the pad state `start`.
    void hashFrom(const SHA256_CTX &start)
    {
        SHA256_CTX state = start;
        SHA256_Transform(&state, bytes);
        for (size_t i = 0; i < 8; i++) {
            bytes[4 * i] = static_cast<uint8_t>(state.h[i] >> 24);
            bytes[4 * i + 1] = static_cast<uint8_t>(state.h[i] >> 16);
            bytes[4 * i + 2] = static_cast<uint8_t>(state.h[i] >> 8);
            bytes[4 * i + 3] = static_cast<uint8_t>(state.h[i]);
        }
        vxlPassword_wipe(&state, sizeof state);
    }
};

// One output block of the derivation: U1 = HMAC(salt || index), then
// U(j) = HMAC(U(j-1)), all XORed together.
void deriveBlock(const HmacStates &hmac, const uint8_t *salt, size_t saltLength, uint32_t index,
                 uint32_t iterations, uint8_t *out)
{
    const uint8_t counter[4] = {static_cast<uint8_t>(index >> 24),
                                static_cast<uint8_t>(index >> 16),
                                static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
    DigestBlock block;
    SHA256_CTX state = hmac.inner;
    SHA256_Update(&state, salt, saltLength);
    SHA256_Update(&state, counter, sizeof counter);
    SHA256_Final(block.bytes, &state);
    state = hmac.outer;
    SHA256_Update(&state, block.bytes, DIGEST);
    SHA256_Final(block.bytes, &state);
    vxlPassword_wipe(&state, sizeof state);

    uint8_t sum[DIGEST];
    std::memcpy(sum, block.bytes, DIGEST);
    for (uint32_t j = 1; j < iterations; j++) {
        block.hashFrom(hmac.inner);
        block.hashFrom(hmac.outer);
        for (size_t i = 0; i < DIGEST; i++)
            sum[i] ^= block.bytes[i];
    }
    std::memcpy(out, sum, DIGEST);
    vxlPassword_wipe(sum, sizeof sum);
}

} // namespace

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

void vxlPassword_pbkdf2(const VxlSecret &password, const uint8_t *salt, size_t saltLength,
                        uint32_t iterations, uint8_t *key, size_t keyLength)
{
    std::memset(key, 0, keyLength);
    if (iterations == 0)
        return;
    HmacStates hmac(password.data(), password.length());
    uint8_t block[DIGEST];
    for (uint32_t index = 1; keyLength > 0; index++) {
        size_t part = keyLength < DIGEST ? keyLength : DIGEST;
        deriveBlock(hmac, salt, saltLength, index, iterations, block);
        std::memcpy(key, block, part);
        key += part;
        keyLength -= part;
    }
    vxlPassword_wipe(block, sizeof block);
}

VxlKey vxlPassword_derive(const VxlSecret &password, const VxlSalt &salt, uint32_t iterations)
{
    VxlKey key{};
    vxlPassword_pbkdf2(password, salt.data(), salt.size(), iterations, key.data(), key.size());
    return key;
}

VxlKey vxlPassword_mac(const VxlKey &key, std::initializer_list<VxlMacPart> parts)
{
    HmacStates hmac(key.data(), key.size());
    VxlKey mac{};
    SHA256_CTX state = hmac.inner;
    for (const VxlMacPart &part : parts)
        SHA256_Update(&state, part.data, part.length);
    SHA256_Final(mac.data(), &state);
    state = hmac.outer;
    SHA256_Update(&state, mac.data(), mac.size());
    SHA256_Final(mac.data(), &state);
    vxlPassword_wipe(&state, sizeof state);
    return mac;
}

bool vxlPassword_sameKey(const VxlKey &a, const VxlKey &b)
{
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
