// zelStmtQuery.cpp - the columns of a query: their metadata, the variables
// defined on them (by the caller or, for the rest, by the statement on the
// first fetch) and fetching rows through the fetch array.
#include <cstring>

#include "zelConn.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelMemory.h"
#include "zelObject.h"
#include "zelStmt.h"
#include "zelTypeInfo.h"
#include "zelVar.h"
#include "zelVersion.h"
#include "zelVxl.h"

// the first client whose defines take 32-bit lengths
static const int zelStmtDefine32MinClientMajor = 12;

// the size a dynamic define announces: values come in pieces
static const int64_t zelStmtDynamicFetchSize = 2147483647;

// the copy of a column's name the statement owns
static void zelStmt_freeColumnName(zelQueryInfo *info)
{
    zelMemory_free(const_cast<char *>(info->name));
    // Cleared because zelStmt_copyColumnName can still fail or return early after this; the column
    // then reads as having no name instead of pointing at freed memory.
    info->name = nullptr;
    info->nameLength = 0;
}

// the object type a column's description holds a reference to
static void zelStmt_releaseColumnType(zelQueryInfo *info,
        zelErrorContext *error)
{
    // The metadata holds one counted reference per column with an object type. It must be given
    // back before typeInfo is described again, or the pointer is overwritten and that reference is
    // lost.
    if (info->typeInfo.objectType)
        zelHandle_setRefCount(info->typeInfo.objectType, error, -1);
    info->typeInfo.objectType = nullptr;
}

// Drops what the statement holds for its columns: a reference to each defined variable, the copied
// names, the object type references and both arrays. A variable lives on if its creator still
// holds a reference. Afterwards the null queryInfo marks the query as not described: public calls
// that need metadata report an error, and zelStmt_prepareFetch reads it again.
void zelStmt_freeQueryVars(zelStmt *stmt, zelErrorContext *error)
{
    for (uint32_t i = 0; i < stmt->numQueryVars; i++) {
        if (stmt->queryVars && stmt->queryVars[i])
            zelHandle_setRefCount(stmt->queryVars[i], error, -1);
        if (stmt->queryInfo) {
            zelStmt_freeColumnName(&stmt->queryInfo[i]);
            zelStmt_releaseColumnType(&stmt->queryInfo[i], error);
        }
    }
    zelMemory_free(stmt->queryVars);
    zelMemory_free(stmt->queryInfo);
    stmt->queryVars = nullptr;
    stmt->queryInfo = nullptr;
    // Reset last, since the loop above needs the old count. With a count of zero a second call
    // finds no columns to release.
    stmt->numQueryVars = 0;
}

// A copy of the column's name: the library's lives only as long as the
// descriptor.
static int zelStmt_copyColumnName(void *param, zelQueryInfo *info,
        zelErrorContext *error)
{
    const char *name = nullptr;
    uint32_t nameLength = 0;
    // A query executed again with the same number of columns reuses its zelQueryInfo records, so
    // the name from the previous description is freed first.
    zelStmt_freeColumnName(info);
    if (zelVxl_attrGetText(param, VXL_HTYPE_DESCRIBE, VXL_ATTR_NAME, &name,
            &nameLength, "get name", error) < 0)
        return -1;
    // An unnamed column keeps the null name and zero length set above, and nothing is allocated
    // for it.
    if (nameLength == 0)
        return 0;
    void *copy;
    if (zelMemory_alloc(nameLength, false, "allocate column name", &copy,
            error) < 0)
        return -1;
    // Exactly nameLength bytes are copied and no terminator is added, so readers must go by
    // nameLength.
    memcpy(copy, name, nameLength);
    info->name = static_cast<const char *>(copy);
    info->nameLength = nameLength;
    return 0;
}

