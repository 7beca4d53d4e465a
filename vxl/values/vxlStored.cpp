// vxlStored.cpp - stored forms of numbers, dates and timestamps.
#include "vxlStored.h"

#include "vxlDbErrors.h"

#include <cstdio>
#include <cstring>

namespace {

// Strict decimal text: the engine's and the library's forms only, so that
// the collation and the read-back agree on what a number is.
bool parseNumber(std::string_view text, VxlDecimal &value)
{
    // Text refused here is no number to the comparison either, so it sorts among the non-numbers.
    if (text.empty() || text.size() > 400)
        return false;
    return vxlDecimal_parse(text.data(), text.size(), &value) == VxlNumberStatus::ok;
}

int compareDecimals(const VxlDecimal &a, const VxlDecimal &b)
{
    // A count of 0 digits is zero whatever the negative flag says, so zero has one sign and never
    // reaches the magnitude comparison.
    auto signOf = [](const VxlDecimal &d) { return d.count == 0 ? 0 : d.negative ? -1 : 1; };
    int sa = signOf(a), sb = signOf(b);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    if (sa == 0)
        return 0;
    // Same sign: compare magnitudes, then flip for negatives.
    int magnitude = 0;
    // The point position can decide alone only because the digits are expected to have no leading
    // zeros.
    if (a.pointIndex != b.pointIndex) {
        magnitude = a.pointIndex < b.pointIndex ? -1 : 1;
    } else {
        int common = a.count < b.count ? a.count : b.count;
        int diff = std::memcmp(a.digits, b.digits, static_cast<size_t>(common));
        // When one digit string is a prefix of the other, the longer one is larger: with the same
        // point position, 12 against 125 is 1.2 against 1.25. This relies on trailing zeros having
        // been dropped, or equal values would compare as different.
        magnitude = diff != 0 ? (diff < 0 ? -1 : 1) : a.count == b.count ? 0 : a.count < b.count ? -1 : 1;
    }
    return sa < 0 ? -magnitude : magnitude;
}

// Digits of a field of exactly `width` digits at `at`.
bool digits(std::string_view text, size_t at, size_t width, int &value)
{
    if (at + width > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + width; i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool validFields(const VxlDateTimeFields &f)
{
    // The month is checked before the day, so vxlCivil_daysInMonth is asked only about months 1 to
    // 12.
    return f.year >= VXL_YEAR_MIN && f.year <= VXL_YEAR_MAX && f.month >= 1 && f.month <= 12 &&
           f.day >= 1 && f.day <= vxlCivil_daysInMonth(f.year, f.month) && f.hour >= 0 &&
           f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0 && f.second <= 59 &&
           f.fsecond < VXL_NANOSECONDS_PER_SECOND;
}

// A whole number in canonical text: "0", or an optional "-" and at most 38
// digits without a leading zero. Such texts compare by sign, length and bytes
// exactly as their values do, which spares the index of an integer key a
// parse of both sides for every comparison.
bool canonicalInteger(std::string_view text, bool &negative)
{
    size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    size_t count = text.size() - at;
    // The count test comes first, so text[at] is not read for "" or "-". A leading '0' passes only
    // as the whole text: "0" is accepted, while "007" and "-0" are left to the decimal parse,
    // since their bytes do not order as their values do.
    if (count == 0 || count > 38 || (text[at] == '0' && (count > 1 || at == 1)))
        return false;
    for (size_t i = at; i < text.size(); i++)
        if (text[i] < '0' || text[i] > '9')
            return false;
    negative = at == 1;
    return true;
}

// Two positive whole numbers in canonical text of the same length, the
// common case of an integer key's index, checked and ordered in one pass.
bool sameLengthNaturals(std::string_view a, std::string_view b, int &order)
{
    size_t size = a.size();
    // A first character of '0' or below also rules out '-', so negatives and zero leave here.
    // False means only that this shortcut does not apply, not that the texts are no numbers.
    if (size != b.size() || size == 0 || size > 38 || a[0] <= '0' || b[0] <= '0')
        return false;
    order = 0;
    for (size_t i = 0; i < size; i++) {
        // Characters below '0' wrap round to huge unsigned values, so the single test against 9
        // catches both sides of the digit range.
        unsigned digitA = static_cast<unsigned char>(a[i]) - '0';
        unsigned digitB = static_cast<unsigned char>(b[i]) - '0';
        if (digitA > 9 || digitB > 9)
            return false;
        // The first differing digit settles the order, but the loop runs on: "12x" and "13x" must
        // still be refused because of their last character.
        if (order == 0 && digitA != digitB)
            order = digitA < digitB ? -1 : 1;
    }
    return true;
}

// Expects texts that canonicalInteger has accepted. With equal signs both sizes include the '-' or
// neither does, so they compare like digit counts: -10 against -9 has the larger magnitude by
// length, and the final flip makes it the smaller value.
int compareIntegers(std::string_view a, bool negativeA, std::string_view b, bool negativeB)
{
    if (negativeA != negativeB)
        return negativeA ? -1 : 1;
    int magnitude = a.size() != b.size() ? (a.size() < b.size() ? -1 : 1)
                                         : std::memcmp(a.data(), b.data(), a.size());
    // memcmp promises only a sign, so the result is reduced to -1, 0 or 1 before it may be
    // negated.
    magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
    return negativeA ? -magnitude : magnitude;
}

int formatError(VXLError *error)
{
    return vxlError_set(error, VXL_ERR_STORED_DATE_FORMAT);
}

} // namespace

int vxlStored_numberFromText(VXLError *error, std::string_view stored, VXLNumber *number)
{
    VxlDecimal value;
    if (!parseNumber(stored, value))
        return vxlError_set(error, VXL_ERR_INVALID_NUMBER);
    vxlDecimal_encode(&value, number->bytes);
    return VXL_SUCCESS;
}

int vxlStored_numberToText(VXLError *error, const VXLNumber *number, std::string &stored)
{
    VxlDecimal value;
    if (vxlDecimal_decode(number->bytes, &value) != VxlNumberStatus::ok)
        return vxlError_set(error, VXL_ERR_NUMBER_MALFORMED);
    char text[VXL_NUMBER_TEXT_MAX];
    // vxlDecimal_format fills the buffer and returns the length, and both happen before assign
    // copies the characters.
    stored.assign(text, vxlDecimal_format(&value, text));
    return VXL_SUCCESS;
}

int vxlStored_numberCanonical(VXLError *error, std::string_view text, std::string &stored)
{
    VxlDecimal value;
    if (!parseNumber(text, value))
        return vxlError_set(error, VXL_ERR_INVALID_NUMBER);
    char out[VXL_NUMBER_TEXT_MAX];
    stored.assign(out, vxlDecimal_format(&value, out));
    return VXL_SUCCESS;
}

// Tries the cheapest test first: equal-length positive integers, then any canonical integers, then
// a full decimal parse. The three ways must agree on the order, because one index can compare its
// keys by different routes: "9" and "10" take the second, "9" and "1.0e+1" the third.
int vxlStored_compareNumbers(std::string_view a, std::string_view b)
{
    bool negativeA = false, negativeB = false;
    if (int order = 0; sameLengthNaturals(a, b, order))
        return order;
    if (canonicalInteger(a, negativeA) && canonicalInteger(b, negativeB))
        return compareIntegers(a, negativeA, b, negativeB);
    VxlDecimal da, db;
    bool na = parseNumber(a, da), nb = parseNumber(b, db);
    if (na && nb)
        return compareDecimals(da, db);
    if (na != nb)
        return na ? -1 : 1;
    // Neither text is a number: the common length is compared by bytes, and if it is equal the
    // shorter text comes first.
    int diff = std::memcmp(a.data(), b.data(), a.size() < b.size() ? a.size() : b.size());
    if (diff != 0)
        return diff < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

void vxlStored_fieldsToText(const VxlDateTimeFields &f, bool fraction, std::string &stored)
{
    char text[48];
    // Counting up from 10000 makes later years before 1 larger as text: -44 is written "-9956" and
    // -43 "-9957". The '-' itself sorts below the digits, which puts them all before year 0.
    int year = f.year < 0 ? 10000 + f.year : f.year;
    int length = std::snprintf(text, sizeof text, "%s%04d-%02d-%02d %02d:%02d:%02d",
                               f.year < 0 ? "-" : "", year, f.month, f.day, f.hour, f.minute,
                               f.second);
    // The second print starts on the terminator of the first, and `length` grows to cover both
    // parts.
    if (fraction)
        length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ".%09u",
                                f.fsecond);
    stored.assign(text, static_cast<size_t>(length));
}

bool vxlStored_fieldsFromText(std::string_view stored, bool fraction, VxlDateTimeFields &f,
                              size_t &used)
{
    size_t at = 0;
    bool before = !stored.empty() && stored[0] == '-';
    if (before)
        at = 1;
    int fsecond = 0;
    // The size test stands before the first separator is read, so the indexing up to at + 16 stays
    // inside the text.
    if (!digits(stored, at, 4, f.year) || stored.size() < at + 19 || stored[at + 4] != '-' ||
        !digits(stored, at + 5, 2, f.month) || stored[at + 7] != '-' ||
        !digits(stored, at + 8, 2, f.day) || stored[at + 10] != ' ' ||
        !digits(stored, at + 11, 2, f.hour) || stored[at + 13] != ':' ||
        !digits(stored, at + 14, 2, f.minute) || stored[at + 16] != ':' ||
        !digits(stored, at + 17, 2, f.second))
        return false;
    at += 19;
    if (fraction) {
        if (at >= stored.size() || stored[at] != '.' || !digits(stored, at + 1, 9, fsecond))
            return false;
        at += 10;
    }
    // Undoes the shift of vxlStored_fieldsToText, "-9956" giving -44. It has to come before
    // validFields, which checks the real year.
    if (before)
        f.year -= 10000;
    f.fsecond = static_cast<uint32_t>(fsecond);
    // Tells the caller where the fields end; whatever follows, such as an offset, is the caller's
    // to accept or refuse.
    used = at;
    return validFields(f);
}

void vxlStored_dateToText(const VXLDate &date, std::string &stored)
{
    VxlDateTimeFields fields{date.year, date.month, date.day, date.hour, date.minute, date.second,
                             0};
    vxlStored_fieldsToText(fields, false, stored);
}

int vxlStored_dateFromText(VXLError *error, std::string_view stored, VXLDate *date)
{
    VxlDateTimeFields f{};
    size_t used = 0;
    if (!vxlStored_fieldsFromText(stored, false, f, used) || used != stored.size())
        return formatError(error);
    // The narrowing loses nothing: the year comes from four digits, less 10000 at most, and
    // validFields has bounded the other fields.
    date->year = static_cast<int16_t>(f.year);
    date->month = static_cast<uint8_t>(f.month);
    date->day = static_cast<uint8_t>(f.day);
    date->hour = static_cast<uint8_t>(f.hour);
    date->minute = static_cast<uint8_t>(f.minute);
    date->second = static_cast<uint8_t>(f.second);
    return VXL_SUCCESS;
}

void vxlStored_timestampToText(const VXLDateTime &value, VxlStoredTime kind, std::string &stored)
{
    // WITH LOCAL TIME ZONE keeps its instant at offset +00:00.
    bool zone = kind == VxlStoredTime::timestampTz || kind == VxlStoredTime::timestampLtz;
    int offset = kind == VxlStoredTime::timestampTz ? value.offsetMinutes : 0;
    // Shifting the instant by the offset gives the wall clock to print: 12:00 UTC at -330 minutes
    // is written as 06:30 with " -05:30".
    vxlStored_fieldsToText(vxlCivil_fieldsFromSeconds(value.seconds + int64_t{offset} * 60,
                                                      value.nanoseconds),
                           true, stored);
    if (zone) {
        char text[16];
        // The sign is printed on its own because the hours can be zero: -30 minutes divides to 0
        // hours and would otherwise lose its minus, where this gives " -00:30".
        std::snprintf(text, sizeof text, " %c%02d:%02d", offset < 0 ? '-' : '+',
                      (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60);
        stored += text;
    }
}

int vxlStored_timestampFromText(VXLError *error, std::string_view stored, VxlStoredTime kind,
                                VXLDateTime *value)
{
    VxlDateTimeFields f{};
    size_t used = 0;
    if (!vxlStored_fieldsFromText(stored, true, f, used))
        return formatError(error);
    int offset = 0;
    if (kind == VxlStoredTime::timestampTz || kind == VxlStoredTime::timestampLtz) {
        // The zone kinds must carry an offset; text that ends after the fraction is an error here,
        // not a local time.
        if (used >= stored.size() || stored[used] != ' ' ||
            vxlTimeZone_parse(stored.data() + used + 1, stored.size() - used - 1, &offset) !=
                VxlTimeZoneStatus::ok)
            return formatError(error);
    } else if (used != stored.size()) {
        return formatError(error);
    }
    // The reverse of the shift in vxlStored_timestampToText: 06:30 at -05:30 becomes 12:00 UTC.
    // For timestampLtz any offset is folded into the seconds in this way, and 0 is kept as the
    // offset.
    value->seconds = vxlCivil_secondsFromFields(f) - int64_t{offset} * 60;
    value->nanoseconds = f.fsecond;
    value->offsetMinutes = static_cast<int16_t>(kind == VxlStoredTime::timestampTz ? offset : 0);
    return VXL_SUCCESS;
}
