// zelConvertDateTime.cpp - dates and timestamps: as milliseconds since
// 1970-01-01 00:00:00 UTC, measured from the environment's base dates by
// the client library's date arithmetic, and as zelTimestamp records.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "zelConvert.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelVxl.h"

namespace {

// Converts dates and timestamps between three forms: a double of milliseconds, the library's
// descriptors, and the plain VXLDate and zelTimestamp records. The millisecond functions work
// through a day-second interval, subtracted from or added to the environment's base date for the
// database type. The VXLDate functions build a temporary timestamp descriptor and reuse that same
// path, while the zelTimestamp functions read or build a descriptor directly. Steps that can fail
// are chained with ||, so the first failure ends the chain and -1 is returned.
constexpr int64_t zelMsPerSecond = 1000;
constexpr int64_t zelMsPerMinute = 60 * zelMsPerSecond;
constexpr int64_t zelMsPerHour = 60 * zelMsPerMinute;
constexpr int64_t zelMsPerDay = 24 * zelMsPerHour;
constexpr int32_t zelNsPerMs = 1000000;

// the milliseconds whose days still fit the 32-bit day count of an interval
constexpr double zelMsLimit = 2147483647.0 * (double) zelMsPerDay;

// A descriptor a conversion needs for itself; it is freed on every path.
template <typename T>
class zelTempDescriptor {
public:
    explicit zelTempDescriptor(uint32_t type) : type(type) {}
    // Two copies would hold the same pointer and free the descriptor twice.
    zelTempDescriptor(const zelTempDescriptor &) = delete;
    zelTempDescriptor &operator=(const zelTempDescriptor &) = delete;
    ~zelTempDescriptor()
    {
        // The pointer is still null when allocation failed or an earlier step returned first.
        if (ptr)
            zelVxl_descriptorFree(ptr, type);
    }

    // Call it once per object: a second call would overwrite ptr and lose the first descriptor.
    int allocate(const zelEnv *env, const char *action,
            zelErrorContext *error)
    {
        void *descriptor;
        if (zelVxl_descriptorAlloc(env->handle, &descriptor, type, action,
                error) < 0)
            return -1;
        // Set only after success, so the destructor never sees an uninitialized pointer.
        ptr = static_cast<T *>(descriptor);
        return 0;
    }

    T *ptr = nullptr;

private:
    // Kept because freeing needs the same type the descriptor was allocated with.
    uint32_t type;
};

}  // namespace

//-----------------------------------------------------------------------------
// zelConvert_timestampToMs()
//   The value's distance from the base date of its kind; what is below a
// millisecond is dropped.
//-----------------------------------------------------------------------------
int zelConvert_timestampToMs(const VXLDateTime *descriptor,
        uint32_t dbTypeNum, zelEnv *env, double *ms, zelErrorContext *error)
{
    zelTempDescriptor<VXLInterval> interval(VXL_DTYPE_INTERVAL_DS);
    // The unit constants are 64 bits wide, so the products below are computed in 64 bits although
    // these are not. The value in fseconds counts nanoseconds, and integer division cuts it to
    // milliseconds: 1999999 becomes 1.
    int32_t days, hours, minutes, seconds, fseconds;
    void *baseDate;

    // The order matters: the subtraction needs both the base date and an allocated interval, and
    // the components can be read only from its result.
    if (zelEnv_getBaseDate(env, dbTypeNum, &baseDate, error) < 0 ||
            interval.allocate(env, "alloc interval", error) < 0 ||
            zelVxl_dateTimeSubtract(env->handle, descriptor,
                    static_cast<VXLDateTime *>(baseDate), interval.ptr,
                    error) < 0 ||
            zelVxl_intervalGetDaySecond(interval.ptr, &days, &hours,
                    &minutes, &seconds, &fseconds, error) < 0)
        return -1;
    *ms = (double) (days * zelMsPerDay + hours * zelMsPerHour +
            minutes * zelMsPerMinute + seconds * zelMsPerSecond +
            fseconds / zelNsPerMs);
    return 0;
}