// The name, type and nullability of the column at pos (1 based).
static int zelStmt_describeColumn(zelStmt *stmt, uint32_t pos,
        zelQueryInfo *info, zelErrorContext *error)
{
    void *param = nullptr;
    if (zelVxl_paramGet(stmt->handle, VXL_HTYPE_STMT, &param, pos,
            "get parameter", error) < 0)
        return -1;
    uint8_t nullOk = 0;
    zelStmt_releaseColumnType(info, error);
    // The steps stop at the first failure but share one exit, so the parameter descriptor below is
    // freed whether they succeed or not. The name has to be copied before that point.
    int status = (zelStmt_copyColumnName(param, info, error) < 0 ||
            zelTypeInfo_describe(stmt->conn, param, VXL_HTYPE_DESCRIBE,
                    &info->typeInfo, error) < 0 ||
            zelVxl_attrGet(param, VXL_HTYPE_DESCRIBE, &nullOk, nullptr,
                    VXL_ATTR_IS_NULL, "get null ok", error) < 0) ? -1 : 0;
    info->nullOk = nullOk;
    zelVxl_descriptorFree(param, VXL_DTYPE_PARAM);
    return status;
}

//-----------------------------------------------------------------------------
// zelStmt_readQueryInfo()
//   Variables the caller defined stay while the query keeps its number of
// columns. The next row request then fetches.
//-----------------------------------------------------------------------------
int zelStmt_readQueryInfo(zelStmt *stmt, zelErrorContext *error)
{
    uint32_t numColumns = 0;
    if (zelVxl_attrGet(stmt->handle, VXL_HTYPE_STMT, &numColumns, nullptr,
            VXL_ATTR_PARAM_COUNT, "get parameter count", error) < 0)
        return -1;
    // Three columns described again as three keep both arrays and all defined variables; three
    // becoming four discards them, including variables the caller defined, which must then be
    // defined again.
    if (numColumns != stmt->numQueryVars || !stmt->queryInfo) {
        zelStmt_freeQueryVars(stmt, error);
        void *vars, *infos;
        // The extra byte keeps the request above zero when there are no columns. The slots have to
        // start out null: zelStmt_prepareFetch takes a null slot for an undefined column, and the
        // release helpers look at the old name and object type before anything has been stored
        // there.
        if (zelMemory_alloc(numColumns * sizeof(zelVar *) + 1, true,
                "allocate query vars", &vars, error) < 0)
            return -1;
        if (zelMemory_alloc(numColumns * sizeof(zelQueryInfo) + 1, true,
                "allocate query info", &infos, error) < 0) {
            // The first array is not yet attached to the statement, so it has to be freed here.
            // The statement itself is left with null arrays and a count of zero.
            zelMemory_free(vars);
            return -1;
        }
        stmt->queryVars = static_cast<zelVar **>(vars);
        stmt->queryInfo = static_cast<zelQueryInfo *>(infos);
        stmt->numQueryVars = numColumns;
    }
    // Every column is described again even when the arrays were kept, because names and types may
    // differ while the number of columns is the same.
    for (uint32_t i = 0; i < numColumns; i++)
        if (zelStmt_describeColumn(stmt, i + 1, &stmt->queryInfo[i],
                error) < 0)
            return -1;
    // An index at or past the row count of zero is what zelStmt_fetchRows takes as a used up
    // buffer. Together with hasRowsToFetch this makes the next row request go to the library and
    // not serve rows left from an earlier execution.
    stmt->bufferRowIndex = stmt->fetchArraySize;
    stmt->bufferRowCount = 0;
    stmt->hasRowsToFetch = true;
    return 0;
}

// The column's metadata, read first when the query has none yet.
static int zelStmt_ensureQueryInfo(zelStmt *stmt, zelErrorContext *error)
{
    // Only checks and never describes the query: a statement that is not a query gives
    // ZEL_ERR_NOT_SUPPORTED, a query without metadata ZEL_ERR_QUERY_NOT_EXECUTED.
    if (!zelStmt_isQuery(stmt))
        return zelError_set(error, "check query", ZEL_ERR_NOT_SUPPORTED);
    if (!stmt->queryInfo)
        return zelError_set(error, "check query info",
                ZEL_ERR_QUERY_NOT_EXECUTED);
    return 0;
}

static int zelStmt_checkQueryPos(const zelStmt *stmt, uint32_t pos,
        zelErrorContext *error)
{
    // Positions count from 1, so with three columns 1 to 3 pass. Zero needs its own test because
    // callers index with pos - 1, which would wrap around in unsigned arithmetic.
    if (pos == 0 || pos > stmt->numQueryVars)
        return zelError_set(error, "check query position",
                ZEL_ERR_INVALID_QUERY_POSITION, pos);
    return 0;
}

