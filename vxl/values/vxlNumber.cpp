// The 22-byte number format and canonical decimal text.
#include "vxlNumber.h"

#include <cassert>
#include <cstring>

namespace {

// Zero shares its second byte with 1e-130, which is stored as 2, 128, 2. The length byte of 1 is
// what tells zero apart, so the decoder tests the length before it reads 128 as an exponent.
constexpr uint8_t ZERO_EXPONENT = 128;
constexpr uint8_t EXPONENT_BIAS = 193;
// One above 101, the largest byte a negative pair can give (pair 0), so it cannot be mistaken for
// digits. It also makes -1 (62, 100, 102) sort above -1.01 (62, 100, 100, 102).
constexpr uint8_t NEGATIVE_TERMINATOR = 102;
constexpr int MAX_MANTISSA_BYTES = 20;

// Leaves the digits array as it was, so readers must go by count and not look at digits of a zero.
void setZero(VxlDecimal *out)
{
    out->negative = false;
    out->pointIndex = 0;
    out->count = 0;
}

}  // namespace

// Refuses everything the encoder cannot produce: a bad length, a mantissa
// byte outside 0..99 after unbiasing, a zero pair at either end of the
// mantissa, a negative number whose terminator is missing or misplaced.
VxlNumberStatus vxlDecimal_decode(const uint8_t *bytes, VxlDecimal *out)
{
    // The length is checked before any other byte is read. With at most 21 it keeps the reads
    // within the 22 bytes and the pairs within their array.
    const int length = bytes[0];
    if (length < 1 || length > MAX_MANTISSA_BYTES + 1)
        return VxlNumberStatus::malformed;
    const uint8_t exponentByte = bytes[1];
    if (length == 1) {
        if (exponentByte != ZERO_EXPONENT)
            return VxlNumberStatus::malformed;
        setZero(out);
        return VxlNumberStatus::ok;
    }
    // Positive exponent bytes run from 128 to 255; inverting them for negative numbers clears the
    // top bit, which therefore serves as the sign.
    const bool negative = (exponentByte & 0x80) == 0;
    const uint8_t *mantissa = bytes + 2;
    int mantissaBytes = length - 1;
    // The terminator is counted in the length byte but is not a digit pair. It may be absent only
    // when 20 mantissa bytes leave no room for it.
    if (negative) {
        if (mantissa[mantissaBytes - 1] == NEGATIVE_TERMINATOR)
            mantissaBytes--;
        else if (mantissaBytes != MAX_MANTISSA_BYTES)
            return VxlNumberStatus::malformed;
        if (mantissaBytes == 0)
            return VxlNumberStatus::malformed;
    }
    // The cast after ~ is needed because the operand is promoted to int: byte 62 inverts to -63 as
    // an int but to 193 as a byte, which gives exponent 0.
    const int exponent = (negative ? static_cast<uint8_t>(~exponentByte) : exponentByte) - EXPONENT_BIAS;

    uint8_t pairs[MAX_MANTISSA_BYTES];
    for (int i = 0; i < mantissaBytes; i++) {
        // Pair 1 is byte 2 in a positive number and byte 100 in a negative one. A terminator in
        // the middle of the mantissa comes out as -1 and is refused below.
        const int pair = negative ? 101 - mantissa[i] : mantissa[i] - 1;
        if (pair < 0 || pair > 99)
            return VxlNumberStatus::malformed;
        pairs[i] = static_cast<uint8_t>(pair);
    }
    // A zero pair at either end would be a second spelling of the same value, and equal values
    // must have equal bytes. The digit loop below also relies on both ends being nonzero.
    if (pairs[0] == 0 || pairs[mantissaBytes - 1] == 0)
        return VxlNumberStatus::malformed;

    // The point index for a first pair with two digits; a single-digit first pair lowers it by
    // one. For 123.45 the bytes 194, 2, 24, 46 give exponent 1 and index 4, then the pair 01 drops
    // its leading zero and leaves index 3 with digits 12345.
    int pointIndex = 2 * exponent + 2;
    int count = 0;
    for (int i = 0; i < mantissaBytes; i++) {
        const uint8_t high = pairs[i] / 10;
        if (i > 0 || high != 0)
            out->digits[count++] = high;
        else
            pointIndex--;
        out->digits[count++] = pairs[i] % 10;
    }
    // The last pair is nonzero, so at most one trailing zero can be left and count stays at least
    // 1.
    if (out->digits[count - 1] == 0)
        count--;
    out->negative = negative;
    out->pointIndex = static_cast<int16_t>(pointIndex);
    out->count = static_cast<uint8_t>(count);
    return VxlNumberStatus::ok;
}

