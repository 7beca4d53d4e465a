// vxlStmtValueText.h - the database's text of values the engine keeps in
// forms of its own: bytes (RAW, BLOB) as upper-case hexadecimal, binary
// doubles as the shortest text that reads back to the same double; and
// the bytes of a RAW value given as hexadecimal text.
#ifndef VXL_STMT_VALUE_TEXT_H
#define VXL_STMT_VALUE_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

struct sqlite3_context;
struct sqlite3_value;

// Two upper-case hexadecimal digits per byte.
std::string vxlValueText_hex(const void *data, size_t size);

// "-2", "0.5", "1.5E+300", "Inf", "-Inf", "Nan": no trailing ".0". Of a
// BINARY_FLOAT's value that a float holds exactly (one bound as 4 bytes),
// the float's shortest text ("0.1", not "0.10000000149011612").
std::string vxlValueText_real(double value, bool binaryFloat = false);

// The bytes of hexadecimal text (either case; an odd count of digits
// reads as if a 0 led). False when a character is not a digit.
bool vxlValueText_bytes(std::string_view hex, std::string &bytes);

// vxl_store_raw(v): a text value as the bytes its hexadecimal digits
// give (ZKV-01465 when they are not), other values unchanged.
void vxlValueText_storeRaw(sqlite3_context *context, int, sqlite3_value **args);

#endif // VXL_STMT_VALUE_TEXT_H
