// zelConvertDecimal.cpp - numbers as decimal text: the driver's own scanner
// and encoder of VXL's 22-byte number format, and the decoder that writes a
// number back as plain decimal text. Nothing here calls the client library.
//
// The format: a length byte counting the bytes after it, an exponent byte,
// then up to 20 mantissa bytes of two decimal digits each. The exponent
// byte has its top bit set for positive numbers and is inverted for
// negative ones; a mantissa byte is pair + 1 for positive numbers and
// 101 - pair for negative ones, and a negative number of fewer than 40
// digits ends with the byte 102.
#include <cstring>

#include "zelConvert.h"
#include "zelEnv.h"
#include "zelError.h"

namespace {

// the significant digits a number holds
constexpr uint32_t zelDecimalMaxDigits = 40;

// the range of the decimal-point index (the count of digits before the
// decimal point, negative for leading zeros after it) of a number's text
constexpr int zelDecimalMinIndex = -129;
constexpr int zelDecimalMaxIndex = 126;

constexpr int zelDecimalMaxExponentDigits = 3;

// the longest text in bytes: single bytes, or 16-bit units of UTF-16
constexpr uint32_t zelDecimalMaxTextBytes = ZEL_NUMBER_AS_TEXT_CHARS;
constexpr uint32_t zelDecimalMaxUtf16Bytes = ZEL_NUMBER_AS_TEXT_CHARS * 2;

constexpr uint8_t zelNumberMaxLength = VXL_NUMBER_SIZE - 1;
constexpr uint8_t zelNumberPositiveBit = 0x80;
// the exponent byte of zero, which is also the smallest exponent byte
constexpr uint8_t zelNumberZeroExponent = 128;
constexpr uint8_t zelNumberTerminator = 102;

// the exponent byte of a positive number whose decimal-point index is 2
constexpr int zelNumberExponentBias = 193;

// the decimal-point index of a number's smallest exponent byte
constexpr int zelNumberMinIndex =
        2 * (zelNumberZeroExponent - zelNumberExponentBias) + 2;

// the longest text a number is written as: a sign, "0.", the zeros of the
// smallest exponent, then the 40 digit places of the mantissa (a leading
// zero digit only moves into the zeros before it)
constexpr size_t zelDecimalMaxWrittenLength =
        3 + (size_t) -zelNumberMinIndex + zelDecimalMaxDigits;
static_assert(zelDecimalMaxWrittenLength <= ZEL_NUMBER_AS_TEXT_CHARS,
        "the text of every number fits the room variables give it");

// a number as its sign, its significant digits (no leading or trailing
// zeros, none at all for zero) and its decimal-point index; room is left
// for every digit of the longest text and the zeros of the encoding
struct zelDecimal {
    bool isNegative = false;
    int index = 0;
    uint32_t numDigits = 0;
    uint8_t digits[ZEL_NUMBER_AS_TEXT_CHARS + 2];
};

bool zelDecimal_isDigit(char c)
{
    return c >= '0' && c <= '9';
}

//-----------------------------------------------------------------------------
// zelDecimal_narrowUtf16()
//   UTF-16 text in the machine's byte order becomes single bytes; every
// unit must be ASCII, and the text whole units.
//-----------------------------------------------------------------------------
int zelDecimal_narrowUtf16(const char *text, uint32_t length, char *narrow,
        zelErrorContext *error)
{
    if (length % 2 != 0)
        return zelError_set(error, "convert from UTF-16",
                ZEL_ERR_INVALID_NUMBER);
    for (uint32_t i = 0; i < length / 2; i++) {
        uint16_t unit;
        memcpy(&unit, text + 2 * i, sizeof(unit));
        if (unit > 127)
            return zelError_set(error, "convert from UTF-16",
                    ZEL_ERR_INVALID_NUMBER);
        narrow[i] = (char) unit;
    }
    return 0;
}

//-----------------------------------------------------------------------------
// zelDecimal_scan()
//   [-]digits[.digits][(e|E)[+|-]digits]: at least one mantissa digit and
// one to three exponent digits; an empty text is refused first. The exponent moves the decimal point; the
// limits of the format are checked when the number is encoded.
//-----------------------------------------------------------------------------
int zelDecimal_scan(const char *text, uint32_t length, zelDecimal *decimal,
        zelErrorContext *error)
{
    uint32_t pos = 0;
    bool hasMantissaDigit = false;

    if (length == 0)
        return zelError_set(error, "zero length", ZEL_ERR_INVALID_NUMBER);
    if (text[0] == '-') {
        decimal->isNegative = true;
        pos++;
    }

    // integer part: leading zeros carry no information
    for (; pos < length; pos++) {
        char c = text[pos];
        if (c == '.' || c == 'e' || c == 'E')
            break;
        if (!zelDecimal_isDigit(c))
            return zelError_set(error, "check digits before decimal point",
                    ZEL_ERR_INVALID_NUMBER);
        hasMantissaDigit = true;
        if (c != '0' || decimal->numDigits > 0)
            decimal->digits[decimal->numDigits++] = (uint8_t) (c - '0');
    }
    decimal->index = (int) decimal->numDigits;

    // fraction: zeros before the first significant digit move the point
    if (pos < length && text[pos] == '.') {
        for (pos++; pos < length; pos++) {
            char c = text[pos];
            if (c == 'e' || c == 'E')
                break;
            if (!zelDecimal_isDigit(c))
                return zelError_set(error, "check digits after decimal point",
                        ZEL_ERR_INVALID_NUMBER);
            hasMantissaDigit = true;
            if (c == '0' && decimal->numDigits == 0)
                decimal->index--;
            else
                decimal->digits[decimal->numDigits++] = (uint8_t) (c - '0');
        }
    }

    // a sign or a point alone is no number
    if (!hasMantissaDigit)
        return zelError_set(error, "check digits before decimal point",
                ZEL_ERR_INVALID_NUMBER);

    // exponent: what is left starts with 'e' or 'E'
    if (pos < length) {
        bool isNegativeExponent = false;
        int exponent = 0;
        pos++;
        if (pos < length && (text[pos] == '+' || text[pos] == '-')) {
            isNegativeExponent = (text[pos] == '-');
            pos++;
        }
        if (pos == length)
            return zelError_set(error, "no digits in exponent",
                    ZEL_ERR_INVALID_NUMBER);
        for (int numExponentDigits = 0; pos < length;
                pos++, numExponentDigits++) {
            char c = text[pos];
            if (!zelDecimal_isDigit(c))
                return zelError_set(error, "check digits in exponent",
                        ZEL_ERR_INVALID_NUMBER);
            if (numExponentDigits == zelDecimalMaxExponentDigits)
                return zelError_set(error, "check exponent digits > 3",
                        ZEL_ERR_NOT_SUPPORTED);
            exponent = exponent * 10 + (c - '0');
        }
        decimal->index += isNegativeExponent ? -exponent : exponent;
    }

    while (decimal->numDigits > 0 &&
            decimal->digits[decimal->numDigits - 1] == 0)
        decimal->numDigits--;
    return 0;
}

//-----------------------------------------------------------------------------
// zelDecimal_encode()
//   The mantissa bytes hold digit pairs that start at an even index, so an
// odd index gets a leading zero digit (and is raised by one); an odd count
// of digits gets a trailing one. With the leading zero a number has room
// for only 39 digits of its own.
//-----------------------------------------------------------------------------
int zelDecimal_encode(zelDecimal *decimal, VXLNumber *number,
        zelErrorContext *error)
{
    uint8_t *bytes = number->bytes;

    if (decimal->numDigits == 0) {
        bytes[0] = 1;
        bytes[1] = zelNumberZeroExponent;
        return 0;
    }
    bool hasOddIndex = (decimal->index % 2 != 0);
    if (decimal->numDigits + (hasOddIndex ? 1 : 0) > zelDecimalMaxDigits)
        return zelError_set(error, "check number of digits",
                ZEL_ERR_NUMBER_NOT_REPRESENTABLE);
    if (decimal->index < zelDecimalMinIndex ||
            decimal->index > zelDecimalMaxIndex)
        return zelError_set(error, "check exponent",
                ZEL_ERR_NUMBER_NOT_REPRESENTABLE);

    if (hasOddIndex) {
        memmove(decimal->digits + 1, decimal->digits, decimal->numDigits);
        decimal->digits[0] = 0;
        decimal->numDigits++;
        decimal->index++;
    }
    if (decimal->numDigits % 2 != 0)
        decimal->digits[decimal->numDigits++] = 0;

    uint8_t exponent = (uint8_t) ((decimal->index - 2) / 2 +
            zelNumberExponentBias);
    uint32_t numPairs = decimal->numDigits / 2;
    bytes[1] = decimal->isNegative ? (uint8_t) ~exponent : exponent;
    for (uint32_t i = 0; i < numPairs; i++) {
        int pair = decimal->digits[2 * i] * 10 + decimal->digits[2 * i + 1];
        bytes[2 + i] = (uint8_t) (decimal->isNegative ? 101 - pair : pair + 1);
    }
    uint8_t length = (uint8_t) (1 + numPairs);
    if (decimal->isNegative && decimal->numDigits < zelDecimalMaxDigits)
        bytes[1 + length++] = zelNumberTerminator;
    bytes[0] = length;
    return 0;
}

//-----------------------------------------------------------------------------
// zelDecimal_decode()
//   A number's bytes become sign, digits and decimal-point index. Without
// mantissa bytes a positive number is zero and a negative one stands for
// -1 followed by 126 zeros.
//-----------------------------------------------------------------------------
int zelDecimal_decode(const VXLNumber *number, zelDecimal *decimal,
        zelErrorContext *error)
{
    const uint8_t *bytes = number->bytes;
    uint8_t length = bytes[0];

    if (length < 1 || length > zelNumberMaxLength)
        return zelError_set(error, "check mantissa length",
                ZEL_ERR_INVALID_VXL_NUMBER);
    decimal->isNegative = !(bytes[1] & zelNumberPositiveBit);
    uint8_t exponent = decimal->isNegative ? (uint8_t) ~bytes[1] : bytes[1];
    if (length == 1) {
        if (decimal->isNegative) {
            decimal->digits[decimal->numDigits++] = 1;
            decimal->index = zelDecimalMaxIndex + 1;
        }
        return 0;
    }

    uint32_t numPairs = length - 1u;
    if (decimal->isNegative && bytes[length] == zelNumberTerminator)
        numPairs--;
    for (uint32_t i = 0; i < numPairs; i++) {
        int byte = bytes[2 + i];
        int pair = decimal->isNegative ? 101 - byte : byte - 1;
        if (pair < 0 || pair > 99)
            return zelError_set(error, "check mantissa digits",
                    ZEL_ERR_INVALID_VXL_NUMBER);
        decimal->digits[2 * i] = (uint8_t) (pair / 10);
        decimal->digits[2 * i + 1] = (uint8_t) (pair % 10);
    }
    decimal->numDigits = 2 * numPairs;
    decimal->index = 2 * (exponent - zelNumberExponentBias) + 2;

    // the digits of a pair that only pad the number are dropped
    uint32_t first = 0;
    while (first < decimal->numDigits && decimal->digits[first] == 0) {
        first++;
        decimal->index--;
    }
    while (decimal->numDigits > first &&
            decimal->digits[decimal->numDigits - 1] == 0)
        decimal->numDigits--;
    decimal->numDigits -= first;
    memmove(decimal->digits, decimal->digits + first, decimal->numDigits);
    return 0;
}

//-----------------------------------------------------------------------------
// zelDecimal_format()
//   Plain decimal text, never an exponent: "0." and zeros before a number
// below 1, zeros after the digits of a number beyond them.
//-----------------------------------------------------------------------------
size_t zelDecimal_format(const zelDecimal *decimal, char *text)
{
    size_t length = 0;

    if (decimal->numDigits == 0) {
        text[length++] = '0';
        return length;
    }
    if (decimal->isNegative)
        text[length++] = '-';
    if (decimal->index <= 0) {
        text[length++] = '0';
        text[length++] = '.';
        memset(text + length, '0', (size_t) -decimal->index);
        length += (size_t) -decimal->index;
    }
    for (uint32_t i = 0; i < decimal->numDigits; i++) {
        if (decimal->index > 0 && i == (uint32_t) decimal->index)
            text[length++] = '.';
        text[length++] = (char) ('0' + decimal->digits[i]);
    }
    if (decimal->index > (int) decimal->numDigits) {
        size_t numZeros = (size_t) decimal->index - decimal->numDigits;
        memset(text + length, '0', numZeros);
        length += numZeros;
    }
    return length;
}

}  // namespace

