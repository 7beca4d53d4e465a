// Dates and times: the civil calendar, time-zone offsets and the three
// timestamp descriptors (without time zone, with time zone, with local time
// zone).
//
// Dates follow the proleptic Gregorian calendar with astronomical years
// (year 0 is 1 BC) from -4712-01-01 to 9999-12-31. A timestamp without time
// zone is a wall-clock reading; the two time-zone kinds are instants, kept
// as UTC. A value with time zone also keeps its own offset; a value with
// local time zone is shown in the local time zone (vxlTimeZone_localOffset).
#ifndef VXL_DATE_TIME_H
#define VXL_DATE_TIME_H

#include "vxlInternal.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

static_assert(sizeof(VXLDate) == 8, "a DATE value takes 8 bytes of a buffer");

inline constexpr int VXL_YEAR_MIN = -4712;
inline constexpr int VXL_YEAR_MAX = 9999;
inline constexpr uint32_t VXL_NANOSECONDS_PER_SECOND = 1000000000;
inline constexpr int64_t VXL_SECONDS_PER_DAY = 86400;
// Offsets of time zones, in minutes east of UTC, reach 15:59 either way.
inline constexpr int VXL_TIME_ZONE_MAX_MINUTES = 15 * 60 + 59;

#define VXL_ERR_DATE_YEAR             1800, "year %d is not between -4712 and 9999"
#define VXL_ERR_DATE_MONTH            1801, "month %d is not between 1 and 12"
#define VXL_ERR_DATE_DAY              1802, "day %d is not a day of month %d of year %d"
#define VXL_ERR_DATE_HOUR             1803, "hour %d is not between 0 and 23"
#define VXL_ERR_DATE_MINUTE           1804, "minute %d is not between 0 and 59"
#define VXL_ERR_DATE_SECOND           1805, "second %d is not between 0 and 59"
#define VXL_ERR_DATE_FRACTION         1806, "fractional second %u is not between 0 and 999999999"
#define VXL_ERR_TIME_ZONE_TEXT        1807, "time zone text is not an offset of the form +hh:mm or -hh:mm"
#define VXL_ERR_TIME_ZONE_RANGE       1808, "time zone offset %c%02d:%02d is not between -15:59 and +15:59"
#define VXL_ERR_DATE_RANGE            1809, "the result is outside the dates from -4712-01-01 to 9999-12-31"
#define VXL_ERR_DATE_KINDS            1810, "a %s cannot be combined with a %s"
#define VXL_ERR_NO_TIME_ZONE          1811, "a %s has no time zone"

// ---- calendar -----------------------------------------------------------

// A date and wall-clock time; fsecond in nanoseconds.
struct VxlDateTimeFields {
    int year, month, day, hour, minute, second;
    uint32_t fsecond;
};

// A wall-clock reading and, when it has one, its offset from UTC.
struct VxlZonedFields {
    VxlDateTimeFields fields{};
    int offsetMinutes = 0;
    bool hasOffset = false;
};

bool vxlCivil_isLeapYear(int year);
int vxlCivil_daysInMonth(int year, int month);
// Days since 1970-01-01 (negative before it) of a valid date, and back.
int64_t vxlCivil_daysFromDate(int year, int month, int day);
void vxlCivil_dateFromDays(int64_t days, int *year, int *month, int *day);
// Seconds since 1970-01-01 00:00:00 of valid fields (fsecond not counted),
// and back.
int64_t vxlCivil_secondsFromFields(const VxlDateTimeFields &fields);
VxlDateTimeFields vxlCivil_fieldsFromSeconds(int64_t seconds, uint32_t fsecond);

// The wall-clock seconds of -4712-01-01 00:00:00 and 9999-12-31 23:59:59.
int64_t vxlCivil_firstSecond();
int64_t vxlCivil_lastSecond();

// ---- time zones ---------------------------------------------------------

enum class VxlTimeZoneStatus { ok, invalid, outOfRange };

// Parses "+hh:mm" or "-hh:mm" (one or two hour digits, minutes 00 to 59)
// into minutes east of UTC; an offset beyond 15:59 is outOfRange (and still
// stored, for the message).
VxlTimeZoneStatus vxlTimeZone_parse(const char *text, size_t length, int *offsetMinutes);

// The local time zone's offset in minutes east of UTC at an instant (UTC
// seconds since 1970). Every local-time-zone value asks this one function,
// so a session's own time zone replaces the process's here.
int vxlTimeZone_localOffset(int64_t utcSeconds);

// The instant at which the local wall clock reads wallSeconds; in a gap or an
// overlap of a daylight-saving change the offset before the change is used.
int64_t vxlTimeZone_localToUtc(int64_t wallSeconds);

// ---- descriptors ----------------------------------------------------------

struct VXLDateTime : VxlHandle {
    int64_t seconds = 0;       // wall clock without time zone, else UTC
    uint32_t nanoseconds = 0;  // 0..999999999
    int16_t offsetMinutes = 0; // with time zone: the value's own offset
};

template <uint32_t Type>
struct VxlDateTimeOf : VXLDateTime {
    static constexpr uint32_t TYPE = Type;
};

// The live timestamp descriptor of any of the three kinds at an address.
VXLDateTime *vxlDateTime_find(const void *descriptor);

// The kind of a timestamp descriptor type; none for other types.
const VxlKind *vxlDateTime_kindOf(uint32_t type);

// The name of the first null pointer among the arguments of a call, or none.
struct VxlNamedPointer {
    const void *pointer;
    const char *name;
};
const char *vxlArgs_firstNull(std::initializer_list<VxlNamedPointer> arguments);

#endif // VXL_DATE_TIME_H
