// zelObjectConvert.cpp - values inside object instances (attributes and
// collection elements) to and from zelData records of a native type.
#include <cstring>

#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelLob.h"
#include "zelObject.h"

static int zelObjectConvert_notImplemented(const zelTypeInfo *typeInfo,
        uint32_t nativeType, zelErrorContext *error)
{
    return zelError_set(error, "check conversion",
            ZEL_ERR_CONVERSION_NOT_IMPLEMENTED, (int) typeInfo->dbType,
            (int) nativeType);
}

// The text or bytes an instance holds, pointer and length.
static int zelObjectConvert_heldBytes(zelEnv *env, void *value, bool isRaw,
        zelBytes *bytes, zelErrorContext *error)
{
    if (isRaw) {
        decltype(&VXLRawPtr) ptrFn;
        decltype(&VXLRawSize) sizeFn;
        if (zelLibrary_bind(zelVxlSymbols.VXLRawPtr, &ptrFn, error) < 0 ||
                zelLibrary_bind(zelVxlSymbols.VXLRawSize, &sizeFn,
                        error) < 0)
            return -1;
        const VXLRaw *raw = *static_cast<VXLRaw **>(value);
        bytes->ptr = reinterpret_cast<char *>(ptrFn(env->handle, raw));
        bytes->length = sizeFn(env->handle, raw);
        bytes->encoding = nullptr;
        return 0;
    }
    decltype(&VXLStringPtr) ptrFn;
    decltype(&VXLStringSize) sizeFn;
    if (zelLibrary_bind(zelVxlSymbols.VXLStringPtr, &ptrFn, error) < 0 ||
            zelLibrary_bind(zelVxlSymbols.VXLStringSize, &sizeFn, error) < 0)
        return -1;
    const VXLString *string = *static_cast<VXLString **>(value);
    bytes->ptr = ptrFn(env->handle, string);
    bytes->length = sizeFn(env->handle, string);
    return 0;
}

static int zelObjectConvert_numberToData(zelObject *obj,
        const VXLNumber *number, uint32_t nativeType, zelData *data,
        zelErrorContext *error)
{
    switch (nativeType) {
        case ZEL_NATIVE_INT64:
        case ZEL_NATIVE_UINT64:
            return zelConvert_numberToInt(number,
                    nativeType == ZEL_NATIVE_INT64, &data->value, error);
        case ZEL_NATIVE_DOUBLE:
            return zelConvert_numberToDouble(number, &data->value.asDouble,
                    error);
        case ZEL_NATIVE_BYTES: {
            zelBytes *bytes = &data->value.asBytes;
            bytes->ptr = obj->numberText;
            bytes->length = sizeof(obj->numberText);
            bytes->encoding = obj->header.env->encoding;
            return zelConvert_numberToText(number, obj->header.env, bytes,
                    error);
        }
    }
    return 1;
}

// A LOB handle of the value's type standing for the value.
static int zelObjectConvert_lobToData(zelObject *obj, uint32_t dbType,
        void *value, zelData *data, zelErrorContext *error)
{
    zelConn *conn = obj->type->conn;
    const zelDbType *type;
    zelLob *lob;
    if (zelDbType_getByNum(dbType, &type, error) < 0 ||
            zelLob_create(conn, type, &lob, error) < 0)
        return -1;
    lob->mayBeTemporary = true;
    if (zelVxl_callOnConn(zelVxlSymbols.VXLLobLocatorAssign,
            "assign locator", conn, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, errorHandle,
                        *static_cast<VXLLobLocator **>(value), &lob->locator);
            }) < 0) {
        zelHandle_setRefCount(lob, error, -1);
        return -1;
    }
    data->value.asLob = lob;
    return 0;
}

