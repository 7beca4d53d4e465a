// Numbers: the 22-byte format, canonical text, and the public conversions to
// and from integers and reals.
#include "vxlNumber.h"
#include "vxlTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the number code at two levels: the internal VxlDecimal functions that parse, format,
// encode and decode, and the public VXLNumber calls for integers and reals. The helpers chain
// text, decimal and bytes, so that a test can state its expectation as text or as raw bytes. The
// VxlNumberCalls fixture makes and reads numbers through the internal functions, which lets a
// public conversion be tested against something other than its own inverse. Tables of edge cases
// pin bytes, rounding and error codes, and two seeded random runs test that values survive a round
// trip.
VxlDecimal parsed(const std::string &text)
{
    VxlDecimal decimal{};
    EXPECT_EQ(vxlDecimal_parse(text.data(), text.size(), &decimal), VxlNumberStatus::ok) << text;
    return decimal;
}

// The formatter returns the length, which bounds the string; nothing here relies on a terminating
// zero.
std::string formatted(const VxlDecimal &decimal)
{
    char text[VXL_NUMBER_TEXT_MAX];
    return std::string(text, vxlDecimal_format(&decimal, text));
}

// The first byte counts the bytes after it, so 1 + bytes[0] bytes are in use and the rest of the
// buffer is left out. Zero gives {1, 128}.
std::vector<int> encoded(const VxlDecimal &decimal)
{
    uint8_t bytes[VXL_NUMBER_SIZE];
    vxlDecimal_encode(&decimal, bytes);
    return std::vector<int>(bytes, bytes + 1 + bytes[0]);
}

// Text -> decimal -> 22 bytes -> decimal -> text.
std::string roundTrip(const std::string &text)
{
    uint8_t bytes[VXL_NUMBER_SIZE];
    const VxlDecimal decimal = parsed(text);
    vxlDecimal_encode(&decimal, bytes);
    VxlDecimal decoded{};
    EXPECT_EQ(vxlDecimal_decode(bytes, &decoded), VxlNumberStatus::ok) << text;
    return formatted(decoded);
}

// Bytes beyond those given are zero. The vector must not be longer than the number's byte array,
// since its whole length is copied.
VXLNumber numberOf(std::vector<uint8_t> bytes)
{
    VXLNumber number{};
    std::memcpy(number.bytes, bytes.data(), bytes.size());
    return number;
}

} // namespace

