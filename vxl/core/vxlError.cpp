// vxlError.cpp - error handles, recording errors, and VXLErrorGet.
#include "vxlCharset.h"
#include "vxlInternal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The widths written differ by attribute: one byte for the recoverable flag, four for the row
// offset, two for the parse offset. The row offset is filled in by vxlError_addBatch.
int errorAttrGet(const VxlHandle *handle, uint32_t attribute, void *value,
                 uint32_t *valueLength, VXLError *error)
{
    const auto *self = static_cast<const VXLError *>(handle);
    if (attribute == VXL_ATTR_IS_RECOVERABLE)
        return vxlAttr_getScalar<uint8_t>(self->errors.recoverable ? 1 : 0, value, valueLength);
    if (attribute == VXL_ATTR_DML_ROW_OFFSET)
        return vxlAttr_getScalar<uint32_t>(self->rowOffset, value, valueLength);
    if (attribute == VXL_ATTR_PARSE_ERROR_OFFSET)
        return vxlAttr_getScalar<uint16_t>(static_cast<uint16_t>(self->errors.offset), value,
                                           valueLength);
    return vxlAttr_invalid(handle, attribute, error);
}

const VxlKind errorKind = vxlKindOf<VXLError>(false, "error", errorAttrGet, nullptr);
// This lets VXLHandleAlloc find the kind by its type number. The table keeps a pointer to
// errorKind, which therefore must have static storage.
const VxlKindRegistration registration(errorKind);

// Every message is "ZKV-nnnnn: text", valid UTF-8 (bytes of other sets in
// the arguments become '?'), cut at a character boundary when too long.
void record(VxlErrorRecord &errors, int32_t code, const char *format, va_list args)
{
    // Code 1400 gives "ZKV-01400: ", 11 bytes, which leaves 3061 of the 3072 for the text and its
    // terminator.
    int prefix = std::snprintf(errors.message, VXL_MESSAGE_SIZE, "ZKV-%05d: ", code);
    int text = std::vsnprintf(errors.message + prefix, VXL_MESSAGE_SIZE - prefix, format, args);
    // vsnprintf returns the length it wanted to write, not what fitted, and a negative number on
    // failure. A text of 4000 bytes after an 11-byte prefix gives 4011, cut to 3071 below; a
    // failure leaves the prefix alone.
    size_t length = prefix + (text > 0 ? static_cast<size_t>(text) : 0);
    if (length > VXL_MESSAGE_SIZE - 1)
        length = VXL_MESSAGE_SIZE - 1;
    length = vxlCharset_sanitizeUtf8(errors.message, length);
    // Sanitizing can change the length, so the terminator is written again at the length it
    // returned.
    errors.message[length] = '\0';
    errors.length = static_cast<uint32_t>(length);
    errors.code = code;
    // These would otherwise still describe the previous error. Code that knows better values has
    // to set them after recording.
    errors.recoverable = false;
    errors.offset = 0;
}

} // namespace

// The batch holds plain pointers to records of their own, so destroying the vector alone would
// leave them allocated until the environment is freed.
VXLError::~VXLError()
{
    vxlError_clearBatch(this);
}

// Entries are freed with vxlHandle_destroy because VXLHandleFree refuses records marked
// libraryOwned.
void vxlError_clearBatch(VXLError *error)
{
    // Batch errors already gone with their environment are skipped.
    for (VXLError *entry : error->batch)
        if (vxlHandle_as<VXLError>(entry))
            vxlHandle_destroy(entry);
    error->batch.clear();
}

int vxlError_addBatch(VXLError *error, const VxlErrorRecord &from, uint32_t rowOffset)
{
    VxlHandle *record = nullptr;
    // vxlHandle_create records its failure on the environment; it is repeated on the error handle,
    // where the caller of the statement looks.
    if (vxlHandle_create(error->env, errorKind, 0, nullptr, &record) != VXL_SUCCESS)
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    record->libraryOwned = true;
    auto *entry = static_cast<VXLError *>(record);
    // The record is copied whole, so the caller may reuse `from` for the next iteration.
    entry->errors = from;
    entry->rowOffset = rowOffset;
    error->batch.push_back(entry);
    return VXL_SUCCESS;
}

int vxlError_set(VXLError *error, int32_t code, const char *format, ...)
{
    // The handle is looked up before it is written to, so a null or freed one costs only the
    // message.
    VXLError *self = vxlHandle_as<VXLError>(error);
    if (!self)
        return VXL_ERROR;
    va_list args;
    va_start(args, format);
    record(self->errors, code, format, args);
    va_end(args);
    return VXL_ERROR;
}

int vxlError_record(VxlErrorRecord &errors, int32_t code, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    record(errors, code, format, args);
    va_end(args);
    return VXL_ERROR;
}

int vxlEnv_setError(VXLEnv *env, int32_t code, const char *format, ...)
{
    // VXLErrorGet copies the record under the same lock, so it cannot see a message half written
    // by another thread.
    std::lock_guard guard(env->errorLock);
    va_list args;
    va_start(args, format);
    record(env->errors, code, format, args);
    va_end(args);
    return VXL_ERROR;
}

int VXLErrorGet(void *handle, uint32_t recordNumber, char *sqlState, int32_t *code,
                void *buffer, uint32_t bufferSize, uint32_t type)
{
    // Conversion works on this copy, so the environment's lock is held only while copying.
    VxlErrorRecord copy;
    if (type == VXL_HTYPE_ERROR) {
        VXLError *error = vxlHandle_as<VXLError>(handle);
        if (!error)
            return VXL_INVALID_HANDLE;
        copy = error->errors;
    } else if (type == VXL_HTYPE_ENV) {
        VXLEnv *env = vxlHandle_as<VXLEnv>(handle);
        if (!env)
            return VXL_INVALID_HANDLE;
        std::lock_guard guard(env->errorLock);
        copy = env->errors;
    } else {
        return VXL_INVALID_HANDLE;
    }
    // An environment is its own env, so one expression serves both handle types.
    VxlHandle *owner = static_cast<VxlHandle *>(handle);
    const VxlCharset &charset = *vxlCharset_byId(owner->env->charsetId);
    size_t terminator = vxlCharset_terminatorSize(charset);
    if (!code || !buffer || bufferSize < terminator)
        return VXL_ERROR;
    // A handle keeps a single record, numbered 1; code 0 means nothing has been recorded.
    if (recordNumber != 1 || copy.code == 0)
        return VXL_NO_DATA;

    // A UTF-8 byte never becomes more than two bytes in another set.
    static_assert(VXL_MESSAGE_SIZE * 2 < 8192);
    uint8_t converted[VXL_MESSAGE_SIZE * 2];
    VxlConvertResult result = vxlCharset_convert(charset, converted, sizeof converted,
                                                 *vxlCharset_byId(VXL_CHARSET_UTF8),
                                                 copy.message, copy.length);
    // Room for the terminator is set aside first: a 10-byte buffer with a two-byte terminator
    // offers 8 bytes to the text. A shortened message still returns VXL_SUCCESS.
    size_t length = vxlCharset_fit(charset, converted, result.length, bufferSize - terminator);
    std::memcpy(buffer, converted, length);
    std::memset(static_cast<char *>(buffer) + length, 0, terminator);
    *code = copy.code;
    // sqlState needs six bytes, five characters and the terminator, and gets the same state for
    // every error.
    if (sqlState)
        std::memcpy(sqlState, "HY000", 6);
    return VXL_SUCCESS;
}
