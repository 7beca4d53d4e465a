// convertNumberTest.cpp - numbers from and to 64-bit integers and doubles
// through the client library: the extremes of both integer kinds, values
// out of their range, NaN, and a seeded round trip of random doubles that
// also passes through the driver's own decimal text.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "convertTestSupport.h"

namespace {

// Converts values in both directions and compares the results exactly, with decimal text as the
// common form. The two helpers wrap the driver's text conversions and use the environment and
// error context that the base fixture's SetUp makes. The integer tests pair them with the integer
// conversions, while the random doubles pass from double to number to text and back to a number.
class ZelNumberTest : public ZelValueTest {
protected:
    VXLNumber fromText(const std::string &text)
    {
        VXLNumber number = {};
        // zelBytes holds a non-const pointer, hence the cast. The length is given explicitly, so
        // no terminator is relied on.
        zelBytes bytes = { const_cast<char *>(text.data()),
                (uint32_t) text.size(), nullptr };
        // EXPECT, not ASSERT: an ASSERT returns without a value, which a function with a result
        // does not allow.
        EXPECT_EQ(zelConvert_textToNumber(&bytes, env, &number, error()), 0)
                << text << ": " << message();
        return number;
    }

    std::string toText(const VXLNumber &number)
    {
        char buffer[ZEL_NUMBER_AS_TEXT_CHARS];
        zelBytes bytes = { buffer, sizeof(buffer), nullptr };
        EXPECT_EQ(zelConvert_numberToText(&number, env, &bytes, error()), 0)
                << message();
        // The length goes in as the buffer's capacity and comes back as the length of the text.
        return std::string(buffer, bytes.length);
    }
};

}  // namespace

TEST_F(ZelNumberTest, IntegerExtremesConvertExactly)
{
    struct Case {
        bool isSigned;
        zelDataValue value;
        const char *text;
    };
    const Case cases[] = {
        { true, { .asInt64 = std::numeric_limits<int64_t>::min() },
                "-9223372036854775808" },
        { true, { .asInt64 = std::numeric_limits<int64_t>::max() },
                "9223372036854775807" },
        { true, { .asInt64 = -1 }, "-1" },
        { true, { .asInt64 = 0 }, "0" },
        { false, { .asUint64 = std::numeric_limits<uint64_t>::max() },
                "18446744073709551615" },
        { false, { .asUint64 = 0 }, "0" },
    };
    for (const Case &c : cases) {
        VXLNumber number;
        ASSERT_EQ(zelConvert_intToNumber(&c.value, c.isSigned, &number,
                error()), 0) << message();
        EXPECT_EQ(toText(number), c.text);

        zelDataValue back = {};
        // The number is replaced by one made from text, so the way back is tested apart from the
        // way in.
        number = fromText(c.text);
        ASSERT_EQ(zelConvert_numberToInt(&number, c.isSigned, &back,
                error()), 0) << c.text << ": " << message();
        EXPECT_EQ(back.asUint64, c.value.asUint64) << c.text;
    }
}

TEST_F(ZelNumberTest, IntegersOutOfRangeAreTheLibrarysErrors)
{
    struct Case {
        const char *text;
        bool isSigned;
    };
    // Each value lies one step outside its kind: 2^63, -2^63 - 1, 2^64 and, for unsigned, -1.
    const Case cases[] = {
        { "9223372036854775808", true },
        { "-9223372036854775809", true },
        { "18446744073709551616", false },
        { "-1", false },
    };
    for (const Case &c : cases) {
        VXLNumber number = fromText(c.text);
        zelDataValue value;
        EXPECT_EQ(zelConvert_numberToInt(&number, c.isSigned, &value,
                error()), -1) << c.text;
        EXPECT_EQ(message().substr(0, 4), "ZKV-") << c.text;
        EXPECT_EQ(action(), "number to integer");
    }
}

TEST_F(ZelNumberTest, NanIsRefusedBeforeTheLibrary)
{
    VXLNumber number;

    EXPECT_EQ(zelConvert_doubleToNumber(std::nan(""), &number, error()), -1);
    EXPECT_EQ(message(), "ZEL-1055: value is not a number (NaN) and cannot be "
            "used in Varenta numbers");
    EXPECT_EQ(action(), "convert double to Varenta number");

    // Infinity passes the driver's NaN check, so the refusal carries the library's prefix and the
    // action of the library call.
    EXPECT_EQ(zelConvert_doubleToNumber(INFINITY, &number, error()), -1);
    EXPECT_EQ(message().substr(0, 4), "ZKV-");
    EXPECT_EQ(action(), "number from real");
}

// Random doubles across the number range come back bit for bit, also when
// their number goes through the driver's decimal text and back, which must
// rebuild the library's own bytes.
TEST_F(ZelNumberTest, RandomDoublesSurviveTheRoundTrip)
{
    // The fixed seed gives the same sequence on every run, so a failing value can be reproduced.
    std::mt19937_64 random(7130911);

    for (int i = 0; i < 20000; i++) {
        uint64_t bits = random();
        double value;
        // Random bits spread the values over all exponents and both signs.
        memcpy(&value, &bits, sizeof(value));
        double magnitude = std::fabs(value);
        // Zero, subnormals, infinities and NaN are dropped along with values outside 1e-130 to
        // 1e126. Stepping i back keeps a dropped draw from counting, so 20000 values are really
        // tested.
        if (!std::isfinite(value) || magnitude >= 1e126 ||
                magnitude < 1e-130) {
            i--;
            continue;
        }

        VXLNumber number;
        ASSERT_EQ(zelConvert_doubleToNumber(value, &number, error()), 0)
                << value << ": " << message();
        double back;
        ASSERT_EQ(zelConvert_numberToDouble(&number, &back, error()), 0);
        ASSERT_EQ(memcmp(&back, &value, sizeof(value)), 0) << value;

        std::string text = toText(number);
        ASSERT_EQ(strtod(text.c_str(), nullptr), value) << text;
        VXLNumber rebuilt = fromText(text);
        // The first byte counts the bytes that follow it, so a count of 3 compares 4 bytes. What
        // lies beyond them in the array is not part of the value.
        ASSERT_EQ(memcmp(rebuilt.bytes, number.bytes, number.bytes[0] + 1u),
                0) << text;
    }
}
