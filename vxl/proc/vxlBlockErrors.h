// vxlBlockErrors.h - the messages of procedural blocks. Conditions that
// handlers name keep the database's well-known numbers; the library's own
// take 21850-21899 (listed in docs/vxl.md).
#ifndef VXL_BLOCK_ERRORS_H
#define VXL_BLOCK_ERRORS_H

// Each macro expands to two arguments, the number and its printf-style format, so it is passed
// whole to vxlError_set with the values after it; compileError hands this one an unsigned line, an
// unsigned column and a C string.
#define VXL_ERR_BLOCK_COMPILE        6550, "line %u, column %u: %s"
#define VXL_ERR_VALUE                6502, "numeric or value error: %s"
#define VXL_ERR_USER_EXCEPTION       6510, "unhandled user-defined exception"
// NAMED_CONDITIONS in the parser maps TOO_MANY_ROWS to this same 1422, and VALUE_ERROR to the 6502
// above, so change both places together.
#define VXL_ERR_TOO_MANY_ROWS        1422, "exact fetch returns more than requested number of rows"
#define VXL_ERR_APPLICATION_NUMBER   21000, "error number argument to raise_application_error of %lld is out of range"
#define VXL_ERR_UNKNOWN_PROCEDURE    6576, "not a valid function or procedure name: %s"
#define VXL_ERR_CURSOR_BIND          21850, "placeholder %s must be bound as a cursor (a statement handle) to be opened"
#define VXL_ERR_INVALID_CURSOR       1001, "invalid cursor"
#define VXL_ERR_ARRAY_INDEX          6513, "index %lld for a collection is out of range for the host language array of %u elements"
#define VXL_ERR_ARGUMENTS            6553, "wrong number or types of arguments in call to %s"
// %zu takes a size_t, so the limit has to be passed as one.
#define VXL_ERR_OUTPUT_OVERFLOW      20000, "ORU-10027: buffer overflow, limit of %zu bytes"
#define VXL_ERR_NO_SUCH_ROUTINE      4043, "object %s does not exist"
#define VXL_ERR_NO_RETURN            6503, "function returned without value"
#define VXL_ERR_NESTING              21852, "routines nest deeper than %u calls"
#define VXL_ERR_NOT_AN_ARRAY         21851, "the placeholder is used as an array but not bound as one"

#endif // VXL_BLOCK_ERRORS_H
