// vxlTranslateTime.h - what the translator writes for the database's time
// types: INTERVAL literals and the rules of date, timestamp and interval
// columns.
#ifndef VXL_TRANSLATE_TIME_H
#define VXL_TRANSLATE_TIME_H

#include "vxlSqlType.h"

#include <string>
#include <string_view>

// The stored text of INTERVAL 'value' with its units ("YEAR TO MONTH",
// "DAY TO SECOND", "HOUR TO MINUTE", "DAY", "MONTH" ...: words in upper
// case separated by one blank); false for a value that does not fit them.
bool vxlTranslateTime_interval(std::string_view value, std::string_view units,
                               std::string &stored);

// The collation and check a column of a form gets after its declared type,
// or nothing for forms that are no time.
std::string vxlTranslateTime_columnRules(VxlStoredForm form, std::string_view column);

// The store trigger's form of a time column, `vxl_store_time(%, 'KIND',
// fractional digits, leading digits of an interval)` compared as bytes (the
// column's own collation holds every form of a value equal), and the
// engine's test whether a value may differ from it; false for types that
// are no time.
bool vxlTranslateTime_storeForm(const VxlColumnType &type, std::string &form, std::string &when);

// CAST(value AS type) to a date, timestamp or interval type:
// vxl_cast_time(value, ...), the type's stored form of the value (ZKV-01861
// or ZKV-01867 for a value that is none); nothing for other types.
std::string vxlTranslateTime_cast(const VxlColumnType &type, const std::string &value);

#endif // VXL_TRANSLATE_TIME_H
