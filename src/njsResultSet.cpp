// The ResultSet class: the columns of a query and how they are fetched, its
// metadata, fetching rows in arrays and closing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "njsDbObject.h"

// the longest column name made unique with a suffix
#define NJS_MAX_COLUMN_NAME 199


//-----------------------------------------------------------------------------
// njsResultSet_hasType()
//   Whether a type list of the fetch rules holds a type.
//-----------------------------------------------------------------------------
static bool njsResultSet_hasType(const uint32_t *types, uint32_t numTypes,
        uint32_t type)
{
    // An empty list matches nothing, and types is then never read, so a rule list that was not
    // given needs only a count of 0.
    for (uint32_t i = 0; i < numTypes; i++) {
        if (types[i] == type)
            return true;
    }
    return false;
}


//-----------------------------------------------------------------------------
// njsResultSet_applyFetchRules()
//   The type a column is fetched as: fetchInfo by column name decides
// first, then the fetchAsString and fetchAsBuffer lists.
//-----------------------------------------------------------------------------
static void njsResultSet_applyFetchRules(njsVar *var,
        const njsFetchRules *rules)
{
    // Stays 0 for a type the switch below does not list, which makes the last test skip the
    // fetchAsString lookup.
    uint32_t category = 0;

    // Character and rowid columns leave before any rule is looked at, so even a fetchInfo entry
    // with their name changes nothing. The test needs the type numbers from VARCHAR to ROWID to
    // stay contiguous.
    if (var->dbType >= ZEL_DB_TYPE_VARCHAR && var->dbType <= ZEL_DB_TYPE_ROWID)
        return;
    for (uint32_t i = 0; i < rules->numFetchInfo; i++) {
        const njsFetchInfo *info = &rules->fetchInfo[i];
        // The names match byte for byte, case included. Comparing the lengths first keeps memcmp
        // within both names.
        if (info->nameLength == var->nameLength &&
                memcmp(info->name, var->name, var->nameLength) == 0) {
            // A matching entry ends the search even when its type is 0, which exempts the column
            // from the lists: a NUMBER column with such an entry stays a NUMBER although
            // fetchAsString holds NUMBER.
            if (info->type != 0)
                var->varType = info->type;
            return;
        }
    }
    // Related types share one list entry: NUMBER in fetchAsString also covers BINARY_DOUBLE, and
    // TIMESTAMP_LTZ also covers DATE. The LOB cases return instead of setting a category, because
    // their target type is not simply VARCHAR.
    switch (var->dbType) {
        case ZEL_DB_TYPE_RAW:
            category = ZEL_DB_TYPE_RAW;
            break;
        case ZEL_DB_TYPE_BINARY_FLOAT:
        case ZEL_DB_TYPE_BINARY_DOUBLE:
        case ZEL_DB_TYPE_BINARY_INTEGER:
        case ZEL_DB_TYPE_NUMBER:
            category = ZEL_DB_TYPE_NUMBER;
            break;
        case ZEL_DB_TYPE_DATE:
        case ZEL_DB_TYPE_TIMESTAMP:
        case ZEL_DB_TYPE_TIMESTAMP_TZ:
        case ZEL_DB_TYPE_TIMESTAMP_LTZ:
            category = ZEL_DB_TYPE_TIMESTAMP_LTZ;
            break;
        case ZEL_DB_TYPE_JSON:
            category = ZEL_DB_TYPE_JSON;
            break;
        // NCLOB is looked up first and applies to both types: with it in the list CLOB and NCLOB
        // columns are fetched as NVARCHAR. With only CLOB in the list a CLOB becomes VARCHAR and
        // an NCLOB still becomes NVARCHAR, so it keeps the national character type.
        case ZEL_DB_TYPE_CLOB:
        case ZEL_DB_TYPE_NCLOB:
            if (njsResultSet_hasType(rules->fetchAsString,
                    rules->numFetchAsString, ZEL_DB_TYPE_NCLOB))
                var->varType = ZEL_DB_TYPE_NVARCHAR;
            else if (njsResultSet_hasType(rules->fetchAsString,
                    rules->numFetchAsString, ZEL_DB_TYPE_CLOB))
                var->varType = (var->dbType == ZEL_DB_TYPE_CLOB) ?
                        ZEL_DB_TYPE_VARCHAR : ZEL_DB_TYPE_NVARCHAR;
            return;
        // For a BLOB only fetchAsBuffer counts; an entry in fetchAsString has no effect on it.
        case ZEL_DB_TYPE_BLOB:
            if (njsResultSet_hasType(rules->fetchAsBuffer,
                    rules->numFetchAsBuffer, ZEL_DB_TYPE_BLOB))
                var->varType = ZEL_DB_TYPE_RAW;
            return;
    }
    if (category && njsResultSet_hasType(rules->fetchAsString,
            rules->numFetchAsString, category))
        var->varType = ZEL_DB_TYPE_VARCHAR;
}


