// vxlSqlDateFunctions.cpp - the collations, column checks and SQL functions
// of dates, timestamps and intervals.
#include "vxlSqlDateFunctions.h"

#include "vxlDateFormat.h"
#include "vxlSessionFormats.h"
#include "vxlInterval.h"
#include "vxlSqlFunctionValues.h"
#include "vxlStored.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace {

using vxlSqlValues::raise;
using vxlSqlValues::resultText;
using vxlSqlValues::textOf;

#define VXL_ERR_EXTRACT_FIELD  1865, "%s cannot be extracted from this value"
#define VXL_ERR_INTERVAL_PRECISION 1873, "the leading precision of the interval is too small"

void raiseRecorded(sqlite3_context *context, const VxlErrorRecord &record)
{
    sqlite3_result_error(context, record.message, static_cast<int>(record.length));
}

bool isNull(sqlite3_value *value)
{
    return sqlite3_value_type(value) == SQLITE_NULL;
}

// ---- collations and checks ------------------------------------------------------

int compareAs(void *kind, int lengthA, const void *a, int lengthB, const void *b)
{
    return vxlStored_compareTimes(
        std::string_view(static_cast<const char *>(a), static_cast<size_t>(lengthA)),
        std::string_view(static_cast<const char *>(b), static_cast<size_t>(lengthB)),
        *static_cast<const VxlStoredTime *>(kind));
}

int compareIntervals(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    return vxlStored_compareIntervals(
        std::string_view(static_cast<const char *>(a), static_cast<size_t>(lengthA)),
        std::string_view(static_cast<const char *>(b), static_cast<size_t>(lengthB)));
}

const VxlStoredTime DATE = VxlStoredTime::date;
const VxlStoredTime WALL_CLOCK = VxlStoredTime::timestamp;
const VxlStoredTime ZONED = VxlStoredTime::timestampTz;
const VxlStoredTime LOCAL = VxlStoredTime::timestampLtz;

// vxl_time(value, kind): the check of a date, timestamp or interval column
// (kind 'T' any time, 'YM' or 'DS' an interval).
// Text in a picture the session set for dates or timestamps (the kind's
// first): what a time column takes besides the stored forms, which the
// default pictures write. False when the session set none that reads it.
bool readSessionText(std::string_view text, std::string_view kind, VxlZonedFields &time)
{
    const VxlSessionFormats &formats = vxlSessionFormats_current();
    const std::pair<const std::string *, std::string_view> pictures[] = {
        {&formats.date, VXL_FORMAT_DATE},
        {&formats.timestamp, VXL_FORMAT_TIMESTAMP},
        {&formats.timestampTz, VXL_FORMAT_TIMESTAMP_TZ},
    };
    size_t first = kind == "D" ? 0 : kind == "TZ" ? 2 : 1;
    for (size_t i = 0; i < 3; i++) {
        const auto &[picture, standard] = pictures[(first + i) % 3];
        VxlErrorRecord ignored;
        if (*picture != standard && vxlDateFormat_read(ignored, text, *picture, time) == VXL_SUCCESS)
            return true;
    }
    return false;
}

void checkTime(sqlite3_context *context, int, sqlite3_value **args)
{
    if (isNull(args[0])) {
        sqlite3_result_null(context);
        return;
    }
    std::string_view kind = textOf(args[1]);
    std::string_view text = textOf(args[0]);
    bool ok = sqlite3_value_type(args[0]) == SQLITE_TEXT;
    if (ok && kind == "T") {
        VxlZonedFields time;
        ok = vxlStored_readTime(text, time) || readSessionText(text, kind, time);
    } else if (ok) {
        int64_t seconds = 0;
        int32_t nanoseconds = 0;
        ok = kind == "YM" ? vxlStored_yearMonthFromText(text, seconds)
                          : vxlStored_daySecondFromText(text, seconds, nanoseconds);
        if (!ok) {
            raise(context, VXL_ERR_STORED_INTERVAL);
            return;
        }
    }
    if (!ok) {
        raise(context, VXL_ERR_STORED_DATE_FORMAT);
        return;
    }
    sqlite3_result_int(context, 1);
}

