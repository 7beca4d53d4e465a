// zelVar.cpp - variables: creating one for a connection, freeing it, and
// the public functions that set element values and array sizes.
#include <cstring>

#include "zelConn.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelHandle.h"
#include "zelMemory.h"
#include "zelStmt.h"
#include "zelVar.h"
#include "zelVersion.h"

// the first client that binds BOOLEAN values
static const int zelVarBooleanMinClientMajor = 12;
// Together with the major number above, this puts the minimum at 12.1, so a 12.0 client falls
// short of it.
static const int zelVarBooleanMinClientMinor = 1;

//-----------------------------------------------------------------------------
// zelVar_checkNativeType()
//   Values are held in the type's own native form, except NUMBER (integers
// or decimal text besides doubles) and the date-time types (milliseconds as
// doubles besides zelTimestamp records).
//-----------------------------------------------------------------------------
static int zelVar_checkNativeType(const zelDbType *type, uint32_t nativeType,
        zelErrorContext *error)
{
    // The type's own default passes before the switch, so the cases below list just the
    // alternatives to it.
    if (nativeType == type->defaultNativeType)
        return 0;
    switch (type->num) {
        case ZEL_DB_TYPE_NUMBER:
            if (nativeType == ZEL_NATIVE_INT64 ||
                    nativeType == ZEL_NATIVE_UINT64 ||
                    nativeType == ZEL_NATIVE_BYTES)
                return 0;
            break;
        case ZEL_DB_TYPE_DATE:
        case ZEL_DB_TYPE_TIMESTAMP:
        case ZEL_DB_TYPE_TIMESTAMP_TZ:
        case ZEL_DB_TYPE_TIMESTAMP_LTZ:
            if (nativeType == ZEL_NATIVE_DOUBLE)
                return 0;
            break;
    }
    // Reached by types without a case as well as by a case that found no match: a DATE asked for
    // as ZEL_NATIVE_BYTES breaks out of the switch and ends here, with both numbers put into the
    // error.
    return zelError_set(error, "validate types",
            ZEL_ERR_CONVERSION_NOT_IMPLEMENTED, (int) type->num,
            (int) nativeType);
}

// Whatever can be refused from the arguments and the client version is checked before the record
// is allocated, so those paths return with nothing to undo. Once the record exists,
// zelVar_allocBuffers is the one step whose failure is handled, and zelVar_free takes everything
// back. outVar is written on success alone.
int zelVar_create(zelConn *conn, uint32_t dbTypeNum, uint32_t nativeType,
        uint32_t maxArraySize, uint32_t size, bool isArray,
        zelObjectType *objectType, zelVar **outVar, zelErrorContext *error)
{
    const zelDbType *type;
    void *handle;

    if (zelDbType_getByNum(dbTypeNum, &type, error) < 0)
        return -1;
    if (maxArraySize == 0)
        return zelError_set(error, "check max array size",
                ZEL_ERR_ARRAY_SIZE_ZERO);
    if (isArray && !type->canBeInArray)
        return zelError_set(error, "check can be in array",
                ZEL_ERR_NOT_SUPPORTED);
    // The client version matters for BOOLEAN alone; the other types skip this test.
    if (type->num == ZEL_DB_TYPE_BOOLEAN &&
            zelVersion_checkClient(conn->header.env->versionInfo,
                    zelVarBooleanMinClientMajor, zelVarBooleanMinClientMinor,
                    error) < 0)
        return -1;
    if (zelVar_checkNativeType(type, nativeType, error) < 0)
        return -1;
    if (type->num == ZEL_DB_TYPE_OBJECT) {
        if (!objectType)
            return zelError_set(error, "check object type",
                    ZEL_ERR_NO_OBJECT_TYPE);
        if (zelHandle_check(objectType, ZEL_HTYPE_OBJECT_TYPE,
                "check object type", error) < 0)
            return -1;
    } else {
        // only object variables hold an object type
        objectType = nullptr;
    }

    if (zelHandle_allocate(ZEL_HTYPE_VAR, conn->header.env, &handle,
            error) < 0)
        return -1;
    // zelVar_allocBuffers sizes and lays out the buffers from these fields, so type, native type,
    // array size, element size and the dynamic flag must all be set before it is called.
    zelVar *var = static_cast<zelVar *>(handle);
    var->type = type;
    var->nativeType = nativeType;
    var->isArray = isArray;
    var->buffer.maxArraySize = maxArraySize;
    // A plain variable counts all its elements as in use from the start. An array variable gets
    // its count later, for instance from zelVar_setNumElementsInArray.
    if (!isArray)
        var->buffer.actualArraySize = maxArraySize;
    // A type with a fixed size ignores the caller's size. For the others the size counts in bytes,
    // and 0 becomes 1 so that an element never has an empty slot.
    var->sizeInBytes = type->sizeInBytes ? type->sizeInBytes :
            (size ? size : 1);
    // A size of 32767 still lives in the buffer, while 32768 makes the variable dynamic: its
    // element size drops to 0 and its values go into chunks. Renewing such a variable before a
    // fetch resets its chunk counts, so pieces of the last row are not taken for part of the next.
    if (var->sizeInBytes > ZEL_VAR_MAX_BUFFERED_SIZE) {
        var->sizeInBytes = 0;
        var->isDynamic = true;
        var->renewBeforeFetch = true;
    }
    // Each reference is counted before its pointer is stored, because zelVar_free gives back a
    // reference wherever it finds a pointer. The connection must be in place before the buffers
    // are made, since cursor and JSON elements are created from var->conn.
    zelHandle_setRefCount(conn, error, 1);
    var->conn = conn;
    if (objectType) {
        zelHandle_setRefCount(objectType, error, 1);
        var->objectType = objectType;
    }
    // This also refuses arrays whose total size is too large: 100000 elements of 32767 bytes need
    // 3276700000 bytes, above the limit of 2147483647. The half-built variable is then freed here,
    // so the caller has nothing to release.
    if (zelVar_allocBuffers(var, &var->buffer, error) < 0) {
        zelVar_free(var, error);
        return -1;
    }
    *outVar = var;
    return 0;
}

