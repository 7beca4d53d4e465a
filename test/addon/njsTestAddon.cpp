// Test-only add-on: asynchronous methods whose work routines succeed and fail
// in each way the framework must report, plus direct access to the message
// formatting and the Node-API failure convention. Never shipped.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "njsModule.h"
#include "vxlTestAccess.h"

// the failure convention inside callbacks that return a JavaScript value
#define TEST_CHECK(env, call)                                                 \
    if ((call) != napi_ok) {                                                  \
        njsError_throwLastNodeApi(env);                                       \
        return NULL;                                                          \
    }

// per-call inputs and outputs of the test methods, kept beside the call
// records so that the framework's record stays as the product uses it
static std::mutex testDataLock;
// Keyed by the address of the call record. The JavaScript thread stores the input, the worker
// swaps it for the result and the after-work routine takes it out, so each access goes through the
// two helpers below, which hold testDataLock.
static std::unordered_map<njsAsyncCall*, double> testData;

// Replaces a value already stored for the same record, so a record created at the address of an
// earlier one starts with its own input.
static void testData_set(njsAsyncCall *call, double value)
{
    std::lock_guard<std::mutex> guard(testDataLock);
    testData[call] = value;
}

// Reads and removes in one locked step. For a record with no entry, operator[] inserts 0.0 first,
// so the result is then 0 and the map is left without an entry.
static double testData_take(njsAsyncCall *call)
{
    std::lock_guard<std::mutex> guard(testDataLock);
    double value = testData[call];
    testData.erase(call);
    return value;
}


//-----------------------------------------------------------------------------
// work and after-work routines
//-----------------------------------------------------------------------------
static std::thread::id mainThreadId;

// doubles the input on a worker thread; a negative result marks a call that
// ran on the main thread by mistake
static bool work_double(njsAsyncCall *call)
{
    // The take must return, and so release the lock, before the set acquires it again, because
    // std::mutex is not recursive. An input of 21 is stored back as 42 on a worker thread and as
    // -1 on the main thread. The mark is only telling for inputs that are not negative, as -0.5
    // doubles to -1 as well.
    double value = testData_take(call);
    testData_set(call, (std::this_thread::get_id() == mainThreadId) ? -1 :
            value * 2);
    return true;
}

// Builds a JavaScript value, so it needs env and has to run on the JavaScript thread, unlike the
// work routines, which are given no env. Taking the value here also removes the last entry of a
// successful doubleIt call.
static bool after_number(njsAsyncCall *call, napi_env env, napi_value *result)
{
    NJS_CHECK_NAPI(env, napi_create_double(env, testData_take(call), result))
    return true;
}

// Shared by the methods that test something other than the work itself: the plain success, the
// throwing after-work routine and the refused check.
static bool work_succeed(njsAsyncCall *call)
{
    (void) call;
    return true;
}

// Records one of the framework's own errors, with no driver call involved.
static bool work_failNjs(njsAsyncCall *call)
{
    return njsAsyncCall_setError(call, errInsufficientMemory);
}