//-----------------------------------------------------------------------------
// zelObjectConvert_toData()
//   Returns 1 for a pair of types without a conversion.
//-----------------------------------------------------------------------------
static int zelObjectConvert_toData(zelObject *obj,
        const zelTypeInfo *typeInfo, void *indicatorStruct, void *value,
        uint32_t nativeType, zelData *data, zelErrorContext *error)
{
    zelEnv *env = obj->header.env;
    uint32_t dbType = typeInfo->dbType;
    switch (dbType) {
        case ZEL_DB_TYPE_VARCHAR:
        case ZEL_DB_TYPE_NVARCHAR:
        case ZEL_DB_TYPE_CHAR:
        case ZEL_DB_TYPE_NCHAR:
            if (nativeType != ZEL_NATIVE_BYTES)
                return 1;
            data->value.asBytes.encoding = (dbType == ZEL_DB_TYPE_NVARCHAR ||
                    dbType == ZEL_DB_TYPE_NCHAR) ? env->nencoding :
                    env->encoding;
            return zelObjectConvert_heldBytes(env, value, false,
                    &data->value.asBytes, error);
        case ZEL_DB_TYPE_RAW:
            if (nativeType != ZEL_NATIVE_BYTES)
                return 1;
            return zelObjectConvert_heldBytes(env, value, true,
                    &data->value.asBytes, error);
        case ZEL_DB_TYPE_BINARY_FLOAT:
            if (nativeType != ZEL_NATIVE_FLOAT)
                return 1;
            data->value.asFloat = *static_cast<float *>(value);
            return 0;
        case ZEL_DB_TYPE_BINARY_DOUBLE:
            if (nativeType != ZEL_NATIVE_DOUBLE)
                return 1;
            data->value.asDouble = *static_cast<double *>(value);
            return 0;
        case ZEL_DB_TYPE_BINARY_INTEGER:
            if (nativeType != ZEL_NATIVE_INT64)
                return 1;
            data->value.asInt64 = *static_cast<int32_t *>(value);
            return 0;
        case ZEL_DB_TYPE_NUMBER:
            return zelObjectConvert_numberToData(obj,
                    static_cast<VXLNumber *>(value), nativeType, data, error);
        case ZEL_DB_TYPE_DATE:
            if (nativeType == ZEL_NATIVE_TIMESTAMP) {
                zelConvert_dateToTimestamp(static_cast<VXLDate *>(value),
                        &data->value.asTimestamp);
                return 0;
            }
            if (nativeType == ZEL_NATIVE_DOUBLE)
                return zelConvert_dateToMs(static_cast<VXLDate *>(value), env,
                        &data->value.asDouble, error);
            return 1;
        case ZEL_DB_TYPE_TIMESTAMP:
        case ZEL_DB_TYPE_TIMESTAMP_TZ:
        case ZEL_DB_TYPE_TIMESTAMP_LTZ: {
            const VXLDateTime *timestamp =
                    *static_cast<VXLDateTime **>(value);
            if (nativeType == ZEL_NATIVE_TIMESTAMP)
                return zelConvert_timestampFromVxl(timestamp,
                        dbType != ZEL_DB_TYPE_TIMESTAMP, env,
                        &data->value.asTimestamp, error);
            if (nativeType == ZEL_NATIVE_DOUBLE)
                return zelConvert_timestampToMs(timestamp, dbType, env,
                        &data->value.asDouble, error);
            return 1;
        }
        case ZEL_DB_TYPE_CLOB:
        case ZEL_DB_TYPE_NCLOB:
        case ZEL_DB_TYPE_BLOB:
        case ZEL_DB_TYPE_BFILE:
            if (nativeType != ZEL_NATIVE_LOB)
                return 1;
            return zelObjectConvert_lobToData(obj, dbType, value, data,
                    error);
        case ZEL_DB_TYPE_BOOLEAN:
            if (nativeType != ZEL_NATIVE_BOOLEAN)
                return 1;
            data->value.asBoolean = *static_cast<int32_t *>(value) != 0;
            return 0;
        case ZEL_DB_TYPE_OBJECT: {
            if (nativeType != ZEL_NATIVE_OBJECT || !typeInfo->objectType)
                return 1;
            zelObjectType *type = typeInfo->objectType;
            void *instance = type->isCollection ?
                    *static_cast<void **>(value) : value;
            return zelObject_allocate(type, instance, indicatorStruct, obj,
                    &data->value.asObject, error);
        }
    }
    return 1;
}

