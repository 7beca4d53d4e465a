// zelVarValue.cpp - moving element values between the zelData records
// callers see and the buffer in the library's formats: stored before an
// execute, loaded after an execute that returns data and after a fetch.
#include <cstring>

#include "zelEnv.h"
#include "zelError.h"
#include "zelStmt.h"
#include "zelVar.h"

// Converts one element at a time between its zelData record and the buffer slot. Storing and
// loading both choose the conversion by the variable's native type first and by its database type
// within that, so a pairing added or changed in one switch needs its counterpart in the other. The
// null indicator is settled before a slot is read or written, and object elements take a path of
// their own. Loading enters through zelVar_loadValue, which decides whether the main buffer or the
// buffers of returned rows are read. Failures come back as a negative result with the reason in
// the error context.
static bool zelVar_isDateTime(uint32_t dbTypeNum)
{
    return dbTypeNum == ZEL_DB_TYPE_TIMESTAMP ||
            dbTypeNum == ZEL_DB_TYPE_TIMESTAMP_TZ ||
            dbTypeNum == ZEL_DB_TYPE_TIMESTAMP_LTZ;
}

//-----------------------------------------------------------------------------
// zelVar_storeBytes()
//   Bytes are already in place (set through zelVar_setFromBytes): only the
// length is recorded, and it may not exceed the element. A NUMBER held as
// text is scanned into the library's number format.
//-----------------------------------------------------------------------------
static int zelVar_storeBytes(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        void *slot, zelErrorContext *error)
{
    const zelBytes *bytes = &buffer->externalData[pos].value.asBytes;

    // This test precedes the length check because the slot holds a VXLNumber here: the length of
    // the text says nothing about whether the number fits.
    if (var->type->num == ZEL_DB_TYPE_NUMBER)
        return zelConvert_textToNumber(bytes, var->header.env,
                static_cast<VXLNumber *>(slot), error);
    // The slot is null for a dynamic element. zelVar_bindInput takes both pointer and length from
    // chunk 0, so there is no length to record here.
    if (var->isDynamic)
        return 0;
    // A length equal to the element size still fits: with sizeInBytes 10, 10 bytes pass and 11 are
    // refused.
    if (bytes->length > var->sizeInBytes)
        return zelError_set(error, "check source length",
                ZEL_ERR_BUFFER_SIZE_TOO_SMALL, var->sizeInBytes);
    // The 32-bit array wins when it exists. zelVar_bindInput and zelVar_loadBytes choose in the
    // same order, so all three must change together.
    if (buffer->actualLength32)
        buffer->actualLength32[pos] = bytes->length;
    else
        buffer->actualLength16[pos] = (uint16_t) bytes->length;
    buffer->returnCode[pos] = 0;
    return 0;
}

