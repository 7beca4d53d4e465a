// Bind variables: reading the binds of an execute from JavaScript values and
// bind objects, inferring their types, creating their driver variables and
// moving the values into them.
#include <stdlib.h>
#include <string.h>

#include "njsDbObject.h"
#include "njsJson.h"

// what kind of JavaScript value a bind value is
enum njsValueKind {
    // Undefined is classed as null too, so a row of executeMany that is too short or lacks a named
    // property binds a database NULL for that value instead of raising an error.
    njsValueNull,
    njsValueString,
    njsValueNumber,
    njsValueBoolean,
    njsValueDate,
    njsValueBuffer,
    njsValueArray,
    njsValueResultSet,
    njsValueLob,
    njsValueDbObject,
    // Functions, symbols and bigints land here along with plain objects. In an execute, this is
    // the kind that sends a value on to njsVar_readBindObject.
    njsValueOther
};

// a text shorter than this is read without a heap copy
#define NJS_SHORT_TEXT_SIZE 256

//-----------------------------------------------------------------------------
// njsVar_freeArray()
//   Releases the driver variables of an array of variable records and frees
// it.
//-----------------------------------------------------------------------------
void njsVar_freeArray(njsVar *vars, uint32_t numVars)
{
    // A null array is accepted. This also ends the recursion below, since a record without nested
    // query variables holds a null queryVars.
    if (!vars)
        return;
    for (uint32_t i = 0; i < numVars; i++) {
        njsVar *var = &vars[i];
        // The arrays are made with calloc, so a pointer that was not filled yet is null. That is
        // what lets a partly built array be passed here: free accepts null and the driver handles
        // are tested before their release.
        free(var->name);
        if (var->var)
            zelVar_release(var->var);
        free(var->returnBuffers);
        free(var->lobSizes);
        // The nested query variables are an array of the same record type owned by this record, so
        // they are released by the same function before the record itself goes.
        njsVar_freeArray(var->queryVars, var->numQueryVars);
        if (var->objectType)
            zelObjectType_release(var->objectType);
    }
    free(vars);
}