// ---- values of arguments ----------------------------------------------------------

// A date or timestamp argument as a wall clock and offset; raises and
// returns false for anything else.
bool timeArgument(sqlite3_context *context, sqlite3_value *value, VxlZonedFields &time)
{
    if (sqlite3_value_type(value) == SQLITE_TEXT && vxlStored_readTime(textOf(value), time))
        return true;
    raise(context, VXL_ERR_STORED_DATE_FORMAT);
    return false;
}

// The first two arguments as times; false when the result is already set
// (null for a null argument, or the error).
bool twoTimes(sqlite3_context *context, sqlite3_value **args, VxlZonedFields &a, VxlZonedFields &b)
{
    if (isNull(args[0]) || isNull(args[1])) {
        sqlite3_result_null(context);
        return false;
    }
    return timeArgument(context, args[0], a) && timeArgument(context, args[1], b);
}

// The first argument as a time, with a second one that is not null; false
// when the result is already set.
bool timeAndAmount(sqlite3_context *context, sqlite3_value **args, VxlZonedFields &time)
{
    if (isNull(args[0]) || isNull(args[1])) {
        sqlite3_result_null(context);
        return false;
    }
    return timeArgument(context, args[0], time);
}

std::string pictureArgument(int count, sqlite3_value **args, std::string_view fallback)
{
    return std::string(count > 1 && !isNull(args[1]) ? textOf(args[1]) : fallback);
}

void resultDate(sqlite3_context *context, const VxlDateTimeFields &fields)
{
    std::string stored;
    vxlStored_fieldsToText(fields, false, stored);
    resultText(context, stored);
}

// ---- conversions ----------------------------------------------------------------

} // namespace

// TO_CHAR of a date or timestamp with a picture (a timestamp with an
// offset by default in the zone picture); false for other values, which
// the number function writes.
bool vxlSqlDateFunctions_toChar(sqlite3_context *context, int count, sqlite3_value **args)
{
    VxlZonedFields time;
    std::string_view text = textOf(args[0]);
    if (sqlite3_value_type(args[0]) != SQLITE_TEXT || !vxlStored_readTime(text, time))
        return false;
    bool fraction = text.find('.') != std::string_view::npos;
    const VxlSessionFormats &formats = vxlSessionFormats_current();
    std::string_view fallback = time.hasOffset ? formats.timestampTz
                                : fraction     ? formats.timestamp
                                               : formats.date;
    VxlErrorRecord failure;
    std::string out;
    if (vxlDateFormat_write(failure, time, pictureArgument(count, args, fallback), out) !=
        VXL_SUCCESS) {
        raiseRecorded(context, failure);
        return true;
    }
    resultText(context, out);
    return true;
}

