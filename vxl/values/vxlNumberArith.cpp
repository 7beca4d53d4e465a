// vxlNumberArith.cpp - the sum and the quotient of two decimals: the sum
// digit by digit over both, the quotient by long division to more digits
// than a number keeps, each then rounded as every number is.
#include "vxlNumber.h"

#include <cstring>
#include <utility>

namespace {

// Quotient digits worked out before rounding: two beyond the 40 kept, so
// that rounding half away from zero sees the digit after the last one.
constexpr int QUOTIENT_DIGITS = VXL_NUMBER_MAX_DIGITS + 2;

// A remainder of the long division: `width` digits, most significant first,
// always below ten times the divisor.
struct Remainder {
    uint8_t digits[VXL_NUMBER_MAX_DIGITS + 1];
    int width;

    // Shifts one digit in at the right (the top digit is 0, as the
    // remainder is below the divisor when this is called).
    void push(uint8_t digit)
    {
        std::memmove(digits, digits + 1, static_cast<size_t>(width - 1));
        digits[width - 1] = digit;
    }

    bool zero() const
    {
        for (int i = 0; i < width; i++)
            if (digits[i])
                return false;
        return true;
    }

    // Compares with the divisor's digits, right-aligned.
    bool below(const uint8_t *divisor) const
    {
        for (int i = 0; i < width; i++)
            if (digits[i] != divisor[i])
                return digits[i] < divisor[i];
        return false;
    }

    void subtract(const uint8_t *divisor)
    {
        int borrow = 0;
        for (int i = width - 1; i >= 0; i--) {
            int d = digits[i] - divisor[i] - borrow;
            borrow = d < 0;
            digits[i] = static_cast<uint8_t>(d < 0 ? d + 10 : d);
        }
    }
};

} // namespace

VxlNumberStatus vxlDecimal_divide(const VxlDecimal *dividend, const VxlDecimal *divisor,
                                  VxlDecimal *out)
{
    if (divisor->count == 0)
        return VxlNumberStatus::notANumber;
    if (dividend->count == 0) {
        *out = VxlDecimal{};
        return VxlNumberStatus::ok;
    }
    // The divisor's digits as an integer B, one place wider than it; the
    // dividend's as an integer A followed by zeros. A / B is then
    // 0.q x 10^(dividend point - divisor point + divisor digits), q the
    // quotient digits of A x 10^k / B.
    Remainder r{};
    r.width = divisor->count + 1;
    uint8_t b[VXL_NUMBER_MAX_DIGITS + 1] = {};
    std::memcpy(b + 1, divisor->digits, divisor->count);
    char q[VXL_NUMBER_MAX_DIGITS * 2 + QUOTIENT_DIGITS];
    int produced = 0, significant = 0;
    for (int j = 0;; j++) {
        r.push(j < dividend->count ? dividend->digits[j] : 0);
        uint8_t digit = 0;
        while (!r.below(b)) {
            r.subtract(b);
            digit++;
        }
        q[produced++] = static_cast<char>('0' + digit);
        if (significant || digit)
            significant++;
        bool consumed = j + 1 >= dividend->count;
        if (consumed && (significant >= QUOTIENT_DIGITS || r.zero()))
            break;
    }
    int64_t point = static_cast<int64_t>(dividend->pointIndex) - divisor->pointIndex +
                    divisor->count;
    return vxlDecimal_fromDigits(dividend->negative != divisor->negative, q,
                                 static_cast<size_t>(produced), point, out);
}

namespace {

// Digits of |a| placed from the power 10^(top - 1) down.
void place(const VxlDecimal &a, int top, uint8_t *digits)
{
    std::memcpy(digits + (top - a.pointIndex), a.digits, a.count);
}

// Which magnitude is larger: -1, 0 or 1.
int compareMagnitudes(const uint8_t *a, const uint8_t *b, int length)
{
    int order = std::memcmp(a, b, static_cast<size_t>(length));
    return (order > 0) - (order < 0);
}

} // namespace

VxlNumberStatus vxlDecimal_add(const VxlDecimal *a, const VxlDecimal *b, VxlDecimal *out)
{
    if (a->count == 0 || b->count == 0) {
        *out = a->count == 0 ? *b : *a;
        return VxlNumberStatus::ok;
    }
    // Both aligned on the higher point, one digit of room for a carry.
    int top = a->pointIndex > b->pointIndex ? a->pointIndex : b->pointIndex;
    int length = 1 + top - (a->pointIndex < b->pointIndex ? a->pointIndex : b->pointIndex) +
                 VXL_NUMBER_MAX_DIGITS;
    uint8_t x[1 + VXL_NUMBER_MAX_POINT - VXL_NUMBER_MIN_POINT + 2 * VXL_NUMBER_MAX_DIGITS] = {};
    uint8_t y[sizeof x] = {};
    place(*a, top + 1, x);
    place(*b, top + 1, y);
    bool negative = a->negative;
    if (a->negative != b->negative && compareMagnitudes(x, y, length) < 0) {
        std::swap(x, y);
        negative = b->negative;
    }
    char digits[sizeof x];
    int carry = 0;
    for (int i = length - 1; i >= 0; i--) {
        int digit = a->negative == b->negative ? x[i] + y[i] + carry : x[i] - y[i] - carry;
        carry = digit >= 10 || digit < 0;
        digit += digit >= 10 ? -10 : digit < 0 ? 10 : 0;
        digits[i] = static_cast<char>('0' + digit);
    }
    return vxlDecimal_fromDigits(negative, digits, static_cast<size_t>(length), top + 1, out);
}
