// vxlTranslateTime.cpp - INTERVAL literals and the rules of time columns.
#include "vxlTranslateTime.h"

#include "vxlInterval.h"
#include "vxlStored.h"

#include <cstdint>
#include <vector>

namespace {

// The numbers of a literal's text, split at the separators of its units
// ('-', ' ', ':', '.'); a fraction keeps its digits as nanoseconds.
bool numbers(std::string_view text, std::vector<int64_t> &parts, int64_t &nanoseconds, bool &negative)
{
    // The sign has to be taken before the loop, because inside it a '-' counts as a separator
    // between two numbers.
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        at++;
    negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        at++;
    nanoseconds = 0;
    while (at < text.size()) {
        // A number is read up to ten digits, so the later multiplication by at most 86400 stays
        // well inside int64_t. An eleventh digit is then taken as the separator and fails the
        // text.
        size_t start = at;
        int64_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 10)
            value = value * 10 + (text[at++] - '0');
        // A number must stand at each place where one is due: "1--2" stops here at the second '-'.
        if (at == start)
            return false;
        parts.push_back(value);
        if (at == text.size())
            break;
        char separator = text[at++];
        if (separator == '.') {
            // The digits are padded on the right to nine, so ".5" becomes 5 and, after eight more
            // multiplications by ten, 500000000.
            size_t digits = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 9) {
                nanoseconds = nanoseconds * 10 + (text[at++] - '0');
                digits++;
            }
            for (; digits < 9; digits++)
                nanoseconds *= 10;
            // The fraction has to end the text: "1." has no digits, and a tenth digit is left
            // unread, so both fail.
            return digits > 0 && at == text.size();
        }
        if (separator != '-' && separator != ' ' && separator != ':')
            return false;
    }
    return !parts.empty();
}

} // namespace

bool vxlTranslateTime_interval(std::string_view value, std::string_view units, std::string &stored)
{
    std::vector<int64_t> parts;
    int64_t nanoseconds = 0;
    bool negative = false;
    if (!numbers(value, parts, nanoseconds, negative))
        return false;
    // The sign is applied only when the result is written, so the range checks below work on
    // magnitudes.
    const int sign = negative ? -1 : 1;
    if (units == "YEAR TO MONTH" || units == "YEAR" || units == "MONTH") {
        if (nanoseconds || parts.size() != (units == "YEAR TO MONTH" ? 2u : 1u))
            return false;
        // '2-3' YEAR TO MONTH gives 2 * 12 + 3 = 27 months. A lone MONTH may pass 11, so '27'
        // MONTH gives the same interval.
        int64_t months = units == "MONTH" ? parts[0] : parts[0] * 12;
        if (units == "YEAR TO MONTH") {
            if (parts[1] > 11)
                return false;
            months += parts[1];
        }
        // The limit is on the sum, so it also holds a large count given as plain MONTH.
        if (months > VXL_INTERVAL_MAX_YEARS * 12 + 11)
            return false;
        vxlStored_yearMonthToText(sign * months, stored);
        return true;
    }
    // Day-to-second units: the fields from the first unit to the last.
    static const char *const fields[] = {"DAY", "HOUR", "MINUTE", "SECOND"};
    static const int64_t seconds[] = {86400, 3600, 60, 1};
    static const int64_t limits[] = {VXL_INTERVAL_MAX_DAYS, 23, 59, 59};
    size_t space = units.find(" TO ");
    std::string_view first = units.substr(0, space);
    std::string_view last = space == std::string_view::npos ? first : units.substr(space + 4);
    // Both stay -1 for an unknown unit. A single unit such as "HOUR" sets from and to in the same
    // pass, which is why the two tests are independent.
    int from = -1, to = -1;
    for (int i = 0; i < 4; i++) {
        if (first == fields[i])
            from = i;
        if (last == fields[i])
            to = i;
    }
    // The order test also catches an unknown last unit, since -1 is below any valid from. There
    // must be one number per field in the range, and a fraction is accepted only when the range
    // ends in SECOND.
    if (from < 0 || to < from || parts.size() != static_cast<size_t>(to - from + 1) ||
        (nanoseconds && to != 3))
        return false;
    int64_t total = 0;
    for (int i = from; i <= to; i++) {
        // The leading field may be as large as its precision allows.
        if (i > from && parts[static_cast<size_t>(i - from)] > limits[i])
            return false;
        // '1 02:03:04' DAY TO SECOND adds 86400 + 7200 + 180 + 4 = 93784 seconds.
        total += parts[static_cast<size_t>(i - from)] * seconds[i];
    }
    // A leading HOUR, MINUTE or SECOND has no limit of its own, so the day limit is tested on the
    // total.
    if (total / 86400 > VXL_INTERVAL_MAX_DAYS)
        return false;
    // Seconds and nanoseconds carry the same sign: '-1.5' SECOND is passed as -1 and -500000000.
    vxlStored_daySecondToText(sign * total, static_cast<int32_t>(sign * nanoseconds), stored);
    return true;
}