namespace {

enum class Target { date, timestamp, timestampTz };

void readWith(sqlite3_context *context, int count, sqlite3_value **args, Target target)
{
    if (isNull(args[0]) || (count > 1 && isNull(args[1]))) {
        sqlite3_result_null(context);
        return;
    }
    const VxlSessionFormats &formats = vxlSessionFormats_current();
    std::string_view fallback = target == Target::date        ? formats.date
                                : target == Target::timestamp ? formats.timestamp
                                                              : formats.timestampTz;
    VxlZonedFields time;
    VxlErrorRecord failure;
    if (vxlDateFormat_read(failure, textOf(args[0]), pictureArgument(count, args, fallback),
                           time) != VXL_SUCCESS) {
        raiseRecorded(context, failure);
        return;
    }
    if (target == Target::date) {
        time.fields.fsecond = 0;
        resultDate(context, time.fields);
        return;
    }
    VXLDateTime value;
    value.seconds = vxlCivil_secondsFromFields(time.fields);
    value.nanoseconds = time.fields.fsecond;
    std::string stored;
    if (target == Target::timestamp) {
        vxlStored_timestampToText(value, VxlStoredTime::timestamp, stored);
    } else {
        int offset = time.hasOffset ? time.offsetMinutes
                                    : vxlTimeZone_localOffset(vxlTimeZone_localToUtc(value.seconds));
        value.seconds -= int64_t{offset} * 60;
        value.offsetMinutes = static_cast<int16_t>(offset);
        vxlStored_timestampToText(value, VxlStoredTime::timestampTz, stored);
    }
    resultText(context, stored);
}

void toDate(sqlite3_context *c, int n, sqlite3_value **a) { readWith(c, n, a, Target::date); }
void toTimestamp(sqlite3_context *c, int n, sqlite3_value **a) { readWith(c, n, a, Target::timestamp); }
void toTimestampTz(sqlite3_context *c, int n, sqlite3_value **a) { readWith(c, n, a, Target::timestampTz); }

// ---- arithmetic on dates ----------------------------------------------------------

// The months added to a date; the last day of a month stays the last day.
VxlDateTimeFields addMonths(VxlDateTimeFields f, int64_t months)
{
    bool lastDay = f.day == vxlCivil_daysInMonth(f.year, f.month);
    int64_t total = int64_t{f.year} * 12 + (f.month - 1) + months;
    int64_t year = total >= 0 ? total / 12 : -((-total + 11) / 12);
    f.year = static_cast<int>(year);
    f.month = static_cast<int>(total - year * 12) + 1;
    int last = vxlCivil_daysInMonth(f.year, f.month);
    if (lastDay || f.day > last)
        f.day = last;
    return f;
}

// More months or days than the calendar spans leave it whatever they are.
constexpr double MAX_MONTHS = 12.0 * (VXL_YEAR_MAX - VXL_YEAR_MIN + 1);
constexpr double MAX_DAYS = 366.0 * (VXL_YEAR_MAX - VXL_YEAR_MIN + 1);

bool inCalendar(const VxlDateTimeFields &f)
{
    return f.year >= VXL_YEAR_MIN && f.year <= VXL_YEAR_MAX;
}

void addMonthsFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    VxlZonedFields time;
    if (!timeAndAmount(context, args, time))
        return;
    double months = sqlite3_value_double(args[1]);
    VxlDateTimeFields f = time.fields;
    if (std::fabs(months) < MAX_MONTHS)
        f = addMonths(f, static_cast<int64_t>(months));
    if (!(std::fabs(months) < MAX_MONTHS) || !inCalendar(f)) {
        raise(context, VXL_ERR_DATE_RANGE);
        return;
    }
    f.fsecond = 0;
    resultDate(context, f);
}

void lastDay(sqlite3_context *context, int, sqlite3_value **args)
{
    if (isNull(args[0])) {
        sqlite3_result_null(context);
        return;
    }
    VxlZonedFields time;
    if (!timeArgument(context, args[0], time))
        return;
    VxlDateTimeFields f = time.fields;
    f.day = vxlCivil_daysInMonth(f.year, f.month);
    f.fsecond = 0;
    resultDate(context, f);
}

// MONTHS_BETWEEN(a, b): whole months when both days are the same day of
// month or both are last days; otherwise the difference of the days in
// 31sts of a month, time of day included.
void monthsBetween(sqlite3_context *context, int, sqlite3_value **args)
{
    VxlZonedFields a, b;
    if (!twoTimes(context, args, a, b))
        return;
    const VxlDateTimeFields &x = a.fields, &y = b.fields;
    double months = (x.year - y.year) * 12.0 + (x.month - y.month);
    bool lastX = x.day == vxlCivil_daysInMonth(x.year, x.month);
    bool lastY = y.day == vxlCivil_daysInMonth(y.year, y.month);
    if (x.day != y.day && !(lastX && lastY)) {
        auto dayPart = [](const VxlDateTimeFields &f) {
            return f.day + (f.hour * 3600 + f.minute * 60 + f.second) / 86400.0;
        };
        months += (dayPart(x) - dayPart(y)) / 31.0;
    }
    sqlite3_result_double(context, months);
}

