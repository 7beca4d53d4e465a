// convertDecimalTest.cpp - numbers as decimal text: the scanner and encoder
// against exact bytes, the decoder against exact texts, their limits and
// refusals, UTF-16 text, and a seeded round trip of random numbers that the
// client library must read as the same values.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "convertTestSupport.h"

using namespace std::string_literals;

namespace {

using Bytes = std::vector<uint8_t>;

// Turns decimal text into the bytes of a VXLNumber and back, and checks exact bytes, exact texts
// and the exact error for refused input. Nearly all tests go through toNumber and toText, which
// use the fixture's environment unless given another, while bytesOf and numberOf move between
// numbers and plain byte lists. The last test adds the client library as an independent reader, so
// that an encoder and decoder sharing one mistake cannot agree unnoticed.
class ZelDecimalTest : public ZelValueTest {
protected:
    int toNumber(const std::string &text, VXLNumber *number,
            const zelEnv *textEnv = nullptr)
    {
        // zelBytes has one plain char pointer for input and output alike, hence the cast on a text
        // that is input here.
        zelBytes bytes = { const_cast<char *>(text.data()),
                (uint32_t) text.size(), nullptr };
        // Bytes the conversion leaves alone stay 0xee, which cannot be mistaken for the terminator
        // 102 that later tests look for.
        memset(number, 0xee, sizeof(*number));
        return zelConvert_textToNumber(&bytes, textEnv ? textEnv : env,
                number, error());
    }

    // The number's text, or "" with the error in the call's record.
    std::string toText(const VXLNumber &number, uint32_t room = 172,
            const zelEnv *textEnv = nullptr)
    {
        // The length goes in as the room available and comes back as the length of the text, so
        // only that part of the buffer is returned.
        std::string buffer(room, '\xee');
        zelBytes bytes = { buffer.data(), room, nullptr };
        if (zelConvert_numberToText(&number, textEnv ? textEnv : env, &bytes,
                error()) < 0)
            return "";
        EXPECT_LE(bytes.length, room);
        return buffer.substr(0, bytes.length);
    }

    // The first byte counts the bytes behind it, so one more is copied to include the count
    // itself: { 2, 193, 6 } is three bytes.
    static Bytes bytesOf(const VXLNumber &number)
    {
        return Bytes(number.bytes, number.bytes + number.bytes[0] + 1);
    }

    // Copies the list as it is, so the count may disagree with the bytes that follow; the corrupt
    // cases depend on that. The list must not be longer than VXLNumber's own array.
    static VXLNumber numberOf(const Bytes &bytes)
    {
        VXLNumber number = {};
        memcpy(number.bytes, bytes.data(), bytes.size());
        return number;
    }
};

// The canonical text of sign, significant digits and decimal-point index.
std::string zelTest_decimalText(bool isNegative, const std::string &digits,
        int index)
{
    // The value is 0.digits times ten to the index. For the digits "15", index -2 gives 0.0015,
    // index 1 gives 1.5 and index 3 gives 150.
    std::string text = isNegative ? "-" : "";
    if (index <= 0)
        return text + "0." + std::string((size_t) -index, '0') + digits;
    if ((size_t) index >= digits.size())
        return text + digits + std::string(index - digits.size(), '0');
    return text + digits.substr(0, index) + "." + digits.substr(index);
}

// Ends in 1 and not 0, because a trailing zero would not count as a significant digit and the text
// would have only 39.
const std::string zelTest40Digits = "1234567890123456789012345678901234567891";

}  // namespace