//-----------------------------------------------------------------------------
// njsResultSet_defineColumn()
//   The variable record of one query column: its name, type and sizes and
// the type and size its values are fetched with.
//-----------------------------------------------------------------------------
static bool njsResultSet_defineColumn(njsAsyncCall *call, zelStmt *stmt,
        uint32_t pos, const njsFetchRules *rules, njsVar *var)
{
    zelQueryInfo info;

    // pos counts from 1, as the driver does; njsResultSet_defineColumns passes its loop index plus
    // 1.
    if (zelStmt_getQueryInfo(stmt, pos, &info) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // The record gets a heap copy of its own, since njsResultSet_makeNamesUnique may free and
    // replace it. The extra byte is for the terminator; nameLength does not count it.
    var->name = (char*) malloc(info.nameLength + 1);
    if (!var->name)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    memcpy(var->name, info.name, info.nameLength);
    var->name[info.nameLength] = '\0';
    var->nameLength = info.nameLength;
    var->pos = pos;
    var->bindDir = NJS_BIND_OUT;
    var->dbType = info.typeInfo.dbType;
    // From here on dbType keeps what the database reported, for the metadata, while varType is
    // what the values are fetched as and is the one the rules may change.
    var->varType = var->dbType;
    var->nativeType = info.typeInfo.defaultNativeType;
    var->dbSizeInBytes = info.typeInfo.dbSizeInBytes;
    // One field serves both kinds of precision: a column with precision 10 and no fractional
    // seconds gives 10, one with precision 0 and 6 fractional digits gives 6.
    // njsResultSet_buildMetaData reports it for NUMBER and timestamp columns alike.
    var->precision = (int16_t) (info.typeInfo.precision +
            info.typeInfo.fsPrecision);
    var->scale = info.typeInfo.scale;
    var->isNullable = info.nullOk != 0;
    if (info.typeInfo.objectType) {
        // The pointer is stored only once the reference is taken, so a record that fails here does
        // not name a type it holds no reference to.
        if (zelObjectType_addRef(info.typeInfo.objectType) < 0)
            return njsAsyncCall_setErrorDriver(call);
        var->objectType = info.typeInfo.objectType;
    }
    // Has to come after the defaults above, which it overrides, and before the sizes below, which
    // depend on the varType it chooses.
    njsResultSet_applyFetchRules(var, rules);
    // Text and RAW results arrive as bytes. The default size set here lasts only for columns the
    // switch leaves alone, such as a NUMBER or DATE fetched as a string; character, RAW, LOB and
    // JSON columns get their own size below.
    if (var->varType == ZEL_DB_TYPE_VARCHAR ||
            var->varType == ZEL_DB_TYPE_NVARCHAR ||
            var->varType == ZEL_DB_TYPE_RAW) {
        var->nativeType = ZEL_NATIVE_BYTES;
        var->maxSize = NJS_DEFAULT_OUT_MAX_SIZE;
    }
    switch (var->dbType) {
        case ZEL_DB_TYPE_VARCHAR:
        case ZEL_DB_TYPE_NVARCHAR:
        case ZEL_DB_TYPE_CHAR:
        case ZEL_DB_TYPE_NCHAR:
        case ZEL_DB_TYPE_RAW:
            // The reported client size replaces the default size. A RAW column of 16 bytes needs
            // 16 bytes when fetched as it is, but 32 when fetched as a string, with two
            // hexadecimal digits per byte.
            var->maxSize = info.typeInfo.clientSizeInBytes;
            // RAW fetched as text is its hexadecimal form
            if (var->dbType == ZEL_DB_TYPE_RAW &&
                    var->varType == ZEL_DB_TYPE_VARCHAR)
                var->maxSize *= 2;
            // A column may report a size of 0; it is raised to 1 so that its variable is never
            // requested with no room at all.
            if (var->maxSize == 0)
                var->maxSize = 1;
            break;
        case ZEL_DB_TYPE_ROWID:
        case ZEL_DB_TYPE_BINARY_FLOAT:
        case ZEL_DB_TYPE_BINARY_DOUBLE:
        case ZEL_DB_TYPE_BINARY_INTEGER:
        case ZEL_DB_TYPE_NUMBER:
        case ZEL_DB_TYPE_CURSOR:
            break;
        // Values of an object column can only be fetched with their object type, so a column that
        // came without one fails here, with its type and position, and not later at the fetch.
        case ZEL_DB_TYPE_OBJECT:
            if (!var->objectType)
                return njsAsyncCall_setError(call, errUnsupportedDataType,
                        (int) var->dbType, pos);
            break;
        case ZEL_DB_TYPE_DATE:
        case ZEL_DB_TYPE_TIMESTAMP:
        case ZEL_DB_TYPE_TIMESTAMP_TZ:
        case ZEL_DB_TYPE_TIMESTAMP_LTZ:
            // Unless fetched as a string, every date type is read as a double under the one type
            // TIMESTAMP_LTZ. njsResultSet_isNumberColumn relies on that varType to tell these
            // doubles from real numbers.
            if (var->varType != ZEL_DB_TYPE_VARCHAR) {
                var->varType = ZEL_DB_TYPE_TIMESTAMP_LTZ;
                var->nativeType = ZEL_NATIVE_DOUBLE;
            }
            break;
        case ZEL_DB_TYPE_CLOB:
        case ZEL_DB_TYPE_NCLOB:
        case ZEL_DB_TYPE_BLOB:
        case ZEL_DB_TYPE_LONG:
        case ZEL_DB_TYPE_LONG_RAW:
        case ZEL_DB_TYPE_JSON:      // as text: as long as the document
            // Only values that arrive as bytes have no fixed limit here. A LOB that is fetched as
            // a locator keeps the maxSize of 0 from the zeroed record.
            if (var->nativeType == ZEL_NATIVE_BYTES)
                var->maxSize = NJS_DYNAMIC_MAX_SIZE;
            break;
        // One column of a type not listed above fails the definition of the whole query, before a
        // row is fetched.
        default:
            return njsAsyncCall_setError(call, errUnsupportedDataType,
                    (int) var->dbType, pos);
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsResultSet_defineColumns()
//   The column variables of an executed query or of a cursor (worker
// phase); their driver variables are made at the first fetch.
//-----------------------------------------------------------------------------
bool njsResultSet_defineColumns(njsAsyncCall *call, zelStmt *stmt,
        const njsFetchRules *rules, uint32_t *numQueryVars,
        njsVar **queryVars)
{
    uint32_t numColumns;
    njsVar *vars;

    if (zelStmt_getNumQueryColumns(stmt, &numColumns) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // The records must start zeroed: cleanup after a failure and njsResultSet_prepareVars both
    // take a NULL member as one not made yet. At least one element is requested because calloc may
    // return NULL for none, which would look like a lack of memory.
    vars = (njsVar*) calloc(numColumns ? numColumns : 1, sizeof(njsVar));
    if (!vars)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    // The caller's count and array are written only after every column succeeded, so on failure it
    // has nothing new to free.
    for (uint32_t i = 0; i < numColumns; i++) {
        if (!njsResultSet_defineColumn(call, stmt, i + 1, rules, &vars[i])) {
            // The count includes the column that failed, which may already own its name or a type
            // reference: a failure at the third column, with i at 2, frees 3 records.
            njsVar_freeArray(vars, i + 1);
            return false;
        }
    }
    *numQueryVars = numColumns;
    *queryVars = vars;
    return true;
}


//-----------------------------------------------------------------------------
// njsResultSet_makeNamesUnique()
//   Rows as objects need distinct keys: a later column with a name already
// used gets "_" and the smallest number that makes it unique.
//-----------------------------------------------------------------------------
static bool njsResultSet_isNameUsed(const njsVar *vars, uint32_t numVars,
        const char *name, uint32_t nameLength)
{
    // The caller picks the range through numVars: only the columns before one, to see whether it
    // is a repeat, or all of them, to see whether a new name is free.
    for (uint32_t i = 0; i < numVars; i++) {
        if (vars[i].nameLength == nameLength &&
                memcmp(vars[i].name, name, nameLength) == 0)
            return true;
    }
    return false;
}

bool njsResultSet_makeNamesUnique(napi_env env, njsVar *vars,
        uint32_t numVars)
{
    char candidate[NJS_MAX_COLUMN_NAME + 1];
    int length;

    // The first column always keeps its name. A column is renamed only when an earlier one has the
    // same name, so the first use of a name stays as the query gave it.
    for (uint32_t i = 1; i < numVars; i++) {
        if (!njsResultSet_isNameUsed(vars, i, vars[i].name,
                vars[i].nameLength))
            continue;
        // A candidate is checked against all columns, not just the earlier ones, so it never takes
        // the name of a later column. With A, A, A_1 the second column finds A_1 in use and
        // becomes A_2, and the third keeps A_1.
        for (int n = 1; ; n++) {
            length = snprintf(candidate, sizeof(candidate), "%.*s_%d",
                    (int) vars[i].nameLength, vars[i].name, n);
            // snprintf returns the length of the full text even when it had to cut it, so the
            // length is limited to what candidate holds before it is used for comparing and
            // copying.
            if (length > NJS_MAX_COLUMN_NAME)
                length = NJS_MAX_COLUMN_NAME;
            if (!njsResultSet_isNameUsed(vars, numVars, candidate,
                    (uint32_t) length))
                break;
        }
        // The old name can go only now, since each candidate was built from it. The pointer is
        // cleared so that the record holds no freed name if the copy below fails.
        free(vars[i].name);
        vars[i].name = NULL;
        if (!njsUtils_copyString(env, candidate, (uint32_t) length,
                &vars[i].name, &vars[i].nameLength))
            return false;
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsResultSet_new()
//   Creates a ResultSet that takes over a statement and its column
// variables (the caller's slots are cleared) and keeps parent alive.
//-----------------------------------------------------------------------------
bool njsResultSet_new(njsAsyncCall *call, napi_env env,
        njsConnection *conn, zelStmt **stmt, uint32_t *numQueryVars,
        njsVar **queryVars, const njsFetchRules *rules, napi_value parent,
        napi_value *result)
{
    njsResultSet *resultSet;

    // Only rows as objects need unique names; rows as arrays have no keys, and their metadata
    // keeps repeated names. Both steps work on the caller's variables before a ResultSet exists,
    // so a failure here leaves them with the caller.
    if ((rules->outFormat == NJS_OUT_FORMAT_OBJECT &&
            !njsResultSet_makeNamesUnique(env, *queryVars, *numQueryVars)) ||
            !njsDbObjectType_getColumnClasses(call, env, *queryVars,
                    *numQueryVars))
        return false;
    if (!njsClassSpec_newInstance(env, &njsClassDefResultSet,
            call->varentaDb->jsResultSetConstructor, result,
            (void**) &resultSet))
        return false;
    // The property is an ordinary JavaScript reference: as long as the ResultSet can be reached,
    // the garbage collector cannot collect the parent.
    NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, "_parentObj",
            parent))
    if (!njsFetchRules_copy(rules, &resultSet->rules))
        return njsError_throw(env, errInsufficientMemory);
    // Nothing from here on can fail. Up to this point the caller owns the statement and the
    // variables; afterwards the ResultSet does, and the cleared slots keep the caller's cleanup
    // from releasing them a second time.
    resultSet->conn = conn;
    resultSet->stmt = *stmt;
    *stmt = NULL;
    resultSet->queryVars = *queryVars;
    resultSet->numQueryVars = *numQueryVars;
    *queryVars = NULL;
    *numQueryVars = 0;
    return true;
}


//-----------------------------------------------------------------------------
// njsResultSet_buildMetaData()
//   One object per column: its name and, extended, its fetch type, database
// type, nullability and sizes.
//-----------------------------------------------------------------------------
static uint32_t njsResultSet_fetchCategory(uint32_t varType)
{
    // Folds the type a column is fetched as into one representative of its group: CHAR gives
    // VARCHAR, BINARY_FLOAT gives NUMBER, DATE gives TIMESTAMP_LTZ. The range tests need the type
    // numbers within each group to stay contiguous.
    if ((varType >= ZEL_DB_TYPE_VARCHAR && varType <= ZEL_DB_TYPE_ROWID) ||
            varType == ZEL_DB_TYPE_LONG)
        return ZEL_DB_TYPE_VARCHAR;
    if (varType == ZEL_DB_TYPE_RAW || varType == ZEL_DB_TYPE_LONG_RAW)
        return ZEL_DB_TYPE_RAW;
    if (varType >= ZEL_DB_TYPE_BINARY_FLOAT && varType <= ZEL_DB_TYPE_NUMBER)
        return ZEL_DB_TYPE_NUMBER;
    if (varType >= ZEL_DB_TYPE_DATE && varType <= ZEL_DB_TYPE_TIMESTAMP_LTZ)
        return ZEL_DB_TYPE_TIMESTAMP_LTZ;
    // These types form no group and stand for themselves; a type found nowhere in this function is
    // reported as 0.
    switch (varType) {
        case ZEL_DB_TYPE_CLOB:
        case ZEL_DB_TYPE_NCLOB:
        case ZEL_DB_TYPE_BLOB:
        case ZEL_DB_TYPE_CURSOR:
        case ZEL_DB_TYPE_OBJECT:
        case ZEL_DB_TYPE_JSON:
            return varType;
    }
    return 0;
}

static bool njsResultSet_setUnsigned(napi_env env, napi_value object,
        const char *name, uint32_t value)
{
    napi_value jsValue;

    NJS_CHECK_NAPI(env, napi_create_uint32(env, value, &jsValue))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, object, name, jsValue))
    return true;
}

// The signed counterpart is needed for values that may be negative: through the unsigned helper a
// scale of -2 would show as 4294967294.
static bool njsResultSet_setSigned(napi_env env, napi_value object,
        const char *name, int32_t value)
{
    napi_value jsValue;

    NJS_CHECK_NAPI(env, napi_create_int32(env, value, &jsValue))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, object, name, jsValue))
    return true;
}

