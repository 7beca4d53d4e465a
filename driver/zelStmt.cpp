// zelStmt.cpp - statements: preparing one through the connection's
// statement cache, its kind, closing it (with the decision whether the
// library statement stays cached) and the public functions of the handle.
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelHandle.h"
#include "zelHandleList.h"
#include "zelStmt.h"
#include "zelTrace.h"
#include "zelVar.h"
#include "zelVersion.h"
#include "zelVxl.h"

// the first client with implicit results
static const int zelStmtImplicitResultMinClientMajor = 12;
static const int zelStmtImplicitResultMinClientMinor = 1;

bool zelStmt_isQuery(const zelStmt *stmt)
{
    return stmt->statementType == VXL_STMT_SELECT;
}

bool zelStmt_isDML(const zelStmt *stmt)
{
    switch (stmt->statementType) {
        case VXL_STMT_INSERT:
        case VXL_STMT_UPDATE:
        case VXL_STMT_DELETE:
        case VXL_STMT_MERGE:
            return true;
    }
    return false;
}

bool zelStmt_isDDL(const zelStmt *stmt)
{
    return stmt->statementType >= VXL_STMT_CREATE &&
            stmt->statementType <= VXL_STMT_ALTER;
}

bool zelStmt_isProcedural(const zelStmt *stmt)
{
    return stmt->statementType >= VXL_STMT_BEGIN &&
            stmt->statementType <= VXL_STMT_CALL;
}

int zelStmt_checkOpen(const zelStmt *stmt, zelErrorContext *error)
{
    if (!stmt->handle || (stmt->parentStmt && !stmt->parentStmt->handle))
        return zelError_set(error, "check closed", ZEL_ERR_STMT_CLOSED);
    return 0;
}

//-----------------------------------------------------------------------------
// zelStmt_readStatementType()
//   A query may have rows to fetch; any other statement may return values
// through a RETURNING ... INTO clause.
//-----------------------------------------------------------------------------
static int zelStmt_readStatementType(zelStmt *stmt, zelErrorContext *error)
{
    if (zelVxl_attrGet(stmt->handle, VXL_HTYPE_STMT, &stmt->statementType,
            nullptr, VXL_ATTR_STMT_TYPE, "get statement type", error) < 0)
        return -1;
    if (zelStmt_isQuery(stmt)) {
        stmt->hasRowsToFetch = true;
        return 0;
    }
    uint8_t isReturning = 0;
    if (zelVxl_attrGet(stmt->handle, VXL_HTYPE_STMT, &isReturning, nullptr,
            VXL_ATTR_STMT_IS_RETURNING, "get is returning", error) < 0)
        return -1;
    stmt->isReturning = isReturning != 0;
    return 0;
}

//-----------------------------------------------------------------------------
// zelStmt_releaseHandle()
//   The library statement goes back to the statement cache, or is dropped
// from it when it was marked so and the session keeps a cache. A session
// that is gone takes its statements with it: the handle is only forgotten.
//-----------------------------------------------------------------------------
int zelStmt_releaseHandle(zelStmt *stmt, zelErrorContext *error)
{
    zelConn *conn = stmt->conn;
    VXLStmt *handle = stmt->handle;
    stmt->handle = nullptr;
    if (zelConn_isDead(conn) || !conn->handle)
        return 0;

    uint32_t mode = VXL_STRLS_DEFAULT;
    if (stmt->deleteFromCache) {
        uint32_t cacheSize = 0;
        if (zelVxl_attrGet(conn->handle, VXL_HTYPE_SVCCTX, &cacheSize,
                nullptr, VXL_ATTR_STMT_CACHE_SIZE, "get stmt cache size",
                error) < 0)
            cacheSize = 1;
        if (cacheSize > 0)
            mode = VXL_STRLS_DROP;
    }
    return zelVxl_callOnConn(zelVxlSymbols.VXLStmtRelease,
            "release statement", conn, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(handle, errorHandle, nullptr, 0, mode);
            });
}

