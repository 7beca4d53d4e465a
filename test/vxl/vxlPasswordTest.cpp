// Password hashes: the derivation and MACs against OpenSSL's generic
// interfaces, and the iteration policy.
#include "vxlPassword.h"
#include "vxlSettings.h"
#include "vxlTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

namespace {

// Checks the library's password derivation and MAC against OpenSSL's PKCS5_PBKDF2_HMAC and HMAC,
// both with SHA-256, and checks how the iteration count is chosen from settings. This helper
// computes the reference key for the two derivation tests, while the MAC test calls HMAC directly.
// The last test changes two settings and reads the count that results, without deriving anything.
std::vector<uint8_t> genericPbkdf2(const std::string &password, const std::string &salt,
                                   uint32_t iterations, size_t keyLength)
{
    std::vector<uint8_t> key(keyLength);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                reinterpret_cast<const uint8_t *>(salt.data()),
                                static_cast<int>(salt.size()), static_cast<int>(iterations),
                                EVP_sha256(), static_cast<int>(keyLength), key.data()),
              1);
    return key;
}

TEST(VxlPassword, DerivedKeysEqualTheGenericInterfaces)
{
    // 64 bytes is the block size of SHA-256, and HMAC hashes a longer key before using it, so
    // lengths 64 and 65 take different paths. `binary` is given its length because the literal
    // holds a NUL that would otherwise end it after one byte.
    const std::string block(64, 'b'), longPassword(200, 'p'), binary("a\0b\xff", 4);
    struct Case {
        std::string password, salt;
        uint32_t iterations;
        // PBKDF2 with SHA-256 makes its output 32 bytes at a time, so 33 needs a second block for
        // one byte, and 100 takes three full blocks and 4 bytes of a fourth.
        size_t keyLength;
    } cases[] = {
        {"tiger", "0123456789abcdef", 1, 32},
        {"tiger", "0123456789abcdef", 2, 32},
        {"tiger", "0123456789abcdef", 1000, 32},
        {"", "0123456789abcdef", 100, 32},        // empty password
        {"secret", "", 10, 32},                    // empty salt
        {block, "salt", 50, 32},                   // a key of exactly one block
        {block + "x", "salt", 50, 32},             // one byte over: hashed first
        {longPassword, "salt", 50, 32},            // far longer than a block
        {binary, binary, 7, 32},                   // NUL and high bytes
        {"tiger", "salt", 5, 1},                   // shorter keys
        {"tiger", "salt", 5, 31},
        {"tiger", "salt", 5, 33},                  // two blocks, the second cut
        {"tiger", "salt", 5, 64},
        {"tiger", "salt", 3, 100},                 // four blocks
        {"tiger", std::string(100, 's'), 3, 32},   // salt longer than a block
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> key(c.keyLength);
        // Built from pointer and size, so a password with a NUL inside keeps all its bytes.
        VxlSecret password(c.password.data(), c.password.size());
        vxlPassword_pbkdf2(password, reinterpret_cast<const uint8_t *>(c.salt.data()),
                           c.salt.size(), c.iterations, key.data(), key.size());
        EXPECT_EQ(key, genericPbkdf2(c.password, c.salt, c.iterations, c.keyLength))
            << c.password.size() << "-byte password, " << c.salt.size() << "-byte salt, "
            << c.iterations << " iterations, " << c.keyLength << "-byte key";
    }
}

TEST(VxlPassword, StoredHashesKeepTheirForm)
{
    // The catalog's hashes: 32-byte keys from 16-byte salts.
    VxlSalt salt{};
    // Gives 16 different bytes from 0 to 255, since 15 * 17 is exactly 255 and nothing wraps.
    for (size_t i = 0; i < salt.size(); i++)
        salt[i] = static_cast<uint8_t>(i * 17);
    VxlSecret password("Adm1n#Pw", 8);
    VxlKey key = vxlPassword_derive(password, salt, 100000);
    std::vector<uint8_t> expected =
        genericPbkdf2("Adm1n#Pw", std::string(salt.begin(), salt.end()), 100000, 32);
    EXPECT_EQ(std::vector<uint8_t>(key.begin(), key.end()), expected);
    // One iteration fewer must give another key, which shows that the count really enters the
    // derivation.
    EXPECT_FALSE(vxlPassword_sameKey(vxlPassword_derive(password, salt, 99999), key));
    // A damaged count of 0 gives zeros, never a key that could match.
    EXPECT_EQ(vxlPassword_derive(password, salt, 0), VxlKey{});
}

TEST(VxlPassword, MacsEqualTheGenericHmac)
{
    // The bytes run down from 200 to 169, all of them with the high bit set, so a mix-up of signed
    // and unsigned would show.
    VxlKey key{};
    for (size_t i = 0; i < key.size(); i++)
        key[i] = static_cast<uint8_t>(200 - i);
    const std::string a = "SCOTT", b(150, 'x');
    // The MAC of the pieces must equal that of their bytes run together: 5 + 0 + 150 = 155 bytes,
    // more than two blocks. The null piece of length 0 must add nothing.
    VxlKey mac = vxlPassword_mac(key, {{a.data(), a.size()}, {nullptr, 0}, {b.data(), b.size()}});
    const std::string joined = a + b;
    VxlKey expected{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const uint8_t *>(joined.data()), joined.size(), expected.data(),
         &length);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(mac, expected);
}

TEST(VxlPassword, IterationCountsBelowTheFloorNeedTheTestControls)
{
    // A setting that is missing, empty, not a plain number or above 10000000 gives the default of
    // 600000. A valid number under the floor is raised to it instead: 99999 becomes 100000. Test
    // controls of "1" lower the floor to 1000, so 5000 stands and 999 becomes 1000; "0" leaves it
    // at 100000. The default is the same with or without the controls.
    struct Case {
        const char *setting, *testControls;
        uint32_t iterations;
    } cases[] = {
        {nullptr, nullptr, 600000},   {"", nullptr, 600000},
        {"abc", nullptr, 600000},     {"700000x", nullptr, 600000},
        {"-5", nullptr, 600000},      {"10000001", nullptr, 600000},
        {"10000000", nullptr, 10000000}, {"700000", nullptr, 700000},
        {"100000", nullptr, 100000},  {"99999", nullptr, 100000},
        {"1000", nullptr, 100000},    {"1000", "0", 100000},
        {"1000", "1", 1000},          {"999", "1", 1000},
        {"0", "1", 1000},             {"5000", "1", 5000},
        {nullptr, "1", 600000},
    };
    for (const Case &c : cases) {
        // Both settings must be in place before the count is read, and both objects last for one
        // pass, so no row sees the settings of another.
        ScopedSetting iterations("VXL_PASSWORD_ITERATIONS", c.setting);
        ScopedSetting controls("VXL_TEST_CONTROLS", c.testControls);
        EXPECT_EQ(vxlSettings_passwordIterations(), c.iterations)
            << (c.setting ? c.setting : "(none)") << " with test controls "
            << (c.testControls ? c.testControls : "(none)");
    }
}

} // namespace