// vxl_extract(field, value): EXTRACT(field FROM value) of a date, a
// timestamp (TIMEZONE_HOUR and TIMEZONE_MINUTE of one with an offset) or an
// interval.
void extract(sqlite3_context *context, int, sqlite3_value **args)
{
    if (isNull(args[1])) {
        sqlite3_result_null(context);
        return;
    }
    std::string field(textOf(args[0]));
    std::string_view text = textOf(args[1]);
    int64_t months = 0, seconds = 0;
    int32_t nanoseconds = 0;
    if (vxlStored_yearMonthFromText(text, months)) {
        if (field == "YEAR" || field == "MONTH") {
            sqlite3_result_int64(context, field == "YEAR" ? months / 12 : months % 12);
            return;
        }
    } else if (vxlStored_daySecondFromText(text, seconds, nanoseconds)) {
        int32_t d, h, m, s, f;
        vxlInterval_toDaySecond(seconds, nanoseconds, &d, &h, &m, &s, &f);
        if (field == "DAY" || field == "HOUR" || field == "MINUTE") {
            sqlite3_result_int(context, field == "DAY" ? d : field == "HOUR" ? h : m);
            return;
        }
        if (field == "SECOND") {
            sqlite3_result_double(context, s + f / 1e9);
            return;
        }
    } else {
        VxlZonedFields time;
        if (!timeArgument(context, args[1], time))
            return;
        const VxlDateTimeFields &t = time.fields;
        bool fraction = text.find('.') != std::string_view::npos;
        if (field == "YEAR" || field == "MONTH" || field == "DAY") {
            sqlite3_result_int(context, field == "YEAR" ? t.year : field == "MONTH" ? t.month : t.day);
            return;
        }
        if (fraction && (field == "HOUR" || field == "MINUTE")) {
            sqlite3_result_int(context, field == "HOUR" ? t.hour : t.minute);
            return;
        }
        if (fraction && field == "SECOND") {
            sqlite3_result_double(context, t.second + t.fsecond / 1e9);
            return;
        }
        if (time.hasOffset && (field == "TIMEZONE_HOUR" || field == "TIMEZONE_MINUTE")) {
            int offset = time.offsetMinutes;
            sqlite3_result_int(context, field == "TIMEZONE_HOUR" ? offset / 60 : offset % 60);
            return;
        }
    }
    raise(context, VXL_ERR_EXTRACT_FIELD, field.c_str());
}

void localTimestamp(sqlite3_context *context, int, sqlite3_value **)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    VXLDateTime value;
    value.seconds = now.tv_sec + int64_t{vxlTimeZone_localOffset(now.tv_sec)} * 60;
    value.nanoseconds = static_cast<uint32_t>(now.tv_nsec);
    std::string stored;
    vxlStored_timestampToText(value, VxlStoredTime::timestamp, stored);
    resultText(context, stored);
}

bool isTime(sqlite3_value *value)
{
    VxlZonedFields time;
    return sqlite3_value_type(value) == SQLITE_TEXT && vxlStored_readTime(textOf(value), time);
}