int zelStmt_closeInternal(zelStmt *stmt, bool reportErrors,
        bool byConnection, zelErrorContext *callError)
{
    {
        auto guard = zelConn_lockEnv(stmt->header.env);
        if (stmt->closing)
            return 0;
        stmt->closing = true;
    }
    zelConnQuietErrors quiet(callError);
    zelErrorContext *error = reportErrors ? callError : &quiet.error;

    zelStmt_discardBatchErrors(stmt);
    zelStmt_freeBindVars(stmt, error);
    zelStmt_freeQueryVars(stmt, error);
    if (stmt->lastRowid) {
        zelHandle_setRefCount(stmt->lastRowid, error, -1);
        stmt->lastRowid = nullptr;
    }
    if (stmt->handle && stmt->ownsHandle) {
        zelVxl_handleFree(stmt->handle, VXL_HTYPE_STMT);
        stmt->handle = nullptr;
        if (!byConnection)
            zelHandleList_removeIfHeld(stmt->conn->openStmts, stmt->openSlot,
                    stmt);
    } else if (stmt->handle && stmt->parentStmt) {
        // the parent owns the handle of an implicit result
        stmt->handle = nullptr;
        zelHandle_setRefCount(stmt->parentStmt, error, -1);
        stmt->parentStmt = nullptr;
    } else if (stmt->handle) {
        VXLStmt *handle = stmt->handle;
        if (zelStmt_releaseHandle(stmt, error) < 0 && reportErrors) {
            // a later close retries the release
            stmt->handle = handle;
            auto guard = zelConn_lockEnv(stmt->header.env);
            stmt->closing = false;
            return -1;
        }
        if (!byConnection)
            zelHandleList_removeIfHeld(stmt->conn->openStmts, stmt->openSlot,
                    stmt);
    }
    return 0;
}

//-----------------------------------------------------------------------------
// zelStmt_closeAllOf()
//   Runs on the closing call's thread while the connection's gate is shut.
// Each statement leaves the list before it closes and no lock is held while
// it does: freeing its variables may drop the last reference of another
// statement (a cursor), whose free then runs here. A reference taken for
// the close keeps the record; a statement whose last release already runs
// on another thread has that release wait for this close to end
// (zelConn_runOwnClose), and is closed here all the same.
//-----------------------------------------------------------------------------
void zelStmt_closeAllOf(zelConn *conn, zelErrorContext *error)
{
    uint32_t pos = 0;
    while (void *handle = zelHandleList_takeNext(conn->openStmts, &pos)) {
        zelStmt *stmt = static_cast<zelStmt *>(handle);
        bool held = zelHandle_tryAddRef(stmt);
        zelStmt_closeInternal(stmt, false, true, error);
        if (held)
            zelHandle_setRefCount(stmt, error, -1);
    }
}

// A statement's own close, which no connection close runs under.
static int zelStmt_closeOwn(zelStmt *stmt, bool reportErrors,
        zelErrorContext *error)
{
    return zelConn_runOwnClose(stmt->conn, [&] {
        return zelStmt_closeInternal(stmt, reportErrors, false, error);
    });
}

void zelStmt_free(void *handle, zelErrorContext *error)
{
    zelStmt *stmt = static_cast<zelStmt *>(handle);

    if (stmt->conn)
        zelStmt_closeOwn(stmt, false, error);
    if (stmt->parentStmt)
        zelHandle_setRefCount(stmt->parentStmt, error, -1);
    if (stmt->conn)
        zelHandle_setRefCount(stmt->conn, error, -1);
    zelHandle_freeRecord(stmt);
}

//-----------------------------------------------------------------------------
// zelStmt_prepare()
//   Repeated texts come from the session's statement cache. Once the
// library statement exists, a failure gives it back: the free routine
// releases it.
//-----------------------------------------------------------------------------
static int zelStmt_prepare(zelStmt *stmt, const char *sql,
        uint32_t sqlLength, zelErrorContext *error)
{
    zelConn *conn = stmt->conn;
    if (zelTraceLevel & ZEL_TRACE_LEVEL_SQL)
        zelTrace("SQL %.*s\n", (int) sqlLength, sql);
    if (zelVxl_callOnConn(zelVxlSymbols.VXLStmtPrepare2, "prepare SQL",
            conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(conn->handle, &stmt->handle, errorHandle, sql,
                        sqlLength, nullptr, 0, VXL_NTV_SYNTAX,
                        VXL_PREP_DEFAULT);
            }) < 0)
        return -1;
    if (zelHandleList_addHandle(conn->openStmts, stmt, &stmt->openSlot,
            error) < 0) {
        zelStmt_releaseHandle(stmt, error);
        return -1;
    }
    return zelStmt_readStatementType(stmt, error);
}