TEST_F(ZelDecimalTest, TextsBecomeExactBytesAndComeBackPlain)
{
    struct Case {
        std::string text;
        Bytes bytes;
        std::string back;
    };
    // 123.45 is stored as base-100 digits 1, 23 and 45, each plus 1, behind the exponent byte 194.
    // For -123.45 the exponent byte is 255 - 194 = 61, each digit is 101 minus its value, and 102
    // ends the number.
    const Case cases[] = {
        { "123.45", { 4, 194, 2, 24, 46 }, "123.45" },
        { "-123.45", { 5, 61, 100, 78, 56, 102 }, "-123.45" },
        { "0.0015", { 2, 191, 16 }, "0.0015" },
        { "1.5e-3", { 2, 191, 16 }, "0.0015" },
        { "1e10", { 2, 198, 2 }, "10000000000" },
        { "-1", { 3, 62, 100, 102 }, "-1" },
        { "0", { 1, 128 }, "0" },
        { "100", { 2, 194, 2 }, "100" },
        { "-0.5", { 3, 63, 51, 102 }, "-0.5" },
        { "-0", { 1, 128 }, "0" },
        { "0e999", { 1, 128 }, "0" },
        { "0.000", { 1, 128 }, "0" },
        { ".5", { 2, 192, 51 }, "0.5" },
        { "5.", { 2, 193, 6 }, "5" },
        { "007.50E+1", { 2, 193, 76 }, "75" },
        { "1e125", { 2, 255, 11 }, "1"s + std::string(125, '0') },
        { "-1e125", { 3, 0, 91, 102 }, "-1"s + std::string(125, '0') },
        { "1e-130", { 2, 128, 2 }, "0."s + std::string(129, '0') + "1" },
        { std::string(171, '0') + "1", { 2, 193, 2 }, "1" },
    };
    for (const Case &c : cases) {
        VXLNumber number;
        ASSERT_EQ(toNumber(c.text, &number), 0) << c.text << ": " << message();
        EXPECT_EQ(bytesOf(number), c.bytes) << c.text;
        EXPECT_EQ(toText(number), c.back) << c.text << ": " << message();
    }
}

TEST_F(ZelDecimalTest, NegativesOfFortyDigitsHaveNoTerminator)
{
    VXLNumber number;

    // 40 digits fill all 20 mantissa bytes
    ASSERT_EQ(toNumber("-0."s + zelTest40Digits, &number), 0) << message();
    // One exponent byte and 20 mantissa bytes. With the count byte that makes 22, so the
    // terminator has no place left.
    EXPECT_EQ(number.bytes[0], 21);
    EXPECT_NE(number.bytes[21], 102);
    EXPECT_EQ(toText(number), "-0."s + zelTest40Digits);

    // 39 digits get a trailing zero digit, which counts as the fortieth
    std::string digits39 = zelTest40Digits.substr(0, 39);
    ASSERT_EQ(toNumber("-0."s + digits39, &number), 0) << message();
    EXPECT_EQ(number.bytes[0], 21);
    EXPECT_NE(number.bytes[21], 102);

    // 38 digits leave room for the terminator
    std::string digits38 = zelTest40Digits.substr(0, 38);
    ASSERT_EQ(toNumber("-0."s + digits38, &number), 0) << message();
    // The count is again 21, now made up of the exponent, 19 mantissa bytes and the terminator.
    // The count therefore cannot tell the three cases apart; only the last byte can.
    EXPECT_EQ(number.bytes[0], 21);
    EXPECT_EQ(number.bytes[21], 102);
    EXPECT_EQ(toText(number), "-0."s + digits38);
}

