// The AqQueue class: one queue reached through one connection, made by
// Connection._getQueue, with its asynchronous enqueue and dequeue methods.
// Each method runs one driver operation on a worker thread; the driver
// queue's buffer is shared by its operations, so the package issues one at
// a time per queue.
#include <stdlib.h>
#include <string.h>

#include "njsAqAccessors.h"
#include "njsJson.h"

// the methods check nothing of the queue: the driver refuses a queue whose
// connection was closed
static bool njsAqQueue_checkCall(njsAsyncCall *call)
{
    // Passed to njsAsyncCall_create by the four queue methods. The connection is a plain pointer
    // in the queue record; the _connection property defined in njsAqQueue_getQueueAfterWork keeps
    // the connection object reachable for as long as the queue object is.
    njsAqQueue *queue = (njsAqQueue*) call->callingObj;

    call->varentaDb = queue->conn->varentaDb;
    return true;
}


//-----------------------------------------------------------------------------
// messages from JavaScript values (main thread)
//-----------------------------------------------------------------------------
// whether the value is an instance of the stored BaseDbObject constructor
static bool njsAqQueue_isDbObject(napi_env env, njsAsyncCall *call,
        napi_value value, bool *isDbObject)
{
    // The constructor is one of the call's JavaScript values, so both enqueue methods run
    // njsAsyncCall_getJsValues before they convert a message.
    NJS_CHECK_NAPI(env, napi_instanceof(env, value,
            call->jsBaseDbObjectConstructor, isDbObject))
    return true;
}

// Decides the payload of a value: itself (a string, a database object or a
// Buffer) or its payload property. A plain object payload becomes an
// instance of the queue's payload class when the queue has one.
static bool njsAqQueue_getPayload(napi_env env, njsAsyncCall *call,
        njsAqQueue *queue, napi_value value, napi_value *payload,
        bool *isOwnPayload)
{
    napi_valuetype valueType;
    bool isDbObject, isBuffer;

    *isOwnPayload = true;
    *payload = value;
    NJS_CHECK_NAPI(env, napi_typeof(env, value, &valueType))
    if (valueType == napi_string)
        return true;
    // Node-API has separate types for null, undefined, numbers and functions, so all of these are
    // refused here. Arrays count as objects and go on to the payload lookup.
    if (valueType != napi_object)
        return njsAsyncCall_setError(call, errInvalidAqMessage);
    // Database objects and Buffers are recognized before the payload property is looked up, so a
    // field named payload on one of them is not mistaken for a message's payload.
    if (!njsAqQueue_isDbObject(env, call, value, &isDbObject))
        return false;
    NJS_CHECK_NAPI(env, napi_is_buffer(env, value, &isBuffer))
    if (isDbObject || isBuffer)
        return true;

    *isOwnPayload = false;
    // A missing property reads as undefined, which the type test below refuses: { correlation: "a"
    // } ends in errInvalidAqMessage. Unlike the JSON variant, this lookup also finds an inherited
    // payload property.
    NJS_CHECK_NAPI(env, napi_get_named_property(env, value, "payload",
            payload))
    NJS_CHECK_NAPI(env, napi_typeof(env, *payload, &valueType))
    if (valueType == napi_string)
        return true;
    if (valueType != napi_object)
        return njsAsyncCall_setError(call, errInvalidAqMessage);
    if (!njsAqQueue_isDbObject(env, call, *payload, &isDbObject))
        return false;
    NJS_CHECK_NAPI(env, napi_is_buffer(env, *payload, &isBuffer))
    if (isDbObject || isBuffer)
        return true;
    // A plain object can only be converted with a class to convert it to. On a queue for raw
    // bytes, { payload: { a: 1 } } is therefore refused, while { payload: "a" } has already been
    // accepted above.
    if (!queue->payloadType)
        return njsAsyncCall_setError(call, errInvalidAqMessage);
    // The plain value is passed in and its replacement is written to the same variable, so the
    // caller sees only the converted object.
    return njsDbObject_fromPlainValue(env, queue->payloadType, *payload,
            payload);
}

