// The members of Connection that run SQL: _execute, _executeMany and
// _getStatementInfo, their options and their results.
#include <stdlib.h>
#include <string.h>

#include "njsDbObject.h"

// execute options are the third argument
#define NJS_OPTIONS_ARG 2


//-----------------------------------------------------------------------------
// njsExecute_readFetchInfo()
//   fetchInfo: per column name, an object whose type is DEFAULT, STRING or
// BUFFER.
//-----------------------------------------------------------------------------
static bool njsExecute_readFetchInfo(njsAsyncCall *call, napi_env env,
        napi_value options)
{
    // Builds rules->fetchInfo from the own property names of the option. An absent option leaves
    // the rules untouched and succeeds; null has its own N-API type, so it is turned down like a
    // string or a number would be. An array counts as napi_object and passes that test, after
    // which its elements have to pass the same tests as named entries.
    njsFetchRules *rules = &call->stmtCall->rules;
    napi_value value, names, name, entry, type;
    napi_valuetype valueType;
    uint32_t count;
    double number;

    NJS_CHECK_NAPI(env, napi_get_named_property(env, options, "fetchInfo",
            &value))
    NJS_CHECK_NAPI(env, napi_typeof(env, value, &valueType))
    if (valueType == napi_undefined)
        return true;
    // Parameters are numbered from 1 in messages while args counts from 0, so NJS_OPTIONS_ARG + 1
    // names the options as parameter 3.
    if (valueType != napi_object)
        return njsAsyncCall_setError(call, errInvalidPropertyValueInParam,
                "fetchInfo", NJS_OPTIONS_ARG + 1);
    if (!njsUtils_getOwnPropertyNames(env, value, &names))
        return false;
    NJS_CHECK_NAPI(env, napi_get_array_length(env, names, &count))
    rules->fetchInfo = (njsFetchInfo*) calloc(count ? count : 1,
            sizeof(njsFetchInfo));
    if (!rules->fetchInfo)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    for (uint32_t i = 0; i < count; i++) {
        njsFetchInfo *info = &rules->fetchInfo[i];
        NJS_CHECK_NAPI(env, napi_get_element(env, names, i, &name))
        if (!njsUtils_copyStringFromJS(env, name, &info->name,
                &info->nameLength))
            return false;
        // The count goes up as soon as the name is stored, before the entry is checked. When a
        // later check in this pass fails, the count therefore still covers the name just copied,
        // with its type left at 0 by calloc.
        rules->numFetchInfo = i + 1;
        NJS_CHECK_NAPI(env, napi_get_property(env, value, name, &entry))
        NJS_CHECK_NAPI(env, napi_typeof(env, entry, &valueType))
        if (valueType != napi_object)
            return njsAsyncCall_setError(call, errNoTypeForConversion);
        // A missing type and a wrong one give different errors: undefined means no conversion was
        // named, while a value that is not a number, or a number outside the three allowed, is an
        // invalid conversion.
        NJS_CHECK_NAPI(env, napi_get_named_property(env, entry, "type",
                &type))
        NJS_CHECK_NAPI(env, napi_typeof(env, type, &valueType))
        if (valueType == napi_undefined)
            return njsAsyncCall_setError(call, errNoTypeForConversion);
        if (valueType != napi_number)
            return njsAsyncCall_setError(call, errInvalidTypeForConversion);
        // Reading a double keeps fractions visible: 0.5 matches none of the three values and is
        // refused, whereas an integer read would cut it to 0 and accept it. NaN is refused too,
        // since it differs from everything. After the test the cast to uint32_t loses nothing.
        NJS_CHECK_NAPI(env, napi_get_value_double(env, type, &number))
        if (number != 0 && number != ZEL_DB_TYPE_VARCHAR &&
                number != ZEL_DB_TYPE_RAW)
            return njsAsyncCall_setError(call, errInvalidTypeForConversion);
        info->type = (uint32_t) number;
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsExecute_readOptions()
//   The options both execute methods share, with the main object's
// settings as defaults.
//-----------------------------------------------------------------------------
static bool njsExecute_readCommonOptions(njsAsyncCall *call, napi_env env,
        napi_value options)
{
    // Defaults are written first and the options object is read over them, so an option that is
    // not given keeps the main object's setting. The rules fields filled here are defaults only; a
    // caller that offers options for them must read those after this function returns, or they
    // would be overwritten.
    njsStmtCall *stmtCall = call->stmtCall;
    njsVarentaDb *varentaDb = call->varentaDb;
    napi_valuetype valueType;

    // This check has to come before any named property is read, and the callers rely on it for the
    // reads they do themselves. null and undefined both fail it.
    NJS_CHECK_NAPI(env, napi_typeof(env, options, &valueType))
    if (valueType != napi_object)
        return njsAsyncCall_setError(call, errInvalidParameterValue,
                NJS_OPTIONS_ARG + 1);
    stmtCall->autoCommit = varentaDb->autoCommit;
    stmtCall->keepInStmtCache = true;
    stmtCall->rules.prefetchRows = varentaDb->prefetchRows;
    stmtCall->rules.fetchArraySize = varentaDb->fetchArraySize;
    stmtCall->rules.outFormat = varentaDb->outFormat;
    stmtCall->rules.extendedMetaData = varentaDb->extendedMetaData;
    return njsUtils_getBoolOption(env, call, options, NJS_OPTIONS_ARG,
                    "autoCommit", &stmtCall->autoCommit, NULL) &&
            njsUtils_getBoolOption(env, call, options, NJS_OPTIONS_ARG,
                    "keepInStmtCache", &stmtCall->keepInStmtCache, NULL);
}

// Options for a single execute. The sequence is defaults, then values from the options object,
// then fetchInfo, then the fetch type lists of the main object. The settings end up in the call
// because the worker phase has no napi_env and cannot go back to JavaScript for them.
static bool njsExecute_readOptions(njsAsyncCall *call, napi_env env,
        napi_value options)
{
    njsStmtCall *stmtCall = call->stmtCall;
    njsFetchRules *rules = &stmtCall->rules;
    njsVarentaDb *varentaDb = call->varentaDb;
    bool resultSet, found;

    // njsExecute_readCommonOptions does not set these two, so their defaults are put in place here
    // before the options are read.
    stmtCall->maxRows = varentaDb->maxRows;
    rules->dbObjectAsPojo = varentaDb->dbObjectAsPojo;
    if (!njsExecute_readCommonOptions(call, env, options) ||
            !njsUtils_getUnsignedIntOption(env, call, options,
                    NJS_OPTIONS_ARG, "maxRows", &stmtCall->maxRows, NULL) ||
            !njsUtils_getUnsignedIntOption(env, call, options,
                    NJS_OPTIONS_ARG, "fetchArraySize",
                    &rules->fetchArraySize, &found))
        return false;
    // Zero is refused only when the options object supplied it, which is what found is for. A
    // default taken from the main object is not tested here.
    if (found && rules->fetchArraySize == 0)
        return njsAsyncCall_setError(call, errInvalidPropertyValueInParam,
                "fetchArraySize", NJS_OPTIONS_ARG + 1);
    if (!njsUtils_getUnsignedIntOption(env, call, options, NJS_OPTIONS_ARG,
                    "prefetchRows", &rules->prefetchRows, NULL) ||
            !njsUtils_getUnsignedIntOption(env, call, options,
                    NJS_OPTIONS_ARG, "outFormat", &rules->outFormat, NULL))
        return false;
    // The test runs on the final value, so it covers a default from the main object as well as a
    // value given in the options.
    if (rules->outFormat != NJS_OUT_FORMAT_ARRAY &&
            rules->outFormat != NJS_OUT_FORMAT_OBJECT)
        return njsAsyncCall_setError(call, errInvalidPropertyValue,
                "outFormat");
    if (!njsUtils_getBoolOption(env, call, options, NJS_OPTIONS_ARG,
                    "resultSet", &resultSet, NULL) ||
            !njsUtils_getBoolOption(env, call, options, NJS_OPTIONS_ARG,
                    "extendedMetaData", &rules->extendedMetaData, NULL) ||
            !njsUtils_getBoolOption(env, call, options, NJS_OPTIONS_ARG,
                    "dbObjectAsPojo", &rules->dbObjectAsPojo, NULL) ||
            !njsExecute_readFetchInfo(call, env, options))
        return false;
    // The counts go into rules first so that the structure copy below picks them up together with
    // the other settings. Only the copy is pointed at the main object's type arrays.
    rules->numFetchAsString = varentaDb->numFetchAsStringTypes;
    rules->numFetchAsBuffer = varentaDb->numFetchAsBufferTypes;
    njsFetchRules copy = *rules;
    copy.fetchAsString = varentaDb->fetchAsStringTypes;
    copy.fetchAsBuffer = varentaDb->fetchAsBufferTypes;
    // fetchInfo already belongs to rules, so it is hidden from njsFetchRules_copy, and the pointer
    // and count are kept in locals meanwhile. Without this the copy would deal with the list a
    // second time and the assignment to rules could lose the only pointer to it.
    copy.numFetchInfo = 0;
    copy.fetchInfo = NULL;
    njsFetchInfo *fetchInfo = rules->fetchInfo;
    uint32_t numFetchInfo = rules->numFetchInfo;
    if (!njsFetchRules_copy(&copy, rules)) {
        // The list is put back on failure too, so that the call still holds the memory allocated
        // in njsExecute_readFetchInfo.
        rules->fetchInfo = fetchInfo;
        rules->numFetchInfo = numFetchInfo;
        return njsAsyncCall_setError(call, errInsufficientMemory);
    }
    rules->fetchInfo = fetchInfo;
    rules->numFetchInfo = numFetchInfo;
    return true;
}


//-----------------------------------------------------------------------------
// njsExecute_prepare()
//   Worker phase common to both execute methods: prepare through the
// statement cache and bind every variable.
//-----------------------------------------------------------------------------
static bool njsExecute_prepare(njsAsyncCall *call)
{
    // The order matters: a statement must be prepared before it can be described or bound, and
    // stmtInfo must be filled because the callers later branch on isDML, isProcedural, isQuery and
    // isDDL. Each caller runs its own kind of execute after this returns true.
    njsStmtCall *stmtCall = call->stmtCall;

    if (zelConn_prepareStmt(call->conn, stmtCall->sql, stmtCall->sqlLength,
            &stmtCall->stmt) < 0 ||
            zelStmt_getInfo(stmtCall->stmt, &stmtCall->stmtInfo) < 0)
        return njsAsyncCall_setErrorDriver(call);
    if (!njsStmtCall_bindVars(call))
        return false;
    // Dropping the statement from the cache does not end its use here: stmtCall->stmt is still the
    // handle that the caller executes next. A driver failure at this point stops the call before
    // anything has run.
    if (!stmtCall->keepInStmtCache &&
            zelStmt_deleteFromCache(stmtCall->stmt) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}


//-----------------------------------------------------------------------------
// njsExecute_getImplicitResults()
//   The result sets a procedural block returned, in order.
//-----------------------------------------------------------------------------
static bool njsExecute_getImplicitResults(njsAsyncCall *call)
{
    // Asks the driver for one result set at a time until it hands back NULL, growing the array by
    // one for each. A block that returned none leaves implicitResults and its count as they were.
    // The column variables are defined here, in the worker, so that
    // njsExecute_buildImplicitResults only has to wrap them.
    njsStmtCall *stmtCall = call->stmtCall;
    njsImplicitResult *results;
    zelStmt *implicit;

    while (1) {
        if (zelStmt_getImplicitResult(stmtCall->stmt, &implicit) < 0)
            return njsAsyncCall_setErrorDriver(call);
        if (!implicit)
            return true;
        // The result goes to a local first, because a failed realloc leaves the old block
        // allocated and stmtCall must keep pointing to it. On the first pass the old pointer is
        // NULL if nothing was stored, and realloc then acts as malloc.
        results = (njsImplicitResult*) realloc(stmtCall->implicitResults,
                (stmtCall->numImplicitResults + 1) *
                sizeof(njsImplicitResult));
        if (!results) {
            // The new statement is not in the array yet, so nothing else would release it on this
            // path.
            zelStmt_release(implicit);
            return njsAsyncCall_setError(call, errInsufficientMemory);
        }
        stmtCall->implicitResults = results;
        // The entry is counted, zeroed and given its statement before its columns are defined. If
        // defining them fails, the statement is already recorded in the call and has no need of a
        // release here.
        njsImplicitResult *result =
                &results[stmtCall->numImplicitResults++];
        memset(result, 0, sizeof(*result));
        result->stmt = implicit;
        if (!njsResultSet_defineColumns(call, implicit, &stmtCall->rules,
                &result->numQueryVars, &result->queryVars))
            return false;
    }
}


//-----------------------------------------------------------------------------
// njsExecute_getLastRowid()
//   The rowid of the last row a DML statement changed, copied out of the
// statement.
//-----------------------------------------------------------------------------
static bool njsExecute_getLastRowid(njsAsyncCall *call)
{
    njsStmtCall *stmtCall = call->stmtCall;
    const char *text;
    zelRowid *rowid;
    uint32_t length;

    if (zelStmt_getLastRowid(stmtCall->stmt, &rowid) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // No rowid is not an error. lastRowid stays unset, and njsExecute_afterWork then leaves the
    // property out of the result.
    if (!rowid)
        return true;
    if (zelRowid_getStringValue(rowid, &text, &length) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // The driver gives a pointer and a length, so the terminator is added by hand: a rowid of 18
    // characters takes 19 bytes. lastRowidLength keeps 18, without the terminator.
    stmtCall->lastRowid = (char*) malloc(length + 1);
    if (!stmtCall->lastRowid)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    memcpy(stmtCall->lastRowid, text, length);
    stmtCall->lastRowid[length] = '\0';
    stmtCall->lastRowidLength = length;
    return true;
}


//-----------------------------------------------------------------------------
// _execute(sql, binds, options), _executeAll(sql, binds, options)
//-----------------------------------------------------------------------------
static bool njsExecute_work(njsAsyncCall *call)
{
    // Runs in the worker and leaves everything in stmtCall for njsExecute_afterWork to turn into
    // JavaScript values. After the execute the path splits on the column count: a query defines
    // its columns and may fetch a first round, while other statements collect their row count, out
    // binds, rowid and implicit results.
    njsStmtCall *stmtCall = call->stmtCall;
    uint32_t mode;

    if (!njsExecute_prepare(call))
        return false;
    // The setting has to reach the statement before it is executed to have an effect on that
    // execute. A value of 2 skips the call; others, 0 included, are passed on.
    if (stmtCall->rules.prefetchRows != 2 &&
            zelStmt_setPrefetchRows(stmtCall->stmt,
                    stmtCall->rules.prefetchRows) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // The commit is part of the execute itself, so no separate commit call follows and a statement
    // that fails is not committed.
    mode = (stmtCall->autoCommit) ? ZEL_MODE_EXEC_COMMIT_ON_SUCCESS :
            ZEL_MODE_EXEC_DEFAULT;
    if (zelStmt_execute(stmtCall->stmt, mode,
            &stmtCall->numQueryColumns) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // A query leaves the function here, whether or not it has a first round, so its row count is
    // never read and its result carries no rowsAffected.
    if (stmtCall->numQueryColumns > 0)
        return njsResultSet_defineColumns(call, stmtCall->stmt,
                &stmtCall->rules, &stmtCall->numQueryVars,
                &stmtCall->queryVars) && (!stmtCall->fetchFirstRound ||
                njsResultSet_fetchFirstRound(call));
    if (zelStmt_getRowCount(stmtCall->stmt, &stmtCall->rowCount) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // Values returned by binds are taken over while still in the worker, because
    // njsVar_buildOutBinds later runs with the JavaScript environment and only builds from what is
    // held in the call.
    if (!njsVar_processOutBinds(call))
        return false;
    if (stmtCall->stmtInfo.isDML && !njsExecute_getLastRowid(call))
        return false;
    if (stmtCall->stmtInfo.isProcedural)
        return njsExecute_getImplicitResults(call);
    return true;
}

// whether any bind returns a value
static bool njsExecute_hasOutBinds(const njsStmtCall *stmtCall)
{
    // Anything other than NJS_BIND_IN counts, so a bind used in both directions is included. With
    // no binds the answer is false, and both result builders then omit outBinds altogether instead
    // of setting it empty.
    for (uint32_t i = 0; i < stmtCall->numVars; i++) {
        if (stmtCall->vars[i].bindDir != NJS_BIND_IN)
            return true;
    }
    return false;
}

// Adds one numeric property to a result object. The value passes through uint32_t, and the
// function serves row counts as well as the statement type.
static bool njsExecute_setUnsigned(napi_env env, napi_value object,
        const char *name, uint64_t value)
{
    napi_value jsValue;

    NJS_CHECK_NAPI(env, napi_create_uint32(env, (uint32_t) value, &jsValue))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, object, name, jsValue))
    return true;
}

static bool njsExecute_buildImplicitResults(njsAsyncCall *call,
        napi_env env, napi_value result)
{
    njsStmtCall *stmtCall = call->stmtCall;
    napi_value results, resultSet;

    NJS_CHECK_NAPI(env, napi_create_array_with_length(env,
            stmtCall->numImplicitResults, &results))
    for (uint32_t i = 0; i < stmtCall->numImplicitResults; i++) {
        // The statement, variable count and variables are passed by address, so njsResultSet_new
        // can take them over from the entry. Read them through the new result set afterwards, not
        // through implicit. The array keeps the order in which the driver returned the sets.
        njsImplicitResult *implicit = &stmtCall->implicitResults[i];
        if (!njsResultSet_new(call, env, stmtCall->conn, &implicit->stmt,
                &implicit->numQueryVars, &implicit->queryVars,
                &stmtCall->rules, call->jsCallingObjValue, &resultSet))
            return false;
        NJS_CHECK_NAPI(env, napi_set_element(env, results, i, resultSet))
    }
    NJS_CHECK_NAPI(env, napi_set_named_property(env, result,
            "implicitResults", results))
    return true;
}

// A query whose first round held every row needs no result set: the
// columns of that round and the column names, or the metadata when it is
// extended, are the whole result ([columns, names or null, metaData or
// null]); the package makes the rows and the plain metadata.
static bool njsExecute_buildAllRows(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    njsStmtCall *stmtCall = call->stmtCall;
    uint32_t numVars = stmtCall->numQueryVars;
    napi_value parts[3], name;

    // Row objects are keyed by column name, so two columns called ID would end up in one property.
    // The names are made distinct before the metadata or the name list below is built, so that
    // both show the same names as the rows. Array rows have no keys and keep repeated names.
    if (stmtCall->rules.outFormat == NJS_OUT_FORMAT_OBJECT &&
            !njsResultSet_makeNamesUnique(env, stmtCall->queryVars, numVars))
        return false;
    if (!njsResultSet_buildColumns(call, env, stmtCall->queryVars, numVars,
            &stmtCall->rules, &parts[0]))
        return false;
    // One of the last two parts is always null. A plain query with the columns ID and NAME gives
    // [columns, [ID, NAME], null], and the same query with extended metadata gives [columns, null,
    // metaData]. The caller can tell the two apart by which part is null.
    if (stmtCall->rules.extendedMetaData) {
        if (!njsUtils_createNull(env, &parts[1]) ||
                !njsResultSet_buildMetaData(env, stmtCall->queryVars, numVars,
                        true, &parts[2]))
            return false;
    } else {
        NJS_CHECK_NAPI(env, napi_create_array_with_length(env, numVars,
                &parts[1]))
        for (uint32_t i = 0; i < numVars; i++) {
            if (!njsUtils_createString(env, stmtCall->queryVars[i].name,
                    stmtCall->queryVars[i].nameLength, &name))
                return false;
            NJS_CHECK_NAPI(env, napi_set_element(env, parts[1], i, name))
        }
        if (!njsUtils_createNull(env, &parts[2]))
            return false;
    }
    NJS_CHECK_NAPI(env, napi_create_array_with_length(env, 3, result))
    for (uint32_t i = 0; i < 3; i++)
        NJS_CHECK_NAPI(env, napi_set_element(env, *result, i, parts[i]))
    return true;
}

// Builds the JavaScript result in one of three forms: the bare three-element array when all rows
// are already here, an object with metaData and a resultSet for other queries, or an object with
// outBinds, lastRowid, implicitResults and rowsAffected as they apply.
static bool njsExecute_afterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    njsStmtCall *stmtCall = call->stmtCall;
    napi_value metaData, resultSet, outBinds, lastRowid;

    // An napi_value is valid only within the handle scope it came from, so those obtained when the
    // call was started cannot be used in this later callback. This has to come before
    // jsCallingObjValue is passed on.
    if (!njsAsyncCall_getJsValues(call, env))
        return false;
    // A first round that was fetched and left no statement behind means that there is nothing more
    // to fetch. If the statement is still there, rows may remain and a result set is needed to
    // read them.
    if (stmtCall->numQueryColumns > 0 && stmtCall->fetchedFirstRound &&
            !stmtCall->stmt)
        return njsExecute_buildAllRows(call, env, result);
    NJS_CHECK_NAPI(env, napi_create_object(env, result))
    if (stmtCall->numQueryColumns > 0) {
        if (!njsResultSet_new(call, env, stmtCall->conn, &stmtCall->stmt,
                &stmtCall->numQueryVars, &stmtCall->queryVars,
                &stmtCall->rules, call->jsCallingObjValue, &resultSet))
            return false;
        // njsResultSet_new was given the addresses of the statement and variables in stmtCall, so
        // from here on the columns are reached through the native record behind the new object.
        njsResultSet *record;
        NJS_CHECK_NAPI(env, napi_unwrap(env, resultSet, (void**) &record))
        if (!njsResultSet_buildMetaData(env, record->queryVars,
                record->numQueryVars, stmtCall->rules.extendedMetaData,
                &metaData))
            return false;
        NJS_CHECK_NAPI(env, napi_set_named_property(env, *result,
                "metaData", metaData))
        NJS_CHECK_NAPI(env, napi_set_named_property(env, *result,
                "resultSet", resultSet))
        if (!stmtCall->fetchedFirstRound)
            return true;
        napi_value firstRound;
        // The flag set during the first round moves to the record, which now stands for the
        // statement, before its variables are turned into columns. The rows of that round travel
        // in _firstRound beside the result set, since they have already been fetched and will not
        // come again.
        record->varsDefined = stmtCall->firstRoundDefined;
        if (!njsResultSet_buildColumns(call, env, record->queryVars,
                record->numQueryVars, &record->rules, &firstRound))
            return false;
        NJS_CHECK_NAPI(env, napi_set_named_property(env, *result,
                "_firstRound", firstRound))
        return true;
    }
    if (njsExecute_hasOutBinds(stmtCall)) {
        // A single execute has one set of bind values, at position 0, and outBinds is that set
        // itself and not an array of sets.
        if (!njsVar_buildOutBinds(call, env, 0, &outBinds))
            return false;
        NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, "outBinds",
                outBinds))
    }
    if (stmtCall->lastRowid) {
        if (!njsUtils_createString(env, stmtCall->lastRowid,
                stmtCall->lastRowidLength, &lastRowid))
            return false;
        NJS_CHECK_NAPI(env, napi_set_named_property(env, *result,
                "lastRowid", lastRowid))
    }
    // Procedural blocks return before rowsAffected is set, so the property is absent for them and
    // not 0. implicitResults likewise appears only when there is at least one.
    if (stmtCall->stmtInfo.isProcedural) {
        if (stmtCall->numImplicitResults > 0 &&
                !njsExecute_buildImplicitResults(call, env, *result))
            return false;
        return true;
    }
    return njsExecute_setUnsigned(env, *result, "rowsAffected",
            stmtCall->rowCount);
}

// the start every member that runs SQL shares: the call, its statement
// part and the SQL text
static bool njsExecute_createCall(napi_env env, napi_callback_info info,
        size_t numArgs, napi_value *args, njsAsyncCall **call)
{
    njsStmtCall *stmtCall;

    // When this fails there is no call to work with, and the callers return NULL without touching
    // it. The failures further down are reported here because njsAsyncCall_finishArgs is never
    // reached on those paths.
    if (!njsConnection_createCall(env, info, numArgs, args, call))
        return false;
    stmtCall = njsStmtCall_get(*call);
    if (!stmtCall)
        return njsAsyncCall_reportError(*call, env);
    // The connection is kept in the statement part because the result sets built after the work
    // are created for it.
    stmtCall->conn = (njsConnection*) (*call)->callingObj;
    if (!njsUtils_getStringArg(env, args, 0, &stmtCall->sql,
            &stmtCall->sqlLength))
        return njsAsyncCall_reportError(*call, env);
    return true;
}

// _execute and _executeAll (every row wanted: their first round comes with
// the execute)
static napi_value njsExecute_start(napi_env env, napi_callback_info info,
        bool fetchFirstRound)
{
    njsAsyncCall *call;
    napi_value args[3];
    bool ok;

    if (!njsExecute_createCall(env, info, 3, args, &call))
        return NULL;
    // Must be set before njsAsyncCall_finishArgs, since njsExecute_work reads it to decide whether
    // to fetch right after defining the columns.
    call->stmtCall->fetchFirstRound = fetchFirstRound;
    // The chain stops at the first failure, so its error is the one reported. The outcome is
    // handed to njsAsyncCall_finishArgs even when it is false, so errors in the arguments end in
    // the same place as a normal start.
    ok = njsExecute_readOptions(call, env, args[2]) &&
            njsAsyncCall_getJsValues(call, env) &&
            njsVar_readBinds(call, env, args[1]);
    return njsAsyncCall_finishArgs(call, env, ok, "Execute",
            njsExecute_work, njsExecute_afterWork);
}

napi_value njsConnection_execute(napi_env env, napi_callback_info info)
{
    return njsExecute_start(env, info, false);
}

napi_value njsConnection_executeAll(napi_env env, napi_callback_info info)
{
    return njsExecute_start(env, info, true);
}


//-----------------------------------------------------------------------------
// _executeMany(sql, bindsOrNumIters, options)
//-----------------------------------------------------------------------------
static bool njsExecute_getBatchErrors(njsAsyncCall *call)
{
    njsStmtCall *stmtCall = call->stmtCall;
    uint32_t count;

    if (zelStmt_getBatchErrorCount(stmtCall->stmt, &count) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // Without errors nothing is allocated, numBatchErrors stays unset and the result has no
    // batchErrors property.
    if (count == 0)
        return true;
    // Both arrays are zeroed, so if a message cannot be allocated halfway, the entries not yet
    // reached hold NULL and not stray pointers.
    stmtCall->batchErrorInfos = (zelErrorInfo*) calloc(count,
            sizeof(zelErrorInfo));
    stmtCall->batchErrorMessages = (char**) calloc(count, sizeof(char*));
    if (!stmtCall->batchErrorInfos || !stmtCall->batchErrorMessages)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    if (zelStmt_getBatchErrors(stmtCall->stmt, count,
            stmtCall->batchErrorInfos) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // The count is set only once the driver has filled the records; before that a reader would
    // find zeroed ones.
    stmtCall->numBatchErrors = count;
    // the messages belong to the driver's records of this thread
    for (uint32_t i = 0; i < count; i++) {
        zelErrorInfo *info = &stmtCall->batchErrorInfos[i];
        // The message comes with a length, so it is copied by length and terminated separately. A
        // message of 40 bytes needs 41.
        stmtCall->batchErrorMessages[i] = (char*) malloc(
                info->messageLength + 1);
        if (!stmtCall->batchErrorMessages[i])
            return njsAsyncCall_setError(call, errInsufficientMemory);
        memcpy(stmtCall->batchErrorMessages[i], info->message,
                info->messageLength);
        stmtCall->batchErrorMessages[i][info->messageLength] = '\0';
        // Points the record at the copy, so that njsError_create, which runs later outside the
        // worker, does not follow a pointer into the driver's memory.
        info->message = stmtCall->batchErrorMessages[i];
    }
    return true;
}

// Worker phase for many sets of binds. The mode bits are independent and are combined with OR, and
// the counts or errors they ask for can be fetched only after the execute, which is why
// batchErrors and dmlRowCounts are each tested twice.
static bool njsExecute_manyWork(njsAsyncCall *call)
{
    njsStmtCall *stmtCall = call->stmtCall;
    uint32_t mode = ZEL_MODE_EXEC_DEFAULT;

    if (!njsExecute_prepare(call))
        return false;
    if (stmtCall->batchErrors)
        mode |= ZEL_MODE_EXEC_BATCH_ERRORS;
    if (stmtCall->autoCommit)
        mode |= ZEL_MODE_EXEC_COMMIT_ON_SUCCESS;
    if (stmtCall->dmlRowCounts)
        mode |= ZEL_MODE_EXEC_ARRAY_DML_ROWCOUNTS;
    if (zelStmt_executeMany(stmtCall->stmt, mode, stmtCall->numIters) < 0 ||
            zelStmt_getRowCount(stmtCall->stmt, &stmtCall->rowCount) < 0)
        return njsAsyncCall_setErrorDriver(call);
    if (!njsVar_processOutBinds(call))
        return false;
    // Asked for only when the execute ran with the matching mode bit. Otherwise numRowCounts stays
    // unset and the result gets no dmlRowCounts.
    if (stmtCall->dmlRowCounts && zelStmt_getRowCounts(stmtCall->stmt,
            &stmtCall->numRowCounts, &stmtCall->rowCounts) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // Row errors come last, after the out binds and row counts have been collected, so a batch
    // with some failed rows still delivers the results of the others.
    if (stmtCall->batchErrors)
        return njsExecute_getBatchErrors(call);
    return true;
}

static bool njsExecute_manyAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    njsStmtCall *stmtCall = call->stmtCall;
    napi_value array, value;

    if (!njsAsyncCall_getJsValues(call, env))
        return false;
    NJS_CHECK_NAPI(env, napi_create_object(env, result))
    if (njsExecute_hasOutBinds(stmtCall)) {
        // There is one element per iteration, and element i belongs to bind row i: three
        // iterations give an array of three, even where a statement returned nothing for one of
        // them. This differs from a single execute, whose outBinds has no outer array.
        NJS_CHECK_NAPI(env, napi_create_array_with_length(env,
                stmtCall->numIters, &array))
        for (uint32_t i = 0; i < stmtCall->numIters; i++) {
            if (!njsVar_buildOutBinds(call, env, i, &value))
                return false;
            NJS_CHECK_NAPI(env, napi_set_element(env, array, i, value))
        }
        NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, "outBinds",
                array))
    }
    // A procedural block has no rowsAffected, the same rule as in njsExecute_afterWork.
    if (!stmtCall->stmtInfo.isProcedural && !njsExecute_setUnsigned(env,
            *result, "rowsAffected", stmtCall->rowCount))
        return false;
    if (stmtCall->numRowCounts > 0) {
        NJS_CHECK_NAPI(env, napi_create_array_with_length(env,
                stmtCall->numRowCounts, &array))
        for (uint32_t i = 0; i < stmtCall->numRowCounts; i++) {
            NJS_CHECK_NAPI(env, napi_create_uint32(env,
                    (uint32_t) stmtCall->rowCounts[i], &value))
            NJS_CHECK_NAPI(env, napi_set_element(env, array, i, value))
        }
        NJS_CHECK_NAPI(env, napi_set_named_property(env, *result,
                "dmlRowCounts", array))
    }
    if (stmtCall->numBatchErrors > 0) {
        NJS_CHECK_NAPI(env, napi_create_array_with_length(env,
                stmtCall->numBatchErrors, &array))
        for (uint32_t i = 0; i < stmtCall->numBatchErrors; i++) {
            // Each collected error becomes a JavaScript error object in the result. They do not
            // make the call fail, so the caller has to look at batchErrors to learn of them.
            if (!njsError_create(env, &stmtCall->batchErrorInfos[i],
                    stmtCall->batchErrorMessages[i], &value))
                return false;
            NJS_CHECK_NAPI(env, napi_set_element(env, array, i, value))
        }
        NJS_CHECK_NAPI(env, napi_set_named_property(env, *result,
                "batchErrors", array))
    }
    return true;
}

// Reads the options before the binds, and settles the number of iterations before
// njsVar_readManyBinds is called. The second argument is either an array of bind rows or a plain
// count for statements that need no rows.
static bool njsExecute_readManyArgs(njsAsyncCall *call, napi_env env,
        napi_value *args)
{
    njsStmtCall *stmtCall = call->stmtCall;
    napi_value bindDefs, numberColumns, rows = NULL;
    napi_valuetype valueType;
    bool isArray;

    stmtCall->isExecuteMany = true;
    // Executing many takes this setting from the main object only; no option of that name is read
    // here.
    stmtCall->rules.dbObjectAsPojo = call->varentaDb->dbObjectAsPojo;
    if (!njsExecute_readCommonOptions(call, env, args[2]) ||
            !njsUtils_getBoolOption(env, call, args[2], NJS_OPTIONS_ARG,
                    "batchErrors", &stmtCall->batchErrors, NULL) ||
            !njsUtils_getBoolOption(env, call, args[2], NJS_OPTIONS_ARG,
                    "dmlRowCounts", &stmtCall->dmlRowCounts, NULL))
        return false;
    // bindDefs may be left out, but null is refused because it is neither undefined nor an object.
    // What the definitions contain is left to njsVar_readManyBinds.
    NJS_CHECK_NAPI(env, napi_get_named_property(env, args[2], "bindDefs",
            &bindDefs))
    NJS_CHECK_NAPI(env, napi_typeof(env, bindDefs, &valueType))
    if (valueType != napi_undefined && valueType != napi_object)
        return njsAsyncCall_setError(call, errInvalidPropertyValueInParam,
                "bindDefs", 2);
    NJS_CHECK_NAPI(env, napi_is_array(env, args[1], &isArray))
    if (isArray) {
        // With an array the iterations are its length, so five rows mean numIters is 5. With a
        // number rows stays NULL, which tells njsVar_readManyBinds that there are no values to
        // read.
        rows = args[1];
        NJS_CHECK_NAPI(env, napi_get_array_length(env, rows,
                &stmtCall->numIters))
    } else if (!njsUtils_getUnsignedIntArg(env, args, 1,
            &stmtCall->numIters)) {
        return false;
    }
    // Covers both forms, an empty array as well as a count of 0. The 2 is the position of args[1]
    // counted from 1.
    if (stmtCall->numIters == 0)
        return njsAsyncCall_setError(call, errInvalidParameterValue, 2);
    NJS_CHECK_NAPI(env, napi_get_named_property(env, args[2],
            "_numberColumns", &numberColumns))
    return njsAsyncCall_getJsValues(call, env) &&
            njsVar_readManyBinds(call, env, rows, bindDefs, numberColumns);
}

napi_value njsConnection_executeMany(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[3];

    if (!njsExecute_createCall(env, info, 3, args, &call))
        return NULL;
    // The arguments are read while this call is being put together, so njsAsyncCall_finishArgs
    // gets the finished outcome, and a false one still goes through it for reporting.
    return njsAsyncCall_finishArgs(call, env,
            njsExecute_readManyArgs(call, env, args), "ExecuteMany",
            njsExecute_manyWork, njsExecute_manyAfterWork);
}


//-----------------------------------------------------------------------------
// _getStatementInfo(sql)
//   Prepares and describes a statement without running it: its type, its
// bind names and, for a query, its columns.
//-----------------------------------------------------------------------------
#define NJS_MODE_EXEC_DESCRIBE_ONLY 0x00000010u

// The variables are allocated only after njsExecute_prepare has run, so there are none for it to
// bind. They serve purely to carry the bind names to njsExecute_infoAfterWork and hold no values.
static bool njsExecute_infoWork(njsAsyncCall *call)
{
    njsStmtCall *stmtCall = call->stmtCall;
    uint32_t count;

    if (!njsExecute_prepare(call))
        return false;
    // DDL skips the execute call entirely. A query is described, which yields its column count,
    // and other statements are only parsed, so an insert is checked by the database without adding
    // a row.
    if (!stmtCall->stmtInfo.isDDL && zelStmt_execute(stmtCall->stmt,
            (stmtCall->stmtInfo.isQuery) ? NJS_MODE_EXEC_DESCRIBE_ONLY :
            ZEL_MODE_EXEC_PARSE_ONLY, &stmtCall->numQueryColumns) < 0)
        return njsAsyncCall_setErrorDriver(call);
    if (zelStmt_getBindCount(stmtCall->stmt, &count) < 0)
        return njsAsyncCall_setErrorDriver(call);
    if (count > 0) {
        stmtCall->vars = (njsVar*) calloc(count, sizeof(njsVar));
        if (!stmtCall->vars)
            return njsAsyncCall_setError(call, errInsufficientMemory);
        // These two arrays are temporary. The driver fills names with pointers to its own text, so
        // the strings are copied below and only the arrays are freed.
        const char **names = (const char**) calloc(count, sizeof(char*));
        uint32_t *lengths = (uint32_t*) calloc(count, sizeof(uint32_t));
        // A single flag carries failure to the end of the block instead of returning at once, so
        // that both arrays are freed on each path. free accepts NULL, which covers the case where
        // one of them could not be allocated.
        bool ok = names && lengths;
        if (!ok)
            njsAsyncCall_setError(call, errInsufficientMemory);
        else if (zelStmt_getBindNames(stmtCall->stmt, &count, names,
                lengths) < 0)
            ok = njsAsyncCall_setErrorDriver(call);
        // count was passed by address to the driver, so the loop goes by the value it holds after
        // that call and not necessarily the number allocated.
        for (uint32_t i = 0; ok && i < count; i++) {
            njsVar *var = &stmtCall->vars[i];
            var->name = (char*) malloc(lengths[i] + 1);
            if (!var->name) {
                ok = njsAsyncCall_setError(call, errInsufficientMemory);
                break;
            }
            memcpy(var->name, names[i], lengths[i]);
            var->name[lengths[i]] = '\0';
            var->nameLength = lengths[i];
            // Raised only once the name is complete, so numVars never includes an entry whose name
            // is missing.
            stmtCall->numVars = i + 1;
        }
        free(names);
        free(lengths);
        if (!ok)
            return false;
    }
    // Only a described query has columns, and their variables are what the metadata is built from.
    // Nothing is fetched into them by the describe itself.
    if (stmtCall->numQueryColumns > 0)
        return njsResultSet_defineColumns(call, stmtCall->stmt,
                &stmtCall->rules, &stmtCall->numQueryVars,
                &stmtCall->queryVars) && (!stmtCall->fetchFirstRound ||
                njsResultSet_fetchFirstRound(call));
    return true;
}

static bool njsExecute_infoAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    njsStmtCall *stmtCall = call->stmtCall;
    napi_value names, value;

    NJS_CHECK_NAPI(env, napi_create_object(env, result))
    if (stmtCall->stmtInfo.isQuery) {
        // The classes of object columns are looked up before the metadata is built from the same
        // variables. This needs the JavaScript values of the call, so they are obtained first;
        // statements other than queries need neither step.
        if (!njsAsyncCall_getJsValues(call, env) ||
                !njsDbObjectType_getColumnClasses(call, env,
                        stmtCall->queryVars, stmtCall->numQueryVars) ||
                !njsResultSet_buildMetaData(env, stmtCall->queryVars,
                stmtCall->numQueryVars, true, &value))
            return false;
        NJS_CHECK_NAPI(env, napi_set_named_property(env, *result,
                "metaData", value))
    }
    // bindNames is set for all statement types and is an empty array when there are no binds,
    // whereas metaData exists only for queries.
    NJS_CHECK_NAPI(env, napi_create_array_with_length(env,
            stmtCall->numVars, &names))
    for (uint32_t i = 0; i < stmtCall->numVars; i++) {
        if (!njsUtils_createString(env, stmtCall->vars[i].name,
                stmtCall->vars[i].nameLength, &value))
            return false;
        NJS_CHECK_NAPI(env, napi_set_element(env, names, i, value))
    }
    NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, "bindNames",
            names))
    return njsExecute_setUnsigned(env, *result, "statementType",
            stmtCall->stmtInfo.statementType);
}

napi_value njsConnection_getStatementInfo(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value sql;

    // There is a single argument, so the address of one napi_value serves as the args array.
    if (!njsExecute_createCall(env, info, 1, &sql, &call))
        return NULL;
    // No options are read on this path, so the settings that the worker relies on are given here.
    // If keepInStmtCache were false, njsExecute_prepare would drop the statement from the cache
    // after describing it.
    call->stmtCall->keepInStmtCache = true;
    call->stmtCall->rules.extendedMetaData = true;
    call->stmtCall->rules.outFormat = NJS_OUT_FORMAT_ARRAY;
    return njsAsyncCall_finishArgs(call, env, true, "GetStatementInfo",
            njsExecute_infoWork, njsExecute_infoAfterWork);
}