//-----------------------------------------------------------------------------
// zelVar_free()
//   Also frees a variable whose creation failed part of the way: every
// buffer and reference is freed only when it was made.
//-----------------------------------------------------------------------------
void zelVar_free(void *handle, zelErrorContext *error)
{
    zelVar *var = static_cast<zelVar *>(handle);

    // The elements' handles go first, while the variable still holds its connection; the
    // references to the object type and connection follow, and the record itself goes last.
    zelVar_freeBuffers(var, &var->buffer, error);
    // There is one return buffer per possible execute row, hence the loop to maxArraySize. Reading
    // that count after the main buffer was freed works because zelVar_freeBuffers clears the
    // pointers but keeps both array sizes.
    if (var->returnBuffers) {
        for (uint32_t i = 0; i < var->buffer.maxArraySize; i++)
            zelVar_freeBuffers(var, &var->returnBuffers[i], error);
        zelMemory_free(var->returnBuffers);
    }
    if (var->objectType)
        zelHandle_setRefCount(var->objectType, error, -1);
    if (var->conn)
        zelHandle_setRefCount(var->conn, error, -1);
    zelHandle_freeRecord(var);
}

int zelVar_checkPosition(const zelVar *var, uint32_t pos,
        zelErrorContext *error)
{
    // Positions count from 0: with a maximum of 10, positions 0 to 9 pass and 10 is refused. The
    // test uses the allocated size, not the number of elements in use.
    if (pos >= var->buffer.maxArraySize)
        return zelError_set(error, "check array position",
                ZEL_ERR_INVALID_ARRAY_POSITION, pos,
                var->buffer.maxArraySize);
    return 0;
}

//-----------------------------------------------------------------------------
// zelVar_setBytes()
//   The bytes go where the element's value lives: into chunk 0 of a
// dynamic element, else into the element's slot of the buffer (or of the
// text buffer of a NUMBER held as text), which the value already points at.
//-----------------------------------------------------------------------------
static int zelVar_setBytes(zelVar *var, uint32_t pos, const char *value,
        uint32_t valueLength, zelErrorContext *error)
{
    zelVarBuffer *buffer = &var->buffer;
    zelData *data = &buffer->externalData[pos];
    zelBytes *bytes = &data->value.asBytes;

    // A NUMBER held as text has its own limit, since the text goes to tempBuffer and not to the
    // native slot that sizeInBytes describes. The room per element doubles when the environment's
    // character set is UTF-16.
    if (var->type->num == ZEL_DB_TYPE_NUMBER) {
        if (valueLength > zelVar_numberTextSize(var))
            return zelError_set(error, "check source length",
                    ZEL_ERR_BUFFER_SIZE_TOO_SMALL, var->sizeInBytes);
    } else if (!var->isDynamic && valueLength > var->sizeInBytes) {
        return zelError_set(error, "check source length",
                ZEL_ERR_BUFFER_SIZE_TOO_SMALL, var->sizeInBytes);
    }
    if (var->isDynamic) {
        zelDynamicBytes *dynamicBytes = &buffer->dynamicBytes[pos];
        // The call empties the chunk list and may give chunk 0 new memory, so the chunk's pointer
        // is read afterwards, the count is set back to 1 and the record is pointed at the chunk
        // again.
        if (zelVar_ensureChunk(dynamicBytes, valueLength, error) < 0)
            return -1;
        zelBytesChunk *chunk = &dynamicBytes->chunks[0];
        // memcpy must not be given a null pointer even for zero bytes, so an empty value skips the
        // copy.
        if (valueLength > 0)
            memcpy(chunk->ptr, value, valueLength);
        dynamicBytes->numChunks = 1;
        chunk->length = valueLength;
        bytes->ptr = chunk->ptr;
        bytes->length = valueLength;
    } else {
        // The pointer was set when the buffers were allocated and must stay as it is: with 20-byte
        // elements, position 3 writes at offset 60 of data.
        bytes->length = valueLength;
        if (valueLength > 0)
            memcpy(bytes->ptr, value, valueLength);
        // Types of fixed size keep the length written at allocation. For the others just one of
        // the two length arrays exists, and the 16-bit one loses nothing because a buffered value
        // has at most 32767 bytes.
        if (var->type->sizeInBytes == 0) {
            if (buffer->actualLength32)
                buffer->actualLength32[pos] = valueLength;
            else
                buffer->actualLength16[pos] = (uint16_t) valueLength;
        }
        if (buffer->returnCode)
            buffer->returnCode[pos] = 0;
    }
    // Cleared last, so a value refused for its length leaves the element's null flag as it was.
    data->isNull = 0;
    return 0;
}

