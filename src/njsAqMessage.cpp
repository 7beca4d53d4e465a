// The AqMessage class: one dequeued message, its payload and properties as
// read-only properties. Every read of the payload or an identifier makes a
// new object.
#include "njsAqAccessors.h"
#include "njsJson.h"

#define NJS_MSG_NUMBER(prop, type, getter)                                    \
    NJS_AQ_ACCESSOR(prop, (njsAq_getNumber<njsAqMessage,                     \
            &njsClassDefAqMessage, zelMsgProps, type, getter>), NULL)
#define NJS_MSG_GETTER(prop, reader, getter)                                  \
    NJS_AQ_ACCESSOR(prop, (reader<njsAqMessage, &njsClassDefAqMessage,       \
            zelMsgProps, getter>), NULL)

// A JSON payload as a new JavaScript value (undefined while the message has
// none). The conversion takes the main record and the Date constructor from
// a call record, which a getter has not: it gets one of its own holding
// just those.
static napi_value njsAqMessage_getJsonPayload(napi_env env,
        njsAqMessage *message)
{
    njsAsyncCall conversion = {};
    zelJson *json = NULL;
    napi_value global, result;

    if (zelMsgProps_getPayloadJson(message->handle, &json) < 0) {
        njsError_throwDriver(env, message->varentaDb);
        return NULL;
    }
    if (!json) {
        if (napi_get_undefined(env, &result) != napi_ok) {
            njsError_throwLastNodeApi(env);
            return NULL;
        }
        return result;
    }
    conversion.varentaDb = message->varentaDb;
    if (napi_get_global(env, &global) != napi_ok ||
            napi_get_named_property(env, global, "Date",
                    &conversion.jsDateConstructor) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }
    if (!njsJson_toValue(&conversion, env, json, &result))
        return NULL;
    return result;
}

// an object payload becomes an instance of the payload type's class, a JSON
// payload its JavaScript value, any other payload a Buffer holding a copy
// of its bytes
static napi_value njsAqMessage_getPayload(napi_env env,
        napi_callback_info info)
{
    njsAqMessage *message = njsAq_readArgs<njsAqMessage,
            &njsClassDefAqMessage>(env, info, 0, NULL);
    const char *value = NULL;
    uint32_t valueLength = 0;
    zelObject *obj = NULL;
    napi_value result;

    if (!message)
        return NULL;
    if (message->isJson)
        return njsAqMessage_getJsonPayload(env, message);
    if (zelMsgProps_getPayload(message->handle, &obj, &value,
            &valueLength) < 0) {
        njsError_throwDriver(env, message->varentaDb);
        return NULL;
    }
    if (obj && message->payloadType) {
        if (!njsDbObject_wrapHandle(env, message->payloadType, obj, &result))
            return NULL;
        return result;
    }
    if (napi_create_buffer_copy(env, valueLength, value, NULL,
            &result) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }
    return result;
}

static const napi_property_descriptor njsAqMessageProperties[] = {
    NJS_MSG_GETTER("correlation", njsAq_getText, zelMsgProps_getCorrelation),
    NJS_MSG_NUMBER("delay", int32_t, zelMsgProps_getDelay),
    NJS_MSG_NUMBER("deliveryMode", uint16_t, zelMsgProps_getDeliveryMode),
    NJS_MSG_GETTER("exceptionQueue", njsAq_getText,
            zelMsgProps_getExceptionQ),
    NJS_MSG_NUMBER("expiration", int32_t, zelMsgProps_getExpiration),
    NJS_MSG_GETTER("msgId", njsAq_getBytes, zelMsgProps_getMsgId),
    NJS_MSG_NUMBER("numAttempts", int32_t, zelMsgProps_getNumAttempts),
    NJS_MSG_GETTER("originalMsgId", njsAq_getBytes,
            zelMsgProps_getOriginalMsgId),
    NJS_AQ_ACCESSOR("payload", njsAqMessage_getPayload, NULL),
    NJS_MSG_NUMBER("priority", int32_t, zelMsgProps_getPriority),
    NJS_MSG_NUMBER("state", uint32_t, zelMsgProps_getState),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};

const njsClassSpec njsClassDefAqMessage = {
    "AqMessage", sizeof(njsAqMessage),
    (njsAq_finalize<njsAqMessage, zelMsgProps, zelMsgProps_release>),
    njsAqMessageProperties, NULL, true, NJS_TYPE_TAG(4), 0
};


//-----------------------------------------------------------------------------
// njsAqMessage_create()
//   A message object that owns a dequeued handle; the caller's slot is
// cleared once the object holds it. A message of an object queue keeps the
// queue, whose payloadTypeClass keeps the class record its payload needs.
//-----------------------------------------------------------------------------
bool njsAqMessage_create(napi_env env, njsAqQueue *queue, napi_value jsQueue,
        zelMsgProps **handle, napi_value *result)
{
    const napi_property_descriptor queueProp = {
        "_queue", NULL, NULL, NULL, NULL, jsQueue, napi_default, NULL
    };
    njsAqMessage *message;

    if (!njsClassSpec_newInstance(env, &njsClassDefAqMessage,
            queue->conn->varentaDb->jsAqMessageConstructor, result,
            (void**) &message))
        return false;
    message->handle = *handle;
    *handle = NULL;
    message->varentaDb = queue->conn->varentaDb;
    message->payloadType = queue->payloadType;
    message->isJson = queue->isJson;
    if (queue->payloadType)
        NJS_CHECK_NAPI(env, napi_define_properties(env, *result, 1,
                &queueProp))
    return true;
}