// The names come from the records as they are now, so the metadata of rows as objects shows the
// same changed names as the keys of the rows. A failure leaves a partly filled array in result,
// which the caller must not use.
bool njsResultSet_buildMetaData(napi_env env, const njsVar *queryVars,
        uint32_t numQueryVars, bool extended, napi_value *result)
{
    napi_value column, value;

    NJS_CHECK_NAPI(env, napi_create_array_with_length(env, numQueryVars,
            result))
    for (uint32_t i = 0; i < numQueryVars; i++) {
        const njsVar *var = &queryVars[i];
        NJS_CHECK_NAPI(env, napi_create_object(env, &column))
        if (!njsUtils_createString(env, var->name, var->nameLength, &value))
            return false;
        NJS_CHECK_NAPI(env, napi_set_named_property(env, column, "name",
                value))
        if (extended) {
            // fetchType follows varType and dbType the database's own type, so the two differ for
            // converted columns: a CLOB fetched as a string has the fetch type VARCHAR and the
            // database type CLOB.
            if (!njsResultSet_setUnsigned(env, column, "fetchType",
                    njsResultSet_fetchCategory(var->varType)) ||
                    !njsDbObjectType_addTypeProperties(env, column, "dbType",
                            var->dbType, var->objectTypeRecord) ||
                    !njsUtils_createBool(env, var->isNullable, &value))
                return false;
            NJS_CHECK_NAPI(env, napi_set_named_property(env, column,
                    "nullable", value))
            if (((var->dbType >= ZEL_DB_TYPE_VARCHAR &&
                    var->dbType <= ZEL_DB_TYPE_NCHAR) ||
                    var->dbType == ZEL_DB_TYPE_RAW) &&
                    !njsResultSet_setUnsigned(env, column, "byteSize",
                            var->dbSizeInBytes))
                return false;
            // The range starts at TIMESTAMP, so a DATE column gets no precision. Columns without a
            // property simply lack it; it is not set to 0 or null.
            if ((var->dbType == ZEL_DB_TYPE_NUMBER ||
                    (var->dbType >= ZEL_DB_TYPE_TIMESTAMP &&
                    var->dbType <= ZEL_DB_TYPE_TIMESTAMP_LTZ)) &&
                    !njsResultSet_setSigned(env, column, "precision",
                            var->precision))
                return false;
            if (var->dbType == ZEL_DB_TYPE_NUMBER &&
                    !njsResultSet_setSigned(env, column, "scale", var->scale))
                return false;
        }
        NJS_CHECK_NAPI(env, napi_set_element(env, *result, i, column))
    }
    return true;
}


