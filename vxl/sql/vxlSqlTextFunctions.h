// vxlSqlTextFunctions.h - the database's text and number functions, on
// every engine connection in place of the engine's own where they differ:
//   SUBSTR, INSTR (positions in characters, 0 as 1, negative from the end),
//   LPAD, RPAD, LTRIM, RTRIM, TRIM (with a set), REPLACE (a null or missing
//   replacement removes), INITCAP; an empty result is null;
//   ROUND, TRUNC (decimal, negative places), CEIL, FLOOR, MOD (MOD(a, 0) is
//   a), GREATEST, LEAST (numbers by value), TO_NUMBER, TO_CHAR of numbers.
#ifndef VXL_SQL_TEXT_FUNCTIONS_H
#define VXL_SQL_TEXT_FUNCTIONS_H

#include "vxlNumber.h"

#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

// Registers deterministic functions of UTF-8 text; the engine's status
// (SQLITE_OK on success).
struct VxlSqlFunction {
    const char *name;
    int arguments;
    void (*function)(sqlite3_context *, int, sqlite3_value **);
};
int vxlSqlFunction_registerPure(sqlite3 *db, const VxlSqlFunction *functions, size_t count);

// The engine's status (SQLITE_OK on success).
int vxlSqlTextFunctions_register(sqlite3 *db);
int vxlSqlNumberFunctions_register(sqlite3 *db);

// `value` rounded half away from zero (or truncated) to `places` decimal
// places; negative places round to tens, hundreds ...
VxlDecimal vxlSqlNumber_rounded(const VxlDecimal &value, int places, bool truncate);

// A number as text: with an empty format as the database writes a number
// (".5", "-12.25"), otherwise by a format model of 9, 0, '.' or D, ',' or G,
// a leading $, FM, a leading or trailing S, a trailing MI ("#" filling the
// width when the number does not fit). False for a model it does not know.
bool vxlSqlNumber_format(const VxlDecimal &number, std::string_view format, std::string &out);

#endif // VXL_SQL_TEXT_FUNCTIONS_H