// Besides preparing input, this runs from zelVar_placeReturnedValue on a slot the library is about
// to fill, so it must also cope with elements no caller has set.
int zelVar_storeValue(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        zelErrorContext *error)
{
    zelData *data = &buffer->externalData[pos];
    zelDataValue *value = &data->value;
    zelEnv *env = var->header.env;
    uint32_t dbTypeNum = var->type->num;

    // Objects leave before the null test because a null object needs more than the indicator:
    // zelVar_storeObject also has to supply an instance.
    if (var->nativeType == ZEL_NATIVE_OBJECT)
        return zelVar_storeObject(var, buffer, pos, error);
    // Only the indicator changes for a null; slot and length keep what an earlier value left
    // there.
    if (data->isNull) {
        buffer->indicator[pos] = -1;
        return 0;
    }
    buffer->indicator[pos] = 0;
    // A dynamic element lives in chunks and has no fixed slot. Of the cases below, only the bytes
    // case provides for that.
    void *slot = var->isDynamic ? nullptr : zelVar_slot(var, buffer, pos);
    switch (var->nativeType) {
        case ZEL_NATIVE_INT64:
        case ZEL_NATIVE_UINT64:
            if (dbTypeNum == ZEL_DB_TYPE_NUMBER)
                return zelConvert_intToNumber(value,
                        var->nativeType == ZEL_NATIVE_INT64,
                        static_cast<VXLNumber *>(slot), error);
            // Both integer types are copied through asInt64 as raw bytes; signedness matters only
            // to the number conversion above.
            memcpy(slot, &value->asInt64, sizeof(value->asInt64));
            return 0;
        case ZEL_NATIVE_FLOAT:
            memcpy(slot, &value->asFloat, sizeof(value->asFloat));
            return 0;
        case ZEL_NATIVE_BOOLEAN:
            memcpy(slot, &value->asBoolean, sizeof(value->asBoolean));
            return 0;
        case ZEL_NATIVE_DOUBLE:
            // The database type decides what the slot holds: a VXLNumber, a VXLDate, a date-time
            // or a plain double. Only the last may be copied byte for byte.
            if (dbTypeNum == ZEL_DB_TYPE_NUMBER)
                return zelConvert_doubleToNumber(value->asDouble,
                        static_cast<VXLNumber *>(slot), error);
            if (dbTypeNum == ZEL_DB_TYPE_DATE)
                return zelConvert_msToDate(value->asDouble, env,
                        static_cast<VXLDate *>(slot), error);
            if (zelVar_isDateTime(dbTypeNum))
                return zelConvert_msToTimestamp(value->asDouble, dbTypeNum,
                        env, static_cast<VXLDateTime *>(slot), error);
            memcpy(slot, &value->asDouble, sizeof(value->asDouble));
            return 0;
        case ZEL_NATIVE_BYTES:
            return zelVar_storeBytes(var, buffer, pos, slot, error);
        case ZEL_NATIVE_TIMESTAMP:
            if (dbTypeNum == ZEL_DB_TYPE_DATE) {
                zelConvert_timestampToDate(&value->asTimestamp,
                        static_cast<VXLDate *>(slot));
                return 0;
            }
            // The flag is true for the TZ and LTZ types and false for plain TIMESTAMP;
            // zelVar_loadElement has to pass the same one when reading back.
            return zelConvert_timestampToVxl(&value->asTimestamp,
                    dbTypeNum != ZEL_DB_TYPE_TIMESTAMP, env,
                    static_cast<VXLDateTime *>(slot), error);
        case ZEL_NATIVE_INTERVAL_DS:
            return zelConvert_intervalDSToVxl(&value->asIntervalDS,
                    static_cast<VXLInterval *>(slot), error);
        case ZEL_NATIVE_INTERVAL_YM:
            return zelConvert_intervalYMToVxl(&value->asIntervalYM,
                    static_cast<VXLInterval *>(slot), error);
        case ZEL_NATIVE_STMT:
            // the cursor a block opens reads ahead as its statement says
            return zelVxl_attrSet(value->asStmt->handle, VXL_HTYPE_STMT,
                    &value->asStmt->prefetchRows, 0, VXL_ATTR_PREFETCH_ROWS,
                    "set prefetch rows for REF cursor", error);
    }
    // rowids: the element already holds the handle's descriptor
    return 0;
}

//-----------------------------------------------------------------------------
// zelVar_loadBytes()
//   A dynamic value that came in several chunks is joined into one; one in
// a single chunk is used in place. A NUMBER is written as decimal text into
// the element's text buffer.
//-----------------------------------------------------------------------------
static int zelVar_loadBytes(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        void *slot, zelErrorContext *error)
{
    zelBytes *bytes = &buffer->externalData[pos].value.asBytes;

    if (var->type->num == ZEL_DB_TYPE_NUMBER) {
        // The length goes in as the room available for the text. It is set anew on each load
        // because the field otherwise holds the length of a value, which may be shorter.
        bytes->length = zelVar_numberTextSize(var);
        return zelConvert_numberToText(static_cast<VXLNumber *>(slot),
                var->header.env, bytes, error);
    }
    if (var->isDynamic) {
        zelDynamicBytes *dynamicBytes = &buffer->dynamicBytes[pos];
        // zelBytes can describe only one contiguous block. Chunks of 100 and 30 bytes become a
        // single one of 130 and numChunks drops to 1, so loading the element again skips the join.
        if (dynamicBytes->numChunks > 1 &&
                zelVar_consolidateChunks(dynamicBytes, error) < 0)
            return -1;
        // A value that is not null but received no piece is reported as empty, with a null
        // pointer.
        if (dynamicBytes->numChunks == 0) {
            bytes->ptr = nullptr;
            bytes->length = 0;
        } else {
            // The pointer is borrowed from the chunk, not copied: it holds only until the chunk is
            // reused, joined or freed.
            bytes->ptr = dynamicBytes->chunks[0].ptr;
            bytes->length = dynamicBytes->chunks[0].length;
        }
        return 0;
    }
    // Only the length is refreshed, since the bytes of a fixed-size element are read where they
    // lie.
    bytes->length = buffer->actualLength32 ? buffer->actualLength32[pos] :
            buffer->actualLength16[pos];
    return 0;
}

