// Conversions between decimals and binary integers and reals.
#include "vxlNumber.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// The largest 64-bit value, 18446744073709551615, has 20 digits.
constexpr int UINT64_DIGITS = 20;

// Fills the buffer from its right end, lowest digit first. The digit count doubles as the point
// index, which makes the value whole; 0 yields no digits and so becomes canonical zero.
void fromMagnitude(bool negative, uint64_t magnitude, VxlDecimal *out)
{
    char digits[UINT64_DIGITS];
    int count = 0;
    for (uint64_t rest = magnitude; rest != 0; rest /= 10)
        digits[UINT64_DIGITS - 1 - count++] = static_cast<char>('0' + rest % 10);
    // Cannot fail or round: at most 20 digits with an index of at most 20 lie well within the
    // format. The status is read only by the assert, hence the attribute for builds without it.
    [[maybe_unused]] const VxlNumberStatus status = vxlDecimal_fromDigits(
        negative, digits + UINT64_DIGITS - count, static_cast<size_t>(count), count, out);
    assert(status == VxlNumberStatus::ok);
}

// The integer part's magnitude; overflow above 2^64 - 1.
VxlNumberStatus integerMagnitude(const VxlDecimal *value, uint64_t *out)
{
    *out = 0;
    // The magnitude is below 1, so 0.9 truncates to 0. Zero itself has index 0 and ends here too.
    if (value->pointIndex <= 0)
        return VxlNumberStatus::ok;
    if (value->pointIndex > UINT64_DIGITS)
        return VxlNumberStatus::overflow;
    uint64_t magnitude = 0;
    // Stopping at the point index cuts off the fraction. Past the stored digits zeros are
    // supplied, since 1500 is kept as 15 with index 4.
    for (int i = 0; i < value->pointIndex; i++) {
        const uint64_t digit = i < value->count ? value->digits[i] : 0;
        // Tested before multiplying, as unsigned arithmetic would wrap silently. After
        // 1844674407370955161 a digit 5 still passes and a digit 6 is overflow.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return VxlNumberStatus::overflow;
        magnitude = magnitude * 10 + digit;
    }
    *out = magnitude;
    return VxlNumberStatus::ok;
}

// Shortest round-trip digits from the standard library, which also breaks
// ties toward the exact binary value.
template <typename Real>
VxlNumberStatus fromReal(Real value, VxlDecimal *out)
{
    // Handled before the text conversion, which would write letters that the parser reports as bad
    // text.
    if (std::isnan(value))
        return VxlNumberStatus::notANumber;
    if (std::isinf(value))
        return VxlNumberStatus::overflow;
    // Below the smallest magnitude the shortest digits are themselves
    // rounded; round the exact value to the last representable place instead.
    if (static_cast<double>(std::fabs(value)) < 1e-130) {
        // Holds "-0." and 130 decimals, the place of 1e-130. Both zeros take this path as well,
        // and the parser drops the sign of negative zero.
        char fixed[4 - VXL_NUMBER_MIN_POINT + 1];
        const auto result = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed,
                                          1 - VXL_NUMBER_MIN_POINT);
        return vxlDecimal_parse(fixed, static_cast<size_t>(result.ptr - fixed), out);
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    return vxlDecimal_parse(text, static_cast<size_t>(result.ptr - text), out);
}