int zelObject_valueToData(zelObject *obj, const zelTypeInfo *typeInfo,
        int16_t nullIndicator, void *indicatorStruct, void *value,
        uint32_t nativeType, zelData *data, zelErrorContext *error)
{
    if (nullIndicator == -1 || !value) {
        data->isNull = 1;
        return 0;
    }
    data->isNull = 0;
    int status = zelObjectConvert_toData(obj, typeInfo, indicatorStruct,
            value, nativeType, data, error);
    if (status > 0)
        return zelObjectConvert_notImplemented(typeInfo, nativeType, error);
    return status;
}

//-----------------------------------------------------------------------------
// from zelData records
//-----------------------------------------------------------------------------
static int zelObjectConvert_holdBytes(zelObjectValue *value,
        const zelBytes *bytes, bool isRaw, zelErrorContext *error)
{
    VXLEnv *envHandle = value->env->handle;
    if (isRaw) {
        if (zelVxl_call(zelVxlSymbols.VXLRawAssignBytes, "assign raw",
                error, [&](auto fn, VXLError *errorHandle) {
                    return fn(envHandle, errorHandle,
                            reinterpret_cast<const uint8_t *>(bytes->ptr),
                            bytes->length, &value->raw);
                }) < 0)
            return -1;
        value->value = &value->raw;
        return 0;
    }
    if (zelVxl_call(zelVxlSymbols.VXLStringAssignText, "assign string",
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(envHandle, errorHandle, bytes->ptr, bytes->length,
                        &value->string);
            }) < 0)
        return -1;
    value->value = &value->string;
    return 0;
}

static int zelObjectConvert_numberFromData(zelObjectValue *value,
        uint32_t nativeType, const zelData *data, zelErrorContext *error)
{
    VXLNumber *number = &value->scalar.asNumber;
    value->value = number;
    switch (nativeType) {
        case ZEL_NATIVE_INT64:
            return zelConvert_intToNumber(&data->value, true, number, error);
        case ZEL_NATIVE_DOUBLE:
            return zelConvert_doubleToNumber(data->value.asDouble, number,
                    error);
        case ZEL_NATIVE_BYTES:
            return zelConvert_textToNumber(&data->value.asBytes, value->env,
                    number, error);
    }
    return 1;
}

static int zelObjectConvert_timestampFromData(zelObjectValue *value,
        uint32_t dbType, uint32_t nativeType, const zelData *data,
        zelErrorContext *error)
{
    if (nativeType != ZEL_NATIVE_TIMESTAMP && nativeType != ZEL_NATIVE_DOUBLE)
        return 1;
    uint32_t descriptorType = (dbType == ZEL_DB_TYPE_TIMESTAMP) ?
            VXL_DTYPE_TIMESTAMP : (dbType == ZEL_DB_TYPE_TIMESTAMP_TZ) ?
            VXL_DTYPE_TIMESTAMP_TZ : VXL_DTYPE_TIMESTAMP_LTZ;
    void *descriptor;
    if (zelVxl_descriptorAlloc(value->env->handle, &descriptor,
            descriptorType, "allocate timestamp", error) < 0)
        return -1;
    value->timestamp = static_cast<VXLDateTime *>(descriptor);
    value->timestampType = descriptorType;
    value->value = &value->timestamp;
    if (nativeType == ZEL_NATIVE_TIMESTAMP)
        return zelConvert_timestampToVxl(&data->value.asTimestamp,
                dbType != ZEL_DB_TYPE_TIMESTAMP, value->env, value->timestamp,
                error);
    return zelConvert_msToTimestamp(data->value.asDouble, dbType, value->env,
            value->timestamp, error);
}

