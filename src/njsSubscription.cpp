// Subscriptions from JavaScript: Connection._subscribe and _unsubscribe,
// the registry of named subscriptions on the main object, and the hand-off
// of every notification from the client library's thread to a JavaScript
// callback on the main thread.
#include <stdlib.h>
#include <string.h>

#include "njsSubscription.h"

//-----------------------------------------------------------------------------
// the record's life
//-----------------------------------------------------------------------------
static void njsSubscr_free(njsSubscr *subscr)
{
    uv_mutex_destroy(&subscr->mutex);
    free(subscr);
}

// the async handle is closed: the record goes once its external value has
// been finalized too
static void njsSubscr_onClosed(uv_handle_t *handle)
{
    njsSubscr *subscr = (njsSubscr*) handle->data;

    subscr->asyncClosed = true;
    if (subscr->finalized)
        njsSubscr_free(subscr);
}

// Releases a library thread waiting with a notification that the main
// thread will not deliver; the mutex is held. The barrier is destroyed on
// the main thread, which waits until the other party has left it, so that
// nothing of the record is touched by the library thread afterwards.
static void njsSubscr_releaseWaiting(njsSubscr *subscr)
{
    if (!subscr->notification)
        return;
    subscr->notification = NULL;
    uv_barrier_wait(&subscr->barrier);
    uv_barrier_destroy(&subscr->barrier);
}

// Removes the name from the registry when it still stands for this record
// (a new subscription may have taken the name since).
static void njsSubscr_removeName(njsSubscr *subscr)
{
    napi_env env = subscr->env;
    napi_value registry, key, value;
    napi_valuetype valueType;
    void *record;

    if (napi_get_reference_value(env, subscr->varentaDb->jsSubscriptions,
                    &registry) != napi_ok || !registry ||
            napi_create_string_utf8(env, subscr->name, subscr->nameLength,
                    &key) != napi_ok ||
            napi_get_property(env, registry, key, &value) != napi_ok ||
            napi_typeof(env, value, &valueType) != napi_ok ||
            valueType != napi_external ||
            napi_get_value_external(env, value, &record) != napi_ok ||
            record != subscr)
        return;
    napi_delete_property(env, registry, key, NULL);
}

//-----------------------------------------------------------------------------
// njsSubscr_close()
//   Ends the life of a live subscription on the main thread: no more
// notifications are handed on, the name leaves the registry, the
// subscription and the callback are released and the async handle is
// closed. mutexHeld: called while a notification is delivered.
//-----------------------------------------------------------------------------
static void njsSubscr_close(njsSubscr *subscr, bool mutexHeld,
        bool fromFinalizer)
{
    zelSubscr *handle;

    if (!subscr->asyncOpen)
        return;
    subscr->asyncOpen = false;
    if (!mutexHeld)
        uv_mutex_lock(&subscr->mutex);
    subscr->accepting = false;
    if (!mutexHeld)
        njsSubscr_releaseWaiting(subscr);
    handle = subscr->subscr;
    subscr->subscr = NULL;
    if (!mutexHeld)
        uv_mutex_unlock(&subscr->mutex);
    if (handle)
        zelSubscr_release(handle);
    if (!fromFinalizer)
        njsSubscr_removeName(subscr);
    free(subscr->name);
    subscr->name = NULL;
    if (subscr->jsCallback) {
        napi_delete_reference(subscr->env, subscr->jsCallback);
        subscr->jsCallback = NULL;
    }
    if (subscr->asyncContext) {
        napi_async_destroy(subscr->env, subscr->asyncContext);
        subscr->asyncContext = NULL;
    }
    uv_close((uv_handle_t*) &subscr->async, njsSubscr_onClosed);
}