TEST_F(ZelDecimalTest, MalformedAndUnrepresentableTextsAreRefused)
{
    struct Case {
        std::string text;
        const char *message;
        const char *action;
    };
    const char *invalid = "ZEL-1043: invalid number";
    const char *unrepresentable =
            "ZEL-1044: value cannot be represented as an Varenta number";
    // The action tells where the scan stopped. A plus sign is allowed in the exponent but not in
    // front of the number, and "1e0001" is refused although it means 10, because the limit is on
    // the exponent's digits and not its value.
    const Case cases[] = {
        { "", invalid, "zero length" },
        { "+1", invalid, "check digits before decimal point" },
        { "12a", invalid, "check digits before decimal point" },
        { "1-2", invalid, "check digits before decimal point" },
        { " 1", invalid, "check digits before decimal point" },
        { "-", invalid, "check digits before decimal point" },
        { ".", invalid, "check digits before decimal point" },
        { "e5", invalid, "check digits before decimal point" },
        { "1.2.3", invalid, "check digits after decimal point" },
        { "1.2a", invalid, "check digits after decimal point" },
        { "1e", invalid, "no digits in exponent" },
        { "1e+", invalid, "no digits in exponent" },
        { "1e-", invalid, "no digits in exponent" },
        { "1e1x", invalid, "check digits in exponent" },
        { "1e+-1", invalid, "check digits in exponent" },
        { "1e1000", "ZEL-1013: not supported", "check exponent digits > 3" },
        { "1e0001", "ZEL-1013: not supported", "check exponent digits > 3" },
        { "1e126", unrepresentable, "check exponent" },
        { "-1e126", unrepresentable, "check exponent" },
        { "1e-131", unrepresentable, "check exponent" },
        { "0."s + zelTest40Digits + "1", unrepresentable,
                "check number of digits" },
        // 40 digits behind an odd count before the point need 42 digits in
        // the mantissa: one byte beyond the number's 22
        { "1.234567890123456789012345678901234567891", unrepresentable,
                "check number of digits" },
        { std::string(173, '0'),
                "ZEL-1045: strings converted to numbers can only be up to "
                "172 characters long", "check length" },
    };
    for (const Case &c : cases) {
        VXLNumber number;
        EXPECT_EQ(toNumber(c.text, &number), -1) << c.text;
        // Many cases share one message, so the action is compared too; otherwise a text refused
        // for the wrong reason would pass.
        EXPECT_EQ(message(), c.message) << c.text;
        EXPECT_EQ(action(), c.action) << c.text;
    }

    // trailing zeros are not significant, and 39 digits fit behind an odd
    // count before the point
    VXLNumber number;
    EXPECT_EQ(toNumber("0."s + zelTest40Digits + "000", &number), 0);
    EXPECT_EQ(toNumber("1."s + zelTest40Digits.substr(0, 38), &number), 0);
}

TEST_F(ZelDecimalTest, CorruptNumbersAreRefused)
{
    struct Case {
        Bytes bytes;
        const char *action;
    };
    // The count must be from 1 to 21. Positive digits are stored as 1 to 100, so 0 and 101 are
    // out, and a negative digit byte of 1 would mean 100. In { 3, 62, 102, 50 } the terminator
    // comes before the end.
    const Case cases[] = {
        { { 0 }, "check mantissa length" },
        { { 22, 193 }, "check mantissa length" },
        { { 255, 193 }, "check mantissa length" },
        { { 2, 193, 0 }, "check mantissa digits" },
        { { 2, 193, 101 }, "check mantissa digits" },
        { { 3, 62, 102, 50 }, "check mantissa digits" },
        { { 2, 62, 1 }, "check mantissa digits" },
    };
    for (const Case &c : cases) {
        // toText returns "" only when the conversion fails, since even zero has the text "0".
        EXPECT_EQ(toText(numberOf(c.bytes)), "");
        EXPECT_EQ(message(), "ZEL-1042: invalid VXL number");
        EXPECT_EQ(action(), c.action);
    }
}

TEST_F(ZelDecimalTest, NumbersWithoutMantissaAreZeroOrTheNegativeLimit)
{
    // A count of 1 leaves just the exponent byte. 200 has its top bit set and reads as zero,
    // though the encoder writes zero as 128. 62 has it clear and reads as -1e126, a value that
    // toNumber refuses as text.
    EXPECT_EQ(toText(numberOf({ 1, 200 })), "0");
    EXPECT_EQ(toText(numberOf({ 1, 62 })), "-1"s + std::string(126, '0'));
}

TEST_F(ZelDecimalTest, TextBufferMustHoldTheWholeText)
{
    VXLNumber number;
    ASSERT_EQ(toNumber("-123.45", &number), 0);

    // "-123.45" has seven characters, so 6 is one too few and 7 is exactly enough: no room is
    // needed for a closing null.
    EXPECT_EQ(toText(number, 6), "");
    EXPECT_EQ(message(), "ZEL-1019: buffer size of 6 is too small");
    EXPECT_EQ(action(), "check number to text size");
    EXPECT_EQ(toText(number, 7), "-123.45");

    // the longest text there is fits the room variables give it
    ASSERT_EQ(toNumber("-0."s + std::string(129, '0') + "1" +
            zelTest40Digits.substr(0, 38), &number), 0) << message();
    // 3 characters for "-0.", 129 zeros and 39 digits make 171, one below the 172 that toText
    // offers by default.
    EXPECT_EQ(toText(number).size(), 171u) << message();
}

