// vxlSqlDateFunctions.h - what every engine connection has for dates,
// timestamps and intervals:
//   collations vxl_date (DATE: whole seconds), vxl_wallclock (TIMESTAMP),
//     vxl_zoned (WITH TIME ZONE), vxl_local (WITH LOCAL TIME ZONE),
//     vxl_interval: order the stored texts by time or by length of interval;
//   vxl_time(v, kind)            the check of such a column ('T', 'YM', 'DS'):
//                                ZKV-01861 or ZKV-01867 for other text;
//   to_date, to_timestamp, to_timestamp_tz with format pictures (TO_CHAR of
//   dates is vxlSqlDateFunctions_toChar, which TO_CHAR of numbers asks first);
//   add_months, last_day, months_between;
//   vxl_store_time(v, kind, digits, leading)  the store triggers' stored
//                                form of a time column; vxl_cast_time the
//                                same for CAST(v AS type);
//   vxl_extract(field, v)        EXTRACT(field FROM v);
//   vxl_localtimestamp()         LOCALTIMESTAMP;
//   vxl_time_add(a, b)           a time plus an interval or days (either order);
//   vxl_date_trunc(t [, unit]), vxl_date_round(t [, unit])  TRUNC and ROUND
//                                of dates and timestamps;
//   vxl_time_sub(a, b)           a time minus an interval or days, or the
//                                days (dates) or interval between two times.
#ifndef VXL_SQL_DATE_FUNCTIONS_H
#define VXL_SQL_DATE_FUNCTIONS_H

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

// The engine's status (SQLITE_OK on success).
int vxlSqlDateFunctions_register(sqlite3 *db);

// TO_CHAR(value [, picture]) of a date or timestamp value: sets the result
// and returns true; false for any other value.
bool vxlSqlDateFunctions_toChar(sqlite3_context *context, int count, sqlite3_value **args);

#endif // VXL_SQL_DATE_FUNCTIONS_H