TEST(VxlNumberFormat, EncodesAndDecodesTheByteForm)
{
    const std::string forty9s(40, '9');
    // The range ends where the exponent byte does. 1e-130 is power -65 and gives 128, the byte
    // that zero also uses, and is told apart by its length of 2; 9.9e125 is power 62 and gives
    // 255.
    struct Case {
        std::string text;
        std::vector<int> bytes;
        std::string canonical;
    } cases[] = {
        {"123.45", {4, 194, 2, 24, 46}, "123.45"},
        {"-123.45", {5, 61, 100, 78, 56, 102}, "-123.45"},
        {"0.0015", {2, 191, 16}, "0.0015"},
        {"1.5e-3", {2, 191, 16}, "0.0015"},
        {"1e10", {2, 198, 2}, "10000000000"},
        {"-1", {3, 62, 100, 102}, "-1"},
        {"0", {1, 128}, "0"},
        {"-0.000", {1, 128}, "0"},
        {"100", {2, 194, 2}, "100"},
        {"-0.5", {3, 63, 51, 102}, "-0.5"},
        {"1e-130", {2, 128, 2}, "0." + std::string(129, '0') + "1"},
        {"9.9e125", {2, 255, 100}, "99" + std::string(124, '0')},
        {"9.9e124", {3, 255, 10, 91}, "99" + std::string(123, '0')},
        // A negative number filling 20 mantissa bytes (40 digits, or 39 with
        // a single digit first) has no terminator; with 19 it has one.
        {"-" + forty9s, {21, 43, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
         "-" + forty9s},
        {"-" + forty9s.substr(1),
         {21, 43, 92, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
         "-" + forty9s.substr(1)},
        {"-" + forty9s.substr(2),
         {21, 44, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 102},
         "-" + forty9s.substr(2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The bytes are compared as well as the text, because an encoder and a decoder wrong in
        // the same way would still agree on the text.
        EXPECT_EQ(encoded(parsed(c.text)), c.bytes);
        EXPECT_EQ(roundTrip(c.text), c.canonical);
    }
}

// Digits are paired outward from the decimal point, so a first pair with a single digit costs one
// place of the mantissa. Rounding is half up in magnitude: a tail of 9149 becomes 9100 and 9150
// becomes 9200. A carry can lengthen the number, as when 41 nines become a 1 with 41 zeros.
TEST(VxlNumberFormat, RoundsTextToFortyDigitsAndTheRange)
{
    // Below the range the value rounds at the place of 1e-130: 5e-131 goes up to 1e-130 and
    // 4.9e-131 down to 0. Underflow is therefore no error, while overflow is.
    const struct {
        std::string text;
        std::string canonical;
    } cases[] = {
        // 40 digits fit when the point index is even, 39 when it is odd.
        {"1234567890123456789012345678901234567891", "1234567890123456789012345678901234567891"},
        {"123456789012345678901234567890123456789149", "123456789012345678901234567890123456789100"},
        {"123456789012345678901234567890123456789150", "123456789012345678901234567890123456789200"},
        {"1.234567890123456789012345678901234567891", "1.23456789012345678901234567890123456789"},
        {"1.234567890123456789012345678901234567895", "1.2345678901234567890123456789012345679"},
        {std::string(41, '9'), "1" + std::string(41, '0')},
        {"-0." + std::string(41, '9'), "-1"},
        {"5e-131", "0." + std::string(129, '0') + "1"},
        {"4.9e-131", "0"},
        {"1e-400", "0"},
        {"+7", "7"},
        {".5", "0.5"},
        {"5.", "5"},
        {"00012.3400E+0002", "1234"},
        {"1e" + std::string(50, '0') + "5", "100000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roundTrip(c.text), c.canonical) << c.text;

    VxlDecimal decimal{};
    // The syntax is strict: blanks on either side, an exponent without digits, a lone sign or
    // point and a second point are refused.
    for (const std::string bad : {"", "-", ".", "1e", "1e+", "12a", "1.2.3", " 1", "1 ", "e5", "--1", "0x10"})
        EXPECT_EQ(vxlDecimal_parse(bad.data(), bad.size(), &decimal), VxlNumberStatus::badText) << bad;
    // The middle text is below 1e126 as written but rounds up to it, so the range has to be
    // checked after rounding.
    for (const std::string huge : {"1e126", "9.99999999999999999999999999999999999999999e125", "1e99999999999"})
        EXPECT_EQ(vxlDecimal_parse(huge.data(), huge.size(), &decimal), VxlNumberStatus::overflow) << huge;
}

// For comparison, {2, 193, 2} is a valid 1 and {3, 62, 100, 102} a valid -1. The entries depart
// from such forms in their length, digit range, zero pairs or terminator.
TEST(VxlNumberFormat, RefusesMalformedBytes)
{
    const std::vector<std::vector<uint8_t>> cases = {
        {0},                  // no exponent
        {22, 193, 2},         // longer than 21
        {1, 193},             // exponent only, but not zero
        {2, 193, 0},          // mantissa byte below 1
        {2, 193, 101},        // mantissa byte above 100
        {2, 193, 1},          // a zero pair first
        {3, 193, 2, 1},       // a zero pair last
        {2, 62, 100},         // negative without terminator
        {2, 62, 102},         // negative with a terminator only
        {3, 62, 1, 102},      // negative mantissa byte below 2
        {3, 62, 101, 102},    // negative zero pair
    };
    for (const auto &bytes : cases) {
        // Zeroed in full, so a decoder that read past the stated length would meet known bytes.
        uint8_t buffer[VXL_NUMBER_SIZE] = {};
        std::memcpy(buffer, bytes.data(), bytes.size());
        VxlDecimal decimal{};
        EXPECT_EQ(vxlDecimal_decode(buffer, &decimal), VxlNumberStatus::malformed)
            << "length " << int(bytes[0]);
    }
}

// Every decimal of up to 40 digits that the format holds (39 when the point
// index is odd) survives text -> number -> text.
TEST(VxlNumberFormat, RandomDecimalTextsSurvive)
{
    // Seeded, so a failure repeats; the seed is in the trace.
    const unsigned seed = 20240611;
    SCOPED_TRACE(seed);
    std::mt19937_64 random(seed);
    for (int i = 0; i < 200000; i++) {
        const int digits = 1 + static_cast<int>(random() % VXL_NUMBER_MAX_DIGITS);
        // The first digit is 1 to 9, so the text has no leading zero and its digit count is exact.
        std::string text = std::to_string(1 + random() % 9);
        for (int d = 1; d < digits; d++)
            text += static_cast<char>('0' + random() % 10);
        // Put the point anywhere from 0.000ddd to ddd000 inside the range.
        int point = static_cast<int>(random() % 60) - 20;
        // An odd point index leaves room for 39 digits, so with the full 40 it moves up by one.
        // The test is != 0 because the remainder of a negative odd number is -1 in C++: -19
        // becomes -18.
        if (digits == VXL_NUMBER_MAX_DIGITS && point % 2 != 0)
            point++;
        // With the digits 57, a point of -2 gives 0.0057, 1 gives 5.7 and 4 gives 5700.
        if (point <= 0) {
            text = "0." + std::string(-point, '0') + text;
        } else if (point < digits) {
            const size_t at = static_cast<size_t>(point);
            text = text.substr(0, at) + "." + text.substr(at);
        } else {
            text += std::string(static_cast<size_t>(point - digits), '0');
        }
        // Canonical text has no trailing zeros after the point. The search for the point is
        // repeated on each turn, so the loop stops once the point itself is gone: 120.00 becomes
        // 120 and not 12.
        while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.'))
            text.pop_back();
        if (random() % 2)
            text = "-" + text;
        ASSERT_EQ(roundTrip(text), text);
    }
}

class VxlNumberCalls : public VxlEnvTest {
protected:
    VXLNumber fromText(const std::string &text)
    {
        VXLNumber number{};
        const VxlDecimal decimal = parsed(text);
        vxlDecimal_encode(&decimal, number.bytes);
        return number;
    }
    std::string toText(const VXLNumber &number)
    {
        VxlDecimal decimal{};
        EXPECT_EQ(vxlDecimal_decode(number.bytes, &decimal), VxlNumberStatus::ok);
        return formatted(decimal);
    }
};

// The table values are checked against their decimal text and then converted back. The minimum is
// included because its magnitude, 9223372036854775808, does not fit in int64_t, so plain negation
// would overflow.
TEST_F(VxlNumberCalls, IntegersConvertExactly)
{
    constexpr int64_t MIN64 = std::numeric_limits<int64_t>::min();
    constexpr int64_t MAX64 = std::numeric_limits<int64_t>::max();
    constexpr uint64_t UMAX64 = std::numeric_limits<uint64_t>::max();
    const struct {
        int64_t value;
        std::string text;
    } signedCases[] = {
        {0, "0"}, {1, "1"}, {-1, "-1"}, {100, "100"}, {-1000000, "-1000000"},
        {MAX64, "9223372036854775807"}, {MIN64, "-9223372036854775808"}, {MIN64 + 1, "-9223372036854775807"},
    };
    for (const auto &c : signedCases) {
        VXLNumber number{};
        ASSERT_EQ(VXLNumberFromInt(error, &c.value, 8, VXL_NUMBER_SIGNED, &number), VXL_SUCCESS);
        EXPECT_EQ(toText(number), c.text);
        int64_t back = 0;
        ASSERT_EQ(VXLNumberToInt(error, &number, 8, VXL_NUMBER_SIGNED, &back), VXL_SUCCESS);
        EXPECT_EQ(back, c.value);
    }
    // MAX64 + 1 is the first value with the top bit set, which would read as negative if the
    // unsigned flag were ignored.
    for (uint64_t value : {uint64_t{0}, uint64_t{MAX64}, uint64_t{MAX64} + 1, UMAX64}) {
        VXLNumber number{};
        ASSERT_EQ(VXLNumberFromInt(error, &value, 8, VXL_NUMBER_UNSIGNED, &number), VXL_SUCCESS);
        EXPECT_EQ(toText(number), std::to_string(value));
        uint64_t back = 0;
        ASSERT_EQ(VXLNumberToInt(error, &number, 8, VXL_NUMBER_UNSIGNED, &back), VXL_SUCCESS);
        EXPECT_EQ(back, value);
    }

    // Narrow integers read and write only their own bytes.
    const int16_t narrow = -32768;
    VXLNumber number{};
    ASSERT_EQ(VXLNumberFromInt(error, &narrow, 2, VXL_NUMBER_SIGNED, &number), VXL_SUCCESS);
    EXPECT_EQ(toText(number), "-32768");
    unsigned char out[8];
    // The fill pattern reveals a write beyond the one byte asked for; 200 also needs the upper
    // half of that byte's unsigned range.
    std::memset(out, 0xAA, sizeof out);
    number = fromText("200");
    ASSERT_EQ(VXLNumberToInt(error, &number, 1, VXL_NUMBER_UNSIGNED, out), VXL_SUCCESS);
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[1], 0xAA);
}

// The fraction is cut toward zero before the limits apply: -0.9 becomes 0 and fits an unsigned
// integer, and 9223372036854775807.99 becomes the largest int64_t. The limits follow the requested
// length, so 128 overflows one signed byte though eight would hold it.
TEST_F(VxlNumberCalls, IntegerLimitsAndFractions)
{
    const struct {
        std::string text;
        uint32_t length;
        uint32_t sign;
        int64_t expected; // or overflow when fits is false
        bool fits;
    } cases[] = {
        {"9223372036854775808", 8, VXL_NUMBER_SIGNED, 0, false},
        {"-9223372036854775809", 8, VXL_NUMBER_SIGNED, 0, false},
        {"18446744073709551616", 8, VXL_NUMBER_UNSIGNED, 0, false},
        {"1e30", 8, VXL_NUMBER_SIGNED, 0, false},
        {"-1", 8, VXL_NUMBER_UNSIGNED, 0, false},
        {"128", 1, VXL_NUMBER_SIGNED, 0, false},
        {"-129", 1, VXL_NUMBER_SIGNED, 0, false},
        {"-128", 1, VXL_NUMBER_SIGNED, -128, true},
        {"65536", 2, VXL_NUMBER_UNSIGNED, 0, false},
        {"2147483647", 4, VXL_NUMBER_SIGNED, 2147483647, true},
        {"-2147483649", 4, VXL_NUMBER_SIGNED, 0, false},
        {"4294967295", 4, VXL_NUMBER_UNSIGNED, 4294967295, true},
        {"2.9", 8, VXL_NUMBER_SIGNED, 2, true},
        {"-2.9", 8, VXL_NUMBER_SIGNED, -2, true},
        {"-0.9", 8, VXL_NUMBER_UNSIGNED, 0, true},
        {"1e-130", 8, VXL_NUMBER_SIGNED, 0, true},
        {"9223372036854775807.99", 8, VXL_NUMBER_SIGNED, std::numeric_limits<int64_t>::max(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const VXLNumber number = fromText(c.text);
        unsigned char out[8] = {};
        const int result = VXLNumberToInt(error, &number, c.length, c.sign, out);
        if (!c.fits) {
            EXPECT_EQ(result, VXL_ERROR);
            EXPECT_EQ(lastCode(), 1851);
            continue;
        }
        ASSERT_EQ(result, VXL_SUCCESS);
        int64_t value = 0;
        // Widens the bytes written according to length and sign, so that -128 comes back from a
        // single byte. No two-byte case in the table fits, so there is no branch for that length;
        // a fitting one would need its own, because the default copies eight bytes.
        switch (c.length) {
        case 1: value = static_cast<int8_t>(out[0]); break;
        case 4: {
            if (c.sign == VXL_NUMBER_SIGNED) {
                int32_t v;
                std::memcpy(&v, out, 4);
                value = v;
            } else {
                uint32_t v;
                std::memcpy(&v, out, 4);
                value = v;
            }
            break;
        }
        default: std::memcpy(&value, out, 8); break;
        }
        EXPECT_EQ(value, c.expected);
    }
}

// The text is the shortest one that reads back as the same real, so 0.1 stays 0.1 and does not
// show its longer exact binary value. Values below the range round as text does: 7e-131 gives
// 1e-130, while 4e-131 gives 0.
TEST_F(VxlNumberCalls, RealsTakeTheShortestDecimal)
{
    const double tiny = 1e-130;
    const struct {
        double value;
        std::string text;
    } cases[] = {
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1.0 / 3, "0.3333333333333333"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e125, "1" + std::string(125, '0')},
        {-0.0, "0"},
        // whole numbers below 2^53 are their own digits, and 2^53 too
        {21.0, "21"},
        {1e15, "1000000000000000"},
        {-9007199254740991.0, "-9007199254740991"},
        {9007199254740992.0, "9007199254740992"},
        {tiny, "0." + std::string(129, '0') + "1"},
        {7e-131, "0." + std::string(129, '0') + "1"},
        {4e-131, "0"},
        {5e-324, "0"},
        {std::nextafter(tiny, 1.0), "0." + std::string(129, '0') + "10000000000000003"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        VXLNumber number{};
        ASSERT_EQ(VXLNumberFromReal(error, &c.value, 8, &number), VXL_SUCCESS);
        EXPECT_EQ(toText(number), c.text);
    }

    // A four-byte real takes the shortest text for a float. Widened to double first, it would give
    // the longer 0.3333333432674408.
    const float third = 1.0f / 3;
    VXLNumber number{};
    ASSERT_EQ(VXLNumberFromReal(error, &third, 4, &number), VXL_SUCCESS);
    EXPECT_EQ(toText(number), "0.33333334");
    float backFloat = 0;
    ASSERT_EQ(VXLNumberToReal(error, &number, 4, &backFloat), VXL_SUCCESS);
    EXPECT_EQ(backFloat, third);

    const double inf = std::numeric_limits<double>::infinity();
    // Not-a-number has a code of its own, while the infinities share the overflow code with finite
    // values too large for the format.
    const struct {
        double value;
        int32_t code;
    } refused[] = {{std::nan(""), 1852}, {inf, 1851}, {-inf, 1851}, {1e126, 1851}, {-1.7e308, 1851}};
    for (const auto &c : refused) {
        EXPECT_EQ(VXLNumberFromReal(error, &c.value, 8, &number), VXL_ERROR) << c.value;
        EXPECT_EQ(lastCode(), c.code) << c.value;
    }
}

// The rounding depends on digits far behind the point. 9007199254740993 lies midway between two
// doubles and goes to the even one, ending in 992, but a 1 in the 19th decimal place puts it past
// the midpoint and gives 994.
TEST_F(VxlNumberCalls, NumbersGiveTheNearestReal)
{
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"0.1", 0.1},
        {"9007199254740993", 9007199254740992.0}, // a tie goes to even
        {"9007199254740993.0000000000000000001", 9007199254740994.0},
        {"-1e-130", -1e-130},
        {"9.999999999999999999999999999999999999999e125", 1e126},
        {"1234567890123456789012345678901234567890", 1.2345678901234568e39},
    };
    for (const auto &c : cases) {
        const VXLNumber number = fromText(c.text);
        double real = 0;
        ASSERT_EQ(VXLNumberToReal(error, &number, 8, &real), VXL_SUCCESS) << c.text;
        EXPECT_EQ(real, c.value) << c.text;
    }

    // 1e39 is above the largest float, about 3.4e38, and is an error; -1e-50 is too small for a
    // float and becomes a zero that keeps its sign.
    VXLNumber number = fromText("1e39");
    float real = 0;
    EXPECT_EQ(VXLNumberToReal(error, &number, 4, &real), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1851);
    number = fromText("-1e-50");
    ASSERT_EQ(VXLNumberToReal(error, &number, 4, &real), VXL_SUCCESS);
    EXPECT_TRUE(real == 0 && std::signbit(real));
}

// Random bit patterns spread over the exponents, where evenly drawn values would cluster at the
// large end. Patterns that are not finite or lie outside the number range, zero included, are
// skipped without being counted, so 200000 conversions do take place.
TEST_F(VxlNumberCalls, RandomDoublesSurvive)
{
    const unsigned seed = 77;
    SCOPED_TRACE(seed);
    std::mt19937_64 random(seed);
    int converted = 0;
    while (converted < 200000) {
        const uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        const double magnitude = std::fabs(value);
        if (!std::isfinite(value) || magnitude >= 1e126 || magnitude < 1e-130)
            continue;
        VXLNumber number{};
        ASSERT_EQ(VXLNumberFromReal(error, &value, 8, &number), VXL_SUCCESS) << value;
        double back = 0;
        ASSERT_EQ(VXLNumberToReal(error, &number, 8, &back), VXL_SUCCESS) << value;
        // Compares the bits, so the round trip has to restore the exact double, with no tolerance.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << value;
        converted++;
    }
}

// The codes tell the causes apart: 1850 for malformed bytes, 1854 for a length the call does not
// take, 1855 for an unknown sign flag and 21501 for a null pointer. With a null or wrong error
// handle there is nowhere to store a code, so the return value alone tells.
TEST_F(VxlNumberCalls, BadArgumentsAreRefused)
{
    VXLNumber number = fromText("1");
    const VXLNumber malformed = numberOf({2, 193, 0});
    int64_t integer = 1;
    double real = 1;

    EXPECT_EQ(VXLNumberToReal(error, &malformed, 8, &real), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1850);
    EXPECT_EQ(VXLNumberToInt(error, &malformed, 8, VXL_NUMBER_SIGNED, &integer), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1850);

    EXPECT_EQ(VXLNumberFromInt(error, &integer, 3, VXL_NUMBER_SIGNED, &number), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1854);
    EXPECT_EQ(VXLNumberToReal(error, &number, 16, &real), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1854);
    EXPECT_EQ(VXLNumberToInt(error, &number, 8, 1, &integer), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1855);
    EXPECT_EQ(VXLNumberFromReal(error, nullptr, 8, &number), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21501);
    EXPECT_EQ(VXLNumberToInt(error, nullptr, 8, VXL_NUMBER_SIGNED, &integer), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21501);
    EXPECT_EQ(VXLNumberFromInt(nullptr, &integer, 8, VXL_NUMBER_SIGNED, &number), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLNumberToReal(reinterpret_cast<VXLError *>(env), &number, 8, &real), VXL_INVALID_HANDLE);
}