//-----------------------------------------------------------------------------
// the calls of a result set
//   A result set is valid while it holds its statement and its connection
// is open; one call at a time works on it.
//-----------------------------------------------------------------------------
static bool njsResultSet_checkCall(njsAsyncCall *call)
{
    // Runs before any call is queued. When it succeeds the call has a connection reference of its
    // own and the ResultSet holds a statement that no other call is using.
    njsResultSet *resultSet = (njsResultSet*) call->callingObj;

    call->varentaDb = resultSet->conn->varentaDb;
    // stmt is NULL after a close and after a fetch that released it. As _close takes the statement
    // away before it is queued, a call made while the close runs gets this error and not the busy
    // one.
    if (!resultSet->stmt || !resultSet->conn->handle)
        return njsAsyncCall_setError(call, errInvalidResultSet);
    if (resultSet->activeCall)
        return njsAsyncCall_setError(call, errBusyResultSet);
    // The call takes a reference of its own, so the handle stays valid for the worker thread if
    // the connection object lets go of it in the meantime. call->conn is set only once the
    // reference exists.
    if (zelConn_addRef(resultSet->conn->handle) < 0)
        return njsAsyncCall_setErrorDriver(call);
    call->conn = resultSet->conn->handle;
    return true;
}

// the slot that marks the call now working on the object
static njsAsyncCall **njsResultSet_slot(njsAsyncCall *call)
{
    // The address is passed on so that the queueing code can mark and clear the slot; it is the
    // same field njsResultSet_checkCall reads to refuse a second call.
    return &((njsResultSet*) call->callingObj)->activeCall;
}

// lets go of the statement; the column definitions stay for metaData
static void njsResultSet_releaseStmt(njsResultSet *resultSet)
{
    // Clearing the pointer is what makes the ResultSet count as closed: njsResultSet_checkCall
    // refuses further calls and the finalizer does not release the statement again.
    zelStmt_release(resultSet->stmt);
    resultSet->stmt = NULL;
}


//-----------------------------------------------------------------------------
// _getRows(numRows, releaseAfter, releaseWhenDone)
//-----------------------------------------------------------------------------
static bool njsResultSet_prepareVars(njsAsyncCall *call, zelStmt *stmt,
        njsVar *vars, uint32_t numVars, uint32_t numRows, bool *varsDefined)
{
    // A variable is kept when it has at least numRows elements: after a fetch of 100 rows one of
    // 50 reuses it, while one of 200 replaces it.
    for (uint32_t i = 0; i < numVars; i++) {
        njsVar *var = &vars[i];
        if (var->var && var->maxArraySize >= numRows)
            continue;
        // The pointer is cleared right after the release, so if making the new variable fails the
        // record does not keep a released one.
        if (var->var) {
            zelVar_release(var->var);
            var->var = NULL;
        }
        // The LOB sizes belong to the rows of the old variable and are dropped with it.
        free(var->lobSizes);
        var->lobSizes = NULL;
        if (zelConn_newVar(call->conn, var->varType, var->nativeType,
                numRows, var->maxSize, 0, var->objectType, &var->var,
                &var->buffer.data) < 0)
            return njsAsyncCall_setErrorDriver(call);
        // The new size is noted only when the variable exists. The statement still has the old
        // variable defined, so replacing a single one makes the definitions below necessary again.
        var->maxArraySize = numRows;
        *varsDefined = false;
    }
    // When every variable was kept, the statement already fetches into them and the definitions
    // are skipped; this is the usual case from the second round on.
    if (*varsDefined)
        return true;
    // Once one variable changed all columns are defined again, not just the changed one.
    // varsDefined turns true only after the last of them, so a failure midway makes the next fetch
    // repeat them all.
    for (uint32_t i = 0; i < numVars; i++) {
        if (zelStmt_define(stmt, i + 1, vars[i].var) < 0)
            return njsAsyncCall_setErrorDriver(call);
    }
    *varsDefined = true;
    return true;
}

// the column definitions of the cursors the fetched rows hold
static bool njsResultSet_defineCursors(njsAsyncCall *call, njsVar *vars,
        uint32_t numVars, const njsFetchRules *rules)
{
    njsStmtCall *stmtCall = call->stmtCall;

    // A cursor column is described once, from the first cursor found in it that is not null; later
    // fetches see queryVars set and skip it. If all its values in this round are null, the next
    // fetch tries again.
    for (uint32_t i = 0; i < numVars; i++) {
        njsVar *var = &vars[i];
        if (var->varType != ZEL_DB_TYPE_CURSOR || var->queryVars)
            continue;
        for (uint32_t row = 0; row < stmtCall->numRowsFetched; row++) {
            // The fetched rows need not start at element 0: with a bufferRowIndex of 10 and 5 rows
            // fetched, elements 10 to 14 are examined.
            zelData *data =
                    &var->buffer.data[stmtCall->bufferRowIndex + row];
            if (data->isNull)
                continue;
            if (!njsResultSet_defineColumns(call, data->value.asStmt,
                    rules, &var->numQueryVars, &var->queryVars))
                return false;
            // One cursor is enough, as the definitions are kept per column and not per row.
            break;
        }
    }
    return true;
}

