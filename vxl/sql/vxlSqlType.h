// vxlSqlType.h - the database's column types: what a declared type means,
// the engine column that keeps it, and what describe reports for it.
//
// A column the translator creates keeps its type in the engine's declared
// type: the canonical Varenta text followed by a word that fixes the
// engine's affinity so that it never converts a stored value,
//   NUMBER(10,2) VXLTEXT, VARCHAR2(40 BYTE) VXLTEXT, RAW(16) VXLBLOB,
//   BINARY_DOUBLE VXLREAL, BOOLEAN VXLNUMERIC ...
// (the engine derives affinity from words in the type: NUMBER alone would
// turn 40-digit text into a double). The two interval types contain "INT"
// and so get integer affinity whatever follows; their stored text never
// looks like a number, so that affinity leaves it alone too.
#ifndef VXL_SQL_TYPE_H
#define VXL_SQL_TYPE_H

#include <cstdint>
#include <string>
#include <string_view>

// How values of a type are kept in the engine (vxlStored.h has the forms).
enum class VxlStoredForm : uint8_t {
    text,         // character data as UTF-8 text
    bytes,        // RAW, BLOB, LONG RAW, BFILE: blobs, byte-exact
    number,       // NUMBER, FLOAT: decimal text, compared by collation vxl_number
    real,         // BINARY_FLOAT, BINARY_DOUBLE: engine reals
    boolean,      // 0 or 1
    date,         // DATE: "YYYY-MM-DD HH:MI:SS"
    timestamp,    // TIMESTAMP: "YYYY-MM-DD HH:MI:SS.fffffffff"
    timestampTz,  // the same at the value's own offset, then " +hh:mm"
    timestampLtz, // the same in UTC
    intervalYM,   // "+YY-MM" and "+DD HH:MI:SS.fffffffff", compared by collation vxl_interval
    intervalDS,
    rowidAlias,   // an identity primary key kept as the engine's row id (integers)
    json,         // JSON: the library's stored form of documents (vxl/json)
};

// What describe reports for a column, and what the library needs to keep
// and check its values.
struct VxlColumnType {
    uint32_t dbType = 0;        // database type number, 2001 (VARCHAR2) ... 2027 (JSON)
    uint16_t typeCode = 0;      // the data type code of a describe (2 NUMBER, 1 VARCHAR2 ...)
    uint8_t charsetForm = 1;    // 1 database character set, 2 national
    uint32_t sizeInBytes = 0;   // the data size
    uint32_t sizeInChars = 0;   // character data only
    int16_t precision = 0;      // NUMBER, FLOAT (binary digits); leading field of intervals
    int8_t scale = 0;           // NUMBER; FLOAT -127; fractional seconds of timestamps/intervals
    uint32_t length = 0;        // the declared length of character and RAW types
    bool charSemantics = false; // VARCHAR2(n CHAR), CHAR(n CHAR), the national types
    bool numberStar = false;    // NUMBER without precision (any precision, any scale)
    VxlStoredForm form = VxlStoredForm::text;
};

// Parses a Varenta type as a user writes it ("number(10, 2)", "varchar2(40
// char)", "timestamp(3) with time zone", "integer" ...). False for text
// that is no Varenta type or has a size out of range.
bool vxlSqlType_fromVarenta(std::string_view text, VxlColumnType &out);

// The engine declared type of a column of the type: the canonical text
// and its affinity word (see above).
std::string vxlSqlType_engineDeclared(const VxlColumnType &type);

// The Varenta type of an engine column from its declared type: a type the
// translator wrote, or a plain engine type (a table made from a query):
// INT... as NUMBER, REAL/FLOA/DOUB as BINARY_DOUBLE, other text as
// VARCHAR2(4000). False without a declared type (an expression), which the
// caller describes from its value.
bool vxlSqlType_fromDeclared(const char *engineDeclaredType, VxlColumnType &out);

#endif // VXL_SQL_TYPE_H