// The LOB's own locator, or that of a temporary LOB holding the bytes.
static int zelObjectConvert_lobFromData(zelObjectValue *value, zelObject *obj,
        uint32_t dbType, uint32_t nativeType, const zelData *data,
        zelErrorContext *error)
{
    if (nativeType == ZEL_NATIVE_LOB) {
        zelLob *lob = data->value.asLob;
        if (zelHandle_check(lob, ZEL_HTYPE_LOB, "check LOB", error) < 0)
            return -1;
        if (!lob->locator)
            return zelError_set(error, "check closed", ZEL_ERR_LOB_CLOSED);
        value->locator = lob->locator;
        value->value = &value->locator;
        return 0;
    }
    if (nativeType != ZEL_NATIVE_BYTES || dbType == ZEL_DB_TYPE_BFILE)
        return 1;
    const zelDbType *type;
    if (zelDbType_getByNum(dbType, &type, error) < 0 ||
            zelLob_create(obj->type->conn, type, &value->tempLob, error) < 0 ||
            zelLob_createTemporary(value->tempLob, error) < 0 ||
            zelLob_replaceBytes(value->tempLob, data->value.asBytes.ptr,
                    data->value.asBytes.length, error) < 0)
        return -1;
    value->locator = value->tempLob->locator;
    value->value = &value->locator;
    return 0;
}

static int zelObjectConvert_objectFromData(zelObjectValue *value,
        const zelTypeInfo *typeInfo, uint32_t nativeType, const zelData *data,
        zelErrorContext *error)
{
    if (nativeType != ZEL_NATIVE_OBJECT || !typeInfo->objectType)
        return 1;
    zelObject *given = data->value.asObject;
    if (zelHandle_check(given, ZEL_HTYPE_OBJECT, "check object", error) < 0 ||
            zelObjectType_checkSame(given->type, typeInfo->objectType,
                    "check type", error) < 0)
        return -1;
    if (!given->instance)
        return zelError_set(error, "check object", ZEL_ERR_NOT_CONNECTED);
    value->indicatorStruct = given->indicator;
    if (typeInfo->objectType->isCollection) {
        value->scalar.asInstance = given->instance;
        value->value = &value->scalar.asInstance;
    } else {
        value->value = given->instance;
    }
    return 0;
}