//-----------------------------------------------------------------------------
// njsSubscr_dispose()
//   The external value of the registry is gone (after the name left it, or
// when the host shuts down). A subscription still held is ended first: the
// driver's unsubscribe returns only when no notification can reach this
// record any more, which must hold before the record is freed.
//-----------------------------------------------------------------------------
static void njsSubscr_dispose(njsSubscr *subscr)
{
    zelSubscr *handle;

    uv_mutex_lock(&subscr->mutex);
    subscr->accepting = false;
    njsSubscr_releaseWaiting(subscr);
    handle = subscr->subscr;
    subscr->subscr = NULL;
    uv_mutex_unlock(&subscr->mutex);
    if (handle && (!subscr->conn ||
            zelConn_unsubscribe(subscr->conn, handle) < 0))
        zelSubscr_release(handle);
    if (subscr->conn) {
        zelConn_release(subscr->conn);
        subscr->conn = NULL;
    }
    if (subscr->asyncOpen) {
        njsSubscr_close(subscr, false, true);
    } else if (!subscr->async.data || subscr->asyncClosed) {
        njsSubscr_free(subscr);
    }
}

// A finalizer that runs while a notification is delivered (a collection
// during the callback) leaves the disposal to the end of the delivery,
// which holds the mutex.
static void njsSubscr_finalize(napi_env env, void *data, void *hint)
{
    njsSubscr *subscr = (njsSubscr*) data;

    (void) env;
    (void) hint;
    subscr->finalized = true;
    if (!subscr->delivering)
        njsSubscr_dispose(subscr);
}

// A new record with its mutex, which is ready before any notification can
// come, and its external value.
static bool njsSubscr_newRecord(napi_env env, njsVarentaDb *varentaDb,
        njsSubscr **result, napi_value *external)
{
    njsSubscr *subscr = (njsSubscr*) calloc(1, sizeof(njsSubscr));

    if (!subscr)
        return njsError_throw(env, errInsufficientMemory);
    if (uv_mutex_init(&subscr->mutex) != 0) {
        free(subscr);
        return njsError_throw(env, errInsufficientMemory);
    }
    subscr->subscrNamespace = ZEL_SUBSCR_NAMESPACE_DBCHANGE;
    subscr->varentaDb = varentaDb;
    subscr->env = env;
    if (napi_create_external(env, subscr, njsSubscr_finalize, NULL,
            external) != napi_ok) {
        njsSubscr_free(subscr);
        return njsError_throwLastNodeApi(env);
    }
    *result = subscr;
    return true;
}


//-----------------------------------------------------------------------------
// delivery
//-----------------------------------------------------------------------------
// the driver's callback, on a thread of the client library
static void njsSubscr_onNotification(void *context,
        zelNotification *notification)
{
    njsSubscr *subscr = (njsSubscr*) context;

    uv_mutex_lock(&subscr->mutex);
    if (!subscr->accepting) {
        uv_mutex_unlock(&subscr->mutex);
        return;
    }
    uv_barrier_init(&subscr->barrier, 2);
    subscr->notification = notification;
    uv_mutex_unlock(&subscr->mutex);
    uv_async_send(&subscr->async);
    uv_barrier_wait(&subscr->barrier);
}

// a text property, left out when empty
static bool njsSubscr_setText(napi_env env, napi_value object,
        const char *name, const char *value, uint32_t valueLength)
{
    napi_value text;

    if (valueLength == 0)
        return true;
    NJS_CHECK_NAPI(env, napi_create_string_utf8(env, value, valueLength,
            &text))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, object, name, text))
    return true;
}

static bool njsSubscr_setUnsigned(napi_env env, napi_value object,
        const char *name, uint32_t value)
{
    napi_value number;

    NJS_CHECK_NAPI(env, napi_create_uint32(env, value, &number))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, object, name, number))
    return true;
}

// "tables": each with its operation, name and changed rows (when any)
static bool njsSubscr_setTables(napi_env env, napi_value object,
        const zelNotificationTable *tables, uint32_t numTables)
{
    napi_value array, table, rows, row;

    if (numTables == 0)
        return true;
    NJS_CHECK_NAPI(env, napi_create_array_with_length(env, numTables, &array))
    for (uint32_t i = 0; i < numTables; i++) {
        NJS_CHECK_NAPI(env, napi_create_object(env, &table))
        if (!njsSubscr_setUnsigned(env, table, "operation",
                        tables[i].operation) ||
                !njsSubscr_setText(env, table, "name", tables[i].name,
                        tables[i].nameLength))
            return false;
        if (tables[i].numRows > 0) {
            NJS_CHECK_NAPI(env, napi_create_array_with_length(env,
                    tables[i].numRows, &rows))
            for (uint32_t j = 0; j < tables[i].numRows; j++) {
                const zelNotificationRow *source = &tables[i].rows[j];
                NJS_CHECK_NAPI(env, napi_create_object(env, &row))
                if (!njsSubscr_setUnsigned(env, row, "operation",
                                source->operation) ||
                        !njsSubscr_setText(env, row, "rowid", source->rowid,
                                source->rowidLength))
                    return false;
                NJS_CHECK_NAPI(env, napi_set_element(env, rows, j, row))
            }
            NJS_CHECK_NAPI(env, napi_set_named_property(env, table, "rows",
                    rows))
        }
        NJS_CHECK_NAPI(env, napi_set_element(env, array, i, table))
    }
    NJS_CHECK_NAPI(env, napi_set_named_property(env, object, "tables", array))
    return true;
}