void vxlDecimal_encode(const VxlDecimal *value, uint8_t *bytes)
{
    memset(bytes, 0, VXL_NUMBER_SIZE);
    if (value->count == 0) {
        bytes[0] = 1;
        bytes[1] = ZERO_EXPONENT;
        return;
    }
    // Within this range the exponent byte runs from 128 (index -129) to 255 (index 126). One step
    // further would wrap it and flip the sign bit.
    assert(value->pointIndex >= VXL_NUMBER_MIN_POINT && value->pointIndex <= VXL_NUMBER_MAX_POINT);

    // Pair digits around the decimal point: an odd point index puts a single
    // digit into the first mantissa byte.
    uint8_t digits[VXL_NUMBER_MAX_DIGITS + 2];
    int count = 0;
    int pointIndex = value->pointIndex;
    // Compared with 0 and not 1, because the remainder of a negative odd index is -1 in C++.
    // Adding one also makes the index even, so the division by 2 below is exact for negative
    // values too.
    if (pointIndex % 2 != 0) {
        digits[count++] = 0;
        pointIndex++;
    }
    memcpy(digits + count, value->digits, value->count);
    count += value->count;
    // Completes the last pair. Together with the leading zero above this is why the buffer has two
    // bytes more than the digit limit.
    if (count % 2 != 0)
        digits[count++] = 0;

    const int mantissaBytes = count / 2;
    assert(mantissaBytes <= MAX_MANTISSA_BYTES);
    // Inverse of the decoder's index: 0.0015 has digits 15 and index -2, so the byte is 193 - 1 -
    // 1 = 191, and 15 x 100^-2 is the value.
    const uint8_t exponentByte = static_cast<uint8_t>(EXPONENT_BIAS + pointIndex / 2 - 1);
    bytes[1] = value->negative ? static_cast<uint8_t>(~exponentByte) : exponentByte;
    for (int i = 0; i < mantissaBytes; i++) {
        const int pair = digits[2 * i] * 10 + digits[2 * i + 1];
        bytes[2 + i] = static_cast<uint8_t>(value->negative ? 101 - pair : pair + 1);
    }
    int length = 1 + mantissaBytes;
    // The length does not count its own byte, so the next free position is 1 + length. For -1 this
    // gives 3, 62, 100, 102.
    if (value->negative && mantissaBytes < MAX_MANTISSA_BYTES)
        bytes[1 + length++] = NEGATIVE_TERMINATOR;
    bytes[0] = static_cast<uint8_t>(length);
}

VxlNumberStatus vxlDecimal_fromDigits(bool negative, const char *digits, size_t count,
                                      int64_t pointIndex, VxlDecimal *out)
{
    size_t first = 0;
    while (first < count && digits[first] == '0')
        first++;
    // Each leading zero dropped moves the point one place: 0.00123 x 10^2 becomes 0.123 x 10^0.
    // Trailing zeros can go without any change to the index.
    pointIndex -= static_cast<int64_t>(first);
    size_t end = count;
    while (end > first && digits[end - 1] == '0')
        end--;
    // Set before any early return: all-zero input and values that round to zero both return with
    // this result, so zero never carries a sign.
    setZero(out);
    if (first == end)
        return VxlNumberStatus::ok;

    // Twenty mantissa bytes hold 40 digits when the point falls between
    // digit pairs, and 39 when the first byte holds a single digit.
    const size_t room = pointIndex % 2 == 0 ? VXL_NUMBER_MAX_DIGITS : VXL_NUMBER_MAX_DIGITS - 1;
    size_t kept = end - first;
    if (kept > room)
        kept = room;
    for (size_t i = 0; i < kept; i++)
        out->digits[i] = static_cast<uint8_t>(digits[first + i] - '0');
    // One digit decides, since half rounds away from zero whatever follows a 5.
    if (first + kept < end && digits[first + kept] >= '5') {
        size_t i = kept;
        // A carry turns trailing nines into zeros. If all kept digits were nines the value becomes
        // a single 1 with the point one place higher, and one digit fits whether the new index is
        // odd or even.
        while (i > 0 && out->digits[i - 1] == 9)
            out->digits[--i] = 0;
        if (i == 0) {
            out->digits[0] = 1;
            kept = 1;
            pointIndex++;
        } else {
            out->digits[i - 1]++;
        }
    }
    // Cutting or carrying can leave zeros at the end. The first digit is nonzero, so the loop
    // stops there at the latest.
    while (out->digits[kept - 1] == 0)
        kept--;

    // Tested after rounding because a carry can raise the index from 126 to 127.
    if (pointIndex > VXL_NUMBER_MAX_POINT)
        return VxlNumberStatus::overflow;
    if (pointIndex < VXL_NUMBER_MIN_POINT) {
        // Below the smallest magnitude: 0.5e-130 and up round to 1e-130.
        if (pointIndex < VXL_NUMBER_MIN_POINT - 1 || out->digits[0] < 5)
            return VxlNumberStatus::ok;
        out->digits[0] = 1;
        kept = 1;
        pointIndex = VXL_NUMBER_MIN_POINT;
    }
    out->negative = negative;
    out->pointIndex = static_cast<int16_t>(pointIndex);
    out->count = static_cast<uint8_t>(kept);
    return VxlNumberStatus::ok;
}