// A date or timestamp plus `sign` times an interval (either kind) or a
// number of days; the result keeps the form of the time.
void addAmount(sqlite3_context *context, sqlite3_value *base, sqlite3_value *amount, int sign)
{
    VxlZonedFields time;
    if (!timeArgument(context, base, time))
        return;
    VxlDateTimeFields f = time.fields;
    int64_t months = 0, seconds = 0;
    int32_t nanoseconds = 0;
    // A NUMBER column's decimal text is a number of days.
    bool text = sqlite3_value_type(amount) == SQLITE_TEXT &&
                sqlite3_value_numeric_type(amount) == SQLITE_TEXT;
    if (text && vxlStored_yearMonthFromText(textOf(amount), months)) {
        // Adding months keeps the day, which the target month must have.
        VxlDateTimeFields moved = addMonths(f, sign * months);
        if (moved.day != f.day && f.day > vxlCivil_daysInMonth(moved.year, moved.month)) {
            raise(context, VXL_ERR_FORMAT_DAY);
            return;
        }
        moved.day = f.day;
        f = moved;
    } else {
        // Days are a number or the decimal text of one (a quotient of many
        // digits); other text is an interval day to second.
        bool interval = text && sqlite3_value_numeric_type(amount) == SQLITE_TEXT;
        if (!interval) {
            double days = sqlite3_value_double(amount);
            if (!(std::fabs(days) < MAX_DAYS)) {
                raise(context, VXL_ERR_DATE_RANGE);
                return;
            }
            seconds = static_cast<int64_t>(std::llround(days * VXL_SECONDS_PER_DAY));
        } else if (!vxlStored_daySecondFromText(textOf(amount), seconds, nanoseconds)) {
            raise(context, VXL_ERR_STORED_INTERVAL);
            return;
        }
        int64_t total;
        int32_t nanos;
        vxlInterval_normalise(vxlCivil_secondsFromFields(f) + sign * seconds,
                              int64_t{f.fsecond} + sign * nanoseconds, &total, &nanos);
        if (nanos < 0) {
            total--;
            nanos += static_cast<int32_t>(VXL_NANOSECONDS_PER_SECOND);
        }
        if (total < vxlCivil_firstSecond() || total > vxlCivil_lastSecond()) {
            raise(context, VXL_ERR_DATE_RANGE);
            return;
        }
        f = vxlCivil_fieldsFromSeconds(total, static_cast<uint32_t>(nanos));
    }
    if (!inCalendar(f)) {
        raise(context, VXL_ERR_DATE_RANGE);
        return;
    }
    std::string stored;
    vxlStored_fieldsToText(f, textOf(base).find('.') != std::string_view::npos, stored);
    if (time.hasOffset) {
        char zone[16];
        int offset = time.offsetMinutes;
        std::snprintf(zone, sizeof zone, " %c%02d:%02d", offset < 0 ? '-' : '+',
                      std::abs(offset) / 60, std::abs(offset) % 60);
        stored += zone;
    }
    resultText(context, stored);
}

// vxl_time_add(a, b): a time plus an interval or days, either way round.
void timeAdd(sqlite3_context *context, int, sqlite3_value **args)
{
    if (isNull(args[0]) || isNull(args[1])) {
        sqlite3_result_null(context);
        return;
    }
    bool swapped = !isTime(args[0]) && isTime(args[1]);
    addAmount(context, args[swapped ? 1 : 0], args[swapped ? 0 : 1], 1);
}

// vxl_time_sub(a, b): a time minus an interval or days; of two times, the
// days between two dates, else the interval day to second between them
// (instants when both have offsets, else wall clocks).
void timeSubtract(sqlite3_context *context, int, sqlite3_value **args)
{
    if (isNull(args[0]) || isNull(args[1])) {
        sqlite3_result_null(context);
        return;
    }
    if (!isTime(args[1])) {
        addAmount(context, args[0], args[1], -1);
        return;
    }
    VxlZonedFields a, b;
    if (!timeArgument(context, args[0], a) || !timeArgument(context, args[1], b))
        return;
    bool instants = a.hasOffset && b.hasOffset;
    int64_t sa = instants ? vxlStored_instantOf(a) : vxlCivil_secondsFromFields(a.fields);
    int64_t sb = instants ? vxlStored_instantOf(b) : vxlCivil_secondsFromFields(b.fields);
    bool dates = textOf(args[0]).size() == 19 && textOf(args[1]).size() == 19;
    if (dates) {
        sqlite3_result_double(context, static_cast<double>(sa - sb) / VXL_SECONDS_PER_DAY);
        return;
    }
    int64_t seconds;
    int32_t nanoseconds;
    vxlInterval_normalise(sa - sb, int64_t{a.fields.fsecond} - int64_t{b.fields.fsecond}, &seconds,
                          &nanoseconds);
    std::string stored;
    vxlStored_daySecondToText(seconds, nanoseconds, stored);
    resultText(context, stored);
}