//-----------------------------------------------------------------------------
// zelStmt_defineVar()
//   Values too long for a buffer stream in pieces through the variable's
// callback.
//-----------------------------------------------------------------------------
static int zelStmt_defineVar(zelStmt *stmt, uint32_t pos, zelVar *var,
        zelErrorContext *error)
{
    // The position is not checked here: callers pass one between 1 and numQueryVars, with
    // queryInfo already read. Defining the same variable again changes nothing and adds no
    // reference.
    if (stmt->queryVars[pos - 1] == var)
        return 0;
    const zelObjectType *columnType =
            stmt->queryInfo[pos - 1].typeInfo.objectType;
    // Compared only when both sides have an object type; a variable or column without one passes
    // this test.
    if (var->objectType && columnType && zelObjectType_checkSame(
            var->objectType, columnType, "check type", error) < 0)
        return -1;
    // A local copy of the buffer's pointers, so that a dynamic variable can announce null arrays
    // without touching its own buffer. The library receives the pointers held in the copy, never
    // the address of the copy.
    zelVarBuffer staticBuffer = var->buffer;
    if (var->isDynamic)
        staticBuffer = {};
    zelVarBuffer *buffer = &staticBuffer;
    int64_t valueSize = var->isDynamic ? zelStmtDynamicFetchSize :
            var->sizeInBytes;
    uint32_t mode = var->isDynamic ? VXL_DYNAMIC_FETCH : VXL_DEFINE_DEFAULT;
    VXLDefine *define = nullptr;
    int status;
    if (stmt->header.env->versionInfo->major >= zelStmtDefine32MinClientMajor)
        status = zelVxl_callOnConn(zelVxlSymbols.VXLDefineByPos2, "define",
                stmt->conn, error, [&](auto fn, VXLError *errorHandle) {
                    // This call takes the 32-bit length array, the older one below the 16-bit
                    // array.
                    return fn(stmt->handle, &define, errorHandle, pos,
                            buffer->data, valueSize,
                            var->type->vxlTypeCode, buffer->indicator,
                            buffer->actualLength32, buffer->returnCode,
                            mode);
                });
    else
        status = zelVxl_callOnConn(zelVxlSymbols.VXLDefineByPos, "define",
                stmt->conn, error, [&](auto fn, VXLError *errorHandle) {
                    // The dynamic size 2147483647 is the largest int32_t, so the cast leaves it
                    // unchanged.
                    return fn(stmt->handle, &define, errorHandle, pos,
                            buffer->data, (int32_t) valueSize,
                            var->type->vxlTypeCode, buffer->indicator,
                            buffer->actualLength16, buffer->returnCode,
                            mode);
                });
    if (status < 0)
        return -1;
    // This and the following steps work on the define handle that the call above filled in, so
    // they cannot come before it.
    uint8_t form = var->type->charsetForm;
    if (form != 1 && zelVxl_attrSet(define, VXL_HTYPE_DEFINE, &form, 0,
            VXL_ATTR_CHARSET_FORM, "set charset form", error) < 0)
        return -1;
    uint8_t lobPrefetchLength = 1;
    if (var->nativeType == ZEL_NATIVE_LOB && zelVxl_attrSet(define,
            VXL_HTYPE_DEFINE, &lobPrefetchLength, 0,
            VXL_ATTR_LOBPREFETCH_LENGTH, "set lob prefetch length",
            error) < 0)
        return -1;
    if (var->objectType && zelVar_defineObject(var, stmt->conn, define,
            error) < 0)
        return -1;
    // The variable itself is the callback's context, which is how zelVar_fetchPiece finds where to
    // put each piece.
    if (var->isDynamic && zelVxl_callOnConn(zelVxlSymbols.VXLDefineDynamic,
            "define dynamic", stmt->conn, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(define, errorHandle, var, zelVar_fetchPiece);
            }) < 0)
        return -1;
    // The slot changes only after every step has succeeded, so a failure above leaves the previous
    // variable in place. The reference keeps the variable, and the memory given to the define,
    // alive even if the caller releases its own.
    zelHandle_setRefCount(var, error, 1);
    if (stmt->queryVars[pos - 1])
        zelHandle_setRefCount(stmt->queryVars[pos - 1], error, -1);
    stmt->queryVars[pos - 1] = var;
    return 0;
}