// the plain object the callback receives
static bool njsSubscr_buildMessage(napi_env env,
        const zelNotification *notification, napi_value *result)
{
    napi_value message, value, queries, query;

    NJS_CHECK_NAPI(env, napi_create_object(env, &message))
    if (!njsSubscr_setUnsigned(env, message, "type", notification->eventType) ||
            !njsSubscr_setText(env, message, "dbName", notification->dbName,
                    notification->dbNameLength))
        return false;
    if (notification->txIdLength > 0) {
        NJS_CHECK_NAPI(env, napi_create_buffer_copy(env,
                notification->txIdLength, notification->txId, NULL, &value))
        NJS_CHECK_NAPI(env, napi_set_named_property(env, message, "txId",
                value))
    }
    NJS_CHECK_NAPI(env, napi_get_boolean(env, notification->registered != 0,
            &value))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, message, "registered",
            value))
    if (!njsSubscr_setText(env, message, "queueName", notification->queueName,
                    notification->queueNameLength) ||
            !njsSubscr_setText(env, message, "consumerName",
                    notification->consumerName,
                    notification->consumerNameLength) ||
            !njsSubscr_setTables(env, message, notification->tables,
                    notification->numTables))
        return false;
    if (notification->numQueries > 0) {
        NJS_CHECK_NAPI(env, napi_create_array_with_length(env,
                notification->numQueries, &queries))
        for (uint32_t i = 0; i < notification->numQueries; i++) {
            NJS_CHECK_NAPI(env, napi_create_object(env, &query))
            if (!njsSubscr_setTables(env, query,
                    notification->queries[i].tables,
                    notification->queries[i].numTables))
                return false;
            NJS_CHECK_NAPI(env, napi_set_element(env, queries, i, query))
        }
        NJS_CHECK_NAPI(env, napi_set_named_property(env, message, "queries",
                queries))
    }
    *result = message;
    return true;
}

// Calls the JavaScript callback with the message; whatever it throws (or a
// failure to build the message) is discarded, so that later notifications
// still come.
static void njsSubscr_callJs(njsSubscr *subscr,
        const zelNotification *notification)
{
    napi_env env = subscr->env;
    napi_value message, callback, global, result, exception;
    bool pending = false;

    if (njsSubscr_buildMessage(env, notification, &message) &&
            napi_get_reference_value(env, subscr->jsCallback,
                    &callback) == napi_ok &&
            napi_get_global(env, &global) == napi_ok)
        napi_make_callback(env, subscr->asyncContext, global, callback, 1,
                &message, &result);
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending)
        napi_get_and_clear_last_exception(env, &exception);
}

//-----------------------------------------------------------------------------
// njsSubscr_onAsync()
//   Main thread: delivers the notification the library thread stored. The
// mutex stays held until both parties passed the barrier, so that the
// library thread cannot store the next notification before this one is
// done. A notification saying the registration ended closes the record.
//-----------------------------------------------------------------------------
static void njsSubscr_onAsync(uv_async_t *handle)
{
    njsSubscr *subscr = (njsSubscr*) handle->data;
    napi_handle_scope scope;
    bool scopeOpen;

    scopeOpen = (napi_open_handle_scope(subscr->env, &scope) == napi_ok);
    uv_mutex_lock(&subscr->mutex);
    subscr->delivering = true;
    zelNotification *notification = subscr->notification;
    if (notification) {
        if (scopeOpen && subscr->accepting)
            njsSubscr_callJs(subscr, notification);
        if (!notification->registered)
            njsSubscr_close(subscr, true, false);
        njsSubscr_releaseWaiting(subscr);
    }
    subscr->delivering = false;
    uv_mutex_unlock(&subscr->mutex);
    if (scopeOpen)
        napi_close_handle_scope(subscr->env, scope);
    if (subscr->finalized)
        njsSubscr_dispose(subscr);
}