// Worker phase of every fetch: variables of numRows elements defined on the
// statement, one fetch, then the column definitions of fetched cursors and
// the sizes of fetched LOBs.
static bool njsResultSet_fetch(njsAsyncCall *call, zelStmt *stmt,
        njsVar *vars, uint32_t numVars, const njsFetchRules *rules,
        bool *varsDefined, int *moreRows)
{
    njsStmtCall *stmtCall = call->stmtCall;

    // The variables must be defined before the fetch, which writes into them. numRows serves as
    // their minimum size, as the fetch array size and as the row limit, so the rows of a fetch fit
    // their buffers.
    if (!njsResultSet_prepareVars(call, stmt, vars, numVars,
            stmtCall->numRows, varsDefined))
        return false;
    if (zelStmt_setFetchArraySize(stmt, stmtCall->numRows) < 0 ||
            zelStmt_fetchRows(stmt, stmtCall->numRows,
                    &stmtCall->bufferRowIndex, &stmtCall->numRowsFetched,
                    moreRows) < 0)
        return njsAsyncCall_setErrorDriver(call);
    if (!njsResultSet_defineCursors(call, vars, numVars, rules))
        return false;
    // Sizes are read only for columns fetched as locators; a LOB fetched as a string or buffer has
    // the native type for bytes and is passed over.
    for (uint32_t i = 0; i < numVars; i++) {
        if (vars[i].nativeType == ZEL_NATIVE_LOB &&
                !njsVar_readLobSizes(call, &vars[i],
                        stmtCall->bufferRowIndex, stmtCall->numRowsFetched))
            return false;
    }
    return true;
}

static bool njsResultSet_getRowsWork(njsAsyncCall *call)
{
    njsResultSet *resultSet = (njsResultSet*) call->callingObj;
    njsStmtCall *stmtCall = call->stmtCall;
    int moreRows = 0;
    bool ok;

    ok = njsResultSet_fetch(call, resultSet->stmt, resultSet->queryVars,
            resultSet->numQueryVars, &resultSet->rules,
            &resultSet->varsDefined, &moreRows);
    // releaseAfter lets the statement go whatever the outcome. releaseWhenDone does so only after
    // a failure or the last round, so with rows left it is kept for the next fetch. The fetched
    // values lie in the column variables, not in the statement, so they can still be read
    // afterwards.
    if (stmtCall->releaseAfter ||
            (stmtCall->releaseWhenDone && (!ok || !moreRows))) {
        njsResultSet_releaseStmt(resultSet);
        stmtCall->released = true;
    }
    return ok;
}


//-----------------------------------------------------------------------------
// njsResultSet_fetchFirstRound()
//   Worker phase of an execute whose rows are all wanted: their first round
// (the fetch array size, or maxRows when smaller) fetched in the same call,
// which saves a query of a few rows a second trip to a worker thread. The
// statement is released when that round was the last. Only columns whose
// values stand alone qualify: cursors, LOBs and objects keep the result set
// they belong to alive and are fetched through it.
//-----------------------------------------------------------------------------
static bool njsResultSet_isPlainColumn(const njsVar *var)
{
    // Goes by the native type, so a LOB column that the fetch rules turned into a string or buffer
    // counts as plain, while one fetched as a locator does not.
    switch (var->nativeType) {
        case ZEL_NATIVE_INT64:
        case ZEL_NATIVE_UINT64:
        case ZEL_NATIVE_FLOAT:
        case ZEL_NATIVE_DOUBLE:
        case ZEL_NATIVE_BYTES:
        case ZEL_NATIVE_BOOLEAN:
        case ZEL_NATIVE_ROWID:
            return true;
    }
    return false;
}

bool njsResultSet_fetchFirstRound(njsAsyncCall *call)
{
    njsStmtCall *stmtCall = call->stmtCall;
    int moreRows = 0;

    // One column that does not qualify skips the early fetch. That is no error: the function
    // returns true with fetchedFirstRound not set and the statement kept, so the rows can be
    // fetched through a result set.
    for (uint32_t i = 0; i < stmtCall->numQueryVars; i++) {
        if (!njsResultSet_isPlainColumn(&stmtCall->queryVars[i]))
            return true;
    }
    // A maxRows of 0 means no limit. With a fetch array size of 100, a maxRows of 20 fetches 20
    // rows, and a maxRows of 0 or 500 fetches 100.
    stmtCall->numRows = stmtCall->rules.fetchArraySize;
    if (stmtCall->maxRows > 0 && stmtCall->maxRows < stmtCall->numRows)
        stmtCall->numRows = stmtCall->maxRows;
    // Has to come before the fetch, because njsResultSet_prepareVars makes a new variable for each
    // column that does not have one of enough elements by then.
    njsSpareVars_adopt(stmtCall->conn, stmtCall->queryVars,
            stmtCall->numQueryVars, stmtCall->numRows);
    if (!njsResultSet_fetch(call, stmtCall->stmt, stmtCall->queryVars,
            stmtCall->numQueryVars, &stmtCall->rules,
            &stmtCall->firstRoundDefined, &moreRows))
        return false;
    // Set only after a successful fetch, so a true result alone does not tell the caller that rows
    // are there; this flag does.
    stmtCall->fetchedFirstRound = true;
    // The pointer is cleared with the release so that nothing later takes the statement for an
    // open one. If rows remain, it stays in the call for the fetches that follow.
    if (!moreRows) {
        zelStmt_release(stmtCall->stmt);
        stmtCall->stmt = NULL;
    }
    return true;
}

// one row as an object: its properties are defined in one call, with the
// column names made once for the whole fetch
static bool njsResultSet_buildObjectRow(njsAsyncCall *call, napi_env env,
        njsResultSet *resultSet, uint32_t index,
        napi_property_descriptor *props, napi_value *row)
{
    // Only the value of each descriptor is replaced; the names set by
    // njsResultSet_getRowsAfterWork stay for every row. index is the position in the variable's
    // buffer, not the number of the row in the result.
    for (uint32_t i = 0; i < resultSet->numQueryVars; i++) {
        njsVar *var = &resultSet->queryVars[i];
        if (!njsVar_getValue(call, env, var, &var->buffer.data[index],
                &resultSet->rules, call->jsCallingObjValue, &props[i].value))
            return false;
    }
    // The new object takes the values over when its properties are defined, so the same
    // descriptors can be filled again for the next row.
    NJS_CHECK_NAPI(env, napi_create_object(env, row))
    NJS_CHECK_NAPI(env, napi_define_properties(env, *row,
            resultSet->numQueryVars, props))
    return true;
}

// one row as an array of the column values in order
static bool njsResultSet_buildArrayRow(njsAsyncCall *call, napi_env env,
        njsResultSet *resultSet, uint32_t index, napi_value *row)
{
    napi_value value;

    NJS_CHECK_NAPI(env, napi_create_array_with_length(env,
            resultSet->numQueryVars, row))
    for (uint32_t i = 0; i < resultSet->numQueryVars; i++) {
        njsVar *var = &resultSet->queryVars[i];
        if (!njsVar_getValue(call, env, var, &var->buffer.data[index],
                &resultSet->rules, call->jsCallingObjValue, &value))
            return false;
        NJS_CHECK_NAPI(env, napi_set_element(env, *row, i, value))
    }
    return true;
}

