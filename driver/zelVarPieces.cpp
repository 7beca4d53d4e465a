// zelVarPieces.cpp - the pieces through which the library streams values
// of dynamic binds and defines: the value of an in-bind element, where the
// rows a DML RETURNING execute returns go, and where the pieces of a long
// fetched value go.
#include "zelError.h"
#include "zelMemory.h"
#include "zelVar.h"

void zelVar_bindInput(zelVar *var, uint32_t pos, const void **value,
        uint32_t *valueLength, zelVarPiece *piece, const void **indicator)
{
    zelVarBuffer *buffer = &var->buffer;

    if (var->isDynamic) {
        const zelDynamicBytes *dynamicBytes = &buffer->dynamicBytes[pos];
        if (dynamicBytes->numChunks > 0) {
            *value = dynamicBytes->chunks[0].ptr;
            *valueLength = dynamicBytes->chunks[0].length;
        } else {
            *value = nullptr;
            *valueLength = 0;
        }
    } else {
        *value = zelVar_slot(var, buffer, pos);
        *valueLength = buffer->actualLength32 ? buffer->actualLength32[pos] :
                buffer->actualLength16[pos];
    }
    *indicator = buffer->objectIndicator ? buffer->objectIndicator[pos] :
            &buffer->indicator[pos];
    *piece = ZEL_VAR_PIECE_ONE;
}

//-----------------------------------------------------------------------------
// zelVar_prepareReturnRow()
//   Each execute row has a buffer of its own for the rows it returned; one
// too small for them is made again at their number, one large enough is
// kept.
//-----------------------------------------------------------------------------
int zelVar_prepareReturnRow(zelVar *var, uint32_t row,
        uint32_t numRowsReturned, zelErrorContext *error)
{
    if (!var->returnBuffers) {
        void *memory;
        if (zelMemory_alloc(var->buffer.maxArraySize * sizeof(zelVarBuffer),
                true, "allocate DML returning buffers", &memory, error) < 0)
            return -1;
        var->returnBuffers = static_cast<zelVarBuffer *>(memory);
    }
    if (row >= var->buffer.maxArraySize)
        return zelError_set(error, "check execute row",
                ZEL_ERR_INVALID_ARRAY_POSITION, row, var->buffer.maxArraySize);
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

//-----------------------------------------------------------------------------
// zelVar_bindOutput()
//   A dynamic element takes each piece into a chunk of its own; the piece
// the library reports as the only one starts the element afresh. Any other
// element is handed out whole: its slot, its 32-bit length set to the
// element size, its indicator and return code.
//-----------------------------------------------------------------------------
int zelVar_bindOutput(zelVar *var, uint32_t row, uint32_t pos,
        zelVarPiece *piece, void **value, uint32_t **valueLength,
        void **indicator, uint16_t **returnCode, zelErrorContext *error)
{
    zelVarBuffer *rows = &var->returnBuffers[row];

    if (pos >= rows->maxArraySize)
        return zelError_set(error, "check returned row",
                ZEL_ERR_INVALID_ARRAY_POSITION, pos, rows->maxArraySize);
    if (var->isDynamic) {
        zelDynamicBytes *dynamicBytes = &rows->dynamicBytes[pos];
        zelBytesChunk *chunk;
        if (*piece == ZEL_VAR_PIECE_ONE)
            dynamicBytes->numChunks = 0;
        if (zelVar_appendChunk(dynamicBytes, &chunk, error) < 0)
            return -1;
        chunk->length = chunk->allocatedLength;
        *value = chunk->ptr;
        *valueLength = &chunk->length;
        *indicator = &rows->indicator[pos];
        *returnCode = nullptr;
        return 0;
    }
    *piece = ZEL_VAR_PIECE_ONE;
    if (zelVar_storeValue(var, rows, pos, error) < 0)
        return -1;
    *value = zelVar_slot(var, rows, pos);
    rows->actualLength32[pos] = var->sizeInBytes;
    *valueLength = &rows->actualLength32[pos];
    *indicator = rows->objectIndicator ? rows->objectIndicator[pos] :
            &rows->indicator[pos];
    *returnCode = rows->returnCode ? &rows->returnCode[pos] : nullptr;
    return 0;
}

//-----------------------------------------------------------------------------
// zelVar_fetchPiece()
//   Every piece goes into a chunk of its own, appended to the row's list:
// the lists were reset before the fetch.
//-----------------------------------------------------------------------------
int zelVar_fetchPiece(zelVar *var, uint32_t row, void **value,
        uint32_t **valueLength, void **indicator, zelErrorContext *error)
{
    zelDynamicBytes *dynamicBytes = &var->buffer.dynamicBytes[row];
    zelBytesChunk *chunk;

    if (zelVar_appendChunk(dynamicBytes, &chunk, error) < 0)
        return -1;
    chunk->length = chunk->allocatedLength;
    *value = chunk->ptr;
    *valueLength = &chunk->length;
    *indicator = &var->buffer.indicator[row];
    return 0;
}
