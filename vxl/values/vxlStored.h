// vxlStored.h - the forms in which the database keeps NUMBER, DATE and
// TIMESTAMP values in the engine, and their conversions to and from the
// library's value types.
//
// NUMBER: decimal text. What the library writes is canonical (no exponent,
// no leading or trailing zeros: "-0.0015", "123.45"); what the engine writes
// into a NUMBER column (the result of arithmetic, a literal) may also carry
// an exponent ("1.0e+20"). Every such text reads back exactly; columns
// compare their values with the collation vxl_number, which orders by value
// (9 < 10 < 1e20, -1 < -0.5; "5" equals "5.0").
//
// DATE: "YYYY-MM-DD HH:MI:SS". TIMESTAMP: the same with nine digits of
// fractional seconds ("YYYY-MM-DD HH:MI:SS.fffffffff"). WITH TIME ZONE: the
// wall clock at the value's own offset in that form, then " +hh:mm", the
// offset; WITH LOCAL TIME ZONE: the same at +00:00. A year before 1
// (astronomical 0 is 1 BC) is written "-" and the four digits of 10000 +
// year, so that the forms without offset sort as text in time order (-4712
// is "-5288", -1 is "-9999"); columns compare with the collations of
// vxlStoredTime.cpp, which order every form by its time.
//
// INTERVAL YEAR TO MONTH: "+YY-MM" (sign, at least two digits of years, two
// of months); DAY TO SECOND: "+DD HH:MI:SS.fffffffff".
#ifndef VXL_STORED_H
#define VXL_STORED_H

#include "vxlDateTime.h"
#include "vxlNumber.h"

#include <string>
#include <string_view>

#define VXL_ERR_STORED_DATE_FORMAT    1861, "literal does not match format string"
#define VXL_ERR_STORED_INTERVAL       1867, "the interval is invalid"

// The kinds of stored date and time values.
enum class VxlStoredTime { date, timestamp, timestampTz, timestampLtz };

// ---- numbers ----------------------------------------------------------------

// Stored text (canonical or with exponent) to the 22-byte number; ZKV-01722
// for text that is no number (more than 40 digits round as every number
// conversion does).
int vxlStored_numberFromText(VXLError *error, std::string_view stored, VXLNumber *number);
// The 22-byte number to its canonical stored text; ZKV-01850 for corrupt bytes.
int vxlStored_numberToText(VXLError *error, const VXLNumber *number, std::string &stored);
// Decimal text of any form (as a user or a bind gives it) to canonical
// stored text; ZKV-01722 when it is no number.
int vxlStored_numberCanonical(VXLError *error, std::string_view text, std::string &stored);

// Orders two stored numbers by value; a text that is no number sorts after
// every number, and such texts among themselves by their bytes.
int vxlStored_compareNumbers(std::string_view a, std::string_view b);

// ---- dates and timestamps -----------------------------------------------------

// A DATE value and its stored text; ZKV-01861 for text of another form,
// ZKV-018xx for a field out of range.
void vxlStored_dateToText(const VXLDate &date, std::string &stored);
int vxlStored_dateFromText(VXLError *error, std::string_view stored, VXLDate *date);

// A timestamp descriptor's value (seconds, nanoseconds, offset) and its
// stored text for one of the three timestamp kinds.
void vxlStored_timestampToText(const VXLDateTime &value, VxlStoredTime kind, std::string &stored);
int vxlStored_timestampFromText(VXLError *error, std::string_view stored, VxlStoredTime kind,
                                VXLDateTime *value);

// Fields (wall clock, or UTC for the zone kinds) and their stored text; the
// shared step of the conversions above. false for text of another form.
void vxlStored_fieldsToText(const VxlDateTimeFields &fields, bool fraction, std::string &stored);
bool vxlStored_fieldsFromText(std::string_view stored, bool fraction, VxlDateTimeFields &fields,
                              size_t &used);

// ---- any time text, and intervals (vxlStoredTime.cpp) ----------------------------

// What a column of a kind holds: the stored form of any of the kinds, also
// with fewer (1 to 9) fractional digits or without a time, and with or
// without an offset "+hh:mm". False for other text.
bool vxlStored_readTime(std::string_view text, VxlZonedFields &out);

// The instant (UTC seconds) of a reading: at its offset, or as the local
// wall clock without one.
int64_t vxlStored_instantOf(const VxlZonedFields &value);
// The offset a reading shows: its own, else the local one at its instant.
int vxlStored_offsetOf(const VxlZonedFields &value);
// The wall clock a reading shows in a column of a kind: the fields as
// written, except that WITH LOCAL TIME ZONE shows local time.
VxlDateTimeFields vxlStored_wallOf(const VxlZonedFields &value, VxlStoredTime kind);

// Orders two texts of a column of a kind by their time (instants for the
// zone kinds, wall clocks otherwise); text that is no time sorts last, by
// its bytes.
int vxlStored_compareTimes(std::string_view a, std::string_view b, VxlStoredTime kind);

void vxlStored_yearMonthToText(int64_t months, std::string &stored);
bool vxlStored_yearMonthFromText(std::string_view stored, int64_t &months);
void vxlStored_daySecondToText(int64_t seconds, int32_t nanoseconds, std::string &stored);
bool vxlStored_daySecondFromText(std::string_view stored, int64_t &seconds, int32_t &nanoseconds);
// Orders two interval texts (both year to month or both day to second) by
// value; text that is no interval sorts last, by its bytes.
int vxlStored_compareIntervals(std::string_view a, std::string_view b);

#endif // VXL_STORED_H