static bool njsResultSet_getRowsAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    njsResultSet *resultSet = (njsResultSet*) call->callingObj;
    njsStmtCall *stmtCall = call->stmtCall;
    uint32_t numVars = resultSet->numQueryVars;
    napi_property_descriptor *props = NULL;
    bool ok = true;
    napi_value row;

    // Comes first so that none of the early returns below can skip it.
    njsStmtCall_endHold(call);
    if (!njsAsyncCall_getJsValues(call, env))
        return false;
    // Needed before any row is built, since the builders pass on the call's jsCallingObjValue with
    // each value.
    if (resultSet->rules.outFormat == NJS_OUT_FORMAT_OBJECT) {
        // The zeroed descriptors leave the method, getter and setter NULL, which is what makes
        // each a plain value property. Whether props is set also selects the form of the rows
        // below.
        props = (napi_property_descriptor*) calloc(numVars ? numVars : 1,
                sizeof(napi_property_descriptor));
        if (!props)
            return njsError_throw(env, errInsufficientMemory);
        for (uint32_t i = 0; ok && i < numVars; i++) {
            // Makes the property writable, enumerable and configurable, like one set by
            // assignment; with napi_default it would be read-only and missing from Object.keys and
            // JSON.stringify.
            props[i].attributes = napi_default_jsproperty;
            ok = njsUtils_createString(env, resultSet->queryVars[i].name,
                    resultSet->queryVars[i].nameLength, &props[i].name);
        }
    }
    if (ok && napi_create_array_with_length(env, stmtCall->numRowsFetched,
            result) != napi_ok)
        ok = njsError_throwLastNodeApi(env);
    // Every loop and step tests ok instead of returning, so a failure in the middle of the rows
    // still reaches the free of props.
    for (uint32_t r = 0; ok && r < stmtCall->numRowsFetched; r++) {
        uint32_t index = stmtCall->bufferRowIndex + r;
        ok = (props) ?
                njsResultSet_buildObjectRow(call, env, resultSet, index,
                        props, &row) :
                njsResultSet_buildArrayRow(call, env, resultSet, index,
                        &row);
        if (ok && napi_set_element(env, *result, r, row) != napi_ok)
            ok = njsError_throwLastNodeApi(env);
    }
    free(props);
    return ok;
}

// The call both fetch members start with: the row count and the two
// release flags.
static napi_value njsResultSet_queueFetch(napi_env env,
        napi_callback_info info, const char *name,
        njsAsyncAfterWorkFunc afterWork)
{
    njsStmtCall *stmtCall;
    njsAsyncCall *call;
    napi_value args[3];
    bool ok;

    if (!njsAsyncCall_create(env, info, &njsClassDefResultSet, 3,
            njsResultSet_checkCall, args, &call))
        return NULL;
    // Once the call exists, a failure no longer returns from here: it is carried in ok to
    // njsStmtCall_queueHolding, which receives the call in either case.
    stmtCall = njsStmtCall_get(call);
    ok = stmtCall != NULL;
    if (ok) {
        stmtCall->conn = ((njsResultSet*) call->callingObj)->conn;
        ok = njsUtils_getUnsignedIntArg(env, args, 0, &stmtCall->numRows) &&
                njsUtils_checkArgType(env, args, 1, napi_boolean) &&
                njsUtils_checkArgType(env, args, 2, napi_boolean);
    }
    // A fetch of no rows is refused, as numRows is also the number of elements of the variables.
    // The 1 names the first parameter in the message.
    if (ok && stmtCall->numRows == 0)
        ok = njsError_throw(env, errInvalidParameterValue, 1);
    if (ok)
        ok = napi_get_value_bool(env, args[1],
                        &stmtCall->releaseAfter) == napi_ok &&
                napi_get_value_bool(env, args[2],
                        &stmtCall->releaseWhenDone) == napi_ok;
    // _getRows and _getColumns share the worker phase and differ only in afterWork, which turns
    // the same buffers into rows or into columns.
    return njsStmtCall_queueHolding(call, env, njsResultSet_slot(call),
            ok, name, njsResultSet_getRowsWork, afterWork);
}

static napi_value njsResultSet_getRows(napi_env env, napi_callback_info info)
{
    return njsResultSet_queueFetch(env, info, "GetRows",
            njsResultSet_getRowsAfterWork);
}


//-----------------------------------------------------------------------------
// _getColumns(numRows, releaseAfter, releaseWhenDone)
//   The fetched rows column by column, for the package to make rows of in
// JavaScript, which costs far less per value than making them here:
// [numRows, column names (rows as objects) or null, then per column its
// values and the null flags of its numbers or null]. Number columns come as
// one Float64Array (with a Uint8Array of null flags when the rows hold a
// null); the others as arrays of their values.
//-----------------------------------------------------------------------------

// whether a column's values are numbers read straight out of the buffers
static bool njsResultSet_isNumberColumn(const njsVar *var)
{
    // Dates are fetched as doubles too, but must go through njsVar_getValue to become their
    // JavaScript values, so they are told apart by varType: a BINARY_DOUBLE column qualifies, a
    // DATE column, whose varType is TIMESTAMP_LTZ, does not.
    switch (var->nativeType) {
        case ZEL_NATIVE_INT64:
        case ZEL_NATIVE_UINT64:
        case ZEL_NATIVE_FLOAT:
            return true;
        case ZEL_NATIVE_DOUBLE:
            return var->varType < ZEL_DB_TYPE_DATE ||
                    var->varType > ZEL_DB_TYPE_TIMESTAMP_LTZ;
    }
    return false;
}

// The arrays of a round: a few elements are set one by one; more are made
// by one call of Array.of(...values) instead of one call per element, up
// to the count the stack comfortably takes as arguments, beyond which they
// are set one by one again. Array.of is looked up at its first use.
#define NJS_MIN_ARRAY_OF_ARGS 4
#define NJS_MAX_ARRAY_OF_ARGS 8192

// Keeps the looked-up Array class and its "of" function for the arrays of one round. These are
// handles, valid only within the current callback's scope, so the record must not outlive it. An
// arrayOf of NULL means that the lookup has not been made.
struct njsArrayMaker {
    napi_value arrayClass;
    napi_value arrayOf;
};

