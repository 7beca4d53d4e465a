// zelVarBuffer.cpp - the buffers of a variable: sized and laid out per type
// as the library reads and writes them, with the records callers see, and
// the handles elements own.
#include "zelConn.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelHandle.h"
#include "zelJson.h"
#include "zelMemory.h"
#include "zelRowid.h"
#include "zelStmt.h"
#include "zelVar.h"

// the largest buffer a variable allocates for its elements
static const uint64_t zelVarMaxDataSize = 2147483647u;

// clients before this one keep 16-bit lengths
static const int zelVarLength32MinClientMajor = 12;

// The descriptor type of elements that are client library descriptors
// allocated together; 0 for every other type.
static uint32_t zelVar_descriptorType(const zelVar *var)
{
    switch (var->type->num) {
        case ZEL_DB_TYPE_TIMESTAMP: return VXL_DTYPE_TIMESTAMP;
        case ZEL_DB_TYPE_TIMESTAMP_TZ: return VXL_DTYPE_TIMESTAMP_TZ;
        case ZEL_DB_TYPE_TIMESTAMP_LTZ: return VXL_DTYPE_TIMESTAMP_LTZ;
        case ZEL_DB_TYPE_INTERVAL_DS: return VXL_DTYPE_INTERVAL_DS;
        case ZEL_DB_TYPE_INTERVAL_YM: return VXL_DTYPE_INTERVAL_YM;
    }
    return 0;
}

// Is the element's slot the pointer held in data rather than data itself?
static bool zelVar_slotIsPointer(const zelVar *var)
{
    return var->type->holdsHandles || zelVar_descriptorType(var) != 0;
}

void *zelVar_slot(const zelVar *var, const zelVarBuffer *buffer,
        uint32_t pos)
{
    if (zelVar_slotIsPointer(var))
        return reinterpret_cast<void **>(buffer->data)[pos];
    return buffer->data + (size_t) pos * var->sizeInBytes;
}

uint32_t zelVar_numberTextSize(const zelVar *var)
{
    return ZEL_NUMBER_AS_TEXT_CHARS *
            (var->header.env->charsetId == ZEL_CHARSET_ID_UTF16 ? 2 : 1);
}

template <typename T>
static int zelVar_allocArray(T **array, uint64_t count, bool zeroed,
        const char *action, zelErrorContext *error)
{
    void *memory;
    if (zelMemory_alloc((size_t) (count * sizeof(T)), zeroed, action,
            &memory, error) < 0)
        return -1;
    *array = static_cast<T *>(memory);
    return 0;
}

//-----------------------------------------------------------------------------
// zelVar_allocBuffers()
//   The main buffer and each DML RETURNING row buffer get the same layout;
// only the main buffer keeps 16-bit lengths on an old client. A failure
// leaves what was made in the buffer, for zelVar_freeBuffers.
//-----------------------------------------------------------------------------
int zelVar_allocBuffers(zelVar *var, zelVarBuffer *buffer,
        zelErrorContext *error)
{
    uint32_t count = buffer->maxArraySize;
    zelEnv *env = var->header.env;
    bool isBytes = (var->nativeType == ZEL_NATIVE_BYTES);

    if (var->isDynamic) {
        if (zelVar_allocArray(&buffer->dynamicBytes, count, true,
                "allocate dynamic bytes", error) < 0)
            return -1;
    } else {
        uint64_t dataSize = (uint64_t) count * var->sizeInBytes;
        if (dataSize > zelVarMaxDataSize)
            return zelError_set(error, "check max array size",
                    ZEL_ERR_ARRAY_SIZE_TOO_LARGE, count);
        if (zelVar_allocArray(&buffer->data, dataSize, true,
                "allocate buffer", error) < 0)
            return -1;
    }
    if (zelVar_allocArray(&buffer->indicator, count, false,
            "allocate indicator", error) < 0)
        return -1;
    for (uint32_t i = 0; i < count; i++)
        buffer->indicator[i] = -1;

    if (!var->isDynamic) {
        if (buffer == &var->buffer &&
                env->versionInfo->major < zelVarLength32MinClientMajor) {
            if (zelVar_allocArray(&buffer->actualLength16, count, false,
                    "allocate actual length", error) < 0)
                return -1;
            for (uint32_t i = 0; i < count; i++)
                buffer->actualLength16[i] = (uint16_t) var->sizeInBytes;
        } else {
            if (zelVar_allocArray(&buffer->actualLength32, count, false,
                    "allocate actual length", error) < 0)
                return -1;
            for (uint32_t i = 0; i < count; i++)
                buffer->actualLength32[i] = var->sizeInBytes;
        }
        if (isBytes && zelVar_allocArray(&buffer->returnCode, count, true,
                "allocate return code", error) < 0)
            return -1;
    }
    if (isBytes && var->type->num == ZEL_DB_TYPE_NUMBER &&
            zelVar_allocArray(&buffer->tempBuffer,
                    (uint64_t) count * zelVar_numberTextSize(var), false,
                    "allocate temp buffer", error) < 0)
        return -1;

    if (zelVar_allocArray(&buffer->externalData, count, true,
            "allocate external data", error) < 0)
        return -1;
    for (uint32_t i = 0; i < count; i++)
        buffer->externalData[i].isNull = 1;
    if (isBytes) {
        const char *encoding =
                (var->type->charsetForm == ZEL_CHARSET_FORM_NCHAR) ?
                env->nencoding : env->encoding;
        for (uint32_t i = 0; i < count; i++) {
            zelBytes *bytes = &buffer->externalData[i].value.asBytes;
            bytes->encoding = encoding;
            if (buffer->tempBuffer)
                bytes->ptr = buffer->tempBuffer +
                        (size_t) i * zelVar_numberTextSize(var);
            else if (!var->isDynamic)
                bytes->ptr = buffer->data + (size_t) i * var->sizeInBytes;
        }
    }

    if (var->type->holdsHandles && !var->isDynamic &&
            zelVar_allocArray(&buffer->references, count, true,
                    "allocate references", error) < 0)
        return -1;
    if (var->nativeType == ZEL_NATIVE_OBJECT &&
            zelVar_allocArray(&buffer->objectIndicator, count, true,
                    "allocate object indicator", error) < 0)
        return -1;
    uint32_t descriptorType = zelVar_descriptorType(var);
    if (descriptorType && zelVxl_arrayDescriptorAlloc(env->handle,
            reinterpret_cast<void **>(buffer->data), descriptorType, count,
            "allocate descriptors", error) < 0) {
        // nothing of the array is left to free
        zelMemory_free(buffer->data);
        buffer->data = nullptr;
        return -1;
    }
    if (var->type->holdsHandles)
        return zelVar_renewHandles(var, buffer, error);
    return 0;
}