// vxl_date_trunc(t [, unit]) and vxl_date_round(t [, unit]): TRUNC and
// ROUND of a date or timestamp to a unit of its format elements (YYYY, Q,
// MM, DD, DAY, HH, MI; DD by default), as a DATE.
enum class Unit { year, quarter, month, day, week, hour, minute, none };

Unit unitOf(std::string_view text)
{
    std::string unit;
    for (char c : text)
        unit += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const struct {
        const char *name;
        Unit unit;
    } units[] = {
        {"YYYY", Unit::year},  {"YEAR", Unit::year},   {"YYY", Unit::year},  {"YY", Unit::year},
        {"Y", Unit::year},     {"RRRR", Unit::year},   {"RR", Unit::year},   {"SYYYY", Unit::year},
        {"Q", Unit::quarter},  {"MM", Unit::month},    {"MON", Unit::month}, {"MONTH", Unit::month},
        {"DD", Unit::day},     {"DDD", Unit::day},     {"J", Unit::day},     {"DAY", Unit::week},
        {"DY", Unit::week},    {"D", Unit::week},      {"HH", Unit::hour},   {"HH12", Unit::hour},
        {"HH24", Unit::hour},  {"MI", Unit::minute},
    };
    for (const auto &u : units)
        if (unit == u.name)
            return u.unit;
    return Unit::none;
}

// The start of the unit a time is in, and of the next one.
void unitBounds(const VxlDateTimeFields &f, Unit unit, int64_t &start, int64_t &end)
{
    int64_t day = vxlCivil_daysFromDate(f.year, f.month, f.day) * VXL_SECONDS_PER_DAY;
    auto monthStart = [](int year, int month) {
        year += (month - 1) / 12;
        month = (month - 1) % 12 + 1;
        return vxlCivil_daysFromDate(year, month, 1) * VXL_SECONDS_PER_DAY;
    };
    switch (unit) {
    case Unit::year: start = monthStart(f.year, 1); end = monthStart(f.year + 1, 1); break;
    case Unit::quarter: {
        int first = (f.month - 1) / 3 * 3 + 1;
        start = monthStart(f.year, first);
        end = monthStart(f.year, first + 3);
        break;
    }
    case Unit::month: start = monthStart(f.year, f.month); end = monthStart(f.year, f.month + 1); break;
    case Unit::week: {
        int64_t days = vxlCivil_daysFromDate(f.year, f.month, f.day);
        int64_t sinceSunday = ((days + 4) % 7 + 7) % 7; // 1970-01-01 was a Thursday
        start = (days - sinceSunday) * VXL_SECONDS_PER_DAY;
        end = start + 7 * VXL_SECONDS_PER_DAY;
        break;
    }
    case Unit::hour: start = day + f.hour * 3600; end = start + 3600; break;
    case Unit::minute: start = day + f.hour * 3600 + f.minute * 60; end = start + 60; break;
    default: start = day; end = day + VXL_SECONDS_PER_DAY; break;
    }
}

void truncOrRound(sqlite3_context *context, int count, sqlite3_value **args, bool round)
{
    if (isNull(args[0]) || (count > 1 && isNull(args[1]))) {
        sqlite3_result_null(context);
        return;
    }
    VxlZonedFields time;
    if (!timeArgument(context, args[0], time))
        return;
    Unit unit = count > 1 ? unitOf(textOf(args[1])) : Unit::day;
    if (unit == Unit::none) {
        raise(context, VXL_ERR_FORMAT_UNKNOWN);
        return;
    }
    int64_t start, end;
    unitBounds(time.fields, unit, start, end);
    int64_t at = vxlCivil_secondsFromFields(time.fields);
    // Rounding goes up from the middle of the unit (a year from July, a
    // month from its 16th day).
    int64_t middle = start + (end - start) / 2;
    if (unit == Unit::year || unit == Unit::quarter || unit == Unit::month) {
        VxlDateTimeFields s = vxlCivil_fieldsFromSeconds(start, 0);
        middle = unit == Unit::year      ? vxlCivil_daysFromDate(s.year, 7, 1) * VXL_SECONDS_PER_DAY
                 : unit == Unit::quarter ? vxlCivil_daysFromDate(s.year, s.month + 1, 16) * VXL_SECONDS_PER_DAY
                                         : vxlCivil_daysFromDate(s.year, s.month, 16) * VXL_SECONDS_PER_DAY;
    }
    int64_t result = round && at >= middle ? end : start;
    if (result > vxlCivil_lastSecond()) {
        raise(context, VXL_ERR_DATE_RANGE);
        return;
    }
    resultDate(context, vxlCivil_fieldsFromSeconds(result, 0));
}