static int zelObjectConvert_fromData(zelObjectValue *value, zelObject *obj,
        const zelTypeInfo *typeInfo, uint32_t nativeType, const zelData *data,
        zelErrorContext *error)
{
    uint32_t dbType = typeInfo->dbType;
    switch (dbType) {
        case ZEL_DB_TYPE_VARCHAR:
        case ZEL_DB_TYPE_NVARCHAR:
        case ZEL_DB_TYPE_CHAR:
        case ZEL_DB_TYPE_NCHAR:
        case ZEL_DB_TYPE_RAW:
            if (nativeType != ZEL_NATIVE_BYTES)
                return 1;
            return zelObjectConvert_holdBytes(value, &data->value.asBytes,
                    dbType == ZEL_DB_TYPE_RAW, error);
        case ZEL_DB_TYPE_BINARY_FLOAT:
            if (nativeType == ZEL_NATIVE_FLOAT)
                value->scalar.asFloat = data->value.asFloat;
            else if (nativeType == ZEL_NATIVE_DOUBLE)
                value->scalar.asFloat = (float) data->value.asDouble;
            else
                return 1;
            value->value = &value->scalar.asFloat;
            return 0;
        case ZEL_DB_TYPE_BINARY_DOUBLE:
            if (nativeType != ZEL_NATIVE_DOUBLE)
                return 1;
            value->scalar.asDouble = data->value.asDouble;
            value->value = &value->scalar.asDouble;
            return 0;
        case ZEL_DB_TYPE_BINARY_INTEGER:
            if (nativeType != ZEL_NATIVE_INT64)
                return 1;
            value->scalar.asInt32 = (int32_t) data->value.asInt64;
            value->value = &value->scalar.asInt32;
            return 0;
        case ZEL_DB_TYPE_NUMBER:
            return zelObjectConvert_numberFromData(value, nativeType, data,
                    error);
        case ZEL_DB_TYPE_DATE:
            value->value = &value->scalar.asDate;
            if (nativeType == ZEL_NATIVE_TIMESTAMP) {
                zelConvert_timestampToDate(&data->value.asTimestamp,
                        &value->scalar.asDate);
                return 0;
            }
            if (nativeType == ZEL_NATIVE_DOUBLE)
                return zelConvert_msToDate(data->value.asDouble, value->env,
                        &value->scalar.asDate, error);
            return 1;
        case ZEL_DB_TYPE_TIMESTAMP:
        case ZEL_DB_TYPE_TIMESTAMP_TZ:
        case ZEL_DB_TYPE_TIMESTAMP_LTZ:
            return zelObjectConvert_timestampFromData(value, dbType,
                    nativeType, data, error);
        case ZEL_DB_TYPE_CLOB:
        case ZEL_DB_TYPE_NCLOB:
        case ZEL_DB_TYPE_BLOB:
        case ZEL_DB_TYPE_BFILE:
            return zelObjectConvert_lobFromData(value, obj, dbType,
                    nativeType, data, error);
        case ZEL_DB_TYPE_BOOLEAN:
            if (nativeType != ZEL_NATIVE_BOOLEAN)
                return 1;
            value->scalar.asInt32 = data->value.asBoolean != 0;
            value->value = &value->scalar.asInt32;
            return 0;
        case ZEL_DB_TYPE_OBJECT:
            return zelObjectConvert_objectFromData(value, typeInfo,
                    nativeType, data, error);
    }
    return 1;
}

//-----------------------------------------------------------------------------
// zelObjectValue_fromData()
//   On failure whatever the conversion made is released already.
//-----------------------------------------------------------------------------
int zelObjectValue_fromData(zelObjectValue *value, zelObject *obj,
        const zelTypeInfo *typeInfo, uint32_t nativeType, zelData *data,
        zelErrorContext *error)
{
    memset(value, 0, sizeof(*value));
    value->env = obj->header.env;
    if (data->isNull) {
        value->scalarIndicator = -1;
        return 0;
    }
    int status = zelObjectConvert_fromData(value, obj, typeInfo, nativeType,
            data, error);
    if (status > 0)
        status = zelObjectConvert_notImplemented(typeInfo, nativeType, error);
    if (status < 0) {
        zelObjectValue_release(value, error);
        return -1;
    }
    return 0;
}

//-----------------------------------------------------------------------------
// zelObjectValue_release()
//   Runs after the call that used the value whether or not it succeeded;
// its own failures stay out of the call's error record.
//-----------------------------------------------------------------------------
void zelObjectValue_release(zelObjectValue *value, zelErrorContext *callError)
{
    VXLEnv *envHandle = value->env->handle;
    zelConnQuietErrors quiet(callError);
    if (value->string)
        zelVxl_call(zelVxlSymbols.VXLStringResize, "free string",
                &quiet.error, [&](auto fn, VXLError *errorHandle) {
                    return fn(envHandle, errorHandle, 0, &value->string);
                });
    if (value->raw)
        zelVxl_call(zelVxlSymbols.VXLRawResize, "free raw", &quiet.error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(envHandle, errorHandle, 0, &value->raw);
                });
    if (value->timestamp)
        zelVxl_descriptorFree(value->timestamp, value->timestampType);
    if (value->tempLob)
        zelHandle_setRefCount(value->tempLob, &quiet.error, -1);
    value->string = nullptr;
    value->raw = nullptr;
    value->timestamp = nullptr;
    value->tempLob = nullptr;
}