// Completion of the first successful _subscribe of a record: it takes the
// name, the callback and the connection, and starts handing notifications
// on.
static bool njsSubscr_goLive(njsSubscr *subscr, njsAsyncCall *call,
        napi_env env)
{
    njsSubscrCall *subscrCall = call->subscrCall;
    napi_value resourceName;
    uv_loop_t *loop;

    NJS_CHECK_NAPI(env, napi_get_uv_event_loop(env, &loop))
    NJS_CHECK_NAPI(env, napi_create_string_utf8(env, "Subscription",
            NAPI_AUTO_LENGTH, &resourceName))
    NJS_CHECK_NAPI(env, napi_async_init(env, NULL, resourceName,
            &subscr->asyncContext))
    if (uv_async_init(loop, &subscr->async, njsSubscr_onAsync) != 0)
        return njsError_throw(env, errInsufficientMemory);
    // a subscription left open does not keep the process from exiting
    uv_unref((uv_handle_t*) &subscr->async);
    subscr->async.data = subscr;
    subscr->asyncOpen = true;
    subscr->name = subscrCall->name;
    subscr->nameLength = subscrCall->nameLength;
    subscrCall->name = NULL;
    subscrCall->nameLength = 0;
    subscr->jsCallback = subscrCall->jsCallback;
    subscrCall->jsCallback = NULL;
    subscr->conn = call->conn;
    zelConn_addRef(subscr->conn);
    subscr->subscrNamespace = subscrCall->params.subscrNamespace;
    subscr->regId = subscrCall->regId;
    uv_mutex_lock(&subscr->mutex);
    subscr->accepting = true;
    uv_mutex_unlock(&subscr->mutex);
    return true;
}


//-----------------------------------------------------------------------------
// the call records
//-----------------------------------------------------------------------------
void njsSubscrCall_free(njsSubscrCall *subscrCall, napi_env env)
{
    if (!subscrCall)
        return;
    if (subscrCall->handle)
        zelSubscr_release(subscrCall->handle);
    if (subscrCall->jsCallback)
        napi_delete_reference(env, subscrCall->jsCallback);
    free(subscrCall->ipAddress);
    free(subscrCall->name);
    free(subscrCall);
}

// the call on a connection with its subscription part and the record the
// name stands for in the registry (made when create is set and none does)
static bool njsSubscr_createCall(napi_env env, napi_callback_info info,
        size_t numArgs, napi_value *args, bool create, njsAsyncCall **call)
{
    napi_value registry, external;
    napi_valuetype valueType;
    njsSubscrCall *subscrCall;
    njsSubscr *subscr = NULL;
    bool present;

    if (!njsConnection_createCall(env, info, numArgs, args, call))
        return false;
    subscrCall = (njsSubscrCall*) calloc(1, sizeof(njsSubscrCall));
    if (!subscrCall) {
        njsError_throw(env, errInsufficientMemory);
        return njsAsyncCall_reportError(*call, env);
    }
    (*call)->subscrCall = subscrCall;
    if (create && !njsUtils_getStringArg(env, args, 0, &subscrCall->name,
            &subscrCall->nameLength))
        return njsAsyncCall_reportError(*call, env);

    if (napi_get_reference_value(env, (*call)->varentaDb->jsSubscriptions,
                    &registry) != napi_ok ||
            napi_has_property(env, registry, args[0], &present) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return njsAsyncCall_reportError(*call, env);
    }
    if (present) {
        if (napi_get_property(env, registry, args[0], &external) != napi_ok ||
                napi_typeof(env, external, &valueType) != napi_ok) {
            njsError_throwLastNodeApi(env);
            return njsAsyncCall_reportError(*call, env);
        }
        present = (valueType == napi_external);
    }
    if (!present && !create) {
        njsAsyncCall_setError(*call, errInvalidSubscription);
        return njsAsyncCall_reportError(*call, env);
    }
    if (present) {
        if (napi_get_value_external(env, external,
                (void**) &subscr) != napi_ok) {
            njsError_throwLastNodeApi(env);
            return njsAsyncCall_reportError(*call, env);
        }
    } else if (!njsSubscr_newRecord(env, (*call)->varentaDb, &subscr,
                    &external) ||
            napi_set_property(env, registry, args[0], external) != napi_ok) {
        if (!subscr)
            return njsAsyncCall_reportError(*call, env);
        njsError_throwLastNodeApi(env);
        return njsAsyncCall_reportError(*call, env);
    }
    subscrCall->subscr = subscr;
    if (napi_create_reference(env, external, 1,
            &(*call)->jsSubscriptionRef) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return njsAsyncCall_reportError(*call, env);
    }
    return true;
}