// Writes the digits as a whole number with an exponent and lets the standard library round once,
// directly to the target type. Going through double for a float could round twice.
template <typename Real>
VxlNumberStatus toReal(const VxlDecimal *value, Real *out)
{
    if (value->count == 0) {
        *out = 0;
        return VxlNumberStatus::ok;
    }
    // "ddd...e-nnn": no point, so no locale and no rounding before ours.
    char text[VXL_NUMBER_MAX_DIGITS + 16];
    size_t length = 0;
    if (value->negative)
        text[length++] = '-';
    for (int i = 0; i < value->count; i++)
        text[length++] = static_cast<char>('0' + value->digits[i]);
    text[length++] = 'e';
    // The digits stand for a whole number here, so the exponent is the index less the count:
    // 123.45 becomes 12345e-2. The longest exponent is -169, which the 16 spare bytes hold along
    // with the sign and the e.
    length = static_cast<size_t>(std::to_chars(text + length, text + sizeof text, value->pointIndex - value->count).ptr - text);
    Real real = 0;
    const auto result = std::from_chars(text, text + length, real);
    // The same code reports too large and too small, and the point index tells them apart. For a
    // float, 1e39 has index 40 and is overflow, while 1e-50 has index -49 and becomes a zero of
    // the same sign.
    if (result.ec == std::errc::result_out_of_range) {
        if (value->pointIndex > 0)
            return VxlNumberStatus::overflow;
        real = value->negative ? -Real(0) : Real(0);
    }
    *out = real;
    return VxlNumberStatus::ok;
}

}  // namespace

void vxlDecimal_fromInt64(int64_t value, VxlDecimal *out)
{
    // The magnitude of INT64_MIN only exists as an unsigned number.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    fromMagnitude(value < 0, magnitude, out);
}

void vxlDecimal_fromUint64(uint64_t value, VxlDecimal *out)
{
    fromMagnitude(false, value, out);
}

VxlNumberStatus vxlDecimal_toInt64(const VxlDecimal *value, int64_t *out)
{
    uint64_t magnitude = 0;
    if (const VxlNumberStatus status = integerMagnitude(value, &magnitude); status != VxlNumberStatus::ok)
        return status;
    // The negative range reaches one further: 9223372036854775808 is allowed with a minus sign
    // only.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (value->negative ? 1 : 0);
    if (magnitude > limit)
        return VxlNumberStatus::overflow;
    // The magnitude of INT64_MIN does not fit into int64_t, so it cannot be cast and then negated
    // and gets a branch of its own.
    if (!value->negative)
        *out = static_cast<int64_t>(magnitude);
    else if (magnitude == limit)
        *out = std::numeric_limits<int64_t>::min();
    else
        *out = -static_cast<int64_t>(magnitude);
    return VxlNumberStatus::ok;
}

VxlNumberStatus vxlDecimal_toUint64(const VxlDecimal *value, uint64_t *out)
{
    uint64_t magnitude = 0;
    if (const VxlNumberStatus status = integerMagnitude(value, &magnitude); status != VxlNumberStatus::ok)
        return status;
    // The fraction is already gone, so -0.5 converts to 0 and only values from -1 down are
    // refused.
    if (value->negative && magnitude != 0)
        return VxlNumberStatus::overflow;
    *out = magnitude;
    return VxlNumberStatus::ok;
}

VxlNumberStatus vxlDecimal_fromDouble(double value, VxlDecimal *out)
{
    // Below 2^53 every whole number is a double, so none but its own digits
    // reads back as it: the integer needs no search for the shortest form.
    constexpr double exactIntegers = 9007199254740992.0;
    // NaN and infinities fail the comparison and go on to fromReal, so the cast to int64_t only
    // sees values it can hold.
    if (value != 0 && std::fabs(value) < exactIntegers && std::trunc(value) == value) {
        vxlDecimal_fromInt64(static_cast<int64_t>(value), out);
        return VxlNumberStatus::ok;
    }
    return fromReal(value, out);
}

// Must not be widened to double first: the shortest digits of the float 0.1 are 0.1, but those of
// the same value as a double are 0.10000000149011612.
VxlNumberStatus vxlDecimal_fromFloat(float value, VxlDecimal *out)
{
    return fromReal(value, out);
}

VxlNumberStatus vxlDecimal_toDouble(const VxlDecimal *value, double *out)
{
    return toReal(value, out);
}

VxlNumberStatus vxlDecimal_toFloat(const VxlDecimal *value, float *out)
{
    return toReal(value, out);
}
