// vxlStoredTime.cpp - reading any date or timestamp text a column may hold,
// the times it stands for, and the stored forms of intervals.
#include "vxlDateFormat.h"
#include "vxlInterval.h"
#include "vxlStored.h"

#include <cstdio>
#include <cstring>

namespace {

// Exactly `width` digits at `at`.
bool digitsAt(std::string_view text, size_t at, size_t width, int64_t &value)
{
    // The length is checked once for the whole field, so the loop can index freely; on false
    // `value` may hold a partial number.
    if (text.size() < at + width)
        return false;
    value = 0;
    for (size_t i = 0; i < width; i++) {
        char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// One to `most` digits at `at`; `count` receives how many.
bool someDigits(std::string_view text, size_t at, size_t most, int64_t &value, size_t &count)
{
    value = 0;
    count = 0;
    // Stops at `most` digits without complaint, so callers must check what follows: of ten
    // fractional digits nine are read, and the tenth is left to fail as a stray character.
    while (at + count < text.size() && count < most && text[at + count] >= '0' &&
           text[at + count] <= '9')
        value = value * 10 + (text[at + count++] - '0');
    return count > 0;
}

bool punctuated(std::string_view text, size_t at, char c)
{
    // The bounds test lets callers probe at or past the end of the text, which simply counts as no
    // match.
    return at < text.size() && text[at] == c;
}

int compareBytes(std::string_view a, std::string_view b)
{
    int diff = a.compare(b);
    return diff < 0 ? -1 : diff > 0 ? 1 : 0;
}

template <class T>
int order(T a, T b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// A parsed interval: months, or seconds and nanoseconds.
struct IntervalValue {
    bool yearMonth = false;
    int64_t months = 0, seconds = 0;
    int32_t nanoseconds = 0;
};

// No text fits both forms, since the leading digits are followed by '-' in one and by a space in
// the other. A failed first attempt leaves `months` and `yearMonth` at their defaults.
bool readInterval(std::string_view text, IntervalValue &value)
{
    if (vxlStored_yearMonthFromText(text, value.months)) {
        value.yearMonth = true;
        return true;
    }
    return vxlStored_daySecondFromText(text, value.seconds, value.nanoseconds);
}

} // namespace

bool vxlStored_readTime(std::string_view text, VxlZonedFields &out)
{
    size_t at = 0;
    bool before = punctuated(text, 0, '-');
    if (before)
        at = 1;
    int64_t year, month, day, hour = 0, minute = 0, second = 0, fraction = 0;
    if (!digitsAt(text, at, 4, year) || !punctuated(text, at + 4, '-') ||
        !digitsAt(text, at + 5, 2, month) || !punctuated(text, at + 7, '-') ||
        !digitsAt(text, at + 8, 2, day))
        return false;
    at += 10;
    // A space can introduce a time or an offset, and the character after it decides: a digit means
    // a time, while in "2024-05-01 +02:00" the sign leaves the space for the offset step below.
    if (at + 1 < text.size() && text[at] == ' ' && text[at + 1] >= '0' && text[at + 1] <= '9') {
        if (!digitsAt(text, at + 1, 2, hour) || !punctuated(text, at + 3, ':') ||
            !digitsAt(text, at + 4, 2, minute) || !punctuated(text, at + 6, ':') ||
            !digitsAt(text, at + 7, 2, second))
            return false;
        at += 9;
        if (punctuated(text, at, '.')) {
            size_t count = 0;
            if (!someDigits(text, at + 1, 9, fraction, count))
                return false;
            // Scales a short fraction to nanoseconds: ".5" has one digit, so 5 is multiplied by
            // ten eight times to 500000000.
            for (size_t n = count; n < 9; n++)
                fraction *= 10;
            at += 1 + count;
        }
    }
    out.hasOffset = false;
    out.offsetMinutes = 0;
    // Whatever remains must be a space and an offset that vxlTimeZone_parse accepts, so trailing
    // text makes the whole reading fail.
    if (at < text.size()) {
        if (text[at] != ' ' ||
            vxlTimeZone_parse(text.data() + at + 1, text.size() - at - 1, &out.offsetMinutes) !=
                VxlTimeZoneStatus::ok)
            return false;
        out.hasOffset = true;
    }
    VxlDateTimeFields &f = out.fields;
    f.year = static_cast<int>(before ? year - 10000 : year);
    f.month = static_cast<int>(month);
    f.day = static_cast<int>(day);
    f.hour = static_cast<int>(hour);
    f.minute = static_cast<int>(minute);
    f.second = static_cast<int>(second);
    f.fsecond = static_cast<uint32_t>(fraction);
    // The time fields come from plain digits and cannot be negative, so upper bounds are enough.
    // `out` is already filled at this point; callers must ignore it on false.
    return f.year >= VXL_YEAR_MIN && f.year <= VXL_YEAR_MAX && f.month >= 1 && f.month <= 12 &&
           f.day >= 1 && f.day <= vxlCivil_daysInMonth(f.year, f.month) && f.hour < 24 &&
           f.minute < 60 && f.second < 60;
}

int64_t vxlStored_instantOf(const VxlZonedFields &value)
{
    int64_t wall = vxlCivil_secondsFromFields(value.fields);
    return value.hasOffset ? wall - int64_t{value.offsetMinutes} * 60
                           : vxlTimeZone_localToUtc(wall);
}

int vxlStored_offsetOf(const VxlZonedFields &value)
{
    // The local offset is looked up by instant, so a reading without its own offset is first
    // turned into UTC.
    return value.hasOffset ? value.offsetMinutes
                           : vxlTimeZone_localOffset(vxlStored_instantOf(value));
}

VxlDateTimeFields vxlStored_wallOf(const VxlZonedFields &value, VxlStoredTime kind)
{
    // A reading without an offset is already taken as local time, so its fields can be shown
    // unchanged.
    if (kind != VxlStoredTime::timestampLtz || !value.hasOffset)
        return value.fields;
    int64_t utc = vxlStored_instantOf(value);
    // Goes through UTC: 12:00 at +02:00 is 10:00 UTC, shown as 05:00 where the local offset is
    // -300 minutes. Offsets are whole minutes, so the fraction carries over as it is.
    return vxlCivil_fieldsFromSeconds(utc + int64_t{vxlTimeZone_localOffset(utc)} * 60,
                                      value.fields.fsecond);
}

int vxlStored_compareTimes(std::string_view a, std::string_view b, VxlStoredTime kind)
{
    VxlZonedFields ta, tb;
    bool ra = vxlStored_readTime(a, ta), rb = vxlStored_readTime(b, tb);
    if (!ra || !rb)
        return ra != rb ? (ra ? -1 : 1) : compareBytes(a, b);
    bool instants = kind == VxlStoredTime::timestampTz || kind == VxlStoredTime::timestampLtz;
    // For the zone kinds 10:00 +02:00 and 08:00 +00:00 are equal; for the others an offset in the
    // text is read but has no part in the order.
    int64_t sa = instants ? vxlStored_instantOf(ta) : vxlCivil_secondsFromFields(ta.fields);
    int64_t sb = instants ? vxlStored_instantOf(tb) : vxlCivil_secondsFromFields(tb.fields);
    // A date has no fractional seconds, so two texts that differ only there are equal for that
    // kind.
    if (sa != sb || kind == VxlStoredTime::date)
        return order(sa, sb);
    return order(ta.fields.fsecond, tb.fields.fsecond);
}

void vxlStored_yearMonthToText(int64_t months, std::string &stored)
{
    // Division and remainder work on the magnitude, so the sign is printed once: -14 months
    // becomes "-01-02".
    int64_t size = months < 0 ? -months : months;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02lld-%02lld", months < 0 ? '-' : '+',
                  static_cast<long long>(size / 12), static_cast<long long>(size % 12));
    stored = text;
}

bool vxlStored_yearMonthFromText(std::string_view stored, int64_t &months)
{
    if (stored.empty() || (stored[0] != '+' && stored[0] != '-'))
        return false;
    int64_t years = 0, rest = 0;
    size_t count = 0;
    // The fixed size of 4 + count is the sign, the '-' and two month digits beside the year
    // digits, which shuts out trailing text. Months stop at 11, so a value has no second spelling
    // such as "+00-12".
    if (!someDigits(stored, 1, 9, years, count) || !punctuated(stored, 1 + count, '-') ||
        !digitsAt(stored, 2 + count, 2, rest) || stored.size() != 4 + count || rest > 11)
        return false;
    months = (years * 12 + rest) * (stored[0] == '-' ? -1 : 1);
    return true;
}

void vxlStored_daySecondToText(int64_t seconds, int32_t nanoseconds, std::string &stored)
{
    int32_t days, hours, minutes, wholeSeconds, fraction;
    vxlInterval_toDaySecond(seconds, nanoseconds, &days, &hours, &minutes, &wholeSeconds,
                            &fraction);
    // Either part can carry the sign: 0 seconds and -5 nanoseconds is still a negative interval.
    // The parts are then printed as magnitudes behind the one sign.
    bool negative = seconds < 0 || nanoseconds < 0;
    auto size = [](int32_t v) { return v < 0 ? -v : v; };
    char text[96];
    std::snprintf(text, sizeof text, "%c%02d %02d:%02d:%02d.%09d", negative ? '-' : '+',
                  size(days), size(hours), size(minutes), size(wholeSeconds), size(fraction));
    stored = text;
}

bool vxlStored_daySecondFromText(std::string_view stored, int64_t &seconds, int32_t &nanoseconds)
{
    if (stored.empty() || (stored[0] != '+' && stored[0] != '-'))
        return false;
    int64_t days = 0, hours = 0, minutes = 0, whole = 0, fraction = 0;
    size_t count = 0, digits = 0;
    // Days may have one to nine digits, so the later positions are counted from where the days
    // end.
    if (!someDigits(stored, 1, 9, days, count) || !punctuated(stored, 1 + count, ' '))
        return false;
    size_t at = 2 + count;
    if (!digitsAt(stored, at, 2, hours) || !punctuated(stored, at + 2, ':') ||
        !digitsAt(stored, at + 3, 2, minutes) || !punctuated(stored, at + 5, ':') ||
        !digitsAt(stored, at + 6, 2, whole) || hours > 23 || minutes > 59 || whole > 59)
        return false;
    at += 8;
    // The fraction is optional; without it `fraction` stays 0 and the size test below expects the
    // text to end after the seconds.
    if (punctuated(stored, at, '.')) {
        if (!someDigits(stored, at + 1, 9, fraction, digits))
            return false;
        for (size_t n = digits; n < 9; n++)
            fraction *= 10;
        at += 1 + digits;
    }
    if (at != stored.size())
        return false;
    int sign = stored[0] == '-' ? -1 : 1;
    // The sign goes to both results: "-01 02:00:00.5" gives -93600 seconds and -500000000
    // nanoseconds. vxlStored_compareIntervals depends on this when it orders equal seconds by
    // nanoseconds.
    seconds = sign * (((days * 24 + hours) * 60 + minutes) * 60 + whole);
    nanoseconds = static_cast<int32_t>(sign * fraction);
    return true;
}

int vxlStored_compareIntervals(std::string_view a, std::string_view b)
{
    IntervalValue va, vb;
    bool ra = readInterval(a, va), rb = readInterval(b, vb);
    // Two readable intervals of different kinds have no common measure, so they too fall back to
    // byte order; a readable one still comes before an unreadable one.
    if (!ra || !rb || va.yearMonth != vb.yearMonth)
        return ra != rb ? (ra ? -1 : 1) : compareBytes(a, b);
    if (va.yearMonth)
        return order(va.months, vb.months);
    if (va.seconds != vb.seconds)
        return order(va.seconds, vb.seconds);
    return order(va.nanoseconds, vb.nanoseconds);
}