//-----------------------------------------------------------------------------
// zelConvert_msToTimestamp()
//   The milliseconds are split by truncating divisions, so every component
// carries their sign, and added to the base date. A value that is not a
// number or whose days do not fit an interval is no date.
//-----------------------------------------------------------------------------
int zelConvert_msToTimestamp(double ms, uint32_t dbTypeNum, zelEnv *env,
        VXLDateTime *descriptor, zelErrorContext *error)
{
    zelTempDescriptor<VXLInterval> interval(VXL_DTYPE_INTERVAL_DS);
    void *baseDate;

    if (zelEnv_getBaseDate(env, dbTypeNum, &baseDate, error) < 0)
        return -1;
    // Written as a negated "less than" because every comparison with NaN is false, so NaN is
    // refused here along with infinities and values that are too large. It must come before the
    // casts below, which would otherwise be undefined for such values.
    if (!(std::fabs(ms) < zelMsLimit))
        return zelError_set(error, "split milliseconds",
                ZEL_ERR_INVALID_DATE);
    int64_t whole = (int64_t) ms;
    // Keeps the part below a millisecond, with the sign of ms, for the nanoseconds.
    double fraction = ms - (double) whole;
    // For ms = -90061001.5, whole is -90061001 and fraction -0.5; the steps give -1 day, -1 hour,
    // -1 minute, -1 second and a rest of -1, and then -1500000 nanoseconds.
    int32_t days = (int32_t) (whole / zelMsPerDay);
    int64_t rest = whole % zelMsPerDay;
    int32_t hours = (int32_t) (rest / zelMsPerHour);
    rest %= zelMsPerHour;
    int32_t minutes = (int32_t) (rest / zelMsPerMinute);
    rest %= zelMsPerMinute;
    int32_t seconds = (int32_t) (rest / zelMsPerSecond);
    rest %= zelMsPerSecond;
    // The magnitude stays below 1000 milliseconds, so the nanoseconds stay below 1000000000 and
    // fit 32 bits.
    int32_t fseconds = (int32_t) (((double) rest + fraction) * zelNsPerMs);

    if (interval.allocate(env, "alloc interval", error) < 0 ||
            zelVxl_intervalSetDaySecond(interval.ptr, days, hours, minutes,
                    seconds, fseconds, error) < 0)
        return -1;
    return zelVxl_dateTimeIntervalAdd(env->handle,
            static_cast<VXLDateTime *>(baseDate), interval.ptr, descriptor,
            error);
}

// The descriptor is built with zero fractional seconds and no time zone text, then measured like
// any other timestamp.
int zelConvert_dateToMs(const VXLDate *date, zelEnv *env, double *ms,
        zelErrorContext *error)
{
    zelTempDescriptor<VXLDateTime> timestamp(VXL_DTYPE_TIMESTAMP);

    if (timestamp.allocate(env, "alloc timestamp", error) < 0 ||
            zelVxl_dateTimeConstruct(env->handle, timestamp.ptr, date->year,
                    date->month, date->day, date->hour, date->minute,
                    date->second, 0, nullptr, 0, error) < 0)
        return -1;
    // The type number must match the descriptor's kind, because it selects the base date to
    // subtract.
    return zelConvert_timestampToMs(timestamp.ptr, ZEL_DB_TYPE_TIMESTAMP, env,
            ms, error);
}

int zelConvert_msToDate(double ms, zelEnv *env, VXLDate *date,
        zelErrorContext *error)
{
    zelTempDescriptor<VXLDateTime> timestamp(VXL_DTYPE_TIMESTAMP);
    // The library call needs a place for the fraction, but VXLDate has no field to take it, so it
    // is dropped.
    uint32_t fsecond;

    if (timestamp.allocate(env, "alloc timestamp", error) < 0 ||
            zelConvert_msToTimestamp(ms, ZEL_DB_TYPE_TIMESTAMP, env,
                    timestamp.ptr, error) < 0 ||
            zelVxl_dateTimeGetDate(env->handle, timestamp.ptr, &date->year,
                    &date->month, &date->day, error) < 0 ||
            zelVxl_dateTimeGetTime(env->handle, timestamp.ptr, &date->hour,
                    &date->minute, &date->second, &fsecond, error) < 0)
        return -1;
    return 0;
}