//-----------------------------------------------------------------------------
// _subscribe(name, options)
//-----------------------------------------------------------------------------
// the settings of a new subscription and its callback
static bool njsSubscr_readOptions(njsAsyncCall *call, napi_env env,
        napi_value options)
{
    njsSubscrCall *subscrCall = call->subscrCall;
    zelSubscrCreateParams *params = &subscrCall->params;
    napi_value callback;
    napi_valuetype valueType;
    uint32_t groupingClass = 0, groupingType = params->groupingType;
    bool clientInitiated = false;

    const struct {
        const char *name;
        uint32_t *slot;
    } numbers[] = {
        { "namespace", &params->subscrNamespace },
        { "port", &params->portNumber },
        { "timeout", &params->timeout },
        { "operations", &params->operations },
        { "qos", &params->qos },
        { "groupingClass", &groupingClass },
        { "groupingValue", &params->groupingValue },
        { "groupingType", &groupingType },
    };
    if (!njsUtils_getStringOption(env, call, options, 1, "ipAddress",
            &subscrCall->ipAddress, &subscrCall->ipAddressLength, NULL))
        return false;
    for (const auto &number : numbers) {
        if (!njsUtils_getUnsignedIntOption(env, call, options, 1,
                number.name, number.slot, NULL))
            return false;
    }
    if (!njsUtils_getBoolOption(env, call, options, 1, "clientInitiated",
            &clientInitiated, NULL))
        return false;
    params->groupingClass = (uint8_t) groupingClass;
    params->groupingType = (uint8_t) groupingType;
    params->clientInitiated = clientInitiated;

    NJS_CHECK_NAPI(env, napi_get_named_property(env, options, "callback",
            &callback))
    NJS_CHECK_NAPI(env, napi_typeof(env, callback, &valueType))
    if (valueType == napi_undefined)
        return njsAsyncCall_setError(call, errMissingSubscrCallback);
    if (valueType != napi_function)
        return njsAsyncCall_setError(call, errInvalidPropertyValueInParam,
                "callback", 2);
    NJS_CHECK_NAPI(env, napi_create_reference(env, callback, 1,
            &subscrCall->jsCallback))
    return true;
}

// the query registered with a database-change subscription and its binds
static bool njsSubscr_readQuery(njsAsyncCall *call, napi_env env,
        napi_value options)
{
    njsStmtCall *stmtCall = njsStmtCall_get(call);
    napi_value binds;
    napi_valuetype valueType;

    if (!stmtCall)
        return false;
    stmtCall->conn = (njsConnection*) call->callingObj;
    if (!njsUtils_getStringOption(env, call, options, 1, "sql",
            &stmtCall->sql, &stmtCall->sqlLength, NULL))
        return false;
    if (stmtCall->sqlLength == 0)
        return njsAsyncCall_setError(call, errMissingSubscrSql);
    NJS_CHECK_NAPI(env, napi_get_named_property(env, options, "binds",
            &binds))
    NJS_CHECK_NAPI(env, napi_typeof(env, binds, &valueType))
    if (valueType == napi_undefined)
        return true;
    if (valueType != napi_object)
        return njsAsyncCall_setError(call, errInvalidPropertyValueInParam,
                "binds", 2);
    return njsAsyncCall_getJsValues(call, env) &&
            njsVar_readBinds(call, env, binds);
}

