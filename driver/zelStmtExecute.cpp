// zelStmtExecute.cpp - running a statement once or for many iterations,
// the decision a failed execute makes about the statement cache, and row
// counts.
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelRowid.h"
#include "zelStmt.h"
#include "zelVar.h"
#include "zelVersion.h"
#include "zelVxl.h"

// the first client with 64-bit row counts
static const int zelStmtRowCount64MinClientMajor = 12;
// the database's error for a cached query whose select list changed
static const int32_t zelStmtSelectListChangedCode = 1007;

//-----------------------------------------------------------------------------
// zelStmt_keepsCacheAfter()
//   A failure that says something about the data (a unique or check
// constraint, a null or too large value, a missing parent or child row)
// leaves the cached statement sound; any other may have broken it, so it is
// dropped from the cache when it closes.
//-----------------------------------------------------------------------------
static bool zelStmt_keepsCacheAfter(int32_t code)
{
    switch (code) {
        case 1:
        case 1400:
        case 1438:
        case 1461:
        case 2290:
        case 2291:
        case 2292:
        case 21525:
            return true;
    }
    return false;
}

// Takes the call's error context from the bound variables on every way out
// of an execute: the callbacks report into it only while it runs.
class zelStmt_clearVarErrors {
public:
    explicit zelStmt_clearVarErrors(zelStmt *stmt) : stmt(stmt) {}
    zelStmt_clearVarErrors(const zelStmt_clearVarErrors &) = delete;
    zelStmt_clearVarErrors &operator=(const zelStmt_clearVarErrors &) =
            delete;
    ~zelStmt_clearVarErrors()
    {
        for (uint32_t i = 0; i < stmt->numBindVars; i++)
            stmt->bindVars[i].var->error = nullptr;
    }

private:
    zelStmt *stmt;
};

zelStmtCallbackError::zelStmtCallbackError(zelErrorContext *call)
    : call(call), record(), callback { &record, call->handle, call->env }
{
    zelError_resetRecord(&record, call->buffer->fnName);
}

// A callback that needed a library error handle before the call had one
// took its own from the pool: it goes back.
zelStmtCallbackError::~zelStmtCallbackError()
{
    if (callback.handle != call->handle)
        zelErrorContext_releaseHandle(&callback);
}

bool zelStmtCallbackError::tookOver()
{
    if (record.errorNum == ZEL_ERR_NONE && record.code == 0)
        return false;
    *call->buffer = record;
    return true;
}

//-----------------------------------------------------------------------------
// zelStmt_reprepare()
//   The statement is prepared again from its own text (while the old
// library statement still holds it), the old one is dropped from the
// statement cache, and every variable is bound again; the columns are read
// anew after the next execute.
//-----------------------------------------------------------------------------
static int zelStmt_reprepare(zelStmt *stmt, zelErrorContext *error)
{
    const char *sql = nullptr;
    uint32_t sqlLength = 0;
    if (zelVxl_callOnConn(zelVxlSymbols.VXLAttrGet, "get statement",
            stmt->conn, error, [&](auto fn, VXLError *errorHandle) {
                int result = fn(stmt->handle, VXL_HTYPE_STMT, &sql,
                        &sqlLength, VXL_ATTR_STATEMENT, errorHandle);
                return result == VXL_NO_DATA ? VXL_SUCCESS : result;
            }) < 0)
        return -1;
    VXLStmt *handle = nullptr;
    if (zelVxl_callOnConn(zelVxlSymbols.VXLStmtPrepare2, "prepare SQL",
            stmt->conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(stmt->conn->handle, &handle, errorHandle,
                        sqlLength ? sql : "", sqlLength, nullptr, 0,
                        VXL_NTV_SYNTAX, VXL_PREP_DEFAULT);
            }) < 0)
        return -1;
    stmt->deleteFromCache = true;
    int released = zelStmt_releaseHandle(stmt, error);
    stmt->handle = handle;
    stmt->deleteFromCache = false;
    if (released < 0)
        return -1;
    zelStmt_discardBatchErrors(stmt);
    zelStmt_freeQueryVars(stmt, error);
    return zelStmt_bindAllAgain(stmt, error);
}