//-----------------------------------------------------------------------------
// zelConvert_textToNumber()
//   Single-byte text of up to 172 bytes, or UTF-16 text of up to 344.
//-----------------------------------------------------------------------------
int zelConvert_textToNumber(const zelBytes *text, const zelEnv *env,
        VXLNumber *number, zelErrorContext *error)
{
    char narrow[ZEL_NUMBER_AS_TEXT_CHARS];
    const char *scanned = text->ptr;
    uint32_t length = text->length;
    zelDecimal decimal;

    if (env->charsetId == ZEL_CHARSET_ID_UTF16) {
        if (length > zelDecimalMaxUtf16Bytes)
            return zelError_set(error, "check length",
                    ZEL_ERR_NUMBER_TEXT_TOO_LONG);
        if (zelDecimal_narrowUtf16(text->ptr, length, narrow, error) < 0)
            return -1;
        scanned = narrow;
        length /= 2;
    } else if (length > zelDecimalMaxTextBytes) {
        return zelError_set(error, "check length",
                ZEL_ERR_NUMBER_TEXT_TOO_LONG);
    }
    if (zelDecimal_scan(scanned, length, &decimal, error) < 0)
        return -1;
    return zelDecimal_encode(&decimal, number, error);
}

//-----------------------------------------------------------------------------
// zelConvert_numberToText()
//   UTF-16 environments get the text as 16-bit units in the machine's byte
// order.
//-----------------------------------------------------------------------------
int zelConvert_numberToText(const VXLNumber *number, const zelEnv *env,
        zelBytes *text, zelErrorContext *error)
{
    char formatted[zelDecimalMaxWrittenLength];
    zelDecimal decimal;

    if (zelDecimal_decode(number, &decimal, error) < 0)
        return -1;
    size_t length = zelDecimal_format(&decimal, formatted);
    bool isUtf16 = (env->charsetId == ZEL_CHARSET_ID_UTF16);
    size_t needed = isUtf16 ? 2 * length : length;
    if (text->length < needed)
        return zelError_set(error, "check number to text size",
                ZEL_ERR_BUFFER_SIZE_TOO_SMALL, text->length);
    if (isUtf16)
        zelConvert_widenToUtf16(formatted, length, text->ptr);
    else
        memcpy(text->ptr, formatted, length);
    text->length = (uint32_t) needed;
    return 0;
}
