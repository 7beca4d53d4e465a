// zelConnShardingKey.cpp - sharding keys: each column converted to the
// form the client library takes for its database type and added to a
// sharding-key descriptor.
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelConvert.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelVersion.h"
#include "zelVxl.h"

// the first client with sharding keys
static const int zelShardingMinClientMajor = 12;
static const int zelShardingMinClientMinor = 2;

// the seven bytes of a DATE column: century and year of century offset by
// 100, then month and day, then hour, minute and second offset by 1
static const size_t zelShardingDateSize = 7;

// Brings a double, an integer or a text to the client library's number form and adds that under
// the caller's type code. Another native type is refused before the key is touched.
static int zelConn_addNumberColumn(zelEnv *env, VXLShardingKey *shardingKey,
        const zelShardingKeyColumn *column, uint16_t typeCode,
        zelErrorContext *error)
{
    VXLNumber number;
    int status;

    switch (column->nativeTypeNum) {
    case ZEL_NATIVE_DOUBLE:
        status = zelConvert_doubleToNumber(column->value.asDouble, &number,
                error);
        break;
    case ZEL_NATIVE_INT64:
    case ZEL_NATIVE_UINT64:
        // Both integer types share this call, and the flag tells the converter whether to read the
        // value as signed. The same 64 bits can mean -1 or 18446744073709551615.
        status = zelConvert_intToNumber(&column->value,
                column->nativeTypeNum == ZEL_NATIVE_INT64, &number, error);
        break;
    case ZEL_NATIVE_BYTES:
        status = zelConvert_textToNumber(&column->value.asBytes, env, &number,
                error);
        break;
    default:
        return zelError_set(error, "check type", ZEL_ERR_NOT_SUPPORTED);
    }
    // The switch sets status in each case that reaches this point. A value that could not be
    // converted adds no column.
    if (status < 0)
        return -1;
    return zelVxl_shardingKeyColumnAdd(shardingKey, &number, sizeof(number),
            typeCode, error);
}

// Accepts a timestamp record or a double holding milliseconds, and brings both to a VXLDate so
// that one piece of code below builds the bytes.
static int zelConn_addDateColumn(zelEnv *env, VXLShardingKey *shardingKey,
        const zelShardingKeyColumn *column, zelErrorContext *error)
{
    VXLDate date;

    if (column->nativeTypeNum == ZEL_NATIVE_TIMESTAMP)
        zelConvert_timestampToDate(&column->value.asTimestamp, &date);
    else if (column->nativeTypeNum != ZEL_NATIVE_DOUBLE)
        return zelError_set(error, "check type", ZEL_ERR_NOT_SUPPORTED);
    else if (zelConvert_msToDate(column->value.asDouble, env, &date,
            error) < 0)
        return -1;
    // For example, 2024-03-15 13:45:30 becomes 120, 124, 3, 15, 14, 46, 31, and midnight ends in
    // 1, 1, 1. The bytes have no room for fractions of a second or a time zone, so neither becomes
    // part of the key.
    const uint8_t bytes[zelShardingDateSize] = {
        (uint8_t) (date.year / 100 + 100), (uint8_t) (date.year % 100 + 100),
        date.month, date.day, (uint8_t) (date.hour + 1),
        (uint8_t) (date.minute + 1), (uint8_t) (date.second + 1)
    };
    return zelVxl_shardingKeyColumnAdd(shardingKey, bytes, sizeof(bytes),
            VXL_TYPE_DATE, error);
}

//-----------------------------------------------------------------------------
// zelConn_addTimestampColumn()
//   A timestamp record goes through a timestamp descriptor, milliseconds
// since 1970 through one with local time zone; the client library takes
// the descriptor itself, which is freed once the column is added.
//-----------------------------------------------------------------------------
static int zelConn_addTimestampColumn(zelEnv *env,
        VXLShardingKey *shardingKey, const zelShardingKeyColumn *column,
        zelErrorContext *error)
{
    // Chosen once from the native type, this value then decides the allocation, the conversion and
    // the free, which must all agree.
    uint32_t descriptorType;
    void *descriptor;

    if (column->nativeTypeNum == ZEL_NATIVE_TIMESTAMP)
        descriptorType = VXL_DTYPE_TIMESTAMP;
    else if (column->nativeTypeNum == ZEL_NATIVE_DOUBLE)
        descriptorType = VXL_DTYPE_TIMESTAMP_LTZ;
    else
        return zelError_set(error, "check type", ZEL_ERR_NOT_SUPPORTED);
    // The native type has been checked by now, so a refused column returns without a descriptor to
    // free.
    if (zelVxl_descriptorAlloc(env->handle, &descriptor, descriptorType,
            "allocate timestamp descriptor", error) < 0)
        return -1;
    VXLDateTime *timestamp = static_cast<VXLDateTime *>(descriptor);
    // The descriptor type also tells which member of the value is filled: asTimestamp for a
    // record, asDouble for milliseconds.
    int status = (descriptorType == VXL_DTYPE_TIMESTAMP) ?
            zelConvert_timestampToVxl(&column->value.asTimestamp, false, env,
                    timestamp, error) :
            zelConvert_msToTimestamp(column->value.asDouble,
                    ZEL_DB_TYPE_TIMESTAMP_LTZ, env, timestamp, error);
    // The length passed is the size of the pointer, 8 bytes on a 64-bit platform, and not that of
    // the data behind it. Both kinds of descriptor are added as VXL_TYPE_TIMESTAMP.
    if (status == 0)
        status = zelVxl_shardingKeyColumnAdd(shardingKey, timestamp,
                sizeof(timestamp), VXL_TYPE_TIMESTAMP, error);
    // Reached whether the conversion and the add succeeded or not, so every descriptor allocated
    // above is freed here.
    zelVxl_descriptorFree(descriptor, descriptorType);
    return status;
}