TEST_F(ZelDecimalTest, Utf16TextIsNarrowedAndWidened)
{
    zelEnv *utf16 = createEnv("UTF-16");
    ASSERT_EQ(utf16->charsetId, ZEL_CHARSET_ID_UTF16);
    VXLNumber number;

    ASSERT_EQ(toNumber(zelTest_widen("-123.45"), &number, utf16), 0)
            << message();
    EXPECT_EQ(bytesOf(number), Bytes({ 5, 61, 100, 78, 56, 102 }));
    // Room is counted in bytes: seven characters of two bytes need 14, and the error for 13 quotes
    // bytes as well.
    EXPECT_EQ(toText(number, 14, utf16), zelTest_widen("-123.45"));
    EXPECT_EQ(toText(number, 13, utf16), "");
    EXPECT_EQ(message(), "ZEL-1019: buffer size of 13 is too small");

    // 172 units are 344 bytes
    ASSERT_EQ(toNumber(zelTest_widen(std::string(171, '0') + "1"), &number,
            utf16), 0) << message();
    // The limit of 172 counts characters, not bytes, so it is the same as for UTF-8 and only the
    // 173rd character is refused.
    EXPECT_EQ(toNumber(zelTest_widen(std::string(173, '0')), &number, utf16),
            -1);
    EXPECT_EQ(action(), "check length");
    EXPECT_EQ(call->error.buffer->errorNum, ZEL_ERR_NUMBER_TEXT_TOO_LONG);

    // units beyond ASCII and half units are no digits
    std::string wide = zelTest_widen("12");
    // Changes one byte of the first character. With the low byte first, 0x0031 becomes 0x0131,
    // which would still pass as "1" if the high byte were simply dropped.
    wide[1] = 1;
    EXPECT_EQ(toNumber(wide, &number, utf16), -1);
    EXPECT_EQ(message(), "ZEL-1043: invalid number");
    EXPECT_EQ(action(), "convert from UTF-16");
    // Three bytes are one and a half characters.
    EXPECT_EQ(toNumber(zelTest_widen("12").substr(0, 3), &number, utf16), -1);
    EXPECT_EQ(action(), "convert from UTF-16");
}

// Random numbers of up to 40 significant digits anywhere in the range come
// back as the same text, and the client library reads them as the nearest
// double of that text.
TEST_F(ZelDecimalTest, RandomTextsSurviveTheRoundTrip)
{
    // A fixed seed, so a failing number turns up again on the next run.
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<int> digitCount(1, 40);
    std::uniform_int_distribution<int> digit(0, 9);
    // These indexes reach both ends of the range: 126 puts the first digit at 1e125, and -129 puts
    // it at 1e-130.
    std::uniform_int_distribution<int> index(-129, 126);

    for (int i = 0; i < 20000; i++) {
        int numDigits = digitCount(random);
        int pointIndex = index(random);
        // Digits are stored in pairs counted from the decimal point. An odd index splits a pair at
        // each end, so 40 digits would need 21 mantissa bytes. The test is != 0 because -129 % 2
        // is -1 in C++.
        if (numDigits == 40 && pointIndex % 2 != 0)
            numDigits--;
        std::string digits;
        for (int j = 0; j < numDigits; j++)
            digits += (char) ('0' + digit(random));
        // The first and last digits must not be 0, as such zeros are dropped and the text would
        // not come back the same. digit % 9 gives 0 to 8, hence '1' to '9'.
        digits.front() = (char) ('1' + digit(random) % 9);
        digits.back() = (char) ('1' + digit(random) % 9);
        std::string text = zelTest_decimalText(random() % 2 == 0, digits,
                pointIndex);

        VXLNumber number;
        ASSERT_EQ(toNumber(text, &number), 0) << text << ": " << message();
        ASSERT_EQ(toText(number), text) << message();
        double value;
        ASSERT_EQ(zelConvert_numberToDouble(&number, &value, error()), 0)
                << text << ": " << message();
        // Compared exactly, without a tolerance: strtod and the library must both arrive at the
        // same nearest double.
        ASSERT_EQ(value, strtod(text.c_str(), nullptr)) << text;
    }
}