// A statement record of the connection, holding a reference to it.
static int zelStmt_allocate(zelConn *conn, zelStmt **outStmt,
        zelErrorContext *error)
{
    void *handle;
    if (zelHandle_allocate(ZEL_HTYPE_STMT, conn->header.env, &handle,
            error) < 0)
        return -1;
    zelStmt *stmt = static_cast<zelStmt *>(handle);
    zelHandle_setRefCount(conn, error, 1);
    stmt->conn = conn;
    stmt->fetchArraySize = ZEL_STMT_DEFAULT_FETCH_ARRAY_SIZE;
    stmt->prefetchRows = ZEL_STMT_DEFAULT_PREFETCH_ROWS;
    *outStmt = stmt;
    return 0;
}

//-----------------------------------------------------------------------------
// zelStmt_createImplicitResult()
//   The result's handle stays its parent's: the new statement keeps the
// parent alive and is never in the connection's list, whose close closes
// the parent.
//-----------------------------------------------------------------------------
int zelStmt_createImplicitResult(zelStmt *parent, VXLStmt *handle,
        zelStmt **outStmt, zelErrorContext *error)
{
    zelStmt *stmt;
    if (zelStmt_allocate(parent->conn, &stmt, error) < 0)
        return -1;
    zelHandle_setRefCount(parent, error, 1);
    stmt->parentStmt = parent;
    stmt->handle = handle;
    if (zelStmt_readStatementType(stmt, error) < 0 ||
            zelStmt_readQueryInfo(stmt, error) < 0) {
        zelHandle_setRefCount(stmt, error, -1);
        return -1;
    }
    *outStmt = stmt;
    return 0;
}

int zelStmt_createForCursor(zelConn *conn, zelStmt **outStmt,
        zelErrorContext *error)
{
    zelStmt *stmt;
    if (zelStmt_allocate(conn, &stmt, error) < 0)
        return -1;
    void *handle = nullptr;
    if (zelVxl_handleAlloc(conn->header.env->handle, &handle, VXL_HTYPE_STMT,
            "allocate statement handle", error) < 0) {
        zelHandle_setRefCount(stmt, error, -1);
        return -1;
    }
    stmt->handle = static_cast<VXLStmt *>(handle);
    stmt->ownsHandle = true;
    if (zelHandleList_addHandle(conn->openStmts, stmt, &stmt->openSlot,
            error) < 0) {
        zelHandle_setRefCount(stmt, error, -1);
        return -1;
    }
    *outStmt = stmt;
    return 0;
}

int zelStmt_readOpenedCursor(zelStmt *stmt, zelErrorContext *error)
{
    if (zelStmt_readStatementType(stmt, error) < 0)
        return -1;
    return zelStmt_isQuery(stmt) ? zelStmt_readQueryInfo(stmt, error) : 0;
}

int zelStmt_create(zelConn *conn, const char *sql, uint32_t sqlLength,
        zelStmt **outStmt, zelErrorContext *error)
{
    zelStmt *stmt;
    if (zelStmt_allocate(conn, &stmt, error) < 0)
        return -1;
    if (zelStmt_prepare(stmt, sql, sqlLength, error) < 0) {
        zelHandle_setRefCount(stmt, error, -1);
        return -1;
    }
    *outStmt = stmt;
    return 0;
}

//-----------------------------------------------------------------------------
// public functions
//-----------------------------------------------------------------------------
int zelConn_prepareStmt(zelConn *conn, const char *sql, uint32_t sqlLength,
        zelStmt **stmt)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        if (zelError_checkText(error, sql, sqlLength,
                        ZEL_PARAMETER(sql)) < 0 ||
                zelError_checkNotNull(error, stmt, ZEL_PARAMETER(stmt)) < 0)
            return -1;
        return zelStmt_create(conn, sql, sqlLength, stmt, error);
    });
}