static bool njsResultSet_makeArray(napi_env env, njsArrayMaker *maker,
        size_t count, const napi_value *values, napi_value *result)
{
    // Both limits are inclusive: 3 values are set one by one, 4 to 8192 go through a single call,
    // and 8193 are set one by one again.
    if (count >= NJS_MIN_ARRAY_OF_ARGS && count <= NJS_MAX_ARRAY_OF_ARGS) {
        if (!maker->arrayOf) {
            napi_value global;
            NJS_CHECK_NAPI(env, napi_get_global(env, &global))
            NJS_CHECK_NAPI(env, napi_get_named_property(env, global, "Array",
                    &maker->arrayClass))
            NJS_CHECK_NAPI(env, napi_get_named_property(env,
                    maker->arrayClass, "of", &maker->arrayOf))
        }
        // The Array class is passed as "this" because Array.of uses it as the constructor of the
        // new array.
        NJS_CHECK_NAPI(env, napi_call_function(env, maker->arrayClass,
                maker->arrayOf, count, values, result))
        return true;
    }
    NJS_CHECK_NAPI(env, napi_create_array_with_length(env, count, result))
    for (size_t i = 0; i < count; i++)
        NJS_CHECK_NAPI(env, napi_set_element(env, *result, (uint32_t) i,
                values[i]))
    return true;
}

static bool njsResultSet_buildNumberColumn(napi_env env, const njsVar *var,
        const zelData *data, uint32_t numRows, napi_value *values,
        napi_value *nulls)
{
    napi_value buffer;
    uint8_t *flags = NULL;
    double *numbers;
    uint32_t numNulls = 0;

    // numbers points straight into the memory of the ArrayBuffer, so the loop below fills the
    // JavaScript array without a call per value.
    NJS_CHECK_NAPI(env, napi_create_arraybuffer(env,
            numRows * sizeof(double), (void**) &numbers, &buffer))
    NJS_CHECK_NAPI(env, napi_create_typedarray(env, napi_float64_array,
            numRows, buffer, 0, values))
    for (uint32_t r = 0; r < numRows; r++) {
        const zelData *value = &data[r];
        if (value->isNull) {
            // A null is stored as 0 and can be told from a real 0 only by its flag: the values 5,
            // null, 7 give the numbers 5, 0, 7 and the flags 0, 1, 0.
            numbers[r] = 0;
            numNulls++;
            continue;
        }
        switch (var->nativeType) {
            case ZEL_NATIVE_INT64:
                // A double holds whole numbers exactly up to 2 to the power of 53; beyond that the
                // value is rounded, so 9007199254740993 becomes 9007199254740992.
                numbers[r] = (double) value->value.asInt64;
                break;
            case ZEL_NATIVE_UINT64:
                numbers[r] = (double) value->value.asUint64;
                break;
            case ZEL_NATIVE_FLOAT:
                numbers[r] = value->value.asFloat;
                break;
            // Only the native double is left here, as the caller sends just the four kinds that
            // njsResultSet_isNumberColumn accepts.
            default:
                numbers[r] = value->value.asDouble;
                break;
        }
    }
    // Without a null in these rows the flags are not made at all and JavaScript gets null in their
    // place. This is decided anew for each round, so a column may have flags in one round and none
    // in the next.
    if (numNulls == 0)
        return njsUtils_createNull(env, nulls);
    NJS_CHECK_NAPI(env, napi_create_arraybuffer(env, numRows,
            (void**) &flags, &buffer))
    NJS_CHECK_NAPI(env, napi_create_typedarray(env, napi_uint8_array,
            numRows, buffer, 0, nulls))
    for (uint32_t r = 0; r < numRows; r++)
        flags[r] = data[r].isNull ? 1 : 0;
    return true;
}

// the columns of the rows the call fetched for a result set
bool njsResultSet_buildColumns(njsAsyncCall *call, napi_env env,
        njsVar *queryVars, uint32_t numVars, const njsFetchRules *rules,
        napi_value *result)
{
    njsStmtCall *stmtCall = call->stmtCall;
    uint32_t numRows = stmtCall->numRowsFetched;
    // Two leading parts, then a pair per column: 3 columns make 8 parts, with the values at 2, 4
    // and 6 and the null flags at 3, 5 and 7.
    size_t numParts = 2 + 2 * (size_t) numVars;
    njsArrayMaker maker = { NULL, NULL };
    napi_value *parts, *scratch;
    bool ok = true;

    parts = (napi_value*) calloc(numParts, sizeof(napi_value));
    // The scratch array first holds the column names and then, for one column after another, its
    // values, so it needs room for the larger of the two counts. The extra element keeps the size
    // above 0 when there are neither rows nor columns.
    scratch = (napi_value*) calloc((numRows > numVars ? numRows : numVars) + 1,
            sizeof(napi_value));
    if (!parts || !scratch) {
        // Either allocation may be the one that failed; free ignores a NULL pointer, so both can
        // be passed.
        free(parts);
        free(scratch);
        return njsError_throw(env, errInsufficientMemory);
    }
    ok = njsUtils_createUnsignedInt(env, numRows, &parts[0]);
    if (ok && rules->outFormat == NJS_OUT_FORMAT_OBJECT) {
        for (uint32_t i = 0; ok && i < numVars; i++)
            ok = njsUtils_createString(env, queryVars[i].name,
                    queryVars[i].nameLength, &scratch[i]);
        ok = ok && njsResultSet_makeArray(env, &maker, numVars, scratch,
                &parts[1]);
    } else if (ok) {
        ok = njsUtils_createNull(env, &parts[1]);
    }
    for (uint32_t i = 0; ok && i < numVars; i++) {
        njsVar *var = &queryVars[i];
        // Points at the first row of this fetch, so the loops below and
        // njsResultSet_buildNumberColumn can count rows from 0.
        zelData *data = &var->buffer.data[stmtCall->bufferRowIndex];
        napi_value *values = &parts[2 + 2 * i], *nulls = values + 1;
        if (njsResultSet_isNumberColumn(var)) {
            ok = njsResultSet_buildNumberColumn(env, var, data, numRows,
                    values, nulls);
            // This skips only the value loop below; a failure of the number column is held in ok,
            // which ends the outer loop.
            continue;
        }
        // The values of the column before are simply overwritten, since its array has already been
        // made from them. With no rows the column becomes an empty array.
        for (uint32_t r = 0; ok && r < numRows; r++)
            ok = njsVar_getValue(call, env, var, &data[r], rules,
                    call->jsCallingObjValue, &scratch[r]);
        ok = ok && njsResultSet_makeArray(env, &maker, numRows, scratch,
                values) && njsUtils_createNull(env, nulls);
    }
    if (ok)
        ok = njsResultSet_makeArray(env, &maker, numParts, parts, result);
    // Only the memory of the two arrays is freed; the JavaScript values in them belong to the
    // handle scope, and result keeps those it contains.
    free(parts);
    free(scratch);
    return ok;
}

static bool njsResultSet_getColumnsAfterWork(njsAsyncCall *call,
        napi_env env, napi_value *result)
{
    njsResultSet *resultSet = (njsResultSet*) call->callingObj;

    // Done before the columns are built, so it happens even if building them fails.
    njsStmtCall_endHold(call);
    return njsAsyncCall_getJsValues(call, env) &&
            njsResultSet_buildColumns(call, env, resultSet->queryVars,
                    resultSet->numQueryVars, &resultSet->rules, result);
}

