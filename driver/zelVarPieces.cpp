// zelVarPieces.cpp - the callbacks through which the library streams the
// values of dynamic binds and defines: the value of an in-bind element,
// where the rows a DML RETURNING execute returns go, and where the pieces
// of a long fetched value go. They run inside the execute or fetch of a
// call, whose error context the variable holds meanwhile.
#include "zelError.h"
#include "zelMemory.h"
#include "zelVar.h"

// what the library is told when a callback failed; the reason is in the
// call's error record
static const int32_t zelVarCallbackFailed = VXL_ERROR;

int32_t zelVar_bindInput(void *context, VXLBind *, uint32_t iteration,
        uint32_t index, void **buffer, uint32_t *length, uint8_t *piece,
        void **indicator)
{
    zelVar *var = static_cast<zelVar *>(context);
    zelVarBuffer *values = &var->buffer;
    uint32_t pos = var->isArray ? index : iteration;

    if (pos >= values->maxArraySize)
        return zelVarCallbackFailed;
    if (var->isDynamic) {
        const zelDynamicBytes *dynamicBytes = &values->dynamicBytes[pos];
        if (dynamicBytes->numChunks > 0) {
            *buffer = dynamicBytes->chunks[0].ptr;
            *length = dynamicBytes->chunks[0].length;
        } else {
            *buffer = nullptr;
            *length = 0;
        }
    } else {
        *buffer = zelVar_slot(var, values, pos);
        *length = values->actualLength32 ? values->actualLength32[pos] :
                values->actualLength16[pos];
    }
    *indicator = values->objectIndicator ? values->objectIndicator[pos] :
            &values->indicator[pos];
    *piece = VXL_PIECE_ONE;
    return VXL_CONTINUE;
}

//-----------------------------------------------------------------------------
// zelVar_prepareReturnRow()
//   Each execute row has a buffer of its own for the rows it returned; one
// too small for them is made again at their number, one large enough is
// kept.
//-----------------------------------------------------------------------------
static int zelVar_prepareReturnRow(zelVar *var, uint32_t row,
        uint32_t numRowsReturned, zelErrorContext *error)
{
    if (!var->returnBuffers) {
        void *memory;
        if (zelMemory_alloc(var->buffer.maxArraySize * sizeof(zelVarBuffer),
                true, "allocate DML returning buffers", &memory, error) < 0)
            return -1;
        var->returnBuffers = static_cast<zelVarBuffer *>(memory);
    }
    zelVarBuffer *rows = &var->returnBuffers[row];
    if (numRowsReturned > rows->maxArraySize) {
        zelVar_freeBuffers(var, rows, error);
        rows->maxArraySize = numRowsReturned;
        if (zelVar_allocBuffers(var, rows, error) < 0) {
            zelVar_freeBuffers(var, rows, error);
            rows->maxArraySize = 0;
            rows->actualArraySize = 0;
            return -1;
        }
    }
    rows->actualArraySize = numRowsReturned;
    return 0;
}

// Where the next piece of a dynamic element goes: a chunk of its own,
// appended to the element's list.
static int zelVar_handOutChunk(zelDynamicBytes *dynamicBytes, void **buffer,
        uint32_t **length, zelErrorContext *error)
{
    zelBytesChunk *chunk;

    if (zelVar_appendChunk(dynamicBytes, &chunk, error) < 0)
        return -1;
    chunk->length = chunk->allocatedLength;
    *buffer = chunk->ptr;
    *length = &chunk->length;
    return 0;
}