//-----------------------------------------------------------------------------
// zelStmt_prepareFetch()
//   A column left undefined gets a variable of its own type holding a
// fetch array of rows; the define keeps the only reference.
//-----------------------------------------------------------------------------
static int zelStmt_prepareFetch(zelStmt *stmt, zelErrorContext *error)
{
    if (!stmt->queryInfo && zelStmt_readQueryInfo(stmt, error) < 0)
        return -1;
    for (uint32_t i = 0; i < stmt->numQueryVars; i++) {
        if (!stmt->queryVars[i]) {
            const zelTypeInfo *type = &stmt->queryInfo[i].typeInfo;
            zelVar *var;
            if (zelVar_create(stmt->conn, type->dbType,
                    type->defaultNativeType, stmt->fetchArraySize,
                    type->clientSizeInBytes, false, type->objectType, &var,
                    error) < 0)
                return -1;
            int status = zelStmt_defineVar(stmt, i + 1, var, error);
            // Creation gives one reference and a successful define adds a second; dropping the
            // first leaves the one in queryVars. After a failed define this drops the only one, so
            // the variable is not leaked.
            zelHandle_setRefCount(var, error, -1);
            if (status < 0)
                return -1;
        }
        zelVar *var = stmt->queryVars[i];
        // The library is asked for fetchArraySize rows at once, so each variable must have room
        // for them: one made for 50 rows is refused when the array size is 100. This also catches
        // an array size raised after the variable was defined.
        if (var->buffer.maxArraySize < stmt->fetchArraySize)
            return zelError_set(error, "check array size",
                    ZEL_ERR_ARRAY_SIZE_TOO_SMALL, var->buffer.maxArraySize);
        // The flag is set below while preparing a fetch, so the first fetch uses the handles the
        // variable already has and later ones renew them.
        if (var->renewBeforeFetch && zelVar_renewHandles(var, &var->buffer,
                error) < 0)
            return -1;
        // the handles this fetch fills may be kept by callers: the next
        // fetch gets fresh ones
        if (var->type->holdsHandles)
            var->renewBeforeFetch = true;
    }
    return 0;
}

// The query's variables report into the call while it fetches.
static void zelStmt_setQueryVarErrors(zelStmt *stmt, zelErrorContext *error)
{
    for (uint32_t i = 0; i < stmt->numQueryVars; i++)
        if (stmt->queryVars[i])
            stmt->queryVars[i]->error = error;
}

static int zelStmt_fetchInto(zelStmt *stmt, zelErrorContext *error);

// Wraps zelStmt_fetchInto so that its many exits share one cleanup. The variables were pointed at
// an error context local to that function, and these pointers must not outlive it.
static int zelStmt_fetchBuffer(zelStmt *stmt, zelErrorContext *error)
{
    int status = zelStmt_fetchInto(stmt, error);
    zelStmt_setQueryVarErrors(stmt, nullptr);
    return status;
}

static int zelStmt_fetchInto(zelStmt *stmt, zelErrorContext *error)
{
    if (zelStmt_prepareFetch(stmt, error) < 0)
        return -1;
    zelStmtCallbackError callbackError(error);
    zelStmt_setQueryVarErrors(stmt, callbackError.context());
    int result = VXL_SUCCESS;
    if (zelVxl_callOnConn(zelVxlSymbols.VXLStmtFetch2, "fetch", stmt->conn,
            error, [&](auto fn, VXLError *errorHandle) {
                // The raw code is kept outside the lambda because the call's own status cannot
                // tell the end of the rows from an ordinary success.
                result = fn(stmt->handle, errorHandle, stmt->fetchArraySize,
                        VXL_FETCH_NEXT, 0, 0);
                // Reaching the end is not an error, and the last rows may arrive with this very
                // code, so the count is read below in either case.
                return result == VXL_NO_DATA ? VXL_SUCCESS : result;
            }) < 0) {
        callbackError.tookOver();
        return -1;
    }
    stmt->hasRowsToFetch = result != VXL_NO_DATA;
    if (zelVxl_attrGet(stmt->handle, VXL_HTYPE_STMT, &stmt->bufferRowCount,
            nullptr, VXL_ATTR_ROWS_FETCHED, "get rows fetched", error) < 0)
        return -1;
    stmt->bufferRowIndex = 0;
    // A new buffer is fetched only when the previous one has been handed out completely, so
    // rowCount then equals all rows before this buffer. After 100 delivered rows the first row
    // here is number 101.
    stmt->bufferMinRow = stmt->rowCount + 1;
    for (uint32_t i = 0; i < stmt->numQueryVars; i++) {
        zelVar *var = stmt->queryVars[i];
        // Only the rows actually fetched are loaded, which can be fewer than the array holds. All
        // of them are converted now, before the first is handed out.
        for (uint32_t row = 0; row < stmt->bufferRowCount; row++)
            if (zelVar_loadValue(var, &var->buffer, row, true, error) < 0)
                return -1;
    }
    return 0;
}