// Seconds and nanoseconds rounded half away from zero to `digits`
// fractional digits.
void roundFraction(int64_t &seconds, int32_t &nanoseconds, int digits)
{
    int64_t unit = 1;
    for (int i = digits; i < 9; i++)
        unit *= 10;
    int64_t magnitude = nanoseconds < 0 ? -int64_t{nanoseconds} : nanoseconds;
    magnitude = (magnitude + unit / 2) / unit * unit;
    int64_t total;
    vxlInterval_normalise(seconds, nanoseconds < 0 ? -magnitude : magnitude, &total, &nanoseconds);
    seconds = total;
}

// vxl_store_time(v, kind, digits, leading) and vxl_cast_time (the same
// for CAST, which also reads text in the session's format and refuses what
// it cannot read): the stored form of a column's
// kind ('D', 'T', 'TZ', 'LTZ', 'YM', 'DS') of any text the column accepts,
// fractional seconds rounded to the column's digits: a DATE keeps whole
// seconds, a zone kind its instant (text without offset at the local
// offset when it is stored); an interval beyond its leading digits fails
// with ZKV-01873. Other values pass unchanged; the column's check refuses
// them.
void refuse(sqlite3_context *context, bool interval)
{
    if (interval)
        raise(context, VXL_ERR_STORED_INTERVAL);
    else
        raise(context, VXL_ERR_STORED_DATE_FORMAT);
}

void storeOrCast(sqlite3_context *context, sqlite3_value **args, bool cast)
{
    std::string_view kind = textOf(args[1]), text = textOf(args[0]);
    int digits = sqlite3_value_int(args[2]);
    int64_t limit = 1;
    for (int i = sqlite3_value_int(args[3]); i > 0; i--)
        limit *= 10;
    bool interval = kind == "YM" || kind == "DS";
    if (sqlite3_value_type(args[0]) != SQLITE_TEXT) {
        if (cast && sqlite3_value_type(args[0]) != SQLITE_NULL)
            refuse(context, interval);
        else
            sqlite3_result_value(context, args[0]);
        return;
    }
    std::string stored;
    int64_t months = 0, seconds = 0;
    int32_t nanoseconds = 0;
    VxlZonedFields time;
    VxlErrorRecord ignored;
    if (interval) {
        bool yearMonth = kind == "YM" && vxlStored_yearMonthFromText(text, months);
        bool daySecond = kind == "DS" && vxlStored_daySecondFromText(text, seconds, nanoseconds);
        if (daySecond)
            roundFraction(seconds, nanoseconds, digits);
        int64_t leading = yearMonth ? months / 12 : seconds / VXL_SECONDS_PER_DAY;
        if ((yearMonth || daySecond) && (leading >= limit || leading <= -limit)) {
            raise(context, VXL_ERR_INTERVAL_PRECISION);
            return;
        }
        if (yearMonth)
            vxlStored_yearMonthToText(months, stored);
        else if (daySecond)
            vxlStored_daySecondToText(seconds, nanoseconds, stored);
    } else if (vxlStored_readTime(text, time) ||
               (cast && vxlDateFormat_read(ignored, text,
                                           kind == "D" ? vxlSessionFormats_current().date
                                           : kind == "TZ" ? vxlSessionFormats_current().timestampTz
                                                          : vxlSessionFormats_current().timestamp,
                                           time) == VXL_SUCCESS) ||
               (!cast && readSessionText(text, kind, time))) {
        VXLDateTime value;
        bool wall = kind == "D" || kind == "T";
        seconds = wall ? vxlCivil_secondsFromFields(time.fields) : vxlStored_instantOf(time);
        nanoseconds = static_cast<int32_t>(time.fields.fsecond);
        if (kind == "D")
            nanoseconds = 0;
        else
            roundFraction(seconds, nanoseconds, digits);
        if (nanoseconds < 0) { // a time's fraction counts forward from its second
            seconds--;
            nanoseconds += static_cast<int32_t>(VXL_NANOSECONDS_PER_SECOND);
        }
        value.seconds = seconds;
        value.nanoseconds = static_cast<uint32_t>(nanoseconds);
        value.offsetMinutes = static_cast<int16_t>(vxlStored_offsetOf(time));
        VxlStoredTime form = kind == "D"    ? VxlStoredTime::date
                             : kind == "T"  ? VxlStoredTime::timestamp
                             : kind == "TZ" ? VxlStoredTime::timestampTz
                                            : VxlStoredTime::timestampLtz;
        if (form == VxlStoredTime::date)
            vxlStored_fieldsToText(vxlCivil_fieldsFromSeconds(seconds, 0), false, stored);
        else
            vxlStored_timestampToText(value, form, stored);
    }
    if (!stored.empty())
        resultText(context, stored);
    else if (cast)
        refuse(context, interval);
    else
        sqlite3_result_value(context, args[0]);
}