// a real failure of the driver: a missing out record
static bool work_failDriver(njsAsyncCall *call)
{
    // The context was created by wrap() and is reached through the wrapped record. Should the
    // driver accept the NULL, the routine reports success, so a test expecting a rejection would
    // notice.
    if (zelContext_getClientVersion(call->varentaDb->context, NULL) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

// Feeds a hand-made driver error record into the framework, so that a database error can be tested
// without a database. The result of njsAsyncCall_setErrorInfo is passed on as the result of the
// work routine.
static bool failWithDatabaseError(njsAsyncCall *call, int32_t code,
        uint32_t offset, const char *message)
{
    // Zeroed first, so that the members not assigned below hold zero or NULL rather than stack
    // contents.
    zelErrorInfo info = {};

    info.code = code;
    info.offset = offset;
    info.message = message;
    // The length excludes the terminating zero: the message of code 942 below counts 39 bytes.
    info.messageLength = (uint32_t) strlen(message);
    return njsAsyncCall_setErrorInfo(call, &info);
}

static bool work_failDatabase(njsAsyncCall *call)
{
    // The offset of 14 is not zero, so a test can see whether it is carried through to the
    // JavaScript error.
    return failWithDatabaseError(call, 942, 14,
            "ZKV-00942: table or view does not exist");
}

static bool work_failTruncated(njsAsyncCall *call)
{
    // The counterpart with an offset of 0, which covers an error that has no position to show.
    return failWithDatabaseError(call, 1406,  0,
            "ZKV-01406: fetched column value was truncated");
}

// calls this.thrower(), which throws
static bool after_callThrower(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    napi_value thisObj, thrower;

    // The object is fetched through the reference held by the call record, because the handles of
    // the original method call are gone by the time the after-work routine runs. The thrower
    // property is looked up only now, so a test may set it at any time before that.
    NJS_CHECK_NAPI(env, napi_get_reference_value(env, call->jsCallingObjRef,
            &thisObj))
    NJS_CHECK_NAPI(env, napi_get_named_property(env, thisObj, "thrower",
            &thrower))
    NJS_CHECK_NAPI(env, napi_call_function(env, thisObj, thrower, 0, NULL,
            result))
    return true;
}


//-----------------------------------------------------------------------------
// asynchronous methods, called with a wrapped main object as this
//-----------------------------------------------------------------------------
static bool checkClosed(njsAsyncCall *call)
{
    // Refuses every call without looking at the record, so closedObject is turned down while the
    // call is being created, although the wrapped object is in fact open.
    return njsAsyncCall_setError(call, errInvalidConnection);
}

// Common body of the asynchronous methods: creates the call record, stores the input, queues the
// work and returns the promise. numArgs must be 0 or 1, since args has room for a single value.
// With 0 arguments the stored input is 0.
static napi_value runAsync(napi_env env, napi_callback_info info,
        size_t numArgs, njsAsyncCheckFunc check, njsAsyncWorkFunc work,
        njsAsyncAfterWorkFunc afterWork)
{
    napi_value args[1], promise;
    njsAsyncCall *call;
    double value = 0;

    if (!njsAsyncCall_create(env, info, &njsClassDefVarentaDb, numArgs,
            check, args, &call))
        return NULL;
    // The && keeps args[0] from being read when the method takes no argument.
    if (numArgs == 1 && napi_get_value_double(env, args[0],
            &value) != napi_ok) {
        // The 1 is the position of the offending argument, counted from one. The work is not
        // queued on this path, so the error is recorded and reported right here instead of after a
        // worker has run.
        njsAsyncCall_setError(call, errInvalidParameterValue, 1);
        njsAsyncCall_reportError(call, env);
        return NULL;
    }
    // Has to come before the queueing: a worker may start work_double at once, and without an
    // entry it would take 0 and return 0 for any input.
    testData_set(call, value);
    if (!njsAsyncCall_queue(call, env, "Test", work, afterWork, &promise))
        return NULL;
    return promise;
}

// A Node-API callback receives only env and info, so each use generates a small function that
// binds the remaining arguments of runAsync.
#define ASYNC_METHOD(name, numArgs, check, work, afterWork)                   \
    static napi_value name(napi_env env, napi_callback_info info)            \
    {                                                                         \
        return runAsync(env, info, numArgs, check, work, afterWork);         \
    }

// The only method with an argument, and the only one whose routines take the stored value. The
// methods below differ in their check, work and after-work routines; those with no value to
// convert pass NULL for the last.
ASYNC_METHOD(doubleIt, 1, njsVarentaDb_checkCall, work_double, after_number)
ASYNC_METHOD(resolveUndefined, 0, njsVarentaDb_checkCall, work_succeed, NULL)
ASYNC_METHOD(failNjs, 0, njsVarentaDb_checkCall, work_failNjs, NULL)
ASYNC_METHOD(failDriver, 0, njsVarentaDb_checkCall, work_failDriver, NULL)
ASYNC_METHOD(failDatabase, 0, njsVarentaDb_checkCall, work_failDatabase, NULL)
ASYNC_METHOD(failTruncated, 0, njsVarentaDb_checkCall, work_failTruncated,
        NULL)
ASYNC_METHOD(afterThrows, 0, njsVarentaDb_checkCall, work_succeed,
        after_callThrower)
ASYNC_METHOD(closedObject, 0, checkClosed, work_succeed, NULL)


//-----------------------------------------------------------------------------
// wrap(object, libDir): wraps a main record with a driver context into the
// object and installs the asynchronous methods on it
//-----------------------------------------------------------------------------
static napi_value wrap(napi_env env, napi_callback_info info)
{
    zelContextCreateParams params;
    njsVarentaDb *varentaDb;
    napi_value args[2];
    zelErrorInfo errorInfo = {};
    napi_value error;
    char libDir[1024];
    size_t numArgs = 2, length;

    // Arguments that were not passed are filled in with undefined, so calling wrap without a
    // directory fails at the string conversion below.
    TEST_CHECK(env, napi_get_cb_info(env, info, &numArgs, args, NULL,
            NULL))
    TEST_CHECK(env, napi_get_value_string_utf8(env, args[1], libDir,
            sizeof(libDir), &length))
    varentaDb = (njsVarentaDb*) calloc(1, sizeof(njsVarentaDb));
    if (!varentaDb)
        return NULL;
    njsVarentaDb_setDefaults(varentaDb);
    // Until the wrap succeeds this function owns the record and must free it. Afterwards the
    // object refers to it, which is why the later failure paths return without freeing.
    if (!njsClassSpec_wrap(env, &njsClassDefVarentaDb, args[0], varentaDb)) {
        free(varentaDb);
        return NULL;
    }
    // Parameters that are not set stay zero or NULL. Only the library directory is given, and it
    // points into the local buffer, which lives until this function returns.
    memset(&params, 0, sizeof(params));
    params.varentaClientLibDir = libDir;
    if (zelContext_createWithParams(NJS_ZEL_MAJOR_VERSION,
            NJS_ZEL_MINOR_VERSION,
            &params, &varentaDb->context, &errorInfo) < 0) {
        // Turns the error details filled in by the driver into a JavaScript error. It is thrown
        // rather than returned, because wrap() is synchronous and has no promise to reject.
        if (njsError_create(env, &errorInfo, NULL, &error))
            napi_throw(env, error);
        return NULL;
    }

    // Installed last, so an object whose context could not be created does not get the methods,
    // and failDriver can count on a context being there.
    const napi_property_descriptor methods[] = {
        { "doubleIt", NULL, doubleIt, NULL, NULL, NULL, napi_default, NULL },
        { "resolveUndefined", NULL, resolveUndefined, NULL, NULL, NULL,
                napi_default, NULL },
        { "failNjs", NULL, failNjs, NULL, NULL, NULL, napi_default, NULL },
        { "failDriver", NULL, failDriver, NULL, NULL, NULL, napi_default,
                NULL },
        { "failDatabase", NULL, failDatabase, NULL, NULL, NULL, napi_default,
                NULL },
        { "failTruncated", NULL, failTruncated, NULL, NULL, NULL,
                napi_default, NULL },
        { "afterThrows", NULL, afterThrows, NULL, NULL, NULL, napi_default,
                NULL },
        { "closedObject", NULL, closedObject, NULL, NULL, NULL, napi_default,
                NULL },
    };
    TEST_CHECK(env, napi_define_properties(env, args[0],
            sizeof(methods) / sizeof(methods[0]), methods))
    return NULL;
}


//-----------------------------------------------------------------------------
// format(number, argument): the formatted catalogue message; a string
// argument is passed as text and as a length-counted text of its first
// three bytes, a number as an integer
//-----------------------------------------------------------------------------
static napi_value format(napi_env env, napi_callback_info info)
{
    // One byte more than the longest message, for the terminating zero. The text is cut to 1023
    // bytes by the conversion below, which also terminates it.
    char buffer[NJS_MAX_ERROR_MSG_LEN + 1], text[1024];
    napi_value args[2], result;
    napi_valuetype argType;
    size_t numArgs = 2, length;
    int32_t errNum, intArg;

    TEST_CHECK(env, napi_get_cb_info(env, info, &numArgs, args, NULL,
            NULL))
    TEST_CHECK(env, napi_get_value_int32(env, args[0], &errNum))
    TEST_CHECK(env, napi_typeof(env, args[1], &argType))
    if (argType == napi_string) {
        // The arguments of njsError_format are variadic and unchecked, so the caller must pass a
        // type that suits the placeholders of the chosen message.
        TEST_CHECK(env, napi_get_value_string_utf8(env, args[1], text,
                sizeof(text), &length))
        if (errNum == errIncompatibleTypeArrayBind)
            njsError_format(buffer, errNum, 5, 3, text);
        else
            njsError_format(buffer, errNum, text);
    } else {
        TEST_CHECK(env, napi_get_value_int32(env, args[1], &intArg))
        njsError_format(buffer, errNum, intArg);
    }
    TEST_CHECK(env, napi_create_string_utf8(env, buffer, NAPI_AUTO_LENGTH,
            &result))
    return result;
}


//-----------------------------------------------------------------------------
// failNodeApi(throwFirst): makes a Node-API call fail without an exception, optionally after an
// exception was already thrown, and follows the failure convention
//-----------------------------------------------------------------------------
static napi_value failNodeApi(napi_env env, napi_callback_info info)
{
    napi_value arg, undefined;
    double value;
    size_t numArgs = 1;
    bool throwFirst;

    TEST_CHECK(env, napi_get_cb_info(env, info, &numArgs, &arg, NULL,
            NULL))
    TEST_CHECK(env, napi_get_value_bool(env, arg, &throwFirst))
    TEST_CHECK(env, napi_get_undefined(env, &undefined))
    if (throwFirst)
        napi_throw_error(env, NULL, "first exception");
    // Reading a number from undefined returns a failure status but raises no exception by itself,
    // which is the situation TEST_CHECK must handle. With throwFirst set, the macro runs while
    // "first exception" is still pending. The macro returns, so the line after it is not reached.
    TEST_CHECK(env, napi_get_value_double(env, undefined, &value))
    return NULL;
}


//-----------------------------------------------------------------------------
// helpers of the binding layer that no member of this add-on reaches yet
//-----------------------------------------------------------------------------

// typeProperties(target, baseName, typeNum[, objectTypeName, objectClass])
static napi_value typeProperties(napi_env env, napi_callback_info info)
{
    // The empty name, its length of 0 and a NULL class are what the binding layer gets when the
    // optional arguments are left out.
    char baseName[64], typeName[128] = "";
    napi_value args[5];
    size_t numArgs = 5, length, typeNameLength = 0;
    uint32_t typeNum;

    // On input numArgs is the capacity of args, on output the number of arguments actually passed.
    // The tests against 3 and 4 below rely on that: a call with four arguments gives a type name
    // but no class.
    TEST_CHECK(env, napi_get_cb_info(env, info, &numArgs, args, NULL, NULL))
    TEST_CHECK(env, napi_get_value_string_utf8(env, args[1], baseName,
            sizeof(baseName), &length))
    TEST_CHECK(env, napi_get_value_uint32(env, args[2], &typeNum))
    if (numArgs > 3)
        TEST_CHECK(env, napi_get_value_string_utf8(env, args[3], typeName,
                sizeof(typeName), &typeNameLength))
    njsUtils_addTypeProperties(env, args[0], baseName, typeNum, typeName,
            (uint32_t) typeNameLength, (numArgs > 4) ? args[4] : NULL);
    // The outcome is found on the target object; the call itself returns undefined.
    return NULL;
}

// ownPropertyNames(value)
static napi_value ownPropertyNames(napi_env env, napi_callback_info info)
{
    napi_value arg, names;
    size_t numArgs = 1;

    TEST_CHECK(env, napi_get_cb_info(env, info, &numArgs, &arg, NULL, NULL))
    if (!njsUtils_getOwnPropertyNames(env, arg, &names))
        return NULL;
    return names;
}

// stringList(options): the "keys" option read by the call-record reader,
// or the message it recorded
static napi_value stringList(napi_env env, napi_callback_info info)
{
    uint32_t numStrings = 0, *lengths = NULL, i;
    napi_value options, result, element;
    // A zeroed record that is neither created nor queued by the framework. It only gives the
    // reader a place to record an error, which is read back below.
    njsAsyncCall call = {};
    char **strings = NULL;
    size_t numArgs = 1;
    bool ok;

    // TEST_CHECK is used only up to here. From the next call on there may be memory to free, and
    // its early return would skip the cleanup, so failures are carried in ok instead.
    TEST_CHECK(env, napi_get_cb_info(env, info, &numArgs, &options, NULL,
            NULL))
    ok = njsUtils_getStringListOption(env, &call, options, 0, "keys",
            &numStrings, &strings, &lengths);
    if (ok) {
        ok = napi_create_array_with_length(env, numStrings, &result) ==
                napi_ok;
        for (i = 0; ok && i < numStrings; i++)
            ok = njsUtils_createString(env, strings[i], lengths[i],
                    &element) && napi_set_element(env, result, i,
                    element) == napi_ok;
    } else if (call.hasError) {
        // A refused option is not thrown: its message becomes the return value, so that a test can
        // compare it as a plain string.
        ok = njsUtils_createString(env, call.error,
                (uint32_t) strlen(call.error), &result);
    }
    // Runs on success and failure alike. The pointers start as NULL, which free() accepts, and the
    // test of strings keeps the loop from indexing an array that was not allocated.
    for (i = 0; strings && i < numStrings; i++)
        free(strings[i]);
    free(strings);
    free(lengths);
    // result is set only when ok is true, so it must not be returned otherwise.
    return (ok) ? result : NULL;
}

// dateFromMs(ms): a Date made by the value creator
static napi_value dateFromMs(napi_env env, napi_callback_info info)
{
    napi_value arg, global, result;
    // The value creator finds the Date constructor in the call record, so a zeroed record is
    // filled with the global one for this single use.
    njsAsyncCall call = {};
    size_t numArgs = 1;
    double value;

    TEST_CHECK(env, napi_get_cb_info(env, info, &numArgs, &arg, NULL, NULL))
    TEST_CHECK(env, napi_get_value_double(env, arg, &value))
    TEST_CHECK(env, napi_get_global(env, &global))
    TEST_CHECK(env, napi_get_named_property(env, global, "Date",
            &call.jsDateConstructor))
    if (!njsUtils_createDate(env, &call, value, &result))
        return NULL;
    return result;
}


// shardingKey(callingObj, options, afterRead): the columns the call-record
// reader builds from options.shardingKey, with callingObj's _isDate as the
// Date test; afterRead() runs between reading and reporting, as a caller's
// code runs before a worker uses the columns. Each column is reported as
// [database type, native type, number or hex bytes], or the message the
// reader recorded.
static napi_value shardingKey(napi_env env, napi_callback_info info)
{
    napi_value args[3], result = NULL, column, value, ignored;
    zelShardingKeyColumn *columns = NULL;
    njsAsyncCall call = {};
    uint8_t numColumns = 0;
    size_t numArgs = 3;
    std::string hex;
    bool ok;

    TEST_CHECK(env, napi_get_cb_info(env, info, &numArgs, args, NULL, NULL))
    TEST_CHECK(env, napi_create_reference(env, args[0], 1,
            &call.jsCallingObjRef))
    ok = njsUtils_getShardingKeyOption(env, &call, args[1], 0, "shardingKey",
            &columns, &numColumns) &&
            napi_call_function(env, args[0], args[2], 0, NULL,
                    &ignored) == napi_ok;
    if (ok) {
        ok = napi_create_array_with_length(env, numColumns, &result) ==
                napi_ok;
        // Any failure clears ok, which ends the loop and skips the remaining Node-API calls of the
        // column.
        for (uint8_t i = 0; ok && i < numColumns; i++) {
            const zelShardingKeyColumn *col = &columns[i];
            // The native type decides which member of the value is read; anything but bytes is
            // reported as a double.
            if (col->nativeTypeNum == ZEL_NATIVE_BYTES) {
                // The string is shared by all columns, so the digits of the previous one must go
                // first.
                hex.clear();
                for (uint32_t j = 0; j < col->value.asBytes.length; j++) {
                    char digits[3];
                    // The cast keeps bytes from 0x80 up from being sign-extended: 0x80 could
                    // otherwise print as ffffff80 and be cut to "ff". The bytes 0x01 0xab give
                    // "01ab". The buffer holds two digits and the terminating zero.
                    snprintf(digits, sizeof(digits), "%02x",
                            (unsigned char) col->value.asBytes.ptr[j]);
                    hex += digits;
                }
                ok = napi_create_string_utf8(env, hex.data(), hex.size(),
                        &value) == napi_ok;
            } else {
                ok = napi_create_double(env, col->value.asDouble,
                        &value) == napi_ok;
            }
            napi_value fields[3] = { NULL, NULL, value };
            ok = ok && napi_create_uint32(env, col->dbTypeNum,
                            &fields[0]) == napi_ok &&
                    napi_create_uint32(env, col->nativeTypeNum,
                            &fields[1]) == napi_ok &&
                    napi_create_array_with_length(env, 3, &column) ==
                            napi_ok;
            for (uint32_t j = 0; ok && j < 3; j++)
                ok = napi_set_element(env, column, j, fields[j]) == napi_ok;
            ok = ok && napi_set_element(env, result, i, column) == napi_ok;
        }
    } else if (call.hasError) {
        ok = njsUtils_createString(env, call.error,
                (uint32_t) strlen(call.error), &result);
    }
    // With no message recorded, the failure came from a Node-API call or from an exception in
    // afterRead(), so it goes through the usual convention.
    if (!ok && !call.hasError)
        njsError_throwLastNodeApi(env);
    // Done on every path after the reader has run, and only after the values were turned into
    // JavaScript ones, since the loop above reads the columns directly.
    njsUtils_freeShardingKey(&columns, &numColumns);
    // Balances the reference created at the start. Node-API allows this call while an exception is
    // pending.
    napi_delete_reference(env, call.jsCallingObjRef);
    return (ok) ? result : NULL;
}

static napi_value registerModule(napi_env env, napi_value exports)
{
    const napi_property_descriptor functions[] = {
        { "wrap", NULL, wrap, NULL, NULL, NULL, napi_default, NULL },
        { "format", NULL, format, NULL, NULL, NULL, napi_default, NULL },
        { "failNodeApi", NULL, failNodeApi, NULL, NULL, NULL, napi_default,
                NULL },
        { "vxlCreateDatabase", NULL, vxlTestAccess_createDatabase, NULL,
                NULL, NULL, napi_default, NULL },
        { "vxlCreateUser", NULL, vxlTestAccess_createUser, NULL, NULL, NULL,
                napi_default, NULL },
        { "vxlTestControl", NULL, vxlTestAccess_testControl, NULL, NULL,
                NULL, napi_default, NULL },
        { "typeProperties", NULL, typeProperties, NULL, NULL, NULL,
                napi_default, NULL },
        { "ownPropertyNames", NULL, ownPropertyNames, NULL, NULL, NULL,
                napi_default, NULL },
        { "stringList", NULL, stringList, NULL, NULL, NULL, napi_default,
                NULL },
        { "dateFromMs", NULL, dateFromMs, NULL, NULL, NULL, napi_default,
                NULL },
        { "shardingKey", NULL, shardingKey, NULL, NULL, NULL, napi_default,
                NULL },
    };

    // Module registration runs on the JavaScript thread, and it comes before any method can be
    // called, so work_double has a valid identifier to compare with.
    mainThreadId = std::this_thread::get_id();
    TEST_CHECK(env, napi_define_properties(env, exports,
            sizeof(functions) / sizeof(functions[0]), functions))
    return exports;
}

NAPI_MODULE(njsTestAddon, registerModule)