int zelStmt_runIterations(zelStmt *stmt, uint32_t numIters, uint32_t mode,
        bool reexecuteAllowed, zelErrorContext *error)
{
    zelStmtCallbackError callbackError(error);
    for (uint32_t i = 0; i < stmt->numBindVars; i++) {
        zelVar *var = stmt->bindVars[i].var;
        for (uint32_t pos = 0; pos < var->buffer.maxArraySize; pos++)
            if (zelVar_storeValue(var, &var->buffer, pos, error) < 0)
                return -1;
        if (var->returnBuffers)
            for (uint32_t pos = 0; pos < var->buffer.maxArraySize; pos++)
                var->returnBuffers[pos].actualArraySize = 0;
        // the library's callbacks report into the call
        if (stmt->isReturning || var->isDynamic)
            var->error = callbackError.context();
    }
    zelStmt_clearVarErrors clear(stmt);
    zelStmt_discardBatchErrors(stmt);
    if (zelStmt_isQuery(stmt) && zelVxl_attrSet(stmt->handle, VXL_HTYPE_STMT,
            &stmt->prefetchRows, 0, VXL_ATTR_PREFETCH_ROWS,
            "set prefetch rows", error) < 0)
        return -1;

    if (zelVxl_callOnConn(zelVxlSymbols.VXLStmtExecute, "execute",
            stmt->conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(stmt->conn->handle, stmt->handle, errorHandle,
                        numIters, 0, nullptr, nullptr, mode);
            }) < 0) {
        if (callbackError.tookOver())
            return -1;
        uint16_t offset = 0;
        zelConnQuietErrors quiet(error);
        if (zelVxl_attrGet(stmt->handle, VXL_HTYPE_STMT, &offset, nullptr,
                VXL_ATTR_PARSE_ERROR_OFFSET, "set parse offset",
                &quiet.error) == 0)
            error->buffer->offset = offset;
        if (!zelStmt_keepsCacheAfter(error->buffer->code))
            stmt->deleteFromCache = true;
        if (reexecuteAllowed &&
                error->buffer->code == zelStmtSelectListChangedCode) {
            if (zelStmt_reprepare(stmt, error) < 0)
                return -1;
            zelError_resetRecord(error->buffer, error->buffer->fnName);
            return zelStmt_runIterations(stmt, numIters, mode, false, error);
        }
        return -1;
    }

    if (zelStmt_isQuery(stmt)) {
        uint32_t noPrefetch = 0;
        if (zelVxl_attrSet(stmt->handle, VXL_HTYPE_STMT, &noPrefetch, 0,
                VXL_ATTR_PREFETCH_ROWS, "reset prefetch rows", error) < 0)
            return -1;
        stmt->rowCount = 0;
        if (!(mode & ZEL_MODE_EXEC_PARSE_ONLY) &&
                zelStmt_readQueryInfo(stmt, error) < 0)
            return -1;
    }
    if (stmt->isReturning || zelStmt_isProcedural(stmt)) {
        for (uint32_t i = 0; i < stmt->numBindVars; i++) {
            zelVar *var = stmt->bindVars[i].var;
            for (uint32_t pos = 0; pos < var->buffer.maxArraySize; pos++)
                if (zelVar_loadValue(var, &var->buffer, pos, false,
                        error) < 0)
                    return -1;
        }
    }
    return 0;
}

int zelStmt_rowCountOf(zelStmt *stmt, uint64_t *count,
        zelErrorContext *error)
{
    if (zelStmt_isQuery(stmt)) {
        *count = stmt->rowCount;
        return 0;
    }
    if (!zelStmt_isDML(stmt) && !zelStmt_isProcedural(stmt)) {
        *count = 0;
        return 0;
    }
    if (stmt->header.env->versionInfo->major >=
            zelStmtRowCount64MinClientMajor)
        return zelVxl_attrGet(stmt->handle, VXL_HTYPE_STMT, count, nullptr,
                VXL_ATTR_UB8_ROW_COUNT, "get row count", error);
    uint32_t count32 = 0;
    if (zelVxl_attrGet(stmt->handle, VXL_HTYPE_STMT, &count32, nullptr,
            VXL_ATTR_ROW_COUNT, "get row count", error) < 0)
        return -1;
    *count = count32;
    return 0;
}