//-----------------------------------------------------------------------------
// njsVar_copyDefinitions()
//   Copies the column definitions of a cursor (names, types and sizes, no
// driver variables) for a new result set.
//-----------------------------------------------------------------------------
bool njsVar_copyDefinitions(const njsVar *source, uint32_t numVars,
        njsVar **target)
{
    njsVar *vars;

    // At least one record is requested, because calloc may return null for zero bytes and that
    // would be mistaken for running out of memory.
    vars = (njsVar*) calloc(numVars ? numVars : 1, sizeof(njsVar));
    if (!vars)
        return false;
    for (uint32_t i = 0; i < numVars; i++) {
        // The plain struct copy brings over type, sizes and flags, but also the pointers the
        // source owns. The resets below clear those pointers; without them both arrays would
        // release the same variable and free the same buffers.
        vars[i] = source[i];
        vars[i].var = NULL;
        vars[i].buffer.data = NULL;
        vars[i].buffer.numElements = 0;
        vars[i].numReturnBuffers = 0;
        vars[i].returnBuffers = NULL;
        vars[i].lobSizes = NULL;
        vars[i].numQueryVars = 0;
        vars[i].queryVars = NULL;
        vars[i].maxArraySize = 0;
        // The name gets its own memory because njsVar_freeArray frees it with the record. One
        // extra byte holds the terminator: a name of length 4 takes 5 bytes, with the zero written
        // at index 4.
        vars[i].name = (char*) malloc(source[i].nameLength + 1);
        // The copied objectType pointer needs a reference of its own, since njsVar_freeArray
        // releases one for each array that holds it. The reference is taken only after the name
        // was allocated, so a failure of either step means that this record holds no reference.
        if (!vars[i].name || (vars[i].objectType &&
                zelObjectType_addRef(vars[i].objectType) < 0)) {
            // Cleared so that the cleanup does not release a reference that was not taken. The
            // count i + 1 then includes the current record, whose name may already be allocated,
            // and leaves out the untouched ones after it.
            vars[i].objectType = NULL;
            njsVar_freeArray(vars, i + 1);
            return false;
        }
        memcpy(vars[i].name, source[i].name, source[i].nameLength);
        vars[i].name[source[i].nameLength] = '\0';
    }
    *target = vars;
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_getKind()
//   Classifies a bind value; plain objects and functions are "other" (a
// bind object at the top level).
//-----------------------------------------------------------------------------
static bool njsVar_getKind(njsAsyncCall *call, napi_env env,
        napi_value value, njsValueKind *kind)
{
    bool isArray, isBuffer, isDate, isResultSet, isLob, isDbObject;
    napi_valuetype valueType;

    // The type settles null, strings, numbers and booleans at once. Only real objects go on to the
    // tests below, and the first test that matches decides the kind.
    NJS_CHECK_NAPI(env, napi_typeof(env, value, &valueType))
    switch (valueType) {
        case napi_undefined:
        case napi_null:
            *kind = njsValueNull;
            return true;
        case napi_string:
            *kind = njsValueString;
            return true;
        case napi_number:
            *kind = njsValueNumber;
            return true;
        case napi_boolean:
            *kind = njsValueBoolean;
            return true;
        case napi_object:
            break;
        default:
            *kind = njsValueOther;
            return true;
    }
    NJS_CHECK_NAPI(env, napi_is_array(env, value, &isArray))
    if (isArray) {
        *kind = njsValueArray;
        return true;
    }
    NJS_CHECK_NAPI(env, napi_is_buffer(env, value, &isBuffer))
    if (isBuffer) {
        *kind = njsValueBuffer;
        return true;
    }
    if (!njsUtils_isDate(env, call, value, &isDate))
        return false;
    if (isDate) {
        *kind = njsValueDate;
        return true;
    }
    // The constructors come from the call. Since instanceof follows the prototype chain, an
    // instance of a class derived from the base database object class is recognized as a database
    // object as well.
    NJS_CHECK_NAPI(env, napi_instanceof(env, value,
            call->jsResultSetConstructor, &isResultSet))
    NJS_CHECK_NAPI(env, napi_instanceof(env, value, call->jsLobConstructor,
            &isLob))
    NJS_CHECK_NAPI(env, napi_instanceof(env, value,
            call->jsBaseDbObjectConstructor, &isDbObject))
    *kind = (isResultSet) ? njsValueResultSet :
            (isLob) ? njsValueLob :
            (isDbObject) ? njsValueDbObject : njsValueOther;
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_inferScalar()
//   The database type and size a single value implies; false with no error
// set for a value that implies nothing.
//-----------------------------------------------------------------------------
static bool njsVar_inferScalar(napi_env env, napi_value value,
        njsValueKind kind, uint32_t *type, uint32_t *size, bool *known)
{
    size_t length;
    njsLob *lob;
    void *data;

    *known = true;
    *size = 0;
    // The outcome has two parts: the return value is false only when a call failed, while a value
    // that implies no type returns true with known set to false. Callers must test both before
    // they use type and size.
    switch (kind) {
        // A null still needs a type that the driver can create a variable for, so it stands for
        // the smallest text. Callers that have better information, such as other elements or rows,
        // skip nulls before they get here.
        case njsValueNull:
            *type = ZEL_DB_TYPE_VARCHAR;
            *size = 1;
            break;
        case njsValueString:
            // With a null buffer the call only measures. The length is in UTF-8 bytes without the
            // terminator, not in characters, so a string of three "é" gives a size of 6.
            NJS_CHECK_NAPI(env, napi_get_value_string_utf8(env, value, NULL,
                    0, &length))
            *type = ZEL_DB_TYPE_VARCHAR;
            *size = (uint32_t) length;
            break;
        case njsValueNumber:
            *type = ZEL_DB_TYPE_NUMBER;
            break;
        case njsValueBoolean:
            *type = ZEL_DB_TYPE_BOOLEAN;
            break;
        case njsValueDate:
            *type = ZEL_DB_TYPE_TIMESTAMP_LTZ;
            break;
        case njsValueBuffer:
            NJS_CHECK_NAPI(env, napi_get_buffer_info(env, value, &data,
                    &length))
            *type = ZEL_DB_TYPE_RAW;
            *size = (uint32_t) length;
            break;
        case njsValueResultSet:
            *type = ZEL_DB_TYPE_CURSOR;
            break;
        // The type is the one recorded in the Lob object, so character and binary LOBs are told
        // apart here. Whether the LOB is still usable is not tested until njsVar_setLob binds it.
        case njsValueLob:
            if (!njsClassSpec_unwrap(env, &njsClassDefLob, value,
                    (void**) &lob))
                return false;
            *type = lob->dbType;
            break;
        case njsValueDbObject:
            *type = ZEL_DB_TYPE_OBJECT;
            break;
        // Arrays and plain objects imply nothing by themselves; njsVar_inferType decides whether
        // that is an error.
        default:
            *known = false;
            break;
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_inferType()
//   The type and size of a bind value. An array takes the type of its first
// element that is not null and the size of its largest element. A value
// that implies no type keeps the type already known, else fails.
//-----------------------------------------------------------------------------
static bool njsVar_inferType(njsAsyncCall *call, napi_env env,
        napi_value value, bool descend, uint32_t *type, uint32_t *size)
{
    uint32_t elementType, elementSize, length;
    bool known, typeFound = false;
    njsValueKind kind = njsValueOther;
    napi_value element;

    if (!njsVar_getKind(call, env, value, &kind))
        return false;
    // An execute passes descend as true, because an array there may be an array bind. executeMany
    // passes false: an array inside a row is one value, which falls through to the scalar path and
    // implies no type.
    if (kind == njsValueArray && descend) {
        NJS_CHECK_NAPI(env, napi_get_array_length(env, value, &length))
        *size = 0;
        for (uint32_t i = 0; i < length; i++) {
            NJS_CHECK_NAPI(env, napi_get_element(env, value, i, &element))
            if (!njsVar_getKind(call, env, element, &kind))
                return false;
            // Nulls are left out so that a leading null does not turn an array of numbers into an
            // array of texts.
            if (kind == njsValueNull)
                continue;
            if (!njsVar_inferScalar(env, element, kind, &elementType,
                    &elementSize, &known))
                return false;
            // The type is fixed by the first element that has one, but the size goes on growing
            // over the later ones. For [null, 5, "abcd"] the result is NUMBER with size 4; the
            // string at index 2 is then refused by njsVar_setValue.
            if (known && !typeFound) {
                *type = elementType;
                typeFound = true;
            }
            if (known && elementSize > *size)
                *size = elementSize;
        }
        // An empty array, or one of nulls alone, has nothing to infer from and becomes VARCHAR,
        // unless the caller passed in a type it already knew. The size is kept at 1 or more.
        if (!typeFound && *type == 0)
            *type = ZEL_DB_TYPE_VARCHAR;
        if (*size == 0)
            *size = 1;
        return true;
    }
    if (!njsVar_inferScalar(env, value, kind, &elementType, &elementSize,
            &known))
        return false;
    if (!known) {
        // A known type, for instance JSON with a plain object as its value, makes the value
        // acceptable here. Type and size then stay as the caller set them, so the caller must
        // initialize size.
        if (*type != 0)
            return true;
        return njsAsyncCall_setError(call, errInvalidBindDataType, 2);
    }
    *type = elementType;
    *size = elementSize;
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_create()
//   Creates the driver variable of a bind from its type, sizes and
// array-ness.
//-----------------------------------------------------------------------------
static bool njsVar_create(njsAsyncCall *call, njsVar *var, uint32_t numIters)
{
    // A scalar bind needs one element per iteration: 1 for an execute, the number of rows for
    // executeMany. An array bind keeps the capacity that njsVar_readBind worked out.
    if (!var->isArray)
        var->maxArraySize = numIters;
    // No type is known when a column of executeMany was null in every row, because the inference
    // skips nulls. A one-byte VARCHAR is enough to carry those nulls.
    if (var->varType == 0) {
        var->varType = ZEL_DB_TYPE_VARCHAR;
        if (var->maxSize == 0)
            var->maxSize = 1;
    }
    // only texts and raw values take their size from the bind
    if (var->maxSize == 0 && var->bindDir != NJS_BIND_IN &&
            ((var->varType >= ZEL_DB_TYPE_VARCHAR &&
            var->varType <= ZEL_DB_TYPE_NCHAR) ||
            var->varType == ZEL_DB_TYPE_RAW))
        return njsAsyncCall_setError(call, errInvalidPropertyValueInParam,
                "maxSize", 1);
    // The native type decides which member of an element's value is used, and njsVar_setValue
    // relies on that choice. Dates and timestamps share the double with NUMBER and BINARY_DOUBLE,
    // so the native type alone does not tell a date from a number.
    switch (var->varType) {
        case ZEL_DB_TYPE_VARCHAR:
        case ZEL_DB_TYPE_NVARCHAR:
        case ZEL_DB_TYPE_CHAR:
        case ZEL_DB_TYPE_NCHAR:
        case ZEL_DB_TYPE_RAW:
            var->nativeType = ZEL_NATIVE_BYTES;
            // an empty text still needs room for its element
            if (var->maxSize == 0)
                var->maxSize = 1;
            break;
        case ZEL_DB_TYPE_BINARY_FLOAT:
            var->nativeType = ZEL_NATIVE_FLOAT;
            break;
        case ZEL_DB_TYPE_BINARY_DOUBLE:
        case ZEL_DB_TYPE_NUMBER:
        case ZEL_DB_TYPE_DATE:
        case ZEL_DB_TYPE_TIMESTAMP:
        case ZEL_DB_TYPE_TIMESTAMP_TZ:
        case ZEL_DB_TYPE_TIMESTAMP_LTZ:
            var->nativeType = ZEL_NATIVE_DOUBLE;
            break;
        case ZEL_DB_TYPE_CLOB:
        case ZEL_DB_TYPE_NCLOB:
        case ZEL_DB_TYPE_BLOB:
            var->nativeType = ZEL_NATIVE_LOB;
            break;
        case ZEL_DB_TYPE_CURSOR:
            var->nativeType = ZEL_NATIVE_STMT;
            break;
        case ZEL_DB_TYPE_BOOLEAN:
            var->nativeType = ZEL_NATIVE_BOOLEAN;
            break;
        case ZEL_DB_TYPE_OBJECT:
            // an object bind needs its type: a class, a type name or a
            // database object as its value
            if (!var->objectTypeRecord)
                return njsAsyncCall_setError(call, errInvalidBindDataType, 2);
            var->nativeType = ZEL_NATIVE_OBJECT;
            break;
        case ZEL_DB_TYPE_JSON:
            var->nativeType = ZEL_NATIVE_JSON;
            break;
        default:
            return njsAsyncCall_setError(call, errInvalidBindDataType, 2);
    }
    // The type is recorded as the database type too before the driver is called.
    var->dbType = var->varType;
    // This call fills both var->var and var->buffer.data, through which njsVar_setValue writes the
    // elements directly. Type, sizes and array flag must therefore be final by now, and no value
    // can be moved before this has succeeded.
    if (zelConn_newVar(call->conn, var->varType, var->nativeType,
            var->maxArraySize, var->maxSize, var->isArray,
            (var->objectTypeRecord) ? var->objectTypeRecord->objectType :
                    NULL, &var->var, &var->buffer.data) < 0)
        return njsAsyncCall_setErrorDriver(call);
    njsStmtCall *stmtCall = call->stmtCall;
    if (var->varType == ZEL_DB_TYPE_CURSOR &&
            stmtCall->rules.prefetchRows != 2) {
        // The elements of a new cursor variable already hold their statements, so the prefetch
        // setting can be applied to each of them here.
        for (uint32_t i = 0; i < var->maxArraySize; i++) {
            if (zelStmt_setPrefetchRows(var->buffer.data[i].value.asStmt,
                    stmtCall->rules.prefetchRows) < 0)
                return njsAsyncCall_setErrorDriver(call);
        }
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_setText()
//   Moves a string or the bytes of a Buffer into an element. Short strings
// are read into the stack.
//-----------------------------------------------------------------------------
static bool njsVar_setText(njsAsyncCall *call, napi_env env, njsVar *var,
        uint32_t index, napi_value value, njsValueKind kind, bool checkSize)
{
    char shortText[NJS_SHORT_TEXT_SIZE], *text = shortText;
    size_t length;
    void *data;
    bool ok;

    // The bytes of a Buffer are used where they are. From here on text points into memory that
    // JavaScript owns, which is why the end of the function must not free it.
    if (kind == njsValueBuffer) {
        NJS_CHECK_NAPI(env, napi_get_buffer_info(env, value, &data, &length))
        text = (char*) data;
    } else {
        // one read into the stack suffices unless the string may have been
        // cut short there (a cut ends on a whole character, so within the
        // last 4 bytes)
        NJS_CHECK_NAPI(env, napi_get_value_string_utf8(env, value, shortText,
                sizeof(shortText), &length))
        if (length + 4 >= sizeof(shortText)) {
            // The first read stores at most 255 bytes and a terminator. A result of 251 or less is
            // therefore the whole string, while 252 to 255 may be a cut one, so the real length is
            // measured. A string of 300 ASCII characters first reads as 255, is measured as 300
            // and gets 301 bytes of heap; one of 253 still fits the stack and is just read again.
            NJS_CHECK_NAPI(env, napi_get_value_string_utf8(env, value, NULL,
                    0, &length))
            if (length >= sizeof(shortText)) {
                text = (char*) malloc(length + 1);
                if (!text)
                    return njsAsyncCall_setError(call,
                            errInsufficientMemory);
            }
            // The status is tested by hand here, because a heap copy may exist by now and has to
            // be freed before the error is raised.
            if (napi_get_value_string_utf8(env, value, text, length + 1,
                    &length) != napi_ok) {
                if (text != shortText)
                    free(text);
                return njsError_throwLastNodeApi(env);
            }
        }
    }
    // The size test is asked for by executeMany alone, where index is the row. The message can
    // then name the row together with the allowed and the actual length in bytes.
    if (checkSize && length > var->maxSize) {
        ok = njsAsyncCall_setError(call, errMaxSizeTooSmall, var->maxSize,
                (uint32_t) length, index);
    } else {
        // The driver call takes the length explicitly, so a text or Buffer with zero bytes inside
        // is passed on whole.
        ok = (zelVar_setFromBytes(var->var, index, text,
                (uint32_t) length) == 0);
        if (!ok)
            njsAsyncCall_setErrorDriver(call);
    }
    // Both outcomes above arrive here, so the heap copy is freed whether the value was set,
    // refused as too long or rejected by the driver.
    if (text != shortText && kind != njsValueBuffer)
        free(text);
    return ok;
}


//-----------------------------------------------------------------------------
// njsVar_setLob()
//   Binds the LOB of a Lob object, which must be valid and not in use by
// another call. An in-out bind works on a copy, so the Lob keeps its own
// value.
//-----------------------------------------------------------------------------
static bool njsVar_setLob(njsAsyncCall *call, napi_env env, njsVar *var,
        uint32_t index, napi_value value)
{
    zelLob *copy = NULL;
    njsLob *lob;
    int status;

    if (!njsClassSpec_unwrap(env, &njsClassDefLob, value, (void**) &lob))
        return false;
    if (!lob->lob)
        return njsAsyncCall_setError(call, errInvalidLob);
    if (lob->activeCall)
        return njsAsyncCall_setError(call, errBusyLob);
    if (var->bindDir == NJS_BIND_INOUT) {
        if (zelLob_copy(lob->lob, &copy) < 0)
            return njsAsyncCall_setErrorDriver(call);
        status = zelVar_setFromLob(var->var, index, copy);
        // The reference made by the copy is dropped whether or not the variable accepted it; the
        // status is looked at afterwards, so the failure path does not leak the copy.
        zelLob_release(copy);
    } else {
        status = zelVar_setFromLob(var->var, index, lob->lob);
    }
    if (status < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_setCursor()
//   Binds the statement of a ResultSet, which must still be open on an open
// connection and not in use by another call. The variable takes a
// reference of its own, so the ResultSet keeps its statement.
//-----------------------------------------------------------------------------
static bool njsVar_setCursor(njsAsyncCall *call, napi_env env, njsVar *var,
        uint32_t index, napi_value value)
{
    njsResultSet *resultSet;

    if (!njsClassSpec_unwrap(env, &njsClassDefResultSet, value,
            (void**) &resultSet))
        return false;
    if (!resultSet->stmt || !resultSet->conn->handle)
        return njsAsyncCall_setError(call, errInvalidResultSet);
    if (resultSet->activeCall)
        return njsAsyncCall_setError(call, errBusyResultSet);
    if (zelVar_setFromStmt(var->var, index, resultSet->stmt) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_setObject()
//   Binds a database object; any other value becomes an instance of the
// bind's class first, made from the value. The bind's class becomes the
// object's, so that out values come back as that class.
//-----------------------------------------------------------------------------
static bool njsVar_setObject(njsAsyncCall *call, napi_env env, njsVar *var,
        uint32_t index, napi_value value, njsValueKind kind)
{
    njsBaseDbObject *object;

    // The new instance replaces value, so both paths continue with a database object. The class
    // used for the conversion is present, because njsVar_create refuses an object variable without
    // one.
    if (kind != njsValueDbObject && !njsDbObject_fromPlainValue(env,
            var->objectTypeRecord, value, &value))
        return false;
    if (!njsBaseDbObject_getInstance(env, value, &object))
        return false;
    if (zelVar_setFromObject(var->var, index, object->handle) < 0)
        return njsAsyncCall_setErrorDriver(call);
    var->objectTypeRecord = object->type;
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_setValue()
//   Moves one JavaScript value into element index of a variable. element is
// the position within an array bind, or -1 for a scalar, and only names the
// element in the mismatch message.
//-----------------------------------------------------------------------------
static bool njsVar_setValue(njsAsyncCall *call, napi_env env, njsVar *var,
        uint32_t index, int32_t element, napi_value value, bool checkSize)
{
    // This is the driver's own element for the index, so numbers, booleans and dates are stored by
    // plain assignment. Texts, LOBs, cursors and objects go through the driver's setter functions
    // instead.
    zelData *data = &var->buffer.data[index];
    njsValueKind kind = njsValueOther;
    double number;
    bool flag;

    if (!njsVar_getKind(call, env, value, &kind))
        return false;
    data->isNull = 0;
    // A JSON variable takes every kind of value except null, so this comes before the switch with
    // its type checks. Null goes on to the switch and is bound as a database NULL, not as a JSON
    // null.
    if (kind != njsValueNull && var->varType == ZEL_DB_TYPE_JSON)
        return njsJson_fromValue(call, env, value, data->value.asJson);
    switch (kind) {
        case njsValueNull:
            data->isNull = 1;
            return true;
        case njsValueString:
            // The range test depends on the four text types lying between VARCHAR and NCHAR in the
            // order of the constants; njsVar_create uses the same range. A string may also fill a
            // CLOB or NCLOB directly, without a Lob object.
            if ((var->varType >= ZEL_DB_TYPE_VARCHAR &&
                    var->varType <= ZEL_DB_TYPE_NCHAR) ||
                    var->varType == ZEL_DB_TYPE_CLOB ||
                    var->varType == ZEL_DB_TYPE_NCLOB)
                return njsVar_setText(call, env, var, index, value, kind,
                        checkSize);
            break;
        case njsValueBuffer:
            if (var->varType == ZEL_DB_TYPE_RAW ||
                    var->varType == ZEL_DB_TYPE_BLOB)
                return njsVar_setText(call, env, var, index, value, kind,
                        checkSize);
            break;
        case njsValueNumber:
            // The double is shared with the date types, so the test for a type below DATE keeps a
            // plain number out of them. A number given for a TIMESTAMP thus ends in the mismatch
            // error instead of being stored as a time.
            if (var->nativeType == ZEL_NATIVE_FLOAT ||
                    (var->nativeType == ZEL_NATIVE_DOUBLE &&
                    var->varType < ZEL_DB_TYPE_DATE)) {
                NJS_CHECK_NAPI(env, napi_get_value_double(env, value,
                        &number))
                if (var->nativeType == ZEL_NATIVE_FLOAT)
                    data->value.asFloat = (float) number;
                else
                    data->value.asDouble = number;
                return true;
            }
            break;
        case njsValueBoolean:
            if (var->varType == ZEL_DB_TYPE_BOOLEAN) {
                NJS_CHECK_NAPI(env, napi_get_value_bool(env, value, &flag))
                data->value.asBoolean = flag;
                return true;
            }
            break;
        case njsValueDate:
            if (var->varType >= ZEL_DB_TYPE_DATE &&
                    var->varType <= ZEL_DB_TYPE_TIMESTAMP_LTZ) {
                // Converting a Date to a number gives its milliseconds since 1970-01-01 UTC, and
                // that number is what the element holds. Midnight UTC of 2 January 1970 is stored
                // as 86400000.
                NJS_CHECK_NAPI(env, napi_coerce_to_number(env, value, &value))
                NJS_CHECK_NAPI(env, napi_get_value_double(env, value,
                        &number))
                data->value.asDouble = number;
                return true;
            }
            break;
        case njsValueLob:
            if (var->nativeType == ZEL_NATIVE_LOB)
                return njsVar_setLob(call, env, var, index, value);
            break;
        case njsValueResultSet:
            if (var->nativeType == ZEL_NATIVE_STMT)
                return njsVar_setCursor(call, env, var, index, value);
            break;
        case njsValueDbObject:
        case njsValueArray:
        case njsValueOther:
            if (var->nativeType == ZEL_NATIVE_OBJECT)
                return njsVar_setObject(call, env, var, index, value, kind);
            break;
        default:
            break;
    }
    // Each kind that does not fit the variable's type leaves the switch and ends here, for example
    // a string for a NUMBER. There is no conversion between kinds, so the caller has to pass a
    // value of the right one.
    if (element < 0)
        return njsAsyncCall_setError(call, errBindValueAndTypeMismatch);
    if (var->name)
        return njsAsyncCall_setError(call, errIncompatibleTypeArrayBind,
                element, (int) var->nameLength, var->name);
    // The element is counted from 0, as in the JavaScript array, while the position of the bind is
    // counted from 1.
    return njsAsyncCall_setError(call, errIncompatibleTypeArrayIndexBind,
            element, (int) var->pos);
}


//-----------------------------------------------------------------------------
// njsVar_readUnsignedProp()
//   Reads an unsigned integer property of a bind object; found tells
// whether it was there. A value of another kind sets errNum.
//-----------------------------------------------------------------------------
static bool njsVar_readUnsignedProp(njsAsyncCall *call, napi_env env,
        napi_value object, const char *name, int errNum, uint32_t *result,
        bool *found)
{
    napi_valuetype valueType;
    napi_value value;
    double number;

    *found = false;
    NJS_CHECK_NAPI(env, napi_get_named_property(env, object, name, &value))
    NJS_CHECK_NAPI(env, napi_typeof(env, value, &valueType))
    if (valueType == napi_undefined)
        return true;
    // The value must be a whole number from 0 to UINT32_MAX. The range is tested before the
    // conversion, because converting a double that is out of range is undefined. 2.5 passes the
    // range but converts to 2, which differs, so it is refused; null is refused as well, as only
    // undefined counts as absent.
    if (valueType == napi_number)
        NJS_CHECK_NAPI(env, napi_get_value_double(env, value, &number))
    if (valueType != napi_number || number < 0 || number > UINT32_MAX ||
            number != (double) (uint32_t) number) {
        // This error's message names the property, so it takes one argument more than the others.
        if (errNum == errInvalidPropertyValueInParam)
            return njsAsyncCall_setError(call, errNum, name, 2);
        return njsAsyncCall_setError(call, errNum, 2);
    }
    *result = (uint32_t) number;
    *found = true;
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_getNamedClass()
//   The class of an object type named by a bind: from the connection's
// classes when it was used before, else described now.
//-----------------------------------------------------------------------------
static bool njsVar_getNamedClass(njsAsyncCall *call, napi_env env,
        napi_value name, njsDbObjectType **record)
{
    napi_value classes, cls;
    napi_valuetype valueType;
    zelObjectType *objectType;
    uint32_t nameLength = 0;
    char *nameText = NULL;
    bool ok;

    // The classes are kept by name on the calling JavaScript object. When that property is not an
    // object the lookup is skipped, and so is the store at the end, which tests the same
    // valueType.
    NJS_CHECK_NAPI(env, napi_get_named_property(env, call->jsCallingObjValue,
            "_dbObjectClasses", &classes))
    NJS_CHECK_NAPI(env, napi_typeof(env, classes, &valueType))
    if (valueType == napi_object) {
        NJS_CHECK_NAPI(env, napi_get_property(env, classes, name, &cls))
        if (!njsDbObjectType_fromClass(env, cls, record))
            return false;
        if (*record)
            return true;
    }
    // The name was not found, so it is copied out of JavaScript for the driver to look up. The
    // copy is needed for that one call and is freed before its result is examined.
    if (!njsUtils_copyStringFromJS(env, name, &nameText, &nameLength))
        return false;
    ok = (zelConn_getObjectType(call->conn, nameText, nameLength,
            &objectType) == 0);
    free(nameText);
    if (!ok)
        return njsAsyncCall_setErrorDriver(call);
    ok = njsDbObjectType_getClass(env, call->jsCallingObjValue,
            call->varentaDb, objectType, record);
    // The reference obtained from the driver is dropped on success and on failure alike, before
    // the result is tested.
    zelObjectType_release(objectType);
    if (!ok)
        return false;
    // The class is stored under the name exactly as the bind wrote it, so the next bind with that
    // spelling needs no lookup by the driver. Another spelling of the same type gets an entry of
    // its own.
    if (valueType == napi_object) {
        if (!njsDbObjectType_getClassValue(env, *record, &cls))
            return false;
        NJS_CHECK_NAPI(env, napi_set_property(env, classes, name, cls))
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_readBindType()
//   The type of a bind object: a database type number, or a database
// object class or the name of an object type, which make an object bind.
//-----------------------------------------------------------------------------
static bool njsVar_readBindType(njsAsyncCall *call, napi_env env,
        njsVar *var, napi_value object, bool *found)
{
    napi_valuetype valueType;
    napi_value type;

    NJS_CHECK_NAPI(env, napi_get_named_property(env, object, "type", &type))
    NJS_CHECK_NAPI(env, napi_typeof(env, type, &valueType))
    if (valueType == napi_function) {
        if (!njsDbObjectType_fromClass(env, type, &var->objectTypeRecord))
            return false;
        if (!var->objectTypeRecord)
            return njsAsyncCall_setError(call, errInvalidBindDataType, 2);
    } else if (valueType == napi_string) {
        if (!njsVar_getNamedClass(call, env, type, &var->objectTypeRecord))
            return false;
    } else {
        // An absent type also takes this path: found becomes false and varType stays 0, which
        // makes njsVar_readBind infer the type from the value.
        return njsVar_readUnsignedProp(call, env, object, "type",
                errInvalidBindDataType, &var->varType, found);
    }
    var->varType = ZEL_DB_TYPE_OBJECT;
    *found = true;
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_inferObjectType()
//   An object bind without a class takes the type of its value: a database
// object, or the first database object of an array.
//-----------------------------------------------------------------------------
static bool njsVar_inferObjectType(njsAsyncCall *call, napi_env env,
        njsVar *var, napi_value value)
{
    njsValueKind kind = njsValueOther;
    napi_value element;
    uint32_t length;

    // There is nothing to do for other types or when the bind named its class. A class from the
    // bind thus has precedence over that of the value.
    if (var->varType != ZEL_DB_TYPE_OBJECT || var->objectTypeRecord)
        return true;
    if (!njsVar_getKind(call, env, value, &kind))
        return false;
    if (kind == njsValueDbObject)
        return njsDbObject_getType(env, value, &var->objectTypeRecord);
    // Plain values say nothing about their object type. The record stays null, and njsVar_create
    // then reports the bind as invalid.
    if (kind != njsValueArray)
        return true;
    NJS_CHECK_NAPI(env, napi_get_array_length(env, value, &length))
    for (uint32_t i = 0; i < length && !var->objectTypeRecord; i++) {
        NJS_CHECK_NAPI(env, napi_get_element(env, value, i, &element))
        if (!njsVar_getKind(call, env, element, &kind))
            return false;
        if (kind == njsValueDbObject &&
                !njsDbObject_getType(env, element, &var->objectTypeRecord))
            return false;
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_readBindObject()
//   Reads dir, type, maxSize, maxArraySize and val of a bind object. In
// definition mode (executeMany's bindDefs) there is no value.
//-----------------------------------------------------------------------------
static bool njsVar_readBindObject(njsAsyncCall *call, napi_env env,
        njsVar *var, napi_value object, bool definition, napi_value *value,
        bool *maxSizeFound)
{
    bool dirFound, typeFound, arraySizeFound;
    napi_valuetype valueType;

    // A property that is absent leaves its target untouched, so the direction has to be set to its
    // default afterwards.
    if (!njsVar_readUnsignedProp(call, env, object, "dir",
            errInvalidBindDirection, &var->bindDir, &dirFound))
        return false;
    if (!dirFound)
        var->bindDir = NJS_BIND_IN;
    if (var->bindDir < NJS_BIND_IN || var->bindDir > NJS_BIND_OUT)
        return njsAsyncCall_setError(call, errInvalidBindDirection);
    if (!njsVar_readBindType(call, env, var, object, &typeFound))
        return false;
    *maxSizeFound = false;
    // An in bind of an execute does not read maxSize at all, since njsVar_readBind measures its
    // value instead. Out and in-out binds need room for what the database returns, and a
    // definition has no value to measure.
    if (var->bindDir != NJS_BIND_IN || definition) {
        if (!njsVar_readUnsignedProp(call, env, object, "maxSize",
                errInvalidPropertyValueInParam, &var->maxSize, maxSizeFound))
            return false;
        // The default is given to the binds of an execute only. A definition without a size stays
        // at 0, so that njsVar_readDefinitions can report it.
        if (!*maxSizeFound && !definition)
            var->maxSize = NJS_DEFAULT_OUT_MAX_SIZE;
    }
    if (!definition) {
        if (!njsVar_readUnsignedProp(call, env, object, "maxArraySize",
                errInvalidPropertyValueInParam, &var->maxArraySize,
                &arraySizeFound))
            return false;
        // Giving a maxArraySize above 0 makes this an array bind, even without an array as its
        // value. A maxArraySize of 0 has the same effect as leaving it out.
        if (var->maxArraySize > 0)
            var->isArray = true;
        // An object with none of dir, type, maxSize and val is not taken as a bind object. Passing
        // { a: 1 } as a bind value therefore gives an error, while { val: null } is accepted and
        // binds a NULL.
        NJS_CHECK_NAPI(env, napi_get_named_property(env, object, "val",
                value))
        NJS_CHECK_NAPI(env, napi_typeof(env, *value, &valueType))
        if (!dirFound && !typeFound && !*maxSizeFound &&
                valueType == napi_undefined)
            return njsAsyncCall_setError(call, errNamedJSON);
    } else if (!dirFound && !typeFound && !*maxSizeFound) {
        return njsAsyncCall_setError(call, errNamedJSON);
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_readBind()
//   Turns one bind value or bind object of an execute into a variable with
// its values.
//-----------------------------------------------------------------------------
static bool njsVar_readBind(njsAsyncCall *call, napi_env env, njsVar *var,
        napi_value bindValue)
{
    uint32_t inferredType = 0, inferredSize = 0, length = 0;
    bool maxSizeFound = false;
    napi_value value = bindValue, element;
    njsValueKind kind = njsValueOther;

    var->bindDir = NJS_BIND_IN;
    // A value of kind "other" is read as a bind object, which replaces value by its val property.
    // The remaining kinds are bound directly as in binds.
    if (!njsVar_getKind(call, env, bindValue, &kind))
        return false;
    if (kind == njsValueOther && !njsVar_readBindObject(call, env, var,
            bindValue, false, &value, &maxSizeFound))
        return false;

    // the type and size follow from the value unless both were given
    if (var->varType == 0 || var->maxSize == 0 ||
            var->maxSize == NJS_DEFAULT_OUT_MAX_SIZE) {
        // The known type, if there is one, is the starting point, so that a value implying none is
        // accepted. An out bind without a val is inferred like a null: with no type given it
        // becomes a VARCHAR, and keeps the default size.
        inferredType = var->varType;
        if (!njsVar_inferType(call, env, value, true, &inferredType,
                &inferredSize))
            return false;
        if (var->varType == 0)
            var->varType = inferredType;
        // The size is only ever raised. An in-out bind that took the default size thus grows when
        // its value is longer than that.
        if (inferredSize > var->maxSize)
            var->maxSize = inferredSize;
    }
    // This has to follow the step above, which may just have set the type to an object type, and
    // precede njsVar_create, which needs the class.
    if (!njsVar_inferObjectType(call, env, var, value))
        return false;

    // array binds; an array given for an object is a collection's
    // elements, one given for JSON a JSON array
    if (!njsVar_getKind(call, env, value, &kind))
        return false;
    if (kind == njsValueArray && var->varType != ZEL_DB_TYPE_OBJECT &&
            var->varType != ZEL_DB_TYPE_JSON) {
        NJS_CHECK_NAPI(env, napi_get_array_length(env, value, &length))
        var->isArray = true;
        // The variable of an in bind is as large as its array, whatever maxArraySize says, with
        // one element kept for an empty array. In the other directions the database may return
        // more elements than were passed, so the caller has to state the capacity: an in-out bind
        // of [1, 2, 3] with a maxArraySize of 2 is refused.
        if (var->bindDir == NJS_BIND_IN) {
            var->maxArraySize = (length > 0) ? length : 1;
        } else if (var->maxArraySize == 0) {
            return njsAsyncCall_setError(call, errReqdMaxArraySize);
        } else if (var->bindDir == NJS_BIND_INOUT &&
                length > var->maxArraySize) {
            return njsAsyncCall_setError(call, errInvalidArraySize);
        }
    }
    if (var->isArray && (var->varType < ZEL_DB_TYPE_VARCHAR ||
            var->varType > ZEL_DB_TYPE_TIMESTAMP_LTZ ||
            var->varType == ZEL_DB_TYPE_ROWID ||
            var->varType == ZEL_DB_TYPE_BINARY_INTEGER))
        return njsAsyncCall_setError(call, errInvalidTypeForArrayBind);
    // The driver variable has to exist before any value is moved, and an out bind is complete with
    // it: its val was used for inference alone.
    if (!njsVar_create(call, var, 1))
        return false;
    if (var->bindDir == NJS_BIND_OUT)
        return true;

    if (!var->isArray)
        return njsVar_setValue(call, env, var, 0, -1, value, false);
    // A maxArraySize turned this into an array bind, but the value is not an array, so there are
    // no elements to read.
    if (kind != njsValueArray)
        return njsAsyncCall_setError(call, errNonArrayProvided);
    // The number of elements in use is set apart from the capacity. An empty array has a capacity
    // of 1 and 0 elements.
    if (zelVar_setNumElementsInArray(var->var, length) < 0)
        return njsAsyncCall_setErrorDriver(call);
    for (uint32_t i = 0; i < length; i++) {
        NJS_CHECK_NAPI(env, napi_get_element(env, value, i, &element))
        if (!njsVar_setValue(call, env, var, i, (int32_t) i, element, false))
            return false;
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_allocate()
//   Allocates the variable records of a call's binds; named binds take the
// names as strings.
//-----------------------------------------------------------------------------
static bool njsVar_allocate(njsAsyncCall *call, napi_env env,
        napi_value names, uint32_t numVars)
{
    njsStmtCall *stmtCall = call->stmtCall;
    napi_value name;

    // The memory is cleared, which the rest of this code builds on: a type or size of 0 means not
    // known yet, and null pointers mean nothing to release.
    stmtCall->vars = (njsVar*) calloc(numVars ? numVars : 1, sizeof(njsVar));
    if (!stmtCall->vars)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    // The count is set before the names are read. If a name fails, the records that were not
    // reached still hold null pointers, so njsVar_freeArray can be run over the full count.
    stmtCall->numVars = numVars;
    for (uint32_t i = 0; i < numVars; i++) {
        // Positions count from 1, so reading a row by position has to subtract 1 again.
        stmtCall->vars[i].pos = i + 1;
        stmtCall->vars[i].bindDir = NJS_BIND_IN;
        if (!stmtCall->bindByName)
            continue;
        NJS_CHECK_NAPI(env, napi_get_element(env, names, i, &name))
        NJS_CHECK_NAPI(env, napi_coerce_to_string(env, name, &name))
        if (!njsUtils_copyStringFromJS(env, name, &stmtCall->vars[i].name,
                &stmtCall->vars[i].nameLength))
            return false;
    }
    return true;
}

// the names and count of the binds given as an array or an object
static bool njsVar_getBindNames(njsAsyncCall *call, napi_env env,
        napi_value binds, int argIndex, napi_value *names, uint32_t *count)
{
    napi_valuetype valueType;
    bool isArray;

    NJS_CHECK_NAPI(env, napi_typeof(env, binds, &valueType))
    if (valueType != napi_object)
        return njsAsyncCall_setError(call, errInvalidParameterValue,
                argIndex + 1);
    NJS_CHECK_NAPI(env, napi_is_array(env, binds, &isArray))
    call->stmtCall->bindByName = !isArray;
    *names = binds;
    // For an array, names is the array of binds itself and just its length matters. For an object
    // it is the list of its own property names, whose order also gives the order of the variables.
    if (!isArray && !njsUtils_getOwnPropertyNames(env, binds, names))
        return false;
    NJS_CHECK_NAPI(env, napi_get_array_length(env, *names, count))
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_readBinds()
//   Reads the binds of _execute: an array binds by position, an object by
// name.
//-----------------------------------------------------------------------------
bool njsVar_readBinds(njsAsyncCall *call, napi_env env, napi_value binds)
{
    njsStmtCall *stmtCall = call->stmtCall;
    napi_value names, name, value;
    uint32_t numVars;

    // An execute is a single iteration, which gives scalar variables one element.
    stmtCall->numIters = 1;
    if (!njsVar_getBindNames(call, env, binds, 1, &names, &numVars) ||
            !njsVar_allocate(call, env, names, numVars))
        return false;
    for (uint32_t i = 0; i < numVars; i++) {
        // The value is fetched with the original key from the list of names, not with the copied
        // text in the record.
        if (stmtCall->bindByName) {
            NJS_CHECK_NAPI(env, napi_get_element(env, names, i, &name))
            NJS_CHECK_NAPI(env, napi_get_property(env, binds, name, &value))
        } else {
            NJS_CHECK_NAPI(env, napi_get_element(env, binds, i, &value))
        }
        if (!njsVar_readBind(call, env, &stmtCall->vars[i], value))
            return false;
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_readDefinitions()
//   Reads executeMany's bindDefs: every definition names a type, and the
// text types a maximum size.
//-----------------------------------------------------------------------------
static bool njsVar_readDefinitions(njsAsyncCall *call, napi_env env,
        napi_value bindDefs)
{
    njsStmtCall *stmtCall = call->stmtCall;
    napi_value names, name, definition, value;
    bool maxSizeFound;
    uint32_t numVars;

    if (!njsVar_getBindNames(call, env, bindDefs, 1, &names, &numVars) ||
            !njsVar_allocate(call, env, names, numVars))
        return false;
    for (uint32_t i = 0; i < numVars; i++) {
        njsVar *var = &stmtCall->vars[i];
        if (stmtCall->bindByName) {
            NJS_CHECK_NAPI(env, napi_get_element(env, names, i, &name))
            NJS_CHECK_NAPI(env, napi_get_property(env, bindDefs, name,
                    &definition))
        } else {
            NJS_CHECK_NAPI(env, napi_get_element(env, bindDefs, i,
                    &definition))
        }
        // A definition such as the number 5 becomes a wrapper object without the expected
        // properties, so it fails with the regular message of njsVar_readBindObject.
        NJS_CHECK_NAPI(env, napi_coerce_to_object(env, definition,
                &definition))
        if (!njsVar_readBindObject(call, env, var, definition, true, &value,
                &maxSizeFound))
            return false;
        // With definitions the types are not inferred from the rows, so a missing one is an error,
        // reported by name or by position.
        if (var->varType == 0 && var->name)
            return njsAsyncCall_setError(call, errMissingTypeByName,
                    (int) var->nameLength, var->name);
        if (var->varType == 0)
            return njsAsyncCall_setError(call, errMissingTypeByPos, i + 1);
        // A size that is absent and one given as 0 are treated alike. The other text types are not
        // tested here, but njsVar_create refuses them without a size when the bind is out or
        // in-out.
        if ((var->varType == ZEL_DB_TYPE_VARCHAR ||
                var->varType == ZEL_DB_TYPE_RAW) && var->maxSize == 0) {
            if (var->name)
                return njsAsyncCall_setError(call, errMissingMaxSizeByName,
                        (int) var->nameLength, var->name);
            return njsAsyncCall_setError(call, errMissingMaxSizeByPos,
                    i + 1);
        }
    }
    return true;
}

// one value of a row of executeMany: by position or by name
static bool njsVar_getRowValue(njsAsyncCall *call, napi_env env,
        napi_value row, const njsVar *var, napi_value *value)
{
    bool isArray;

    // An array row when binding by name, or an object row when binding by position, is refused.
    // The style was fixed by the definitions or, without them, by the first row, and it holds for
    // all rows that are read.
    NJS_CHECK_NAPI(env, napi_is_array(env, row, &isArray))
    if (isArray == call->stmtCall->bindByName)
        return njsAsyncCall_setError(call, errMixedBind);
    if (isArray) {
        NJS_CHECK_NAPI(env, napi_get_element(env, row, var->pos - 1, value))
    } else {
        // A name that the row does not have gives undefined, which is bound as NULL. Additional
        // properties in the row are not looked at.
        NJS_CHECK_NAPI(env, napi_coerce_to_object(env, row, &row))
        NJS_CHECK_NAPI(env, napi_get_named_property(env, row, var->name,
                value))
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_setNumberColumns()
//   The package hands over the positions whose value is a number in every
// row as one Float64Array each (numberColumns: an array by position, or
// undefined): a variable of a number type takes them without a call per
// value; packed[i] tells which variables are filled so.
//-----------------------------------------------------------------------------
static bool njsVar_setNumberColumns(njsAsyncCall *call, napi_env env,
        napi_value numberColumns, bool *packed, uint32_t *numPacked)
{
    njsStmtCall *stmtCall = call->stmtCall;
    napi_typedarray_type type;
    napi_value column, buffer;
    uint32_t numColumns;
    size_t length, offset;
    bool isArray, isTyped;
    void *values;

    // Without an array, or when binding by name, nothing is packed and the call still succeeds;
    // the values are then moved one by one by njsVar_readManyBinds.
    NJS_CHECK_NAPI(env, napi_is_array(env, numberColumns, &isArray))
    if (!isArray || stmtCall->bindByName)
        return true;
    NJS_CHECK_NAPI(env, napi_get_array_length(env, numberColumns,
            &numColumns))
    for (uint32_t i = 0; i < stmtCall->numVars; i++) {
        njsVar *var = &stmtCall->vars[i];
        // This repeats the condition under which njsVar_setValue accepts a number. A column of
        // numbers whose definition says VARCHAR is therefore skipped here, and its values get the
        // regular mismatch error later.
        if (var->bindDir == NJS_BIND_OUT || var->pos == 0 ||
                var->pos > numColumns || var->varType == ZEL_DB_TYPE_JSON ||
                !(var->nativeType == ZEL_NATIVE_FLOAT ||
                (var->nativeType == ZEL_NATIVE_DOUBLE &&
                var->varType < ZEL_DB_TYPE_DATE)))
            continue;
        NJS_CHECK_NAPI(env, napi_get_element(env, numberColumns,
                var->pos - 1, &column))
        NJS_CHECK_NAPI(env, napi_is_typedarray(env, column, &isTyped))
        if (!isTyped)
            continue;
        // The array must hold exactly one double per row, since the loop below reads numIters of
        // them. One with another element type or length is passed over, and the column is read
        // from the rows instead.
        NJS_CHECK_NAPI(env, napi_get_typedarray_info(env, column, &type,
                &length, &values, &buffer, &offset))
        if (type != napi_float64_array || length != stmtCall->numIters)
            continue;
        const double *numbers = (const double*) values;
        for (uint32_t r = 0; r < stmtCall->numIters; r++) {
            zelData *data = &var->buffer.data[r];
            data->isNull = 0;
            if (var->nativeType == ZEL_NATIVE_FLOAT)
                data->value.asFloat = (float) numbers[r];
            else
                data->value.asDouble = numbers[r];
        }
        // The flag is set once the whole column is stored. Without it njsVar_readManyBinds would
        // fetch the same values from the rows again.
        packed[i] = true;
        (*numPacked)++;
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsVar_readManyBinds()
//   Reads the binds of _executeMany: from bindDefs, or from the first row
// with the types and sizes inferred over all rows; then moves every row's
// values into the variables.
//-----------------------------------------------------------------------------
bool njsVar_readManyBinds(njsAsyncCall *call, napi_env env,
        napi_value rows, napi_value bindDefs, napi_value numberColumns)
{
    njsStmtCall *stmtCall = call->stmtCall;
    napi_value names, row, value;
    napi_valuetype valueType;
    uint32_t numVars;
    njsValueKind kind = njsValueOther;

    // Definitions, when given, decide everything about the variables. The rows are consulted for
    // types and sizes only without them, and numIters must already hold the number of rows.
    NJS_CHECK_NAPI(env, napi_typeof(env, bindDefs, &valueType))
    if (valueType != napi_undefined) {
        if (!njsVar_readDefinitions(call, env, bindDefs))
            return false;
    } else if (rows && stmtCall->numIters > 0) {
        // The first row decides the number of binds, their names and whether they go by name or by
        // position. When it is undefined no variable is made.
        NJS_CHECK_NAPI(env, napi_get_element(env, rows, 0, &row))
        NJS_CHECK_NAPI(env, napi_typeof(env, row, &valueType))
        if (valueType != napi_undefined) {
            if (valueType != napi_object)
                return njsAsyncCall_setError(call, errInvalidParameterValue,
                        2);
            if (!njsVar_getBindNames(call, env, row, 1, &names, &numVars) ||
                    !njsVar_allocate(call, env, names, numVars))
                return false;
            // The variables are created with a fixed element size, so all rows are read once for
            // their types and sizes before any value is moved.
            for (uint32_t r = 0; r < stmtCall->numIters; r++) {
                NJS_CHECK_NAPI(env, napi_get_element(env, rows, r, &row))
                for (uint32_t i = 0; i < numVars; i++) {
                    njsVar *var = &stmtCall->vars[i];
                    uint32_t size = 0;
                    if (!njsVar_getRowValue(call, env, row, var, &value) ||
                            !njsVar_getKind(call, env, value, &kind))
                        return false;
                    // A null would be inferred as a VARCHAR of size 1 and replace the type found
                    // in an earlier row, so it is skipped. Rows of 7 and null leave the column a
                    // NUMBER.
                    if (kind == njsValueNull)
                        continue;
                    // A later row's type replaces that of an earlier one. A column that mixes
                    // numbers and strings still ends with one type, and njsVar_setValue refuses
                    // the values of the other kind.
                    if (!njsVar_inferType(call, env, value, false,
                            &var->varType, &size) ||
                            !njsVar_inferObjectType(call, env, var, value))
                        return false;
                    // The largest value decides: rows of "ab", null and "abcde" give a size of 5.
                    if (size > var->maxSize)
                        var->maxSize = size;
                }
            }
        }
    }
    // The variables get one element per row here, so the row number serves as the element index in
    // everything that follows.
    for (uint32_t i = 0; i < stmtCall->numVars; i++) {
        if (!njsVar_create(call, &stmtCall->vars[i], stmtCall->numIters))
            return false;
    }
    // Without rows there are no values to move, and the created variables are all that is needed.
    if (!rows)
        return true;
    bool *packed = (bool*) calloc(stmtCall->numVars ? stmtCall->numVars : 1,
            sizeof(bool));
    if (!packed)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    uint32_t numPacked = 0;
    // The packed columns go first, because the loop over the rows depends on the flags and the
    // count they leave behind. When all variables were filled this way, the rows are not visited
    // at all.
    bool ok = njsVar_setNumberColumns(call, env, numberColumns, packed,
            &numPacked);
    for (uint32_t r = 0; ok && numPacked < stmtCall->numVars &&
            r < stmtCall->numIters; r++) {
        // The failure is handled by hand instead of leaving the function, because packed has to be
        // freed on every path from here on.
        if (napi_get_element(env, rows, r, &row) != napi_ok) {
            ok = njsError_throwLastNodeApi(env);
            break;
        }
        for (uint32_t i = 0; ok && i < stmtCall->numVars; i++) {
            njsVar *var = &stmtCall->vars[i];
            if (var->bindDir == NJS_BIND_OUT || packed[i])
                continue;
            // The element is given as -1 because each row holds a scalar. The size is checked, as
            // definitions may state a maxSize smaller than a value.
            ok = njsVar_getRowValue(call, env, row, var, &value) &&
                    njsVar_setValue(call, env, var, r, -1, value, true);
        }
    }
    free(packed);
    return ok;
}
