// vxlDateFormat.h - date format models: the pictures TO_CHAR writes dates
// and timestamps with and TO_DATE, TO_TIMESTAMP and TO_TIMESTAMP_TZ read
// them with, and the session's default pictures.
//
// Elements (any case; the case of MON, MONTH, DY, DAY, AM and PM sets the
// case of the words written): YYYY YYY YY Y RRRR RR, MM MON MONTH, DD DDD D
// DY DAY, Q (written only), HH HH12 HH24, MI, SS, SSSSS, FF FF1..FF9, AM PM A.M. P.M., TZH
// TZM TZR, FM (toggles fill mode: no padding of words, no leading zeros),
// punctuation (- / , . ; : and blanks) and "quoted text".
#ifndef VXL_DATE_FORMAT_H
#define VXL_DATE_FORMAT_H

#include "vxlDateTime.h"

#include <string>
#include <string_view>

#define VXL_ERR_FORMAT_TWICE          1813, "format code appears twice"
#define VXL_ERR_FORMAT_UNKNOWN        1816, "date format not recognized"
#define VXL_ERR_FORMAT_ENDS           1830, "date format picture ends before converting entire input string"
#define VXL_ERR_FORMAT_MONTH          1843, "not a valid month"
#define VXL_ERR_FORMAT_WEEKDAY        1846, "not a valid day of the week"
#define VXL_ERR_FORMAT_DAY            1847, "day of month must be between 1 and last day of month"
#define VXL_ERR_FORMAT_MERIDIAN       1848, "AM/A.M. or PM/P.M. required"
#define VXL_ERR_FORMAT_HOUR12         1849, "hour must be between 1 and 12"
#define VXL_ERR_FORMAT_TIME_ZONE      1857, "not a valid time zone"
#define VXL_ERR_FORMAT_NUMERIC        1858, "a non-numeric character was found where a numeric was expected"

// The session's default pictures. They write the stored forms' fields, so
// that text in them binds into date and timestamp columns as it is.
inline constexpr std::string_view VXL_FORMAT_DATE = "YYYY-MM-DD HH24:MI:SS";
inline constexpr std::string_view VXL_FORMAT_TIMESTAMP = "YYYY-MM-DD HH24:MI:SS.FF";
inline constexpr std::string_view VXL_FORMAT_TIMESTAMP_TZ = "YYYY-MM-DD HH24:MI:SS.FF TZH:TZM";

// Writes a value with a picture (FF without digits writes nine); a picture
// with an unknown element fails with ZKV-01816.
int vxlDateFormat_write(VxlErrorRecord &error, const VxlZonedFields &value, std::string_view picture,
                        std::string &out);

// Reads text with a picture. Fields the picture does not name default to
// the first day of the current month (local time) at midnight; the offset
// is set only when the picture reads one. Failures are ZKV-01861 and the
// format errors above, or the range errors of the fields (ZKV-01800 ...).
int vxlDateFormat_read(VxlErrorRecord &error, std::string_view text, std::string_view picture,
                       VxlZonedFields &out);

// Checks the fields of a date: ZKV-01800 (year), ZKV-01843 (month), ZKV-01847
// (day), ZKV-01803 to ZKV-01806 (time).
int vxlDateFormat_checkFields(VxlErrorRecord &error, const VxlDateTimeFields &fields);

#endif // VXL_DATE_FORMAT_H
