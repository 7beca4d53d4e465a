// The asynchronous call framework: a native method creates a call record on
// the main thread, a worker thread runs its work routine, and the main
// thread builds the result and settles the promise.
#include <stdlib.h>
#include <string.h>

#include "njsStmt.h"

// the driver's error code of a fetched value that did not fit its buffer
#define NJS_DRIVER_ERR_TRUNCATED 1406


//-----------------------------------------------------------------------------
// njsAsyncCall_create()
//   Entry of every asynchronous native method: checks that this is an object
// of the method's class, reads exactly numArgs arguments, checks the calling
// object and returns the new call record. On failure an exception is
// pending and no record remains.
//-----------------------------------------------------------------------------
bool njsAsyncCall_create(napi_env env, napi_callback_info info,
        const njsClassSpec *classSpec, size_t numArgs,
        njsAsyncCheckFunc check, napi_value *args, njsAsyncCall **call)
{
    size_t actualArgs = numArgs;
    njsAsyncCall *tempCall;
    napi_value thisArg;

    tempCall = (njsAsyncCall*) calloc(1, sizeof(njsAsyncCall));
    if (!tempCall)
        return njsError_throw(env, errInsufficientMemory);
    if (napi_get_cb_info(env, info, &actualArgs, args, &thisArg,
            NULL) != napi_ok) {
        njsError_throwLastNodeApi(env);
        njsAsyncCall_free(tempCall, env);
        return false;
    }
    if (!njsClassSpec_unwrap(env, classSpec, thisArg,
            &tempCall->callingObj)) {
        njsAsyncCall_free(tempCall, env);
        return false;
    }
    if (actualArgs != numArgs) {
        njsError_throw(env, errInvalidNumberOfParameters);
        njsAsyncCall_free(tempCall, env);
        return false;
    }
    if (napi_create_reference(env, thisArg, 1,
            &tempCall->jsCallingObjRef) != napi_ok) {
        njsError_throwLastNodeApi(env);
        njsAsyncCall_free(tempCall, env);
        return false;
    }
    if (!check(tempCall))
        return njsAsyncCall_reportError(tempCall, env);
    *call = tempCall;
    return true;
}


//-----------------------------------------------------------------------------
// njsAsyncCall_execute()
//   Worker phase: runs the work routine. Nothing else touches the record on
// the worker thread.
//-----------------------------------------------------------------------------
static void njsAsyncCall_execute(napi_env env, void *data)
{
    njsAsyncCall *call = (njsAsyncCall*) data;

    (void) env;
    if (!call->workRoutine(call))
        call->hasError = true;
}


//-----------------------------------------------------------------------------
// njsAsyncCall_complete()
//   Completion phase on the main thread: build the result with the
// after-work routine and resolve the promise, or reject it.
//-----------------------------------------------------------------------------
static void njsAsyncCall_complete(napi_env env, napi_status status,
        void *data)
{
    njsAsyncCall *call = (njsAsyncCall*) data;
    napi_value result;

    (void) status;
    if (!call->hasError) {
        if (napi_get_undefined(env, &result) != napi_ok) {
            njsError_throwLastNodeApi(env);
        } else if (!call->afterWorkRoutine ||
                call->afterWorkRoutine(call, env, &result)) {
            if (napi_resolve_deferred(env, call->deferred, result) != napi_ok)
                njsError_throwLastNodeApi(env);
            call->deferred = NULL;
            njsAsyncCall_free(call, env);
            return;
        }
    }
    if (call->failureRoutine)
        call->failureRoutine(call);
    njsAsyncCall_reportError(call, env);
}


//-----------------------------------------------------------------------------
// njsAsyncCall_queue()
//   Exit of the argument phase: queues the work and returns its promise. On
// failure the host's error is thrown and the record is freed; a promise that
// was already created is never handed out.
//-----------------------------------------------------------------------------
bool njsAsyncCall_queue(njsAsyncCall *call, napi_env env,
        const char *resourceName, njsAsyncWorkFunc workRoutine,
        njsAsyncAfterWorkFunc afterWorkRoutine, napi_value *promise)
{
    napi_value jsResourceName, tempPromise;
    napi_deferred deferred;

    call->workRoutine = workRoutine;
    call->afterWorkRoutine = afterWorkRoutine;
    if (napi_create_string_utf8(env, resourceName, NAPI_AUTO_LENGTH,
                    &jsResourceName) != napi_ok ||
            napi_create_async_work(env, NULL, jsResourceName,
                    njsAsyncCall_execute, njsAsyncCall_complete, call,
                    &call->asyncWork) != napi_ok ||
            napi_create_promise(env, &deferred, &tempPromise) != napi_ok) {
        njsError_throwLastNodeApi(env);
        njsAsyncCall_free(call, env);
        return false;
    }
    call->deferred = deferred;
    if (napi_queue_async_work(env, call->asyncWork) != napi_ok) {
        njsError_throwLastNodeApi(env);
        njsAsyncCall_free(call, env);
        return false;
    }
    *promise = tempPromise;
    return true;
}