//-----------------------------------------------------------------------------
// public functions
//-----------------------------------------------------------------------------
int zelConn_newVar(zelConn *conn, uint32_t dbType, uint32_t nativeType,
        uint32_t maxArraySize, uint32_t size, int isArray,
        zelObjectType *objectType, zelVar **var, zelData **data)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        // Both output pointers are checked before anything is created; otherwise a null data would
        // be found with a new variable already made.
        if (zelError_checkNotNull(error, var, ZEL_PARAMETER(var)) < 0 ||
                zelError_checkNotNull(error, data, ZEL_PARAMETER(data)) < 0)
            return -1;
        // The records handed out through data belong to the variable and are freed with its
        // buffers, so callers must not use them after the variable is gone.
        if (zelVar_create(conn, dbType, nativeType, maxArraySize, size,
                isArray != 0, objectType, var, error) < 0)
            return -1;
        *data = (*var)->buffer.externalData;
        return 0;
    });
}

int zelVar_addRef(zelVar *var)
{
    return zelPublicCall_changeRef(__func__, var, ZEL_HTYPE_VAR, 1);
}

int zelVar_release(zelVar *var)
{
    return zelPublicCall_changeRef(__func__, var, ZEL_HTYPE_VAR, -1);
}

int zelVar_setFromBytes(zelVar *var, uint32_t pos, const char *value,
        uint32_t valueLength)
{
    return zelPublicCall_run(__func__, var, ZEL_HTYPE_VAR,
            [&](zelErrorContext *error) {
                // Text for a NUMBER is accepted only when the variable was created with native
                // bytes; one holding doubles or integers is refused here.
                if (var->nativeType != ZEL_NATIVE_BYTES &&
                        var->nativeType != ZEL_NATIVE_LOB)
                    return zelError_set(error, "native type",
                            ZEL_ERR_NOT_SUPPORTED);
                if (zelError_checkText(error, value, valueLength,
                        ZEL_PARAMETER(value)) < 0)
                    return -1;
                // This cap holds for dynamic variables too, which have no element size to be
                // checked against later.
                if (valueLength > ZEL_VAR_MAX_BYTES_LENGTH)
                    return zelError_set(error, "check buffer length",
                            ZEL_ERR_BUFFER_SIZE_TOO_LARGE, valueLength,
                            ZEL_VAR_MAX_BYTES_LENGTH);
                if (zelVar_checkPosition(var, pos, error) < 0)
                    return -1;
                // A LOB element's slot holds a handle and not the bytes themselves, so its value
                // takes a separate path.
                if (var->nativeType == ZEL_NATIVE_LOB)
                    return zelVar_setLobBytes(var, pos, value, valueLength,
                            error);
                return zelVar_setBytes(var, pos, value, valueLength, error);
            });
}

