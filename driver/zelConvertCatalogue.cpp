// zelConvertCatalogue.cpp - the type catalogue: the fixed properties of
// every database type the driver knows.
#include "zelConvert.h"
#include "zelError.h"

// the lowest and highest database type numbers with a row
static const uint32_t zelDbTypeFirst = ZEL_DB_TYPE_VARCHAR;
// Moves with the table: its size is computed from the first and last numbers, so a type added at
// the end needs both a new value here and a new row. Rows must stand in the order of the type
// numbers without gaps, since the lookup goes by position and an omitted row in the middle would
// shift all that follow. Rows missing at the end would be filled with zeros and count as unknown
// types.
static const uint32_t zelDbTypeLast = ZEL_DB_TYPE_LONG_NCHAR;

// Rows indexed by number - zelDbTypeFirst. The numbers of JSON object and
// array nodes label values only and have an empty row (num 0).
static const zelDbType zelDbTypes[zelDbTypeLast - zelDbTypeFirst + 1] = {
    { ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 1,
            ZEL_CHARSET_FORM_IMPLICIT, 0, 1, 1, 0 },
    { ZEL_DB_TYPE_NVARCHAR, ZEL_NATIVE_BYTES, 1,
            ZEL_CHARSET_FORM_NCHAR, 0, 1, 1, 0 },
    { ZEL_DB_TYPE_CHAR, ZEL_NATIVE_BYTES, 96,
            ZEL_CHARSET_FORM_IMPLICIT, 0, 1, 1, 0 },
    { ZEL_DB_TYPE_NCHAR, ZEL_NATIVE_BYTES, 96,
            ZEL_CHARSET_FORM_NCHAR, 0, 1, 1, 0 },
    { ZEL_DB_TYPE_ROWID, ZEL_NATIVE_ROWID, 104,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 1, 1, 1 },
    { ZEL_DB_TYPE_RAW, ZEL_NATIVE_BYTES, 23,
            ZEL_CHARSET_FORM_IMPLICIT, 0, 0, 1, 0 },
    { ZEL_DB_TYPE_BINARY_FLOAT, ZEL_NATIVE_FLOAT, 21,
            ZEL_CHARSET_FORM_IMPLICIT, 4, 0, 1, 0 },
    { ZEL_DB_TYPE_BINARY_DOUBLE, ZEL_NATIVE_DOUBLE, 22,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 1, 0 },
    { ZEL_DB_TYPE_BINARY_INTEGER, ZEL_NATIVE_INT64, 3,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 1, 0 },
    { ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, 6,
            ZEL_CHARSET_FORM_IMPLICIT, VXL_NUMBER_SIZE, 0, 1, 0 },
    { ZEL_DB_TYPE_DATE, ZEL_NATIVE_TIMESTAMP, 156,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 1, 0 },
    { ZEL_DB_TYPE_TIMESTAMP, ZEL_NATIVE_TIMESTAMP, 187,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 1, 0 },
    { ZEL_DB_TYPE_TIMESTAMP_TZ, ZEL_NATIVE_TIMESTAMP, 188,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 1, 0 },
    { ZEL_DB_TYPE_TIMESTAMP_LTZ, ZEL_NATIVE_TIMESTAMP, 232,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 1, 0 },
    { ZEL_DB_TYPE_INTERVAL_DS, ZEL_NATIVE_INTERVAL_DS, 190,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 1, 0 },
    { ZEL_DB_TYPE_INTERVAL_YM, ZEL_NATIVE_INTERVAL_YM, 189,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 1, 0 },
    { ZEL_DB_TYPE_CLOB, ZEL_NATIVE_LOB, 112,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 1, 0, 1 },
    { ZEL_DB_TYPE_NCLOB, ZEL_NATIVE_LOB, 112,
            ZEL_CHARSET_FORM_NCHAR, 8, 1, 0, 1 },
    { ZEL_DB_TYPE_BLOB, ZEL_NATIVE_LOB, 113,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 0, 1 },
    { ZEL_DB_TYPE_BFILE, ZEL_NATIVE_LOB, 114,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 0, 1 },
    { ZEL_DB_TYPE_CURSOR, ZEL_NATIVE_STMT, 116,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 0, 1 },
    { ZEL_DB_TYPE_BOOLEAN, ZEL_NATIVE_BOOLEAN, 252,
            ZEL_CHARSET_FORM_IMPLICIT, 4, 0, 0, 0 },
    { ZEL_DB_TYPE_OBJECT, ZEL_NATIVE_OBJECT, 108,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 0, 1 },
    { ZEL_DB_TYPE_LONG, ZEL_NATIVE_BYTES, 1,
            ZEL_CHARSET_FORM_IMPLICIT, 32768, 1, 0, 0 },
    { ZEL_DB_TYPE_LONG_RAW, ZEL_NATIVE_BYTES, 23,
            ZEL_CHARSET_FORM_IMPLICIT, 32768, 0, 0, 0 },
    { ZEL_DB_TYPE_NATIVE_UINT, ZEL_NATIVE_UINT64, 68,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 1, 0 },
    { ZEL_DB_TYPE_JSON, ZEL_NATIVE_JSON, 119,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 0, 0, 1 },
    { 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 0, 0, 0, 0, 0, 0, 0 },
    { ZEL_DB_TYPE_ROWID2, ZEL_NATIVE_ROWID, 104,
            ZEL_CHARSET_FORM_IMPLICIT, 8, 1, 1, 1 },
    { ZEL_DB_TYPE_LONG_NCHAR, ZEL_NATIVE_BYTES, 1,
            ZEL_CHARSET_FORM_NCHAR, 32768, 1, 0, 0 },
};

// Hands out a pointer into the static table, so the row is shared, must not be freed and stays
// valid as long as the library is loaded. On failure *dbType is not written.
int zelDbType_getByNum(uint32_t num, const zelDbType **dbType,
        zelErrorContext *error)
{
    // The range tests must come before the table is read: for a number below the first, the
    // unsigned subtraction would wrap to a huge index. An offset of 9 finds the row of NUMBER;
    // offsets 27 and 28 lie within the range but hit the empty rows, whose num of 0 makes them
    // fail like a number outside the table. The error names the number asked for.
    if (num < zelDbTypeFirst || num > zelDbTypeLast ||
            zelDbTypes[num - zelDbTypeFirst].num == 0)
        return zelError_set(error, "check type",
                ZEL_ERR_INVALID_VARENTA_TYPE, num);
    *dbType = &zelDbTypes[num - zelDbTypeFirst];
    // From here the caller can rely on a filled row, though sizeInBytes may still be 0, as for
    // VARCHAR, and must then be supplied by the caller.
    return 0;
}