//-----------------------------------------------------------------------------
// njsAsyncCall_finishArgs()
//   End of a method's argument phase: queues the call when its arguments
// were read, or reports the error a reader recorded. Returns the promise,
// or null with an exception pending.
//-----------------------------------------------------------------------------
napi_value njsAsyncCall_finishArgs(njsAsyncCall *call, napi_env env,
        bool argsOk, const char *resourceName, njsAsyncWorkFunc workRoutine,
        njsAsyncAfterWorkFunc afterWorkRoutine)
{
    napi_value promise;

    if (!argsOk) {
        njsAsyncCall_reportError(call, env);
        return NULL;
    }
    if (!njsAsyncCall_queue(call, env, resourceName, workRoutine,
            afterWorkRoutine, &promise))
        return NULL;
    return promise;
}


//-----------------------------------------------------------------------------
// njsAsyncCall_setError()
//   Records an NJS message in the call; returns false so that a routine can
// return its result directly.
//-----------------------------------------------------------------------------
bool njsAsyncCall_setError(njsAsyncCall *call, int errNum, ...)
{
    va_list args;

    va_start(args, errNum);
    njsError_formatVa(call->error, errNum, args);
    va_end(args);
    call->hasError = true;
    return false;
}


//-----------------------------------------------------------------------------
// njsAsyncCall_setErrorInfo()
//   Records the given driver error in the call. A truncated value (code
// 1406) is reported as the NJS message for too small OUT bind buffers.
//-----------------------------------------------------------------------------
bool njsAsyncCall_setErrorInfo(njsAsyncCall *call, const zelErrorInfo *info)
{
    call->errorInfo = *info;
    call->errorInfo.message = NULL;
    call->errorInfo.messageLength = 0;
    if (info->code == NJS_DRIVER_ERR_TRUNCATED)
        return njsAsyncCall_setError(call, errInsufficientBufferForBinds);
    free(call->errorInfoMessage);
    call->errorInfoMessage = (char*) malloc(info->messageLength + 1);
    if (!call->errorInfoMessage)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    memcpy(call->errorInfoMessage, info->message, info->messageLength);
    call->errorInfoMessage[info->messageLength] = '\0';
    call->errorInfo.message = call->errorInfoMessage;
    call->errorInfo.messageLength = info->messageLength;
    call->hasDriverError = true;
    call->hasError = true;
    return false;
}


//-----------------------------------------------------------------------------
// njsAsyncCall_setErrorDriver()
//   Worker-phase failure of a driver call: captures the calling thread's
// driver error into the call. Returns false.
//-----------------------------------------------------------------------------
bool njsAsyncCall_setErrorDriver(njsAsyncCall *call)
{
    zelErrorInfo info = {};

    zelContext_getErrorInfo(call->varentaDb->context, &info);
    return njsAsyncCall_setErrorInfo(call, &info);
}


//-----------------------------------------------------------------------------
// njsAsyncCall_reportError()
//   Main-thread error exit: rejects the promise (or throws, when the call was
// never queued) and frees the call. Returns false.
//-----------------------------------------------------------------------------
bool njsAsyncCall_reportError(njsAsyncCall *call, napi_env env)
{
    napi_value exception, exceptionText, error;
    bool isPending;
    size_t length;

    if (napi_is_exception_pending(env, &isPending) != napi_ok) {
        njsError_throwLastNodeApi(env);
        njsAsyncCall_free(call, env);
        return false;
    }

    // an exception raised before the call was queued propagates as it is;
    // one raised by an after-work routine becomes the rejection's message
    if (isPending) {
        if (!call->deferred) {
            njsAsyncCall_free(call, env);
            return false;
        }
        call->hasDriverError = false;
        if (napi_get_and_clear_last_exception(env, &exception) != napi_ok ||
                napi_coerce_to_string(env, exception,
                        &exceptionText) != napi_ok ||
                napi_get_value_string_utf8(env, exceptionText, call->error,
                        sizeof(call->error), &length) != napi_ok) {
            njsError_throwLastNodeApi(env);
            njsAsyncCall_free(call, env);
            return false;
        }
    }

    if (njsError_create(env, (call->hasDriverError) ? &call->errorInfo : NULL,
            call->error, &error)) {
        if (call->deferred) {
            if (napi_reject_deferred(env, call->deferred, error) != napi_ok)
                njsError_throwLastNodeApi(env);
            call->deferred = NULL;
        } else {
            napi_throw(env, error);
        }
    }
    njsAsyncCall_free(call, env);
    return false;
}