// Worker: a new subscription goes into the record unless a concurrent call
// put one there meanwhile, in which case that one is used and the new one
// ended again.
static bool njsSubscr_create(njsAsyncCall *call)
{
    njsSubscrCall *subscrCall = call->subscrCall;
    njsSubscr *subscr = subscrCall->subscr;
    zelSubscrCreateParams *params = &subscrCall->params;
    zelSubscr *made, *existing;

    if (!subscrCall->hasOptions)
        return njsAsyncCall_setError(call, errInvalidSubscription);
    params->name = subscrCall->name;
    params->nameLength = subscrCall->nameLength;
    params->callback = njsSubscr_onNotification;
    params->callbackContext = subscr;
    params->ipAddress = subscrCall->ipAddress;
    params->ipAddressLength = subscrCall->ipAddressLength;
    params->protocol = 0;
    if (zelConn_subscribe(call->conn, params, &made) < 0)
        return njsAsyncCall_setErrorDriver(call);
    uv_mutex_lock(&subscr->mutex);
    existing = subscr->subscr;
    if (existing) {
        zelSubscr_addRef(existing);
    } else {
        subscr->subscr = made;
        zelSubscr_addRef(made);
    }
    uv_mutex_unlock(&subscr->mutex);
    if (existing) {
        subscrCall->handle = existing;
        if (zelConn_unsubscribe(call->conn, made) < 0)
            zelSubscr_release(made);
        return true;
    }
    subscrCall->handle = made;
    subscrCall->created = true;
    subscrCall->regId = params->outRegId;
    return true;
}

// Worker: a first subscription whose query failed is ended again.
static void njsSubscr_undoCreate(njsAsyncCall *call)
{
    njsSubscrCall *subscrCall = call->subscrCall;
    njsSubscr *subscr = subscrCall->subscr;
    bool taken = false;

    uv_mutex_lock(&subscr->mutex);
    if (subscr->subscr == subscrCall->handle) {
        subscr->subscr = NULL;
        taken = true;
    }
    uv_mutex_unlock(&subscr->mutex);
    if (taken && zelConn_unsubscribe(call->conn, subscrCall->handle) < 0)
        zelSubscr_release(subscrCall->handle);
    subscrCall->created = false;
}

// the query registered under the subscription, with its binds
static bool njsSubscr_registerQuery(njsAsyncCall *call)
{
    njsStmtCall *stmtCall = call->stmtCall;

    if (zelSubscr_prepareStmt(call->subscrCall->handle, stmtCall->sql,
            stmtCall->sqlLength, &stmtCall->stmt) < 0)
        return njsAsyncCall_setErrorDriver(call);
    if (!njsStmtCall_bindVars(call))
        return false;
    if (zelStmt_execute(stmtCall->stmt, 0, NULL) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

// Worker: the record's subscription (the call takes a reference of its
// own) or a new one, then the query.
static bool njsSubscr_subscribeWork(njsAsyncCall *call)
{
    njsSubscrCall *subscrCall = call->subscrCall;
    njsSubscr *subscr = subscrCall->subscr;

    uv_mutex_lock(&subscr->mutex);
    subscrCall->handle = subscr->subscr;
    if (subscrCall->handle)
        zelSubscr_addRef(subscrCall->handle);
    uv_mutex_unlock(&subscr->mutex);
    if (!subscrCall->handle && !njsSubscr_create(call))
        return false;
    if (!call->stmtCall || !call->stmtCall->sql)
        return true;
    if (njsSubscr_registerQuery(call))
        return true;
    if (subscrCall->created)
        njsSubscr_undoCreate(call);
    return false;
}

// Main thread: the record goes live with the subscription this call made;
// a database-change subscription answers with its id.
static bool njsSubscr_subscribeAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    njsSubscrCall *subscrCall = call->subscrCall;
    njsSubscr *subscr = subscrCall->subscr;
    napi_value regId;

    if (subscrCall->created && !subscr->async.data &&
            !njsSubscr_goLive(subscr, call, env))
        return false;
    if (subscr->subscrNamespace != ZEL_SUBSCR_NAMESPACE_DBCHANGE)
        return true;
    NJS_CHECK_NAPI(env, napi_create_object(env, result))
    NJS_CHECK_NAPI(env, napi_create_uint32(env, (uint32_t) subscr->regId,
            &regId))
    NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, "regId",
            regId))
    return true;
}

