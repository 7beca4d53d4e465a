// vxlNumberArith.cpp - the quotient of two decimals, by long division to
// more digits than a number keeps and then rounded as every number is.
#include "vxlNumber.h"

#include <cstring>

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