static int zelVar_loadElement(zelVar *var, zelVarBuffer *buffer,
        uint32_t pos, zelErrorContext *error)
{
    zelData *data = &buffer->externalData[pos];
    zelDataValue *value = &data->value;
    zelEnv *env = var->header.env;
    uint32_t dbTypeNum = var->type->num;

    data->isNull = (buffer->indicator[pos] == -1);
    // The value keeps its old content for a null, so isNull has to be looked at before it. The
    // return code of a null element is not examined.
    if (data->isNull)
        return 0;
    if (buffer->returnCode && buffer->returnCode[pos] != 0) {
        uint16_t returnCode = buffer->returnCode[pos];
        zelError_set(error, "check return code", ZEL_ERR_COLUMN_FETCH, pos,
                (unsigned) returnCode);
        // The column's own code is put in after zelError_set, so that it stands in the record
        // whatever that call stored there.
        error->buffer->code = returnCode;
        return -1;
    }
    // zelVar_bindOutput hands the library the 32-bit length, so where both arrays exist the 16-bit
    // one is brought in line with it.
    if (buffer->actualLength16 && buffer->actualLength32)
        buffer->actualLength16[pos] = (uint16_t) buffer->actualLength32[pos];
    void *slot = var->isDynamic ? nullptr : zelVar_slot(var, buffer, pos);
    switch (var->nativeType) {
        case ZEL_NATIVE_INT64:
        case ZEL_NATIVE_UINT64:
            if (dbTypeNum == ZEL_DB_TYPE_NUMBER)
                return zelConvert_numberToInt(static_cast<VXLNumber *>(slot),
                        var->nativeType == ZEL_NATIVE_INT64, value, error);
            memcpy(&value->asInt64, slot, sizeof(value->asInt64));
            return 0;
        case ZEL_NATIVE_FLOAT:
            memcpy(&value->asFloat, slot, sizeof(value->asFloat));
            return 0;
        case ZEL_NATIVE_BOOLEAN:
            memcpy(&value->asBoolean, slot, sizeof(value->asBoolean));
            return 0;
        case ZEL_NATIVE_DOUBLE:
            if (dbTypeNum == ZEL_DB_TYPE_NUMBER)
                return zelConvert_numberToDouble(
                        static_cast<VXLNumber *>(slot), &value->asDouble,
                        error);
            // These tests must match those in zelVar_storeValue, because the slot is read as the
            // type they select.
            if (dbTypeNum == ZEL_DB_TYPE_DATE)
                return zelConvert_dateToMs(static_cast<VXLDate *>(slot), env,
                        &value->asDouble, error);
            if (zelVar_isDateTime(dbTypeNum))
                return zelConvert_timestampToMs(
                        static_cast<VXLDateTime *>(slot), dbTypeNum, env,
                        &value->asDouble, error);
            memcpy(&value->asDouble, slot, sizeof(value->asDouble));
            return 0;
        case ZEL_NATIVE_BYTES:
            return zelVar_loadBytes(var, buffer, pos, slot, error);
        case ZEL_NATIVE_TIMESTAMP:
            if (dbTypeNum == ZEL_DB_TYPE_DATE) {
                zelConvert_dateToTimestamp(static_cast<VXLDate *>(slot),
                        &value->asTimestamp);
                return 0;
            }
            return zelConvert_timestampFromVxl(
                    static_cast<VXLDateTime *>(slot),
                    dbTypeNum != ZEL_DB_TYPE_TIMESTAMP, env,
                    &value->asTimestamp, error);
        case ZEL_NATIVE_INTERVAL_DS:
            return zelConvert_intervalDSFromVxl(
                    static_cast<VXLInterval *>(slot), &value->asIntervalDS,
                    error);
        case ZEL_NATIVE_INTERVAL_YM:
            return zelConvert_intervalYMFromVxl(
                    static_cast<VXLInterval *>(slot), &value->asIntervalYM,
                    error);
        case ZEL_NATIVE_STMT:
            // a block opened a query into the element's statement
            return zelStmt_readOpenedCursor(value->asStmt, error);
    }
    // rowids: the value already holds the handle
    return 0;
}

//-----------------------------------------------------------------------------
// zelVar_loadValue()
//   After a DML RETURNING execute, element pos of the main buffer stands
// for the rows execute row pos returned: those are loaded instead.
//-----------------------------------------------------------------------------
int zelVar_loadValue(zelVar *var, zelVarBuffer *buffer, uint32_t pos,
        bool inFetch, zelErrorContext *error)
{
    bool isObject = var->nativeType == ZEL_NATIVE_OBJECT;
    // Only the main buffer is redirected. If execute row 2 returned three rows, they are in
    // returnBuffers[2], and loading element 2 fills the records there while the main buffer's own
    // record stays untouched.
    if (buffer == &var->buffer && var->returnBuffers) {
        zelVarBuffer *rows = &var->returnBuffers[pos];
        for (uint32_t i = 0; i < rows->maxArraySize; i++) {
            // The first row that fails ends the loop, leaving the rows after it unloaded.
            if ((isObject ? zelVar_loadObject(var, rows, i, inFetch, error) :
                    zelVar_loadElement(var, rows, i, error)) < 0)
                return -1;
        }
        return 0;
    }
    // inFetch matters to objects alone: it decides whether a collection's indicator is freed along
    // with its object.
    if (isObject)
        return zelVar_loadObject(var, buffer, pos, inFetch, error);
    return zelVar_loadElement(var, buffer, pos, error);
}
