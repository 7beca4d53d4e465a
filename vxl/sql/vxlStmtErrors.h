// vxlStmtErrors.h - the messages of statements, binds, defines and fetches.
// Conditions a client acts upon keep the database's well-known numbers;
// the library's own take 21800-21849 (listed in docs/vxl.md).
#ifndef VXL_STMT_ERRORS_H
#define VXL_STMT_ERRORS_H

// Each macro expands to two arguments, a number and a format, so any % fields need matching values
// after it in the call.
#define VXL_ERR_FETCH_OUT_OF_SEQUENCE 1002, "fetch out of sequence"
// Covers a define past the last column and a select list changed by a re-created table.
#define VXL_ERR_NOT_IN_SELECT_LIST    1007, "variable not in select list"
#define VXL_ERR_NOT_ALL_BOUND         1008, "not all variables bound"
#define VXL_ERR_BIND_NAME             1036, "illegal variable name/number"
// Also set when some rows came: asking for 10 with 3 left puts 3 in rowsFetched and returns
// VXL_NO_DATA.
#define VXL_ERR_NO_DATA_FOUND         1403, "no data found"
#define VXL_ERR_NULL_NO_INDICATOR     1405, "fetched column value is NULL"
// warned() tests the literal 1406 and reports other nonzero warnings as 1405, so renumber both
// places together.
#define VXL_ERR_TRUNCATED             1406, "fetched column value was truncated"
#define VXL_ERR_BIND_TOO_LARGE        1461, "a bound value of %u bytes is larger than its bind allows (at most %u bytes)"
#define VXL_ERR_INTEGER_OVERFLOW      1455, "converting column overflows integer datatype"
#define VXL_ERR_INVALID_HEX           1465, "invalid hex number"
#define VXL_ERR_DDL_IN_GLOBAL         2089, "COMMIT is not allowed in a subordinate session"
#define VXL_ERR_ZERO_ITERATIONS       24333, "zero iteration count"
// Set once after the last iteration, with VXL_SUCCESS_WITH_INFO; the single failures stay in the
// error handle's batch.
#define VXL_ERR_ARRAY_DML             24381, "error(s) in array DML"
#define VXL_ERR_NOT_SUPPORTED_YET     21800, "%s is not supported yet"
#define VXL_ERR_DATA_TYPE             21801, "data type %u with a size of %lld bytes is not valid for %s"
#define VXL_ERR_OTHER_SESSION         21803, "the statement was prepared on another session"
#define VXL_ERR_STMT_NOT_PREPARED          21802, "the statement handle holds no prepared statement"

#endif // VXL_STMT_ERRORS_H
