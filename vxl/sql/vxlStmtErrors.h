// vxlStmtErrors.h - the messages of statements, binds, defines and fetches.
// Conditions a client acts upon keep the database's well-known numbers;
// the library's own take 21800-21849 (listed in docs/vxl.md).
#ifndef VXL_STMT_ERRORS_H
#define VXL_STMT_ERRORS_H

#define VXL_ERR_FETCH_OUT_OF_SEQUENCE 1002, "fetch out of sequence"
#define VXL_ERR_NOT_ALL_BOUND         1008, "not all variables bound"
#define VXL_ERR_BIND_NAME             1036, "illegal variable name/number"
#define VXL_ERR_NULL_NO_INDICATOR     1405, "fetched column value is NULL"
#define VXL_ERR_TRUNCATED             1406, "fetched column value was truncated"
#define VXL_ERR_NOT_SUPPORTED_YET     21800, "%s is not supported yet"

#endif // VXL_STMT_ERRORS_H