// sets the payload (a string, a Buffer or a database object) on the message
static bool njsAqQueue_setPayload(napi_env env, njsAsyncCall *call,
        zelMsgProps *props, napi_value payload)
{
    njsBaseDbObject *object;
    napi_valuetype valueType;
    bool isBuffer;
    char *text = NULL;
    uint32_t textLength = 0;
    size_t length;
    void *data;
    int status;

    // The type is tested again because the payload may have come from the value itself, from its
    // payload property or from a conversion.
    NJS_CHECK_NAPI(env, napi_typeof(env, payload, &valueType))
    if (valueType == napi_string) {
        if (!njsUtils_copyStringFromJS(env, payload, &text, &textLength))
            return false;
        // The status is kept rather than tested at once, so that the copied text is freed on
        // success and on failure alike. The shared test at the end then reports the error for all
        // three kinds of payload.
        status = zelMsgProps_setPayloadBytes(props, text, textLength);
        free(text);
    } else {
        NJS_CHECK_NAPI(env, napi_is_buffer(env, payload, &isBuffer))
        if (isBuffer) {
            NJS_CHECK_NAPI(env, napi_get_buffer_info(env, payload, &data,
                    &length))
            if (length > UINT32_MAX)
                return njsAsyncCall_setError(call, errInvalidAqMessage);
            // The cast keeps the full length, since anything above 4294967295 bytes was turned
            // away just before.
            status = zelMsgProps_setPayloadBytes(props, (const char*) data,
                    (uint32_t) length);
        } else {
            // Whatever is neither a string nor a Buffer has to be a database object by now;
            // njsBaseDbObject_getInstance fetches its record, whose handle goes to the driver.
            if (!njsBaseDbObject_getInstance(env, payload, &object))
                return false;
            status = zelMsgProps_setPayloadObject(props, object->handle);
        }
    }
    if (status < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

// one optional text property of a message given as an object
static bool njsAqQueue_setTextProperty(napi_env env, njsAsyncCall *call,
        zelMsgProps *props, napi_value value, const char *name,
        int (*setter)(zelMsgProps*, const char*, uint32_t))
{
    char *text = NULL;
    uint32_t textLength = 0;
    bool found = false;
    int status;

    if (!njsUtils_getStringOption(env, call, value, 0, name, &text,
            &textLength, &found))
        return false;
    // An absent property is no error: the setter is not called and the message keeps what it was
    // created with.
    if (!found)
        return true;
    status = setter(props, text, textLength);
    // Freed before the status is tested, so that the error return does not leak the text.
    njsUtils_freeString(&text, &textLength);
    if (status < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

// one optional signed number property of a message given as an object
static bool njsAqQueue_setNumberProperty(napi_env env, njsAsyncCall *call,
        zelMsgProps *props, napi_value value, const char *name,
        int (*setter)(zelMsgProps*, int32_t))
{
    bool found = false;
    int32_t number;

    if (!njsUtils_getSignedIntOption(env, call, value, 0, name, &number,
            &found))
        return false;
    // number has a value only when found is true, so found must be tested first.
    if (found && setter(props, number) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

// the optional properties of a message given as an object; every one is
// reported as part of parameter 1, also for the elements of an array
static bool njsAqQueue_setProperties(napi_env env, njsAsyncCall *call,
        zelMsgProps *props, napi_value value)
{
    // The chain stops at the first property that fails, so no later one is read or set once an
    // error has been raised.
    return njsAqQueue_setTextProperty(env, call, props, value, "correlation",
                    zelMsgProps_setCorrelation) &&
            njsAqQueue_setNumberProperty(env, call, props, value, "delay",
                    zelMsgProps_setDelay) &&
            njsAqQueue_setTextProperty(env, call, props, value,
                    "exceptionQueue", zelMsgProps_setExceptionQ) &&
            njsAqQueue_setNumberProperty(env, call, props, value,
                    "expiration", zelMsgProps_setExpiration) &&
            njsAqQueue_setNumberProperty(env, call, props, value, "priority",
                    zelMsgProps_setPriority);
}

// Any value is a JSON payload: an object with a payload property of its
// own (not an array, Buffer, Date or database object) is a message holding
// that payload and the message's properties; every other value is its own
// payload. A document that has a payload field is enqueued as the payload
// of such a message. A database object is no JSON value: it goes to the
// driver as an object payload, which the driver refuses on a JSON queue,
// instead of being stored as a document without its attributes.
static bool njsAqQueue_getJsonPayload(napi_env env, njsAsyncCall *call,
        napi_value value, napi_value *payload, bool *isOwnPayload,
        bool *isDbObject)
{
    bool isArray, isBuffer, isDate, hasPayload;
    napi_valuetype valueType;
    napi_value key;

    *isOwnPayload = true;
    *isDbObject = false;
    *payload = value;
    NJS_CHECK_NAPI(env, napi_typeof(env, value, &valueType))
    if (valueType != napi_object)
        return true;
    // Strings, numbers, booleans, null and undefined have already returned as their own payload;
    // from here on the value is an object. The database object test writes straight to the
    // caller's flag, which decides the route in njsAqQueue_toMessage.
    if (!njsAqQueue_isDbObject(env, call, value, isDbObject))
        return false;
    NJS_CHECK_NAPI(env, napi_is_array(env, value, &isArray))
    NJS_CHECK_NAPI(env, napi_is_buffer(env, value, &isBuffer))
    NJS_CHECK_NAPI(env, napi_is_date(env, value, &isDate))
    if (*isDbObject || isArray || isBuffer || isDate)
        return true;
    // The key is made as a JavaScript string because napi_has_own_property takes no C string. Own
    // means that an inherited payload does not count. For example, { a: 1 } is stored as a whole,
    // while { payload: null, priority: 2 } is a message with the JSON value null and priority 2.
    NJS_CHECK_NAPI(env, napi_create_string_utf8(env, "payload",
            NAPI_AUTO_LENGTH, &key))
    NJS_CHECK_NAPI(env, napi_has_own_property(env, value, key, &hasPayload))
    if (!hasPayload)
        return true;
    *isOwnPayload = false;
    // Any type of payload is accepted, but only an object can be a database object; for the others
    // the flag keeps the false set at the start.
    NJS_CHECK_NAPI(env, napi_get_property(env, value, key, payload))
    NJS_CHECK_NAPI(env, napi_typeof(env, *payload, &valueType))
    if (valueType == napi_object)
        return njsAqQueue_isDbObject(env, call, *payload, isDbObject);
    return true;
}

// Adapts the driver function to the callback that njsJson_storeValue takes: the untyped pointer is
// the message that njsAqQueue_toMessage passes as the last argument. The driver's status is handed
// back unchanged.
static int njsAqQueue_storeJsonPayload(void *props, zelJsonNode *topNode)
{
    return zelMsgProps_setPayloadJson(static_cast<zelMsgProps*>(props),
            topNode);
}

// turns one JavaScript value into a message held in *slot
static bool njsAqQueue_toMessage(napi_env env, njsAsyncCall *call,
        njsAqQueue *queue, napi_value value, zelMsgProps **slot)
{
    // isDbObject starts as false because only the JSON branch sets it, and it is tested for both
    // kinds of queue.
    bool isOwnPayload, isDbObject = false;
    napi_value payload;

    if (queue->isJson) {
        if (!njsAqQueue_getJsonPayload(env, call, value, &payload,
                &isOwnPayload, &isDbObject))
            return false;
    } else if (!njsAqQueue_getPayload(env, call, queue, value, &payload,
            &isOwnPayload)) {
        return false;
    }
    // The message is created only after the payload has been decided, so a refused value costs no
    // driver object. It is written directly into the call's slot, which is why the failure returns
    // below do not release it.
    if (zelConn_newMsgProps(queue->conn->handle, slot) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // Three routes meet here: JSON values are stored through njsJson, a database object on a JSON
    // queue goes the ordinary way so that the driver can judge it, and payloads of other queues
    // always go the ordinary way.
    if (queue->isJson && !isDbObject) {
        if (!njsJson_storeValue(call, env, payload,
                njsAqQueue_storeJsonPayload, *slot))
            return false;
    } else if (!njsAqQueue_setPayload(env, call, *slot, payload)) {
        return false;
    }
    // A value that is its own payload has no object around it to hold properties. Otherwise the
    // properties are read from value and not from payload, since they sit beside the payload
    // property.
    if (isOwnPayload)
        return true;
    return njsAqQueue_setProperties(env, call, *slot, value);
}


//-----------------------------------------------------------------------------
// _enqOne(message)
//-----------------------------------------------------------------------------
static bool njsAqQueue_enqOneWork(njsAsyncCall *call)
{
    njsAqQueue *queue = (njsAqQueue*) call->callingObj;

    // Runs on the worker thread, where JavaScript values must not be touched; the message was
    // completed on the main thread beforehand.
    if (zelQueue_enqOne(queue->handle, call->msgProps) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsAqQueue_enqOne(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value message;
    bool ok;

    // No call exists when this fails, so there is nothing to finish. Once it has succeeded, every
    // path must go through njsAsyncCall_finishArgs, also when the message could not be converted.
    if (!njsAsyncCall_create(env, info, &njsClassDefAqQueue, 1,
            njsAqQueue_checkCall, &message, &call))
        return NULL;
    ok = njsAsyncCall_getJsValues(call, env) && njsAqQueue_toMessage(env,
            call, (njsAqQueue*) call->callingObj, message, &call->msgProps);
    // There is no function to run after the work, since an enqueue has no result to build.
    return njsAsyncCall_finishArgs(call, env, ok, "EnqOne",
            njsAqQueue_enqOneWork, NULL);
}


//-----------------------------------------------------------------------------
// _enqMany(messages)
//-----------------------------------------------------------------------------
static bool njsAqQueue_enqManyWork(njsAsyncCall *call)
{
    njsAqQueue *queue = (njsAqQueue*) call->callingObj;

    // Each of the counted slots holds a message by now, because njsAqQueue_getMessages fails as
    // soon as one element can't be converted.
    if (zelQueue_enqMany(queue->handle, call->numMsgProps,
            call->msgPropsArray) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static bool njsAqQueue_getMessages(napi_env env, njsAsyncCall *call,
        napi_value messages)
{
    njsAqQueue *queue = (njsAqQueue*) call->callingObj;
    napi_value element;
    uint32_t length;
    bool isArray;

    // The length is read only for an array, and the test below looks at isArray first, so an unset
    // length is never used. An empty array is refused as an invalid parameter.
    NJS_CHECK_NAPI(env, napi_is_array(env, messages, &isArray))
    if (isArray)
        NJS_CHECK_NAPI(env, napi_get_array_length(env, messages, &length))
    if (!isArray || length == 0)
        return njsError_throw(env, errInvalidParameterValue, 1);
    // The slots start as null, so that a failure part way leaves a well-defined array: with three
    // messages and an error in the second one's payload, slots 1 and 2 are still null.
    call->msgPropsArray = (zelMsgProps**) calloc(length,
            sizeof(zelMsgProps*));
    if (!call->msgPropsArray)
        return njsError_throw(env, errInsufficientMemory);
    // Set only once the array exists, so that the count never describes slots that were not
    // allocated.
    call->numMsgProps = length;
    if (!njsAsyncCall_getJsValues(call, env))
        return false;
    // Elements are converted in order, and the first bad one ends the whole call; no message is
    // enqueued while the others are still being converted.
    for (uint32_t i = 0; i < length; i++) {
        NJS_CHECK_NAPI(env, napi_get_element(env, messages, i, &element))
        if (!njsAqQueue_toMessage(env, call, queue, element,
                &call->msgPropsArray[i]))
            return false;
    }
    return true;
}

static napi_value njsAqQueue_enqMany(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value messages;

    if (!njsAsyncCall_create(env, info, &njsClassDefAqQueue, 1,
            njsAqQueue_checkCall, &messages, &call))
        return NULL;
    // The messages are converted while the arguments of this call are evaluated, on the main
    // thread; the result becomes the ok argument, as in _enqOne.
    return njsAsyncCall_finishArgs(call, env,
            njsAqQueue_getMessages(env, call, messages), "EnqMany",
            njsAqQueue_enqManyWork, NULL);
}


//-----------------------------------------------------------------------------
// _deqOne()
//   Resolves to a new AqMessage, or to undefined when no message came within
// the wait.
//-----------------------------------------------------------------------------
static bool njsAqQueue_deqOneWork(njsAsyncCall *call)
{
    njsAqQueue *queue = (njsAqQueue*) call->callingObj;

    // The driver fills the call's slot. A slot still null after success means that no message
    // came, which njsAqQueue_deqOneAfterWork tests.
    if (zelQueue_deqOne(queue->handle, &call->msgProps) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static bool njsAqQueue_deqOneAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    napi_value jsQueue;

    // Success without a message: *result is left as it was handed in.
    if (!call->msgProps)
        return true;
    // The queue object is fetched again through the call's reference, because the handles of the
    // callback that started the operation are no longer valid once it has returned.
    NJS_CHECK_NAPI(env, napi_get_reference_value(env, call->jsCallingObjRef,
            &jsQueue))
    return njsAqMessage_create(env, (njsAqQueue*) call->callingObj, jsQueue,
            &call->msgProps, result);
}

static napi_value njsAqQueue_deqOne(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;

    if (!njsAsyncCall_create(env, info, &njsClassDefAqQueue, 0,
            njsAqQueue_checkCall, NULL, &call))
        return NULL;
    // There are no arguments that could fail, hence the constant true.
    return njsAsyncCall_finishArgs(call, env, true, "DeqOne",
            njsAqQueue_deqOneWork, njsAqQueue_deqOneAfterWork);
}


//-----------------------------------------------------------------------------
// _deqMany(maxMessages)
//   Resolves to an array of as many new AqMessage objects as were dequeued.
// numMsgProps is the number of slots until the driver returns, then the
// number of messages; the slots after those stay empty.
//-----------------------------------------------------------------------------
static bool njsAqQueue_deqManyWork(njsAsyncCall *call)
{
    njsAqQueue *queue = (njsAqQueue*) call->callingObj;
    uint32_t numProps = call->numMsgProps;

    // The capacity moves to the local variable and the count drops to 0, so that a failed
    // allocation or dequeue leaves no slots counted as messages.
    call->numMsgProps = 0;
    call->msgPropsArray = (zelMsgProps**) calloc(numProps,
            sizeof(zelMsgProps*));
    if (!call->msgPropsArray)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    // numProps goes in as the capacity and comes back as the number of messages. With _deqMany(10)
    // and three messages, it changes from 10 to 3 and the count from 0 to 3.
    if (zelQueue_deqMany(queue->handle, &numProps, call->msgPropsArray) < 0)
        return njsAsyncCall_setErrorDriver(call);
    call->numMsgProps = numProps;
    return true;
}

static bool njsAqQueue_deqManyAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    njsAqQueue *queue = (njsAqQueue*) call->callingObj;
    napi_value message, jsQueue;

    // One queue object serves all messages of the batch. When nothing was dequeued the count is 0
    // and the result is an empty array, whereas _deqOne gives undefined.
    NJS_CHECK_NAPI(env, napi_get_reference_value(env, call->jsCallingObjRef,
            &jsQueue))
    NJS_CHECK_NAPI(env, napi_create_array_with_length(env, call->numMsgProps,
            result))
    for (uint32_t i = 0; i < call->numMsgProps; i++) {
        // Each message is created from its own slot. A failure ends the loop and the operation, so
        // the caller gets no partly filled array.
        if (!njsAqMessage_create(env, queue, jsQueue, &call->msgPropsArray[i],
                &message))
            return false;
        NJS_CHECK_NAPI(env, napi_set_element(env, *result, i, message))
    }
    return true;
}

static napi_value njsAqQueue_deqMany(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value maxMessages;
    bool ok;

    if (!njsAsyncCall_create(env, info, &njsClassDefAqQueue, 1,
            njsAqQueue_checkCall, &maxMessages, &call))
        return NULL;
    // The single argument is treated as an array of one, so its index is 0. The number is kept in
    // numMsgProps, from where the worker takes it as the capacity.
    ok = njsUtils_getUnsignedIntArg(env, &maxMessages, 0,
            &call->numMsgProps);
    // Zero has to be stopped here: calloc may return null for zero elements, which the worker
    // would report as a lack of memory.
    if (ok && call->numMsgProps == 0)
        ok = njsError_throw(env, errInvalidParameterValue, 1);
    return njsAsyncCall_finishArgs(call, env, ok, "DeqMany",
            njsAqQueue_deqManyWork, njsAqQueue_deqManyAfterWork);
}

// Fills a method entry. With napi_default the method is neither writable, enumerable nor
// configurable.
#define NJS_METHOD(name, fn)                                                  \
    { name, NULL, fn, NULL, NULL, NULL, napi_default, NULL }

static const napi_property_descriptor njsAqQueueProperties[] = {
    NJS_METHOD("_deqMany", njsAqQueue_deqMany),
    NJS_METHOD("_deqOne", njsAqQueue_deqOne),
    NJS_METHOD("_enqMany", njsAqQueue_enqMany),
    NJS_METHOD("_enqOne", njsAqQueue_enqOne),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};

// The finalizer releases the driver queue that njsAqQueue_getQueueAfterWork moved from the call
// into the record.
const njsClassSpec njsClassDefAqQueue = {
    "AqQueue", sizeof(njsAqQueue),
    (njsAq_finalize<njsAqQueue, zelQueue, zelQueue_release>),
    njsAqQueueProperties, NULL, false, NJS_TYPE_TAG(5), 0
};


//-----------------------------------------------------------------------------
// Connection._getQueue(name, options)
//   options.payloadType: absent or DB_TYPE_RAW for raw bytes, DB_TYPE_JSON
// for JSON values, the name of an object type or a class made by
// getDbObjectClass().
//-----------------------------------------------------------------------------
static bool njsAqQueue_getQueueWork(njsAsyncCall *call)
{
    // Only a payload type given by name needs this lookup, which is left to the worker because it
    // goes to the driver. With a class, objectType was set on the main thread; for raw bytes and
    // JSON it stays unset.
    if (call->objectTypeName && zelConn_getObjectType(call->conn,
            call->objectTypeName, call->objectTypeNameLength,
            &call->objectType) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // JSON queues have a driver function of their own that takes no object type. The other
    // function covers both raw and object queues, told apart by objectType.
    if (call->jsonQueue) {
        if (zelConn_newJsonQueue(call->conn, call->queueName,
                call->queueNameLength, &call->queue) < 0)
            return njsAsyncCall_setErrorDriver(call);
    } else if (zelConn_newQueue(call->conn, call->queueName,
            call->queueNameLength, call->objectType, &call->queue) < 0) {
        return njsAsyncCall_setErrorDriver(call);
    }
    return true;
}

// the queue object, its option objects and its read-only properties
static bool njsAqQueue_getQueueAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    njsVarentaDb *varentaDb = call->varentaDb;
    zelDeqOptions *deqOptions;
    zelEnqOptions *enqOptions;
    njsAqQueue *queue;
    napi_value props[4];

    // The call's JavaScript values have to be loaded first, since jsCallingObjValue is used
    // further down for the _connection property and for finding the payload class.
    if (!njsAsyncCall_getJsValues(call, env) ||
            !njsClassSpec_newInstance(env, &njsClassDefAqQueue,
                    varentaDb->jsAqQueueConstructor, result, (void**) &queue))
        return false;
    // The queue handle changes owner: clearing the call's pointer leaves the record as the only
    // one to release it, also when a later step fails.
    queue->handle = call->queue;
    call->queue = NULL;
    queue->conn = (njsConnection*) call->callingObj;
    queue->isJson = call->jsonQueue;

    // These two handles are not released here; the option objects made next take references of
    // their own.
    if (zelQueue_getDeqOptions(queue->handle, &deqOptions) < 0 ||
            zelQueue_getEnqOptions(queue->handle, &enqOptions) < 0)
        return njsError_throwDriver(env, varentaDb);
    if (!njsAqDeqOptions_create(env, varentaDb, deqOptions, &props[1]) ||
            !njsAqEnqOptions_create(env, varentaDb, enqOptions, &props[2]) ||
            !njsUtils_createString(env, call->queueName,
                    call->queueNameLength, &props[3]))
        return false;
    props[0] = call->jsCallingObjValue;
    // These are plain values without getters, and none of them is writable: deqOptions can't be
    // replaced, though its own properties can be set. _connection is also left out of enumeration.
    // The count passed to napi_define_properties must match this list.
    const napi_property_descriptor descriptors[] = {
        { "_connection", NULL, NULL, NULL, NULL, props[0], napi_default,
                NULL },
        { "deqOptions", NULL, NULL, NULL, NULL, props[1], napi_enumerable,
                NULL },
        { "enqOptions", NULL, NULL, NULL, NULL, props[2], napi_enumerable,
                NULL },
        { "name", NULL, NULL, NULL, NULL, props[3], napi_enumerable, NULL },
    };
    NJS_CHECK_NAPI(env, napi_define_properties(env, *result, 4, descriptors))

    if (call->objectType && !njsDbObjectType_getClass(env,
            call->jsCallingObjValue, varentaDb, call->objectType,
            &queue->payloadType))
        return false;
    // The payload type is described last because it depends on the class found just above. A JSON
    // queue has none, so null is passed.
    if (queue->isJson)
        return njsDbObjectType_addTypeProperties(env, *result, "payloadType",
                ZEL_DB_TYPE_JSON, NULL);
    // A queue with a payload class reports the object type together with that class; without one
    // it reports the raw type and null.
    return njsDbObjectType_addTypeProperties(env, *result, "payloadType",
            (queue->payloadType) ? ZEL_DB_TYPE_OBJECT : ZEL_DB_TYPE_RAW,
            queue->payloadType);
}

// reads options.payloadType into the call
static bool njsAqQueue_getPayloadType(napi_env env, njsAsyncCall *call,
        napi_value options)
{
    njsDbObjectType *type;
    napi_valuetype valueType;
    napi_value value;
    double dbType;

    NJS_CHECK_NAPI(env, napi_get_named_property(env, options, "payloadType",
            &value))
    NJS_CHECK_NAPI(env, napi_typeof(env, value, &valueType))
    if (valueType == napi_undefined)
        return true;
    if (valueType == napi_number) {
        // Compared as a double, so that a fraction is refused instead of being cut to a whole
        // number that happens to match a type.
        NJS_CHECK_NAPI(env, napi_get_value_double(env, value, &dbType))
        if (dbType != ZEL_DB_TYPE_RAW && dbType != ZEL_DB_TYPE_JSON)
            return njsError_throw(env, errInvalidPropertyValueInParam,
                    "payloadType", 2);
        // For raw bytes this stores false and nothing else, which leaves the call as it is when
        // payloadType is absent.
        call->jsonQueue = (dbType == ZEL_DB_TYPE_JSON);
        return true;
    }
    // Only the name is copied here; it is resolved by njsAqQueue_getQueueWork, so an unknown type
    // name shows up as a driver error from the worker and not as an argument error.
    if (valueType == napi_string)
        return njsUtils_copyStringFromJS(env, value, &call->objectTypeName,
                &call->objectTypeNameLength);
    // Two outcomes are kept apart: false means that the lookup itself failed, while success with a
    // null type means that the value is not a class of this kind and gets the property error.
    if (!njsDbObjectType_fromClass(env, value, &type))
        return false;
    if (!type)
        return njsError_throw(env, errInvalidPropertyValueInParam,
                "payloadType", 2);
    // The type belongs to the class, so the call takes its own reference to keep it valid while
    // the worker runs. It is stored only after the reference was taken.
    if (zelObjectType_addRef(type->objectType) < 0)
        return njsAsyncCall_setErrorDriver(call);
    call->objectType = type->objectType;
    return true;
}

napi_value njsConnection_getQueue(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[2];
    bool ok;

    if (!njsConnection_createCall(env, info, 2, args, &call))
        return NULL;
    // The order matters: the second argument must be known to be an object before payloadType is
    // read from it. Argument indexes start at 0 here, while the parameter number 2 in the
    // payloadType errors counts from 1 and means this same argument.
    ok = njsUtils_getStringArg(env, args, 0, &call->queueName,
            &call->queueNameLength) &&
            njsUtils_checkArgType(env, args, 1, napi_object) &&
            njsAqQueue_getPayloadType(env, call, args[1]);
    return njsAsyncCall_finishArgs(call, env, ok, "GetQueue",
            njsAqQueue_getQueueWork, njsAqQueue_getQueueAfterWork);
}