int zelVar_setFromStmt(zelVar *var, uint32_t pos, zelStmt *stmt)
{
    return zelPublicCall_run(__func__, var, ZEL_HTYPE_VAR,
            [&](zelErrorContext *error) {
                if (var->nativeType != ZEL_NATIVE_STMT)
                    return zelError_set(error, "native type",
                            ZEL_ERR_NOT_SUPPORTED);
                if (zelHandle_check(stmt, ZEL_HTYPE_STMT, "check stmt",
                        error) < 0 ||
                        zelVar_checkPosition(var, pos, error) < 0)
                    return -1;
                // A statement that has this variable among its binds cannot also be one of its
                // elements, as each would then keep the other alive. zelVar_holdsStmt lets the
                // same cycle be detected from the binding side.
                for (uint32_t i = 0; i < stmt->numBindVars; i++)
                    if (stmt->bindVars[i].var == var)
                        return zelError_set(error, "bind to self",
                                ZEL_ERR_NOT_SUPPORTED);
                zelVarBuffer *buffer = &var->buffer;
                if (buffer->references[pos] == stmt)
                    return 0;
                // The new reference is taken before the old one is given up, so stmt stays alive
                // whatever releasing the old statement sets off.
                zelHandle_setRefCount(stmt, error, 1);
                if (buffer->references[pos])
                    zelHandle_setRefCount(buffer->references[pos], error, -1);
                buffer->references[pos] = stmt;
                // Three places must name the same statement: references owns it, data holds the
                // handle the library reads, and externalData shows it to callers.
                reinterpret_cast<void **>(buffer->data)[pos] = stmt->handle;
                buffer->externalData[pos].value.asStmt = stmt;
                buffer->externalData[pos].isNull = 0;
                return 0;
            });
}

bool zelVar_holdsStmt(const zelVar *var, const zelStmt *stmt)
{
    // The native type is tested first because references holds other kinds of handles for other
    // types.
    if (var->nativeType != ZEL_NATIVE_STMT || !var->buffer.references)
        return false;
    // Every allocated element is searched, including those beyond actualArraySize, since they own
    // references as well.
    for (uint32_t i = 0; i < var->buffer.maxArraySize; i++)
        if (var->buffer.references[i] == stmt)
            return true;
    return false;
}

int zelVar_setNumElementsInArray(zelVar *var, uint32_t numElements)
{
    return zelPublicCall_run(__func__, var, ZEL_HTYPE_VAR,
            [&](zelErrorContext *error) {
                // This is a count and not a position, so the maximum itself is allowed: with room
                // for 10, values 0 to 10 pass. Element values are left untouched.
                if (numElements > var->buffer.maxArraySize)
                    return zelError_set(error, "check num elements",
                            ZEL_ERR_ARRAY_SIZE_TOO_SMALL,
                            var->buffer.maxArraySize);
                var->buffer.actualArraySize = numElements;
                return 0;
            });
}

int zelVar_getNumElementsInArray(zelVar *var, uint32_t *numElements)
{
    return zelPublicCall_run(__func__, var, ZEL_HTYPE_VAR,
            [&](zelErrorContext *error) {
                // Once return buffers exist, the count reported is that of execute row 0;
                // zelVar_getReturnedData gives the counts of the other rows.
                if (zelError_checkNotNull(error, numElements,
                        ZEL_PARAMETER(numElements)) < 0)
                    return -1;
                *numElements = var->returnBuffers ?
                        var->returnBuffers[0].actualArraySize :
                        var->buffer.actualArraySize;
                return 0;
            });
}

int zelVar_getReturnedData(zelVar *var, uint32_t pos, uint32_t *numElements,
        zelData **data)
{
    return zelPublicCall_run(__func__, var, ZEL_HTYPE_VAR,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, numElements,
                        ZEL_PARAMETER(numElements)) < 0 ||
                        zelError_checkNotNull(error, data,
                                ZEL_PARAMETER(data)) < 0 ||
                        zelVar_checkPosition(var, pos, error) < 0)
                    return -1;
                // Here pos selects an execute row, not an element. A variable without return
                // buffers is no error: the caller gets a count of 0 and a null pointer.
                if (!var->returnBuffers) {
                    *numElements = 0;
                    *data = nullptr;
                    return 0;
                }
                *numElements = var->returnBuffers[pos].actualArraySize;
                *data = var->returnBuffers[pos].externalData;
                return 0;
            });
}

int zelVar_setFromLob(zelVar *var, uint32_t pos, zelLob *lob)
{
    return zelPublicCall_run(__func__, var, ZEL_HTYPE_VAR,
            [&](zelErrorContext *error) {
                if (var->nativeType != ZEL_NATIVE_LOB)
                    return zelError_set(error, "native type",
                            ZEL_ERR_NOT_SUPPORTED);
                if (zelVar_checkPosition(var, pos, error) < 0 ||
                        zelHandle_check(lob, ZEL_HTYPE_LOB, "check LOB",
                                error) < 0)
                    return -1;
                // This step reports no failure, so the type, position and handle are all checked
                // before it. It swaps the element's reference, and the caller keeps its own.
                zelVar_holdLob(var, pos, lob, error);
                return 0;
            });
}