VxlNumberStatus vxlDecimal_parse(const char *text, size_t length, VxlDecimal *out)
{
    // The exponent is clamped once it can no longer matter, so it cannot
    // overflow however many digits it has.
    constexpr int64_t EXPONENT_CLAMP = 1000000;
    size_t pos = 0;
    bool negative = false;
    if (pos < length && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';

    const size_t mantissaStart = pos;
    int64_t pointIndex = 0;
    bool seenPoint = false;
    bool anyDigit = false;
    for (; pos < length; pos++) {
        const char c = text[pos];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            // Counts the digits before the point, including leading zeros, which are taken off
            // again when the digits are gathered.
            if (!seenPoint)
                pointIndex++;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    // Refuses empty text, a lone sign and a lone point, while "5." and ".5" pass.
    if (!anyDigit)
        return VxlNumberStatus::badText;
    const size_t mantissaEnd = pos;

    int64_t exponent = 0;
    if (pos < length && (text[pos] == 'e' || text[pos] == 'E')) {
        pos++;
        bool negativeExponent = false;
        if (pos < length && (text[pos] == '-' || text[pos] == '+'))
            negativeExponent = text[pos++] == '-';
        const size_t exponentStart = pos;
        for (; pos < length && text[pos] >= '0' && text[pos] <= '9'; pos++) {
            if (exponent < EXPONENT_CLAMP)
                exponent = exponent * 10 + (text[pos] - '0');
        }
        if (pos == exponentStart)
            return VxlNumberStatus::badText;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (pos != length)
        return VxlNumberStatus::badText;

    // Gather the mantissa digits without the point; only the first 41
    // significant ones can affect the rounded result.
    char digits[VXL_NUMBER_MAX_DIGITS + 1];
    size_t count = 0;
    bool significant = false;
    for (size_t i = mantissaStart; i < mantissaEnd; i++) {
        const char c = text[i];
        if (c == '.')
            continue;
        // For "0.0015" the scan gives index 1 and the three zeros lower it to -2, leaving the
        // digits 15.
        if (!significant && c == '0') {
            pointIndex--;
            continue;
        }
        significant = true;
        // Digits beyond the buffer can be dropped without touching the index, since the scan has
        // already counted those before the point.
        if (count < sizeof digits)
            digits[count++] = c;
    }
    return vxlDecimal_fromDigits(negative, digits, count, pointIndex + exponent, out);
}

size_t vxlDecimal_format(const VxlDecimal *value, char *text)
{
    if (value->count == 0) {
        text[0] = '0';
        return 1;
    }
    size_t length = 0;
    if (value->negative)
        text[length++] = '-';
    const int pointIndex = value->pointIndex;
    // A magnitude below 1 needs "0." and one zero for each step of a negative index: index -2 with
    // digits 15 gives 0.0015.
    if (pointIndex <= 0) {
        text[length++] = '0';
        text[length++] = '.';
        for (int i = 0; i < -pointIndex; i++)
            text[length++] = '0';
    }
    for (int i = 0; i < value->count; i++) {
        // The point is written only when a digit follows it, so whole numbers end without one.
        if (i == pointIndex && pointIndex > 0)
            text[length++] = '.';
        text[length++] = static_cast<char>('0' + value->digits[i]);
    }
    // Restores the trailing zeros the canonical form leaves out: digits 15 with index 4 become
    // 1500.
    for (int i = value->count; i < pointIndex; i++)
        text[length++] = '0';
    assert(length <= VXL_NUMBER_TEXT_MAX);
    return length;
}