void storeTime(sqlite3_context *c, int, sqlite3_value **a) { storeOrCast(c, a, false); }
void castTime(sqlite3_context *c, int, sqlite3_value **a) { storeOrCast(c, a, true); }

void dateTrunc(sqlite3_context *c, int n, sqlite3_value **a) { truncOrRound(c, n, a, false); }
void dateRound(sqlite3_context *c, int n, sqlite3_value **a) { truncOrRound(c, n, a, true); }

} // namespace

int vxlSqlDateFunctions_register(sqlite3 *db)
{
    using vxlSqlValues::clock;
    using vxlSqlValues::pure;
    const vxlSqlValues::Function functions[] = {
        {"vxl_time", 2, pure, checkTime},
        {"to_date", 1, clock, toDate},
        {"to_date", 2, clock, toDate},
        {"to_timestamp", 1, clock, toTimestamp},
        {"to_timestamp", 2, clock, toTimestamp},
        {"to_timestamp_tz", 1, clock, toTimestampTz},
        {"to_timestamp_tz", 2, clock, toTimestampTz},
        {"add_months", 2, pure, addMonthsFunction},
        {"last_day", 1, pure, lastDay},
        {"months_between", 2, pure, monthsBetween},
        {"vxl_extract", 2, pure, extract},
        {"vxl_localtimestamp", 0, clock, localTimestamp},
        {"vxl_time_sub", 2, pure, timeSubtract},
        {"vxl_store_time", 4, clock, storeTime},
        {"vxl_cast_time", 4, clock, castTime},
        {"vxl_date_trunc", 1, pure, dateTrunc},
        {"vxl_date_trunc", 2, pure, dateTrunc},
        {"vxl_date_round", 1, pure, dateRound},
        {"vxl_date_round", 2, pure, dateRound},
        {"vxl_time_add", 2, pure, timeAdd},
    };
    int status = SQLITE_OK;
    const struct {
        const char *name;
        const VxlStoredTime *kind;
    } collations[] = {{"vxl_date", &DATE}, {"vxl_wallclock", &WALL_CLOCK}, {"vxl_zoned", &ZONED}, {"vxl_local", &LOCAL}};
    for (const auto &c : collations)
        if (status == SQLITE_OK)
            status = sqlite3_create_collation(db, c.name, SQLITE_UTF8,
                                              const_cast<VxlStoredTime *>(c.kind), compareAs);
    if (status == SQLITE_OK)
        status = sqlite3_create_collation(db, "vxl_interval", SQLITE_UTF8, nullptr,
                                          compareIntervals);
    return status == SQLITE_OK ? vxlSqlValues::registerAll(db, functions) : status;
}