//-----------------------------------------------------------------------------
// public functions
//-----------------------------------------------------------------------------
int zelStmt_define(zelStmt *stmt, uint32_t pos, zelVar *var)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        // The order matters: the position can be judged only once the metadata, and with it the
        // column count, is known to exist.
        if (zelStmt_ensureQueryInfo(stmt, error) < 0 ||
                zelStmt_checkQueryPos(stmt, pos, error) < 0 ||
                zelHandle_check(var, ZEL_HTYPE_VAR, "check variable",
                        error) < 0)
            return -1;
        return zelStmt_defineVar(stmt, pos, var, error);
    });
}

// Does not require a described query: the count is simply zero for a statement whose columns have
// not been read.
int zelStmt_getNumQueryColumns(zelStmt *stmt, uint32_t *numQueryColumns)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, numQueryColumns,
                ZEL_PARAMETER(numQueryColumns)) < 0)
            return -1;
        *numQueryColumns = stmt->numQueryVars;
        return 0;
    });
}

// The caller gets a plain copy of the record without a reference of its own. The name and object
// type in it still belong to the statement and last only until the columns are described again or
// freed.
int zelStmt_getQueryInfo(zelStmt *stmt, uint32_t pos, zelQueryInfo *info)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, info, ZEL_PARAMETER(info)) < 0 ||
                zelStmt_ensureQueryInfo(stmt, error) < 0 ||
                zelStmt_checkQueryPos(stmt, pos, error) < 0)
            return -1;
        *info = stmt->queryInfo[pos - 1];
        return 0;
    });
}

// Hands out a range of rows and not the values: the caller reads them from the defined variables,
// starting at bufferRowIndex. One call never spans two buffers, so it can return fewer than
// maxRows while more rows follow.
int zelStmt_fetchRows(zelStmt *stmt, uint32_t maxRows,
        uint32_t *bufferRowIndex, uint32_t *numRowsFetched, int *moreRows)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, bufferRowIndex,
                        ZEL_PARAMETER(bufferRowIndex)) < 0 ||
                zelError_checkNotNull(error, numRowsFetched,
                        ZEL_PARAMETER(numRowsFetched)) < 0 ||
                zelError_checkNotNull(error, moreRows,
                        ZEL_PARAMETER(moreRows)) < 0 ||
                zelStmt_ensureQueryInfo(stmt, error) < 0)
            return -1;
        if (stmt->bufferRowIndex >= stmt->bufferRowCount &&
                stmt->hasRowsToFetch && zelStmt_fetchBuffer(stmt, error) < 0)
            return -1;
        // Still used up after a possible fetch means the query has no further rows; this is a
        // success with zero rows.
        if (stmt->bufferRowIndex >= stmt->bufferRowCount) {
            *bufferRowIndex = 0;
            *numRowsFetched = 0;
            *moreRows = 0;
            return 0;
        }
        // With 100 rows buffered and the index at 90, ten are available. A maxRows of 20 returns
        // ten, and moreRows then depends on hasRowsToFetch; a maxRows of 4 returns four with
        // moreRows set, as six remain. Since hasRowsToFetch only says that the end has not been
        // reported, moreRows can be 1 and the next call still find nothing.
        uint32_t available = stmt->bufferRowCount - stmt->bufferRowIndex;
        *bufferRowIndex = stmt->bufferRowIndex;
        *numRowsFetched = (maxRows < available) ? maxRows : available;
        *moreRows = stmt->hasRowsToFetch || *numRowsFetched < available;
        stmt->bufferRowIndex += *numRowsFetched;
        // Counts rows handed to the caller, not rows fetched from the library; the numbering of
        // the next buffer relies on it.
        stmt->rowCount += *numRowsFetched;
        return 0;
    });
}