// The database type picks the form of the column, and the native type says which member of the
// value holds the data. Both must fit: a VARCHAR column with a double is refused.
static int zelConn_addShardingColumn(zelEnv *env, VXLShardingKey *shardingKey,
        const zelShardingKeyColumn *column, zelErrorContext *error)
{
    const zelDbType *dbType;

    // Looks up the type first because its vxlTypeCode is needed below. A number that has no
    // database type fails here.
    if (zelDbType_getByNum(column->dbTypeNum, &dbType, error) < 0)
        return -1;
    switch (column->dbTypeNum) {
    case ZEL_DB_TYPE_VARCHAR:
    case ZEL_DB_TYPE_CHAR:
    case ZEL_DB_TYPE_RAW:
        // Leaves the switch for the shared error at the end of the function.
        if (column->nativeTypeNum != ZEL_NATIVE_BYTES)
            break;
        // Character and raw data need no conversion, so the caller's bytes are passed as they are,
        // with their explicit length.
        return zelVxl_shardingKeyColumnAdd(shardingKey,
                column->value.asBytes.ptr, column->value.asBytes.length,
                dbType->vxlTypeCode, error);
    case ZEL_DB_TYPE_NUMBER:
        return zelConn_addNumberColumn(env, shardingKey, column,
                dbType->vxlTypeCode, error);
    case ZEL_DB_TYPE_DATE:
        return zelConn_addDateColumn(env, shardingKey, column, error);
    // The three timestamp types are handled alike, since the descriptor follows the native type. A
    // TIMESTAMP_TZ column given in milliseconds therefore goes through a local time zone
    // descriptor.
    case ZEL_DB_TYPE_TIMESTAMP:
    case ZEL_DB_TYPE_TIMESTAMP_TZ:
    case ZEL_DB_TYPE_TIMESTAMP_LTZ:
        return zelConn_addTimestampColumn(env, shardingKey, column, error);
    default:
        break;
    }
    return zelError_set(error, "check type", ZEL_ERR_NOT_SUPPORTED);
}

//-----------------------------------------------------------------------------
// zelConn_makeShardingKey()
//   The descriptor belongs to the connection from the moment it exists, so
// a column that fails leaves it to be freed with the connection's keys.
//-----------------------------------------------------------------------------
int zelConn_makeShardingKey(zelConn *conn,
        const zelShardingKeyColumn *columns, uint8_t numColumns,
        VXLShardingKey **shardingKey, zelErrorContext *error)
{
    zelEnv *env = conn->header.env;
    void *descriptor;

    // The version is checked first, so a client older than 12.2 is never asked for a sharding key
    // descriptor. If either step fails, *shardingKey keeps its earlier value.
    if (zelVersion_checkClient(env->versionInfo, zelShardingMinClientMajor,
                    zelShardingMinClientMinor, error) < 0 ||
            zelVxl_descriptorAlloc(env->handle, &descriptor,
                    VXL_DTYPE_SHARDING_KEY, "allocate sharding key",
                    error) < 0)
        return -1;
    *shardingKey = static_cast<VXLShardingKey *>(descriptor);
    // Columns are added in the order of the array, and the first failure ends the loop with the
    // earlier ones already in the key. With numColumns 0 the key stays empty and the call
    // succeeds.
    for (uint8_t i = 0; i < numColumns; i++) {
        if (zelConn_addShardingColumn(env, *shardingKey, &columns[i],
                error) < 0)
            return -1;
    }
    return 0;
}

// Also frees a key that zelConn_makeShardingKey left partly filled. Either key may be missing, as
// each is tested on its own.
void zelConn_freeShardingKeys(zelConn *conn)
{
    if (conn->shardingKey)
        zelVxl_descriptorFree(conn->shardingKey, VXL_DTYPE_SHARDING_KEY);
    if (conn->superShardingKey)
        zelVxl_descriptorFree(conn->superShardingKey, VXL_DTYPE_SHARDING_KEY);
    // With both pointers cleared, a second call finds nothing to free.
    conn->shardingKey = nullptr;
    conn->superShardingKey = nullptr;
}