// a failed first _subscribe leaves no empty record under the name
static void njsSubscr_subscribeFailed(njsAsyncCall *call)
{
    njsSubscr *subscr = call->subscrCall->subscr;
    napi_value registry, key;
    napi_env env = subscr->env;
    bool empty;

    uv_mutex_lock(&subscr->mutex);
    empty = !subscr->subscr;
    uv_mutex_unlock(&subscr->mutex);
    if (!empty || subscr->async.data)
        return;
    if (napi_get_reference_value(env, subscr->varentaDb->jsSubscriptions,
                    &registry) == napi_ok &&
            napi_create_string_utf8(env, call->subscrCall->name,
                    call->subscrCall->nameLength, &key) == napi_ok)
        napi_delete_property(env, registry, key, NULL);
}

napi_value njsConnection_subscribe(napi_env env, napi_callback_info info)
{
    njsSubscrCall *subscrCall;
    njsAsyncCall *call;
    napi_value args[2];
    uint32_t subscrNamespace;
    bool ok = true, live;

    if (!njsSubscr_createCall(env, info, 2, args, true, &call))
        return NULL;
    subscrCall = call->subscrCall;
    call->failureRoutine = njsSubscr_subscribeFailed;
    if (!njsUtils_checkArgType(env, args, 1, napi_object)) {
        njsAsyncCall_reportError(call, env);
        return NULL;
    }
    uv_mutex_lock(&subscrCall->subscr->mutex);
    live = (subscrCall->subscr->subscr != NULL);
    uv_mutex_unlock(&subscrCall->subscr->mutex);
    subscrNamespace = subscrCall->subscr->subscrNamespace;
    if (!live) {
        zelContext_initSubscrCreateParams(call->varentaDb->context,
                &subscrCall->params);
        ok = njsSubscr_readOptions(call, env, args[1]);
        subscrCall->hasOptions = ok;
        subscrNamespace = subscrCall->params.subscrNamespace;
    }
    if (ok && subscrNamespace == ZEL_SUBSCR_NAMESPACE_DBCHANGE)
        ok = njsSubscr_readQuery(call, env, args[1]);
    return njsAsyncCall_finishArgs(call, env, ok, "Subscribe",
            njsSubscr_subscribeWork, njsSubscr_subscribeAfterWork);
}


//-----------------------------------------------------------------------------
// _unsubscribe(name)
//-----------------------------------------------------------------------------
// Worker: ends the subscription the record holds; on a failure the record
// keeps it.
static bool njsSubscr_unsubscribeWork(njsAsyncCall *call)
{
    njsSubscr *subscr = call->subscrCall->subscr;
    zelSubscr *handle;

    uv_mutex_lock(&subscr->mutex);
    handle = subscr->subscr;
    subscr->subscr = NULL;
    uv_mutex_unlock(&subscr->mutex);
    if (zelConn_unsubscribe(call->conn, handle) == 0)
        return true;
    uv_mutex_lock(&subscr->mutex);
    subscr->subscr = handle;
    uv_mutex_unlock(&subscr->mutex);
    return njsAsyncCall_setErrorDriver(call);
}

// Main thread: the async handle is closed here, never on the worker. A
// failed unsubscribe closes it too: the name has left the registry, and
// the driver delivers nothing more once asked to end the subscription.
static void njsSubscr_unsubscribeFailed(njsAsyncCall *call)
{
    njsSubscr_close(call->subscrCall->subscr, false, false);
}

static bool njsSubscr_unsubscribeAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    (void) env;
    (void) result;
    njsSubscr_unsubscribeFailed(call);
    return true;
}

napi_value njsConnection_unsubscribe(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[1], registry;

    if (!njsSubscr_createCall(env, info, 1, args, false, &call))
        return NULL;
    call->failureRoutine = njsSubscr_unsubscribeFailed;
    if (napi_get_reference_value(env, call->varentaDb->jsSubscriptions,
                    &registry) != napi_ok ||
            napi_delete_property(env, registry, args[0], NULL) != napi_ok) {
        njsError_throwLastNodeApi(env);
        njsAsyncCall_reportError(call, env);
        return NULL;
    }
    return njsAsyncCall_finishArgs(call, env, true, "Unsubscribe",
            njsSubscr_unsubscribeWork, njsSubscr_unsubscribeAfterWork);
}
