// The civil calendar: dates and wall-clock times as counts of days and
// seconds since 1970-01-01 00:00:00.
#include "vxlDateTime.h"

#include <cassert>

namespace {

// Converts between calendar fields and signed counts with integer arithmetic alone. Both
// directions split days into 400-year eras starting on 1 March, so they must keep the same shift
// and year start to stay inverses. Callers check the fields beforehand, as no error is reported
// here.
constexpr int64_t DAYS_PER_ERA = 146097;      // 400 Gregorian years
constexpr int64_t DAYS_FROM_ERA_TO_1970 = 719468; // 0000-03-01 to 1970-01-01
constexpr int64_t SECONDS_PER_DAY = VXL_SECONDS_PER_DAY;

// Floor division; the calendar counts backwards through negative days.
int64_t floorDiv(int64_t a, int64_t b)
{
    // Built-in division truncates towards zero: -1 / 86400 is 0, but the day before 1970 must be
    // -1.
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

}  // namespace

bool vxlCivil_isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int vxlCivil_daysInMonth(int year, int month)
{
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    assert(month >= 1 && month <= 12);
    return month == 2 && vxlCivil_isLeapYear(year) ? 29 : DAYS[month - 1];
}

// Years are counted from March, so that the leap day ends a year and the
// month lengths repeat in a five-month pattern of 153 days.
int64_t vxlCivil_daysFromDate(int year, int month, int day)
{
    const int64_t marchYear = month <= 2 ? int64_t{year} - 1 : year;
    const int64_t era = floorDiv(marchYear, 400);
    const int64_t yearOfEra = marchYear - era * 400;             // 0..399
    const int64_t marchMonth = month > 2 ? month - 3 : month + 9; // 0..11
    // The days before a month follow from the pattern: May is month 2, and (153 * 2 + 2) / 5 = 61,
    // March plus April.
    const int64_t dayOfYear = (153 * marchMonth + 2) / 5 + day - 1;
    // For 1970-01-01 the year of the era is 369 and the day of the year 306, giving 134685 + 92 -
    // 3 + 306 = 135080; with four eras that is 719468, so the result is 0.
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * DAYS_PER_ERA + dayOfEra - DAYS_FROM_ERA_TO_1970;
}

void vxlCivil_dateFromDays(int64_t days, int *year, int *month, int *day)
{
    const int64_t shifted = days + DAYS_FROM_ERA_TO_1970;
    const int64_t era = floorDiv(shifted, DAYS_PER_ERA);
    const int64_t dayOfEra = shifted - era * DAYS_PER_ERA; // 0..146096
    // Leap days are taken out before dividing by 365. The era's last day, 146096, gives 146096 -
    // 100 + 4 - 1 = 145999 and so year 399; without the last term it would be 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t marchMonth = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * marchMonth + 2) / 5 + 1);
    *month = static_cast<int>(marchMonth < 10 ? marchMonth + 3 : marchMonth - 9);
    *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

int64_t vxlCivil_secondsFromFields(const VxlDateTimeFields &fields)
{
    return vxlCivil_daysFromDate(fields.year, fields.month, fields.day) * SECONDS_PER_DAY +
           fields.hour * 3600 + fields.minute * 60 + fields.second;
}

VxlDateTimeFields vxlCivil_fieldsFromSeconds(int64_t seconds, uint32_t fsecond)
{
    // Second -1 falls on day -1 with 86399 seconds left, 1969-12-31 23:59:59.
    const int64_t days = floorDiv(seconds, SECONDS_PER_DAY);
    const int64_t secondOfDay = seconds - days * SECONDS_PER_DAY;
    VxlDateTimeFields fields{};
    vxlCivil_dateFromDays(days, &fields.year, &fields.month, &fields.day);
    fields.hour = static_cast<int>(secondOfDay / 3600);
    fields.minute = static_cast<int>(secondOfDay / 60 % 60);
    fields.second = static_cast<int>(secondOfDay % 60);
    fields.fsecond = fsecond;
    return fields;
}

int64_t vxlCivil_firstSecond()
{
    return vxlCivil_daysFromDate(VXL_YEAR_MIN, 1, 1) * SECONDS_PER_DAY;
}

int64_t vxlCivil_lastSecond()
{
    return vxlCivil_daysFromDate(VXL_YEAR_MAX, 12, 31) * SECONDS_PER_DAY + SECONDS_PER_DAY - 1;
}