static napi_value njsResultSet_getColumns(napi_env env,
        napi_callback_info info)
{
    return njsResultSet_queueFetch(env, info, "GetColumns",
            njsResultSet_getColumnsAfterWork);
}


//-----------------------------------------------------------------------------
// _close()
//   The statement moves into the call; a failed close puts it back.
//-----------------------------------------------------------------------------
static bool njsResultSet_closeWork(njsAsyncCall *call)
{
    // Works on the statement in the call, as the result set gave it up before the call was queued.
    if (zelStmt_close(call->stmtCall->stmt) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static bool njsResultSet_closeAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    (void) env;
    (void) result;
    // Nothing is put back after a successful close: the stmt of the result set stays NULL, so
    // every later fetch or close is refused as invalid.
    njsStmtCall_endHold(call);
    return true;
}

static void njsResultSet_closeFailed(njsAsyncCall *call)
{
    njsResultSet *resultSet = (njsResultSet*) call->callingObj;

    // The result set gets the statement back, so it can be used or closed again. The call's
    // pointer is cleared before the hold ends, so that just one of the two owns the statement.
    resultSet->stmt = call->stmtCall->stmt;
    call->stmtCall->stmt = NULL;
    njsStmtCall_endHold(call);
}

static napi_value njsResultSet_close(napi_env env, napi_callback_info info)
{
    njsResultSet *resultSet;
    njsStmtCall *stmtCall;
    njsAsyncCall *call;

    if (!njsAsyncCall_create(env, info, &njsClassDefResultSet, 0,
            njsResultSet_checkCall, NULL, &call))
        return NULL;
    resultSet = (njsResultSet*) call->callingObj;
    stmtCall = njsStmtCall_get(call);
    // The statement moves on the JavaScript thread, before the work is queued, so no other call
    // can start on it. The failure routine that undoes the move is set along with it; without a
    // stmtCall neither happens and the result set keeps its statement.
    if (stmtCall) {
        stmtCall->stmt = resultSet->stmt;
        resultSet->stmt = NULL;
        call->failureRoutine = njsResultSet_closeFailed;
    }
    return njsStmtCall_queueHolding(call, env, njsResultSet_slot(call),
            stmtCall != NULL, "Close",
            njsResultSet_closeWork, njsResultSet_closeAfterWork);
}


//-----------------------------------------------------------------------------
// properties
//-----------------------------------------------------------------------------
static napi_value njsResultSet_getMetaData(napi_env env,
        napi_callback_info info)
{
    njsResultSet *resultSet;
    napi_value thisArg, result;

    // Reads only the column records and the rules, not the statement, and does not go through
    // njsResultSet_checkCall. The metadata can therefore be read after the result set is closed.
    if (!njsMember_readArgs(env, info, &njsClassDefResultSet, 0, NULL,
            &thisArg, (void**) &resultSet) ||
            !njsResultSet_buildMetaData(env, resultSet->queryVars,
                    resultSet->numQueryVars,
                    resultSet->rules.extendedMetaData, &result))
        return NULL;
    return result;
}

// Lists the positions, from 0, of the columns that hold cursors: for a NUMBER column followed by
// two cursors the result is [1, 2]. Without a cursor it is an empty array, not null.
static bool njsResultSet_cursorIndices(napi_env env,
        const njsResultSet *resultSet, napi_value *result)
{
    napi_value index;
    uint32_t count = 0;

    NJS_CHECK_NAPI(env, napi_create_array(env, result))
    for (uint32_t i = 0; i < resultSet->numQueryVars; i++) {
        if (resultSet->queryVars[i].varType != ZEL_DB_TYPE_CURSOR)
            continue;
        NJS_CHECK_NAPI(env, napi_create_uint32(env, i, &index))
        NJS_CHECK_NAPI(env, napi_set_element(env, *result, count++, index))
    }
    return true;
}

static napi_value njsResultSet_getNestedCursorIndices(napi_env env,
        napi_callback_info info)
{
    njsResultSet *resultSet;
    napi_value thisArg, result;

    if (!njsMember_readArgs(env, info, &njsClassDefResultSet, 0, NULL,
            &thisArg, (void**) &resultSet) ||
            !njsResultSet_cursorIndices(env, resultSet, &result))
        return NULL;
    return result;
}

static napi_value njsResultSet_getFetchArraySize(napi_env env,
        napi_callback_info info)
{
    njsResultSet *resultSet;
    napi_value thisArg, result;

    // The size comes from the copy of the rules that the result set made for itself when it was
    // created, so it is available after a close as well.
    if (!njsMember_readArgs(env, info, &njsClassDefResultSet, 0, NULL,
            &thisArg, (void**) &resultSet) ||
            !njsUtils_createUnsignedInt(env, resultSet->rules.fetchArraySize,
                    &result))
        return NULL;
    return result;
}

// The table is handed to the class definition without a count, so the last entry, all NULL, has to
// stay at the end, and new members go before it.
static const napi_property_descriptor njsClassProperties[] = {
    { "_getRows", NULL, njsResultSet_getRows, NULL, NULL, NULL,
            napi_default, NULL },
    { "_getColumns", NULL, njsResultSet_getColumns, NULL, NULL, NULL,
            napi_default, NULL },
    { "_close", NULL, njsResultSet_close, NULL, NULL, NULL, napi_default,
            NULL },
    { "metaData", NULL, NULL, njsResultSet_getMetaData, NULL, NULL,
            napi_default, NULL },
    { "_nestedCursorIndices", NULL, NULL,
            njsResultSet_getNestedCursorIndices, NULL, NULL, napi_default,
            NULL },
    { "_fetchArraySize", NULL, NULL, njsResultSet_getFetchArraySize, NULL,
            NULL, napi_default, NULL },
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};


//-----------------------------------------------------------------------------
// njsResultSet_finalize()
//   Releases the statement, if the result set still holds it, and the
// column variables.
//-----------------------------------------------------------------------------
static void njsResultSet_finalize(napi_env env, void *record, void *hint)
{
    njsResultSet *resultSet = (njsResultSet*) record;

    (void) env;
    (void) hint;
    // The statement is already gone after a close or after a fetch that released it. The column
    // variables live until here in either case, because metaData still reads them.
    if (resultSet->stmt)
        njsResultSet_releaseStmt(resultSet);
    njsVar_freeArray(resultSet->queryVars, resultSet->numQueryVars);
    njsFetchRules_free(&resultSet->rules);
    free(resultSet);
}

const njsClassSpec njsClassDefResultSet = {
    "ResultSet", sizeof(njsResultSet), njsResultSet_finalize,
    njsClassProperties, NULL, false, NJS_TYPE_TAG(10), errInvalidResultSet
};