//-----------------------------------------------------------------------------
// public functions
//-----------------------------------------------------------------------------
int zelStmt_execute(zelStmt *stmt, uint32_t mode, uint32_t *numQueryColumns)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        // a query only opens: its rows come with the fetches
        if (zelStmt_runIterations(stmt, zelStmt_isQuery(stmt) ? 0 : 1, mode,
                true, error) < 0)
            return -1;
        if (numQueryColumns)
            *numQueryColumns = stmt->numQueryVars;
        return 0;
    });
}

int zelStmt_executeMany(zelStmt *stmt, uint32_t mode, uint32_t numIters)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelStmt_isQuery(stmt))
            return zelError_set(error, "check statement type",
                    ZEL_ERR_NOT_SUPPORTED);
        if ((mode & (ZEL_MODE_EXEC_BATCH_ERRORS |
                        ZEL_MODE_EXEC_ARRAY_DML_ROWCOUNTS)) &&
                !zelStmt_isDML(stmt))
            return zelError_set(error, "check mode",
                    ZEL_ERR_EXEC_MODE_NEEDS_DML);
        for (uint32_t i = 0; i < stmt->numBindVars; i++) {
            zelVar *var = stmt->bindVars[i].var;
            if (numIters > 1 && var->isArray)
                return zelError_set(error, "check array",
                        ZEL_ERR_ARRAY_VAR_IN_EXECUTE_MANY);
            if (var->buffer.maxArraySize < numIters)
                return zelError_set(error, "check array size",
                        ZEL_ERR_ARRAY_SIZE_TOO_SMALL,
                        var->buffer.maxArraySize);
        }
        if (zelStmt_runIterations(stmt, numIters, mode, false, error) < 0)
            return -1;
        if (mode & ZEL_MODE_EXEC_BATCH_ERRORS)
            return zelStmt_readBatchErrors(stmt, error);
        return 0;
    });
}

int zelStmt_getRowCount(zelStmt *stmt, uint64_t *count)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, count, ZEL_PARAMETER(count)) < 0)
            return -1;
        return zelStmt_rowCountOf(stmt, count, error);
    });
}

//-----------------------------------------------------------------------------
// zelStmt_getLastRowid()
//   The rowid read before is released first, so a caller that kept it
// holds its own reference; the library's no-data result means none.
//-----------------------------------------------------------------------------
int zelStmt_getLastRowid(zelStmt *stmt, zelRowid **rowid)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, rowid, ZEL_PARAMETER(rowid)) < 0)
            return -1;
        *rowid = nullptr;
        if (!zelStmt_isDML(stmt))
            return 0;
        uint64_t count = 0;
        if (zelStmt_rowCountOf(stmt, &count, error) < 0)
            return -1;
        if (count == 0)
            return 0;
        if (stmt->lastRowid) {
            zelHandle_setRefCount(stmt->lastRowid, error, -1);
            stmt->lastRowid = nullptr;
        }
        zelRowid *read;
        if (zelRowid_allocate(stmt->header.env, &read, error) < 0)
            return -1;
        int result = VXL_SUCCESS;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLAttrGet, "get last rowid",
                stmt->conn, error, [&](auto fn, VXLError *errorHandle) {
                    result = fn(stmt->handle, VXL_HTYPE_STMT, read->handle,
                            nullptr, VXL_ATTR_ROWID, errorHandle);
                    return result == VXL_NO_DATA ? VXL_SUCCESS : result;
                }) < 0) {
            zelHandle_setRefCount(read, error, -1);
            return -1;
        }
        if (result == VXL_NO_DATA) {
            zelHandle_setRefCount(read, error, -1);
            return 0;
        }
        stmt->lastRowid = read;
        *rowid = read;
        return 0;
    });
}
