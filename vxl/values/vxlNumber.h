// Numbers: the 22-byte client format and the decimal form behind it.
//
// A number reaches callers as 22 bytes: a length byte (the count of the bytes
// that follow), an exponent byte and up to 20 base-100 mantissa bytes, with a
// terminator byte 102 after the mantissa of a negative number shorter than 20
// mantissa bytes. The value is sum(m[i] * 100^(E - i)) where, for positive
// numbers, m[i] = byte - 1 and E = exponent byte - 193; negative numbers
// invert the exponent byte and store m[i] as 101 - byte. Zero is 1, 128.
// Except for the length byte the format sorts like the values it holds.
//
// Inside the library a number is a VxlDecimal: its significant digits and
// the position of the decimal point. That form is canonical (no leading or
// trailing zero digits) and converts losslessly to and from the 22-byte
// format and canonical decimal text, so the database can store NUMBER values
// either way. It keeps up to 40 significant digits, 39 when the point index
// is odd: digits are paired from the decimal point, so the first mantissa
// byte then holds a single digit.
#ifndef VXL_NUMBER_H
#define VXL_NUMBER_H

#include "vxl.h"

#include <cstddef>
#include <cstdint>

inline constexpr int VXL_NUMBER_MAX_DIGITS = 40;
// Range of VxlDecimal::pointIndex: 1e-130 <= |value| < 1e126.
inline constexpr int VXL_NUMBER_MIN_POINT = -129;
inline constexpr int VXL_NUMBER_MAX_POINT = 126;
// Longest canonical text: "-0." + 129 zeros + 40 digits.
inline constexpr size_t VXL_NUMBER_TEXT_MAX = 172;

// Outcome of a conversion; the public functions turn a failure into the
// matching error below.
enum class VxlNumberStatus { ok, malformed, overflow, notANumber, badText };

#define VXL_ERR_NUMBER_MALFORMED      1850, "number is malformed"
#define VXL_ERR_NUMBER_OVERFLOW       1851, "numeric overflow: the value does not fit into %s"
#define VXL_ERR_NUMBER_NAN            1852, "NaN cannot be converted to a number"
#define VXL_ERR_NUMBER_TEXT           1853, "text is not a number"
#define VXL_ERR_NUMBER_SIZE           1854, "%u is not a valid size of %s"
#define VXL_ERR_NUMBER_SIGN_FLAG      1855, "sign flag %u is not valid"

// value = 0.d[0] d[1] ... d[count-1] x 10^pointIndex. Zero has count 0,
// pointIndex 0 and negative false; otherwise d[0] and d[count-1] are nonzero.
struct VxlDecimal {
    bool negative;
    int16_t pointIndex;
    uint8_t count;
    uint8_t digits[VXL_NUMBER_MAX_DIGITS];
};

// Decodes 22-byte number bytes; any byte sequence the format cannot produce
// gives malformed.
VxlNumberStatus vxlDecimal_decode(const uint8_t *bytes, VxlDecimal *out);

// Encodes into exactly VXL_NUMBER_SIZE bytes (unused trailing bytes zeroed,
// so equal values have equal bytes).
void vxlDecimal_encode(const VxlDecimal *value, uint8_t *bytes);

// Builds a canonical decimal from ASCII digits of 0.digits x 10^pointIndex
// (leading and trailing zeros allowed): rounds half away from zero to the
// digits the format holds, gives zero below 1e-130 in magnitude (rounding to
// 1e-130 from half of it) and overflow from 1e126.
VxlNumberStatus vxlDecimal_fromDigits(bool negative, const char *digits, size_t count,
                                      int64_t pointIndex, VxlDecimal *out);

// Parses decimal text: an optional sign, digits with an optional '.', and an
// optional exponent ('e' or 'E', optional sign, digits). Rounds as
// vxlDecimal_fromDigits does; anything else is badText.
VxlNumberStatus vxlDecimal_parse(const char *text, size_t length, VxlDecimal *out);

// Writes canonical text without exponent ("-0.0015", "123.45", "0") into
// at least VXL_NUMBER_TEXT_MAX bytes; returns the length (no terminator).
size_t vxlDecimal_format(const VxlDecimal *value, char *text);

// Integers convert exactly; a fraction is truncated toward zero when
// converting to an integer, and a value outside the target's range is
// overflow.
void vxlDecimal_fromInt64(int64_t value, VxlDecimal *out);
void vxlDecimal_fromUint64(uint64_t value, VxlDecimal *out);
VxlNumberStatus vxlDecimal_toInt64(const VxlDecimal *value, int64_t *out);
VxlNumberStatus vxlDecimal_toUint64(const VxlDecimal *value, uint64_t *out);

// dividend / divisor, rounded half away from zero to the digits a number
// holds; notANumber for a zero divisor, overflow from 1e126, zero below
// 1e-130.
VxlNumberStatus vxlDecimal_divide(const VxlDecimal *dividend, const VxlDecimal *divisor,
                                  VxlDecimal *out);

// a + b, rounded as vxlDecimal_fromDigits rounds; overflow from 1e126.
VxlNumberStatus vxlDecimal_add(const VxlDecimal *a, const VxlDecimal *b, VxlDecimal *out);

// A binary real becomes the shortest decimal that reads back as the same
// real (ties broken toward the exact value): 0.1 is 0.1, not the 55 digits of
// the double nearest to it. NaN is notANumber, infinities and
// magnitudes from 1e126 overflow; magnitudes below 1e-130 are
// rounded correctly to zero or 1e-130.
VxlNumberStatus vxlDecimal_fromDouble(double value, VxlDecimal *out);
VxlNumberStatus vxlDecimal_fromFloat(float value, VxlDecimal *out);

// A decimal becomes the nearest real (round half to even); beyond the real's
// range it is overflow, below it the nearest real is zero.
VxlNumberStatus vxlDecimal_toDouble(const VxlDecimal *value, double *out);
VxlNumberStatus vxlDecimal_toFloat(const VxlDecimal *value, float *out);

#endif // VXL_NUMBER_H