//-----------------------------------------------------------------------------
// zelVar_freeBuffers()
//   In the order that frees the library's descriptors while the handles
// they came with still stand. A buffer whose allocation failed part of the
// way holds nulls in place of what was not made.
//-----------------------------------------------------------------------------
void zelVar_freeBuffers(zelVar *var, zelVarBuffer *buffer,
        zelErrorContext *error)
{
    uint32_t descriptorType = zelVar_descriptorType(var);
    if (descriptorType && buffer->data)
        zelVxl_arrayDescriptorFree(reinterpret_cast<void **>(buffer->data),
                descriptorType);
    if (buffer->references) {
        for (uint32_t i = 0; i < buffer->maxArraySize; i++) {
            if (buffer->references[i])
                zelHandle_setRefCount(buffer->references[i], error, -1);
        }
        zelMemory_free(buffer->references);
    }
    if (buffer->dynamicBytes) {
        for (uint32_t i = 0; i < buffer->maxArraySize; i++)
            zelVar_freeChunks(&buffer->dynamicBytes[i]);
        zelMemory_free(buffer->dynamicBytes);
    }
    zelMemory_free(buffer->indicator);
    zelMemory_free(buffer->returnCode);
    zelMemory_free(buffer->actualLength16);
    zelMemory_free(buffer->actualLength32);
    zelMemory_free(buffer->externalData);
    zelMemory_free(buffer->data);
    zelMemory_free(buffer->objectIndicator);
    zelMemory_free(buffer->tempBuffer);
    uint32_t maxArraySize = buffer->maxArraySize;
    uint32_t actualArraySize = buffer->actualArraySize;
    *buffer = zelVarBuffer{};
    buffer->maxArraySize = maxArraySize;
    buffer->actualArraySize = actualArraySize;
}

//-----------------------------------------------------------------------------
// zelVar_renewHandles()
//   Before a further fetch an element gets a fresh handle, so that one a
// caller kept from the last fetch keeps its value; a dynamic variable only
// forgets its chunks' contents.
//-----------------------------------------------------------------------------
int zelVar_renewHandles(zelVar *var, zelVarBuffer *buffer,
        zelErrorContext *error)
{
    if (var->isDynamic) {
        for (uint32_t i = 0; i < buffer->maxArraySize; i++)
            buffer->dynamicBytes[i].numChunks = 0;
        return 0;
    }
    void **data = reinterpret_cast<void **>(buffer->data);
    for (uint32_t i = 0; i < buffer->maxArraySize; i++) {
        if (buffer->references[i]) {
            zelHandle_setRefCount(buffer->references[i], error, -1);
            buffer->references[i] = nullptr;
        }
        data[i] = nullptr;
        buffer->externalData[i].value = zelDataValue{};
        if (var->nativeType == ZEL_NATIVE_OBJECT) {
            zelVar_renewObject(buffer, i);
            continue;
        }
        if (var->nativeType == ZEL_NATIVE_LOB) {
            if (zelVar_renewLob(var, buffer, i, error) < 0)
                return -1;
            continue;
        }
        if (var->nativeType == ZEL_NATIVE_STMT) {
            zelStmt *stmt;
            if (zelStmt_createForCursor(var->conn, &stmt, error) < 0)
                return -1;
            buffer->references[i] = stmt;
            data[i] = stmt->handle;
            buffer->externalData[i].value.asStmt = stmt;
            continue;
        }
        if (var->nativeType == ZEL_NATIVE_JSON) {
            zelJson *json;
            if (zelJson_create(var->conn, &json, error) < 0)
                return -1;
            buffer->references[i] = json;
            data[i] = json->handle;
            buffer->externalData[i].value.asJson = json;
            continue;
        }
        // what is left of the handle-valued types: rowids
        zelRowid *rowid;
        if (zelRowid_allocate(var->header.env, &rowid, error) < 0)
            return -1;
        buffer->references[i] = rowid;
        data[i] = rowid->handle;
        buffer->externalData[i].value.asRowid = rowid;
    }
    return 0;
}
