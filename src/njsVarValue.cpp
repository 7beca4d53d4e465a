// Values out of driver variables: the out binds of an execute after it ran,
// and one driver value as a JavaScript value (rows and out binds alike).
#include <stdlib.h>

#include "njsDbObject.h"
#include "njsJson.h"


//-----------------------------------------------------------------------------
// njsVar_processOutBinds()
//   Worker phase after an execute: the element counts of out binds, the
// rows each iteration of a RETURNING statement returned, and the column
// definitions of returned cursors.
//-----------------------------------------------------------------------------
bool njsVar_processOutBinds(njsAsyncCall *call)
{
    // This phase has no napi_env, so a failure is recorded in the call and signalled by returning
    // false. It leaves the element counts, returned buffers, LOB sizes and cursor columns in each
    // var, where njsVar_buildOutBinds and the value functions below find them later.
    njsStmtCall *stmtCall = call->stmtCall;

    for (uint32_t i = 0; i < stmtCall->numVars; i++) {
        njsVar *var = &stmtCall->vars[i];
        if (var->bindDir == NJS_BIND_IN)
            continue;
        // One element per iteration is the starting count, and a plain out bind keeps it: 3
        // iterations give 3 elements, of which njsVar_buildOutBinds picks data[iteration]. For an
        // array bind the count is replaced below.
        var->buffer.numElements = stmtCall->numIters;
        if (stmtCall->stmtInfo.isReturning) {
            // Each iteration gets a buffer of its own because iterations may return different
            // numbers of rows: if two iterations return 3 rows and none, the counts become 3 and
            // 0. The zeroed allocation leaves the remaining buffers empty when the loop below
            // stops early.
            var->returnBuffers = (njsVarBuffer*) calloc(stmtCall->numIters,
                    sizeof(njsVarBuffer));
            if (!var->returnBuffers)
                return njsAsyncCall_setError(call, errInsufficientMemory);
            // Set before the loop that can fail, so that the count matches the allocation however
            // this function ends.
            var->numReturnBuffers = stmtCall->numIters;
            for (uint32_t j = 0; j < stmtCall->numIters; j++) {
                if (zelVar_getReturnedData(var->var, j,
                        &var->returnBuffers[j].numElements,
                        &var->returnBuffers[j].data) < 0)
                    return njsAsyncCall_setErrorDriver(call);
            }
        } else if (var->isArray) {
            // The statement decides how many elements an array bind holds afterwards, so the
            // driver is asked for the real count.
            if (zelVar_getNumElementsInArray(var->var,
                    &var->buffer.numElements) < 0)
                return njsAsyncCall_setErrorDriver(call);
        }
        // This has to follow the branches above, which settle numElements. Returned buffers are
        // left out because njsVar_readLobSizes indexes the main buffer; their LOBs are later
        // created without known sizes.
        if (var->nativeType == ZEL_NATIVE_LOB && !var->returnBuffers &&
                !njsVar_readLobSizes(call, var, 0, var->buffer.numElements))
            return false;
        if (var->varType != ZEL_DB_TYPE_CURSOR)
            continue;
        for (uint32_t j = 0; j < var->buffer.numElements; j++) {
            zelData *data = &var->buffer.data[j];
            // A null element has no statement to describe. Once queryVars is set the remaining
            // cursors are skipped, so with the elements null, A and B the columns come from A, and
            // njsVar_getCursor copies them for each value.
            if (data->isNull || var->queryVars)
                continue;
            if (!njsResultSet_defineColumns(call, data->value.asStmt,
                    &stmtCall->rules, &var->numQueryVars, &var->queryVars))
                return false;
        }
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_readLobSizes()
//   Worker phase: the sizes of the LOBs in count elements from first on.
//-----------------------------------------------------------------------------
bool njsVar_readLobSizes(njsAsyncCall *call, njsVar *var, uint32_t first,
        uint32_t count)
{
    // Allocated on the first call with room for the whole main buffer, so later calls with another
    // range reuse the same array.
    if (!var->lobSizes) {
        var->lobSizes = (njsLobSizes*) calloc(var->maxArraySize,
                sizeof(njsLobSizes));
        if (!var->lobSizes)
            return njsAsyncCall_setError(call, errInsufficientMemory);
    }
    for (uint32_t i = first; i < first + count; i++) {
        zelData *data = &var->buffer.data[i];
        // Sizes are stored under the index of their element, which njsVar_getLob relies on to find
        // them. The entry of a null element is not written, and njsVar_getValue returns null for
        // such an element before sizes are looked up.
        if (!data->isNull && !njsLob_readSizes(call, data->value.asLob,
                &var->lobSizes[i]))
            return false;
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_getCursor()
//   A result set for a cursor value: it takes a reference on the statement
// and a copy of the cursor's column definitions.
//-----------------------------------------------------------------------------
static bool njsVar_getCursor(njsAsyncCall *call, napi_env env, njsVar *var,
        zelStmt *stmt, const njsFetchRules *rules, napi_value parent,
        napi_value *result)
{
    // njsResultSet_new receives the addresses of the count and the array, so it is given local
    // ones. The definitions in var stay in place for the next cursor of the same column or bind.
    uint32_t numQueryVars = var->numQueryVars;
    njsVar *queryVars;
    bool ok;

    if (!njsVar_copyDefinitions(var->queryVars, numQueryVars, &queryVars))
        return njsError_throw(env, errInsufficientMemory);
    // The copied definitions have no other owner yet, so they must be freed when the reference
    // cannot be taken.
    if (zelStmt_addRef(stmt) < 0) {
        njsVar_freeArray(queryVars, numQueryVars);
        return njsError_throwDriver(env, call->varentaDb);
    }
    // The outcome is kept in ok because the cleanup below runs after success as well as failure.
    // It releases the statement if this function still holds it, and hands back whatever is left
    // of the definitions.
    ok = njsResultSet_new(call, env, call->stmtCall->conn, &stmt,
            &numQueryVars, &queryVars, rules, parent, result);
    if (stmt)
        zelStmt_release(stmt);
    njsVar_freeArray(queryVars, numQueryVars);
    return ok;
}


//-----------------------------------------------------------------------------
// njsVar_getLob()
//   A Lob for a LOB value: it takes a reference of its own and closes
// itself after its last read.
//-----------------------------------------------------------------------------
static bool njsVar_getLob(njsAsyncCall *call, napi_env env, njsVar *var,
        zelData *data, napi_value parent, napi_value *result)
{
    // Stays NULL when no sizes were read, as for the elements of returned buffers. Otherwise the
    // distance from the start of the main buffer is the index: an element at buffer.data + 2 uses
    // lobSizes[2].
    const njsLobSizes *sizes = NULL;
    zelLob *lob = data->value.asLob;

    // the elements of the main buffer had their sizes read after the fetch
    if (var->lobSizes && data >= var->buffer.data &&
            data < var->buffer.data + var->maxArraySize)
        sizes = &var->lobSizes[data - var->buffer.data];
    // The value in the buffer keeps its own reference, so the new Lob does not depend on how long
    // the buffer holds the handle.
    if (zelLob_addRef(lob) < 0)
        return njsError_throwDriver(env, call->varentaDb);
    if (!njsLob_new(call, env, &lob, var->varType, true, sizes, parent,
            result)) {
        zelLob_release(lob);
        return false;
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_getObject()
//   A database object for an object value, or the plain copy its _toPojo()
// makes when dbObjectAsPojo is set.
//-----------------------------------------------------------------------------
static bool njsVar_getObject(napi_env env, njsVar *var, zelObject *handle,
        const njsFetchRules *rules, napi_value *result)
{
    napi_value toPojo;

    if (!njsDbObject_wrapHandle(env, var->objectTypeRecord, handle, result))
        return false;
    if (rules->dbObjectAsPojo) {
        // The method is looked up on the wrapper and called with the wrapper as its receiver. Its
        // return value then overwrites result, so the caller sees the plain copy and not the
        // database object. This runs JavaScript code, which can throw.
        NJS_CHECK_NAPI(env, napi_get_named_property(env, *result, "_toPojo",
                &toPojo))
        NJS_CHECK_NAPI(env, napi_call_function(env, *result, toPojo, 0, NULL,
                result))
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_getValue()
//   One driver value as a JavaScript value. parent is the object a cursor's
// result set keeps alive (the connection or the result set fetching).
//-----------------------------------------------------------------------------
bool njsVar_getValue(njsAsyncCall *call, napi_env env, njsVar *var,
        zelData *data, const njsFetchRules *rules, napi_value parent,
        napi_value *result)
{
    const char *text;
    uint32_t length;
    void *copy;

    // Tested before the type switch, since the value union of a null element holds nothing to
    // convert, and handles in it must not be used.
    if (data->isNull)
        return njsUtils_createNull(env, result);
    switch (var->nativeType) {
        case ZEL_NATIVE_INT64:
            NJS_CHECK_NAPI(env, napi_create_int64(env, data->value.asInt64,
                    result))
            return true;
        case ZEL_NATIVE_UINT64:
            // A JavaScript number is a double and holds integers exactly only up to 2 to the power
            // 53. Above that the value is rounded: 9007199254740993 becomes 9007199254740992.
            NJS_CHECK_NAPI(env, napi_create_double(env,
                    (double) data->value.asUint64, result))
            return true;
        case ZEL_NATIVE_FLOAT:
            NJS_CHECK_NAPI(env, napi_create_double(env, data->value.asFloat,
                    result))
            return true;
        case ZEL_NATIVE_DOUBLE:
            // Dates and timestamps also arrive as doubles, so the database type decides between a
            // Date and a number. The range test relies on the date types being numbered
            // consecutively from DATE to TIMESTAMP_LTZ.
            if (var->varType >= ZEL_DB_TYPE_DATE &&
                    var->varType <= ZEL_DB_TYPE_TIMESTAMP_LTZ)
                return njsUtils_createDate(env, call, data->value.asDouble,
                        result);
            NJS_CHECK_NAPI(env, napi_create_double(env, data->value.asDouble,
                    result))
            return true;
        case ZEL_NATIVE_BYTES:
            length = data->value.asBytes.length;
            // Empty text and empty raw data become null, not an empty string or Buffer.
            if (length == 0)
                return njsUtils_createNull(env, result);
            // A length beyond the size of the element means that the value did not fit, so it is
            // refused before its bytes are read.
            if (length > var->maxSize)
                return njsError_throw(env, errInsufficientBufferForBinds);
            if (var->varType == ZEL_DB_TYPE_RAW ||
                    var->varType == ZEL_DB_TYPE_LONG_RAW) {
                // The bytes are copied, so the Buffer stays valid when the driver's memory is
                // reused. N-API also reports the address of the new storage in copy, which is not
                // needed here.
                NJS_CHECK_NAPI(env, napi_create_buffer_copy(env, length,
                        data->value.asBytes.ptr, &copy, result))
                return true;
            }
            return njsUtils_createString(env, data->value.asBytes.ptr, length,
                    result);
        case ZEL_NATIVE_BOOLEAN:
            return njsUtils_createBool(env, data->value.asBoolean != 0,
                    result);
        case ZEL_NATIVE_ROWID:
            if (zelRowid_getStringValue(data->value.asRowid, &text,
                    &length) < 0)
                return njsError_throwDriver(env, call->varentaDb);
            return njsUtils_createString(env, text, length, result);
        case ZEL_NATIVE_LOB:
            return njsVar_getLob(call, env, var, data, parent, result);
        case ZEL_NATIVE_STMT:
            return njsVar_getCursor(call, env, var, data->value.asStmt,
                    rules, parent, result);
        case ZEL_NATIVE_OBJECT:
            return njsVar_getObject(env, var, data->value.asObject, rules,
                    result);
        case ZEL_NATIVE_JSON:
            return njsJson_toValue(call, env, data->value.asJson, result);
        default:
            // A native type without a case of its own gives undefined, which keeps it distinct
            // from a database null.
            NJS_CHECK_NAPI(env, napi_get_undefined(env, result))
            return true;
    }
}


//-----------------------------------------------------------------------------
// njsVar_getArrayValue()
//   The elements of a buffer as a JavaScript array.
//-----------------------------------------------------------------------------
static bool njsVar_getArrayValue(njsAsyncCall *call, napi_env env,
        njsVar *var, const njsVarBuffer *buffer, napi_value parent,
        napi_value *result)
{
    napi_value element;

    // An empty buffer gives an empty array, not null. Null elements inside it become null entries,
    // so positions match those in the buffer.
    NJS_CHECK_NAPI(env, napi_create_array_with_length(env,
            buffer->numElements, result))
    for (uint32_t i = 0; i < buffer->numElements; i++) {
        if (!njsVar_getValue(call, env, var, &buffer->data[i],
                &call->stmtCall->rules, parent, &element))
            return false;
        NJS_CHECK_NAPI(env, napi_set_element(env, *result, i, element))
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_buildOutBinds()
//   The out values of one iteration: an object keyed by bind name, or an
// array in bind order. Array binds and the binds of a RETURNING statement
// give arrays.
//-----------------------------------------------------------------------------
bool njsVar_buildOutBinds(njsAsyncCall *call, napi_env env,
        uint32_t iteration, napi_value *result)
{
    njsStmtCall *stmtCall = call->stmtCall;
    // Counts out binds only, so the array form has no gaps: with binds in, out, in, out the values
    // land at index 0 and 1.
    uint32_t numOut = 0;
    napi_value value;

    if (stmtCall->bindByName) {
        NJS_CHECK_NAPI(env, napi_create_object(env, result))
    } else {
        NJS_CHECK_NAPI(env, napi_create_array(env, result))
    }
    for (uint32_t i = 0; i < stmtCall->numVars; i++) {
        njsVar *var = &stmtCall->vars[i];
        if (var->bindDir == NJS_BIND_IN)
            continue;
        // Returned rows are tested first and are chosen by iteration. An array bind gives its
        // whole main buffer whatever the iteration, and a plain bind gives the single element of
        // this iteration.
        if (var->returnBuffers) {
            if (!njsVar_getArrayValue(call, env, var,
                    &var->returnBuffers[iteration], call->jsCallingObjValue,
                    &value))
                return false;
        } else if (var->isArray) {
            if (!njsVar_getArrayValue(call, env, var, &var->buffer,
                    call->jsCallingObjValue, &value))
                return false;
        } else if (!njsVar_getValue(call, env, var,
                &var->buffer.data[iteration], &stmtCall->rules,
                call->jsCallingObjValue, &value)) {
            return false;
        }
        if (stmtCall->bindByName) {
            NJS_CHECK_NAPI(env, napi_set_named_property(env, *result,
                    var->name, value))
        } else {
            NJS_CHECK_NAPI(env, napi_set_element(env, *result, numOut++,
                    value))
        }
    }
    return true;
}