//-----------------------------------------------------------------------------
// njsAsyncCall_getJsValues()
//   Fetches the global Date constructor, the stored Lob, ResultSet and
// BaseDbObject constructors and the calling object, for use within the
// current main-thread callback.
//-----------------------------------------------------------------------------
bool njsAsyncCall_getJsValues(njsAsyncCall *call, napi_env env)
{
    njsVarentaDb *varentaDb = call->varentaDb;
    napi_value global;

    NJS_CHECK_NAPI(env, napi_get_global(env, &global))
    NJS_CHECK_NAPI(env, napi_get_named_property(env, global, "Date",
            &call->jsDateConstructor))
    NJS_CHECK_NAPI(env, napi_get_reference_value(env,
            varentaDb->jsLobConstructor, &call->jsLobConstructor))
    NJS_CHECK_NAPI(env, napi_get_reference_value(env,
            varentaDb->jsResultSetConstructor, &call->jsResultSetConstructor))
    NJS_CHECK_NAPI(env, napi_get_reference_value(env,
            varentaDb->jsBaseDbObjectConstructor,
            &call->jsBaseDbObjectConstructor))
    NJS_CHECK_NAPI(env, napi_get_reference_value(env, call->jsCallingObjRef,
            &call->jsCallingObjValue))
    return true;
}


//-----------------------------------------------------------------------------
// njsAsyncCall_free()
//   Releases everything the call still owns and frees it. Every pointer is
// cleared as it is released, so the routine accepts a record at any stage
// of filling.
//-----------------------------------------------------------------------------
void njsAsyncCall_free(njsAsyncCall *call, napi_env env)
{
    free(call->errorInfoMessage);
    call->errorInfoMessage = NULL;
    njsUtils_freeString(&call->user, &call->userLength);
    njsUtils_freeString(&call->password, &call->passwordLength);
    njsUtils_freeString(&call->newPassword, &call->newPasswordLength);
    njsUtils_freeString(&call->connectString, &call->connectStringLength);
    njsUtils_freeString(&call->connectionClass, &call->connectionClassLength);
    njsUtils_freeString(&call->edition, &call->editionLength);
    njsUtils_freeString(&call->sessionCallback, &call->sessionCallbackLength);
    njsUtils_freeString(&call->tag, &call->tagLength);
    njsUtils_freeString(&call->startupPfile, &call->startupPfileLength);
    njsUtils_freeString(&call->objectTypeName, &call->objectTypeNameLength);
    njsUtils_freeXid(&call->xid);
    njsStmtCall_free(call->stmtCall);
    call->stmtCall = NULL;
    njsKivoCall_free(call->kivoCall);
    call->kivoCall = NULL;
    njsSubscrCall_free(call->subscrCall, env);
    call->subscrCall = NULL;
    if (call->conn) {
        zelConn_release(call->conn);
        call->conn = NULL;
    }
    if (call->pool) {
        zelPool_release(call->pool);
        call->pool = NULL;
    }
    if (call->objectType) {
        zelObjectType_release(call->objectType);
        call->objectType = NULL;
    }
    njsUtils_freeString(&call->queueName, &call->queueNameLength);
    if (call->queue) {
        zelQueue_release(call->queue);
        call->queue = NULL;
    }
    if (call->msgProps) {
        zelMsgProps_release(call->msgProps);
        call->msgProps = NULL;
    }
    if (call->msgPropsArray) {
        for (uint32_t i = 0; i < call->numMsgProps; i++) {
            if (call->msgPropsArray[i])
                zelMsgProps_release(call->msgPropsArray[i]);
        }
        free(call->msgPropsArray);
        call->msgPropsArray = NULL;
        call->numMsgProps = 0;
    }
    if (call->jsBufferRef) {
        napi_delete_reference(env, call->jsBufferRef);
        call->jsBufferRef = NULL;
    }
    if (call->jsCallingObjRef) {
        napi_delete_reference(env, call->jsCallingObjRef);
        call->jsCallingObjRef = NULL;
    }
    if (call->jsSubscriptionRef) {
        napi_delete_reference(env, call->jsSubscriptionRef);
        call->jsSubscriptionRef = NULL;
    }
    if (call->asyncWork) {
        napi_delete_async_work(env, call->asyncWork);
        call->asyncWork = NULL;
    }
    njsUtils_freeShardingKey(&call->shardingKeyColumns,
            &call->numShardingKeyColumns);
    njsUtils_freeShardingKey(&call->superShardingKeyColumns,
            &call->numSuperShardingKeyColumns);
    free(call);
}
