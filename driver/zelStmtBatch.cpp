// zelStmtBatch.cpp - what an execute of many iterations leaves besides its
// total: the errors of the iterations that failed (batch errors) and the
// rows each iteration changed.
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelMemory.h"
#include "zelStmt.h"
#include "zelVersion.h"
#include "zelVxl.h"

// the first client with per-iteration row counts
static const int zelStmtRowCountsMinClientMajor = 12;
// Only zelStmt_getRowCounts checks this pair of version numbers; the batch error functions make no
// version check of their own.
static const int zelStmtRowCountsMinClientMinor = 1;

// Array and count are reset together, so the count cannot describe freed records.
// zelStmt_runIterations calls this before every execute, which means the errors of one execute
// last only until the next one starts.
void zelStmt_discardBatchErrors(zelStmt *stmt)
{
    zelMemory_free(stmt->batchErrors);
    stmt->batchErrors = nullptr;
    stmt->numBatchErrors = 0;
}

//-----------------------------------------------------------------------------
// zelStmt_readBatchError()
//   The batch errors belong to the call's error handle; they are read
// through a second one, so that a failure to read one does not overwrite
// them.
//-----------------------------------------------------------------------------
static int zelStmt_readBatchError(zelStmt *stmt, uint32_t index,
        zelErrorContext *reader, zelErrorContext *error)
{
    // The index counts failures, not iterations: after two failures the caller's loop asks for
    // index 0 and 1, whichever iterations they came from.
    void *batchError = nullptr;
    // error->handle is the source being read, while reader takes the failure of the read itself.
    // Swapping the two would look for the errors in an empty handle.
    if (zelVxl_paramGet(error->handle, VXL_HTYPE_ERROR, &batchError, index,
            "get batch error", reader) < 0)
        return zelError_set(error, "get batch error",
                ZEL_ERR_NO_ELEMENT_AT_INDEX, (int) index);
    uint32_t rowOffset = 0;
    if (zelVxl_attrGet(batchError, VXL_HTYPE_ERROR, &rowOffset, nullptr,
            VXL_ATTR_DML_ROW_OFFSET, "get row offset", reader) < 0)
        return zelError_set(error, "get row offset", ZEL_ERR_GET_ROW_OFFSET);

    zelErrorRecord *record = &stmt->batchErrors[index];
    // This context writes into the saved slot instead of the call's own buffer, so decoding an
    // iteration's error does not make the public call look failed.
    zelErrorContext target = { record, reader->handle, error->env };
    record->fnName = error->buffer->fnName;
    // A negative result is taken as a failure to read the error, not as the iteration's failure,
    // and ends the whole read.
    if (zelError_fromVxl(batchError, VXL_HTYPE_ERROR,
            zelErrorContext_useEnvEncoding(&target), "execute", &target) < 0)
        return zelError_set(error, "get batch error",
                ZEL_ERR_NO_ELEMENT_AT_INDEX, (int) index);
    // The offset is written after the decoding, so the record ends up with the row offset of the
    // failed iteration.
    record->offset = rowOffset;
    return 0;
}

// Needs the same error context as the execute and has to come right after it, because the errors
// hang on that context's handle. zelStmt_executeMany calls it once zelStmt_runIterations has
// succeeded in batch errors mode.
int zelStmt_readBatchErrors(zelStmt *stmt, zelErrorContext *error)
{
    uint32_t count = 0;
    if (zelVxl_attrGet(stmt->handle, VXL_HTYPE_STMT, &count, nullptr,
            VXL_ATTR_NUM_DML_ERRORS, "get batch error count", error) < 0)
        return -1;
    if (count == 0)
        return 0;
    void *memory;
    if (zelMemory_alloc(count * sizeof(zelErrorRecord), true,
            "allocate batch errors", &memory, error) < 0)
        return -1;
    // The old pointer is overwritten without being freed: this relies on zelStmt_runIterations
    // having discarded the previous array.
    stmt->batchErrors = static_cast<zelErrorRecord *>(memory);
    stmt->numBatchErrors = count;

    // a handle of its own from the environment's pool, given back at the end
    zelConnQuietErrors reader(error);
    // Clearing the handle makes zelErrorContext_ensureHandle fetch another one; otherwise the
    // reader would go on using the handle that holds the batch errors.
    reader.error.handle = nullptr;
    if (zelErrorContext_ensureHandle(&reader.error) < 0) {
        zelStmt_discardBatchErrors(stmt);
        return zelError_set(error, "get batch error",
                ZEL_ERR_NO_ELEMENT_AT_INDEX, 0);
    }
    for (uint32_t i = 0; i < count; i++) {
        if (zelStmt_readBatchError(stmt, i, &reader.error, error) < 0) {
            // All or nothing: one unreadable error drops the records already read, so the count
            // never covers half-filled slots.
            zelStmt_discardBatchErrors(stmt);
            return -1;
        }
    }
    return 0;
}

//-----------------------------------------------------------------------------
// public functions
//-----------------------------------------------------------------------------
int zelStmt_getBatchErrorCount(zelStmt *stmt, uint32_t *count)
{
    // The count is that of the latest execute, and 0 after one that ran without batch errors mode.
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, count, ZEL_PARAMETER(count)) < 0)
            return -1;
        *count = stmt->numBatchErrors;
        return 0;
    });
}

int zelStmt_getBatchErrors(zelStmt *stmt, uint32_t numErrors,
        zelErrorInfo *errors)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, errors, ZEL_PARAMETER(errors)) < 0)
            return -1;
        // numErrors is the room in the caller's array. With 3 saved errors, 2 is refused before
        // anything is written, while 5 fills the first three and leaves the rest untouched.
        if (numErrors < stmt->numBatchErrors)
            return zelError_set(error, "check num errors",
                    ZEL_ERR_ARRAY_SIZE_TOO_SMALL, numErrors);
        for (uint32_t i = 0; i < stmt->numBatchErrors; i++)
            zelError_fillInfo(&stmt->batchErrors[i], &errors[i], true);
        return 0;
    });
}

//-----------------------------------------------------------------------------
// zelStmt_getRowCounts()
//   A statement run without the row counts mode has none: the library's
// no-data result reads as no counts.
//-----------------------------------------------------------------------------
int zelStmt_getRowCounts(zelStmt *stmt, uint32_t *numRowCounts,
        uint64_t **rowCounts)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, numRowCounts,
                        ZEL_PARAMETER(numRowCounts)) < 0 ||
                zelError_checkNotNull(error, rowCounts,
                        ZEL_PARAMETER(rowCounts)) < 0 ||
                zelVersion_checkClient(stmt->header.env->versionInfo,
                        zelStmtRowCountsMinClientMajor,
                        zelStmtRowCountsMinClientMinor, error) < 0)
            return -1;
        *numRowCounts = 0;
        *rowCounts = nullptr;
        // The library writes straight into the caller's two outputs; no array is allocated or
        // copied here.
        return zelVxl_callOnConn(zelVxlSymbols.VXLAttrGet, "get row counts",
                stmt->conn, error, [&](auto fn, VXLError *errorHandle) {
                    int status = fn(stmt->handle, VXL_HTYPE_STMT, rowCounts,
                            numRowCounts, VXL_ATTR_DML_ROW_COUNT_ARRAY,
                            errorHandle);
                    // The result is turned into success inside the callback, before
                    // zelVxl_callOnConn sees it and could report it as an error. The outputs are
                    // cleared again in case the call wrote to them.
                    if (status == VXL_NO_DATA) {
                        *numRowCounts = 0;
                        *rowCounts = nullptr;
                        return VXL_SUCCESS;
                    }
                    return status;
                });
    });
}