int zelConvert_timestampFromVxl(const VXLDateTime *descriptor,
        bool withTimeZone, const zelEnv *env, zelTimestamp *timestamp,
        zelErrorContext *error)
{
    if (zelVxl_dateTimeGetDate(env->handle, descriptor, &timestamp->year,
            &timestamp->month, &timestamp->day, error) < 0 ||
            zelVxl_dateTimeGetTime(env->handle, descriptor, &timestamp->hour,
                    &timestamp->minute, &timestamp->second,
                    &timestamp->fsecond, error) < 0)
        return -1;
    // The offsets are cleared so that the record does not keep values from an earlier use.
    if (!withTimeZone) {
        timestamp->tzHourOffset = 0;
        timestamp->tzMinuteOffset = 0;
        return 0;
    }
    return zelVxl_dateTimeGetTimeZoneOffset(env->handle, descriptor,
            &timestamp->tzHourOffset, &timestamp->tzMinuteOffset, error);
}

//-----------------------------------------------------------------------------
// zelConvert_timestampToVxl()
//   The offset goes to the library as text in the environment's character
// set: one sign, which is '-' when either part is negative, then the
// magnitudes of both parts.
//-----------------------------------------------------------------------------
int zelConvert_timestampToVxl(const zelTimestamp *timestamp,
        bool withTimeZone, const zelEnv *env, VXLDateTime *descriptor,
        zelErrorContext *error)
{
    // Each character takes two bytes in UTF-16, hence the doubled size.
    char offset[16], wideOffset[2 * sizeof(offset)];
    const char *timeZone = nullptr;
    size_t timeZoneLength = 0;

    if (withTimeZone) {
        // Both parts are tested because an offset of 0 hours and -30 minutes must become "-00:30";
        // the hour alone would give a plus sign.
        char sign = (timestamp->tzHourOffset >= 0 &&
                timestamp->tzMinuteOffset >= 0) ? '+' : '-';
        timeZone = offset;
        timeZoneLength = (size_t) snprintf(offset, sizeof(offset),
                "%c%.2d:%.2d", sign, abs(timestamp->tzHourOffset),
                abs(timestamp->tzMinuteOffset));
        if (env->charsetId == ZEL_CHARSET_ID_UTF16) {
            zelConvert_widenToUtf16(offset, timeZoneLength, wideOffset);
            timeZone = wideOffset;
            // The length is counted in bytes: "-05:30" has 6 as single bytes and 12 as UTF-16.
            timeZoneLength *= 2;
        }
    }
    // Without a time zone the text stays null with length 0.
    return zelVxl_dateTimeConstruct(env->handle, descriptor, timestamp->year,
            timestamp->month, timestamp->day, timestamp->hour,
            timestamp->minute, timestamp->second, timestamp->fsecond,
            timeZone, timeZoneLength, error);
}

void zelConvert_dateToTimestamp(const VXLDate *date, zelTimestamp *timestamp)
{
    timestamp->year = date->year;
    timestamp->month = date->month;
    timestamp->day = date->day;
    timestamp->hour = date->hour;
    timestamp->minute = date->minute;
    timestamp->second = date->second;
    timestamp->fsecond = 0;
    timestamp->tzHourOffset = 0;
    timestamp->tzMinuteOffset = 0;
}

// The fraction and the time zone offset are dropped; the clock fields are copied as they stand,
// without shifting them to UTC.
void zelConvert_timestampToDate(const zelTimestamp *timestamp, VXLDate *date)
{
    date->year = timestamp->year;
    date->month = timestamp->month;
    date->day = timestamp->day;
    date->hour = timestamp->hour;
    date->minute = timestamp->minute;
    date->second = timestamp->second;
}