//-----------------------------------------------------------------------------
// zelVar_bindOutput()
//   The first returned row of an execute row tells how many came. A
// dynamic element takes each piece into a chunk of its own; the piece the
// library reports as the only one starts the element afresh. Any other
// element is handed out whole: its slot, its 32-bit length set to the
// element size, its indicator and return code.
//-----------------------------------------------------------------------------
static int zelVar_placeReturnedValue(zelVar *var, VXLBind *bind,
        uint32_t row, uint32_t pos, void **buffer, uint32_t **length,
        uint8_t *piece, void **indicator, uint16_t **returnCode,
        zelErrorContext *error)
{
    if (row >= var->buffer.maxArraySize)
        return zelError_set(error, "check execute row",
                ZEL_ERR_INVALID_ARRAY_POSITION, row, var->buffer.maxArraySize);
    if (pos == 0) {
        uint32_t numRowsReturned = 0;
        if (zelVxl_attrGet(bind, VXL_HTYPE_BIND, &numRowsReturned, nullptr,
                VXL_ATTR_ROWS_RETURNED, "get rows returned", error) < 0 ||
                zelVar_prepareReturnRow(var, row, numRowsReturned,
                        error) < 0)
            return -1;
    }
    zelVarBuffer *rows = var->returnBuffers ? &var->returnBuffers[row] :
            nullptr;
    if (!rows || pos >= rows->actualArraySize)
        return zelError_set(error, "check returned row",
                ZEL_ERR_INVALID_ARRAY_POSITION, pos,
                rows ? rows->actualArraySize : 0);
    if (var->isDynamic) {
        zelDynamicBytes *dynamicBytes = &rows->dynamicBytes[pos];
        if (*piece == VXL_PIECE_ONE)
            dynamicBytes->numChunks = 0;
        if (zelVar_handOutChunk(dynamicBytes, buffer, length, error) < 0)
            return -1;
        *indicator = &rows->indicator[pos];
        *returnCode = nullptr;
        return 0;
    }
    *piece = VXL_PIECE_ONE;
    if ((var->nativeType == ZEL_NATIVE_OBJECT ?
            zelVar_storeReturnedObject(var, rows, pos, error) :
            zelVar_storeValue(var, rows, pos, error)) < 0)
        return -1;
    *buffer = zelVar_slot(var, rows, pos);
    rows->actualLength32[pos] = var->sizeInBytes;
    *length = &rows->actualLength32[pos];
    *indicator = rows->objectIndicator ? rows->objectIndicator[pos] :
            &rows->indicator[pos];
    *returnCode = rows->returnCode ? &rows->returnCode[pos] : nullptr;
    return 0;
}

int32_t zelVar_bindOutput(void *context, VXLBind *bind, uint32_t iteration,
        uint32_t index, void **buffer, uint32_t **length, uint8_t *piece,
        void **indicator, uint16_t **returnCode)
{
    zelVar *var = static_cast<zelVar *>(context);

    if (!var->error || zelVar_placeReturnedValue(var, bind, iteration, index,
            buffer, length, piece, indicator, returnCode, var->error) < 0)
        return zelVarCallbackFailed;
    return VXL_CONTINUE;
}

//-----------------------------------------------------------------------------
// zelVar_fetchPiece()
//   Every piece goes into a chunk of its own, appended to the row's list:
// the lists were reset before the fetch.
//-----------------------------------------------------------------------------
int32_t zelVar_fetchPiece(void *context, VXLDefine *, uint32_t iteration,
        void **buffer, uint32_t **length, uint8_t *, void **indicator,
        uint16_t **returnCode)
{
    zelVar *var = static_cast<zelVar *>(context);

    if (!var->error)
        return zelVarCallbackFailed;
    if (iteration >= var->buffer.maxArraySize) {
        zelError_set(var->error, "check fetched row",
                ZEL_ERR_INVALID_ARRAY_POSITION, iteration,
                var->buffer.maxArraySize);
        return zelVarCallbackFailed;
    }
    if (zelVar_handOutChunk(&var->buffer.dynamicBytes[iteration], buffer,
            length, var->error) < 0)
        return zelVarCallbackFailed;
    *indicator = &var->buffer.indicator[iteration];
    *returnCode = nullptr;
    return VXL_CONTINUE;
}
