// Intervals: day to second (a signed count of seconds and nanoseconds) and
// year to month (a signed count of months), each up to 999999999 days or
// years either way.
#ifndef VXL_INTERVAL_H
#define VXL_INTERVAL_H

#include "vxlDateTime.h"

#include <cstdint>

inline constexpr int64_t VXL_INTERVAL_MAX_DAYS = 999999999;
inline constexpr int64_t VXL_INTERVAL_MAX_YEARS = 999999999;

#define VXL_ERR_INTERVAL_DAYS         1820, "the interval is outside -999999999 to 999999999 days"
#define VXL_ERR_INTERVAL_YEARS        1821, "the interval is outside -999999999 to 999999999 years"

// seconds and nanoseconds never have opposite signs.
struct VXLInterval : VxlHandle {
    int64_t seconds = 0;     // day to second
    int32_t nanoseconds = 0; // day to second, -999999999..999999999
    int64_t months = 0;      // year to month
};

template <uint32_t Type>
struct VxlIntervalOf : VXLInterval {
    static constexpr uint32_t TYPE = Type;
};

// The kind of an interval descriptor type; none for other types.
const VxlKind *vxlInterval_kindOf(uint32_t type);

// A day-to-second interval from components of any sign and size; false
// when the sum is beyond the day range.
bool vxlInterval_fromDaySecond(int32_t days, int32_t hours, int32_t minutes, int32_t seconds,
                               int32_t nanoseconds, int64_t *totalSeconds, int32_t *totalNanoseconds);

// Splits a normalised day-to-second interval into components that all carry
// its sign, hours below 24, minutes and seconds below 60.
void vxlInterval_toDaySecond(int64_t totalSeconds, int32_t totalNanoseconds, int32_t *days,
                             int32_t *hours, int32_t *minutes, int32_t *seconds, int32_t *nanoseconds);

// Sums seconds and nanoseconds of any signs into the normalised form (the
// sum must fit into 64-bit seconds).
void vxlInterval_normalise(int64_t seconds, int64_t nanoseconds, int64_t *totalSeconds,
                           int32_t *totalNanoseconds);

#endif // VXL_INTERVAL_H