int zelStmt_addRef(zelStmt *stmt)
{
    return zelPublicCall_changeRef(__func__, stmt, ZEL_HTYPE_STMT, 1);
}

int zelStmt_release(zelStmt *stmt)
{
    return zelPublicCall_changeRef(__func__, stmt, ZEL_HTYPE_STMT, -1);
}

//-----------------------------------------------------------------------------
// zelStmt_close()
//   Closing a closed statement succeeds: no session is needed for it.
//-----------------------------------------------------------------------------
int zelStmt_close(zelStmt *stmt)
{
    return zelPublicCall_run(__func__, stmt, ZEL_HTYPE_STMT,
            [&](zelErrorContext *error) {
                return zelStmt_closeOwn(stmt, true, error);
            });
}

int zelStmt_deleteFromCache(zelStmt *stmt)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *) {
        stmt->deleteFromCache = true;
        return 0;
    });
}

int zelStmt_getInfo(zelStmt *stmt, zelStmtInfo *info)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, info, ZEL_PARAMETER(info)) < 0)
            return -1;
        info->isQuery = zelStmt_isQuery(stmt);
        info->isProcedural = zelStmt_isProcedural(stmt);
        info->isDDL = zelStmt_isDDL(stmt);
        info->isDML = zelStmt_isDML(stmt);
        info->statementType = stmt->statementType;
        info->isReturning = stmt->isReturning;
        return 0;
    });
}

int zelStmt_getBindCount(zelStmt *stmt, uint32_t *count)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, count, ZEL_PARAMETER(count)) < 0)
            return -1;
        return zelVxl_attrGet(stmt->handle, VXL_HTYPE_STMT, count, nullptr,
                VXL_ATTR_BIND_COUNT, "get bind count", error);
    });
}

int zelStmt_setFetchArraySize(zelStmt *stmt, uint32_t arraySize)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        uint32_t size = arraySize ? arraySize :
                ZEL_STMT_DEFAULT_FETCH_ARRAY_SIZE;
        for (uint32_t i = 0; i < stmt->numQueryVars; i++)
            if (stmt->queryVars[i] &&
                    stmt->queryVars[i]->buffer.maxArraySize < size)
                return zelError_set(error, "check array size",
                        ZEL_ERR_ARRAY_SIZE_TOO_LARGE, size);
        stmt->fetchArraySize = size;
        return 0;
    });
}

int zelStmt_getFetchArraySize(zelStmt *stmt, uint32_t *arraySize)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, arraySize,
                ZEL_PARAMETER(arraySize)) < 0)
            return -1;
        *arraySize = stmt->fetchArraySize;
        return 0;
    });
}

int zelStmt_setPrefetchRows(zelStmt *stmt, uint32_t numRows)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *) {
        stmt->prefetchRows = numRows;
        return 0;
    });
}

//-----------------------------------------------------------------------------
// zelStmt_getImplicitResult()
//   The library's no-data result means the block returned no more results.
//-----------------------------------------------------------------------------
int zelStmt_getImplicitResult(zelStmt *stmt, zelStmt **implicitResult)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, implicitResult,
                        ZEL_PARAMETER(implicitResult)) < 0 ||
                zelVersion_checkClient(stmt->header.env->versionInfo,
                        zelStmtImplicitResultMinClientMajor,
                        zelStmtImplicitResultMinClientMinor, error) < 0)
            return -1;
        *implicitResult = nullptr;
        void *result = nullptr;
        uint32_t resultType = 0;
        int status = VXL_SUCCESS;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLStmtGetNextResult,
                "get next result", stmt->conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    status = fn(stmt->handle, errorHandle, &result,
                            &resultType, 0);
                    return status == VXL_NO_DATA ? VXL_SUCCESS : status;
                }) < 0)
            return -1;
        if (status == VXL_NO_DATA)
            return 0;
        return zelStmt_createImplicitResult(stmt,
                static_cast<VXLStmt *>(result), implicitResult, error);
    });
}