std::string vxlTranslateTime_columnRules(VxlStoredForm form, std::string_view column)
{
    const char *collation = nullptr;
    // The date and the three timestamp forms share this kind in the check and differ only in
    // collation; the intervals do the reverse.
    const char *kind = "T";
    switch (form) {
    case VxlStoredForm::date: collation = "vxl_date"; break;
    case VxlStoredForm::timestamp: collation = "vxl_wallclock"; break;
    case VxlStoredForm::timestampTz: collation = "vxl_zoned"; break;
    case VxlStoredForm::timestampLtz: collation = "vxl_local"; break;
    case VxlStoredForm::intervalYM: collation = "vxl_interval"; kind = "YM"; break;
    case VxlStoredForm::intervalDS: collation = "vxl_interval"; kind = "DS"; break;
    default: return {};
    }
    // The text starts with a blank so that it can follow the declared type directly. The column
    // goes in as given, so it must already be written as SQL needs it.
    return std::string(" COLLATE ") + collation + " CHECK (vxl_time(" + std::string(column) +
           ", '" + kind + "'))";
}

namespace {

// The kind a time type's stored form is named by in vxl_store_time and
// vxl_cast_time, and its digits: "'KIND', fractional digits, leading
// digits of an interval"; none for types that are no time.
std::string timeArguments(const VxlColumnType &type)
{
    const char *kind = nullptr;
    switch (type.form) {
    case VxlStoredForm::date: kind = "D"; break;
    case VxlStoredForm::timestamp: kind = "T"; break;
    case VxlStoredForm::timestampTz: kind = "TZ"; break;
    case VxlStoredForm::timestampLtz: kind = "LTZ"; break;
    case VxlStoredForm::intervalYM: kind = "YM"; break;
    case VxlStoredForm::intervalDS: kind = "DS"; break;
    default: return {};
    }
    // Precision counts only for intervals. A day-to-second type with scale 6 and precision 2 gives
    // "'DS', 6, 2"; a timestamp with scale 6 gives "'T', 6, 0".
    bool interval = type.form == VxlStoredForm::intervalYM || type.form == VxlStoredForm::intervalDS;
    return std::string("'") + kind + "', " + std::to_string(type.scale) + ", " +
           std::to_string(interval ? type.precision : 0);
}

} // namespace

std::string vxlTranslateTime_cast(const VxlColumnType &type, const std::string &value)
{
    // An empty argument list marks a type that is no time, and that empty string is passed on as
    // the result.
    std::string arguments = timeArguments(type);
    return arguments.empty() ? arguments : "vxl_cast_time(" + value + ", " + arguments + ")";
}

bool vxlTranslateTime_storeForm(const VxlColumnType &type, std::string &form, std::string &when)
{
    std::string arguments = timeArguments(type);
    if (arguments.empty())
        return false;
    // A DATE of 19 characters, and a TIMESTAMP(9) of 29, are their stored
    // forms already (the column's check let nothing else of that length in).
    when = type.form == VxlStoredForm::date                          ? "length(%) <> 19"
           : type.form == VxlStoredForm::timestamp && type.scale == 9 ? "length(%) <> 29"
                                                                      : "% IS NOT NULL";
    // Each % holds the place of the value, here and in the test. A NULL value makes none of the
    // tests true, as length(NULL) <> 19 is itself NULL.
    form = "vxl_store_time(%, " + arguments + ") COLLATE BINARY";
    return true;
}
