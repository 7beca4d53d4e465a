// zelMsgProps.cpp - message properties: a VXL descriptor of message
// properties with the payload (an object or raw bytes) and the identifier
// the last enqueue or dequeue gave the message.
#include "zelConn.h"
#include "zelJson.h"
#include "zelQueue.h"

// Gives callers reference-counted handles for message properties, each tied to a connection and
// wrapping one VXL descriptor. Text and number properties go straight to the descriptor through
// the two macros below, while the payloads and the message identifier are kept in the record
// itself. Getters for raw bytes return pointers into the raw value and getters for payload handles
// add no reference, so a caller gets a view and not a copy. The record is filled step by step, and
// zelMsgProps_free tests each part so that it can also clear up one that was only half built.
#define ZEL_MSG_GET(attribute, value, length, size) \
    zelQueue_attrGet(__func__, props, ZEL_HTYPE_MSG_PROPS, \
            VXL_DTYPE_AQMSG_PROPERTIES, attribute, value, length, size)
// Both macros expect a variable named props where they are used. __func__ expands there too, so it
// names the public function and not a shared helper.
#define ZEL_MSG_SET(attribute, value, length) \
    zelQueue_attrSet(__func__, props, ZEL_HTYPE_MSG_PROPS, \
            VXL_DTYPE_AQMSG_PROPERTIES, attribute, value, length)

int zelMsgProps_create(zelConn *conn, zelMsgProps **out,
        zelErrorContext *error)
{
    void *handle;
    if (zelHandle_allocate(ZEL_HTYPE_MSG_PROPS, conn->header.env, &handle,
            error) < 0)
        return -1;
    zelMsgProps *props = static_cast<zelMsgProps *>(handle);
    // The record holds the connection from here on, and zelMsgProps_free gives this reference
    // back.
    zelHandle_setRefCount(conn, error, 1);
    props->conn = conn;
    void *descriptor = nullptr;
    if (zelVxl_descriptorAlloc(conn->header.env->handle, &descriptor,
            VXL_DTYPE_AQMSG_PROPERTIES, "allocate descriptor", error) < 0) {
        // Dropping the new record's reference leaves the clean-up to zelMsgProps_free, which
        // returns the connection's reference and skips the descriptor that was not allocated. *out
        // is not written on this path.
        zelHandle_setRefCount(props, error, -1);
        return -1;
    }
    props->handle = static_cast<VXLMsgProps *>(descriptor);
    *out = props;
    return 0;
}

// Turns a raw into a pointer and a length without copying, so the result is valid only as long as
// the raw is. A null raw is not an error: the caller gets null, length 0 and success.
int zelMsgProps_rawBytes(zelEnv *env, const VXLRaw *raw, const char **value,
        uint32_t *valueLength, zelErrorContext *error)
{
    *value = nullptr;
    *valueLength = 0;
    if (!raw)
        return 0;
    decltype(&VXLRawPtr) ptr;
    decltype(&VXLRawSize) size;
    // Both functions are bound before either is called, so a failed bind leaves null and 0 and not
    // a pointer without its length. They are called directly because they return the bytes and the
    // size themselves, with no error handle to check.
    if (zelLibrary_bind(zelVxlSymbols.VXLRawPtr, &ptr, error) < 0 ||
            zelLibrary_bind(zelVxlSymbols.VXLRawSize, &size, error) < 0)
        return -1;
    *value = reinterpret_cast<const char *>(ptr(env->handle, raw));
    *valueLength = size(env->handle, raw);
    return 0;
}

// Frees a raw by resizing it to 0. The field becomes null whatever the call returns, so a second
// release of the same field does nothing, and callers go on without a status to test.
void zelMsgProps_releaseRaw(zelEnv *env, VXLRaw **raw, zelErrorContext *error)
{
    if (!*raw)
        return;
    zelVxl_call(zelVxlSymbols.VXLRawResize, "resize raw", error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(env->handle, errorHandle, 0, raw);
            });
    *raw = nullptr;
}

// Runs when the last reference is gone. The payload object and JSON value only lose the message's
// own reference, so they live on if the caller holds another. The record goes last, since the
// steps before it still read their fields and the environment from it.
void zelMsgProps_free(void *handle, zelErrorContext *error)
{
    zelMsgProps *props = static_cast<zelMsgProps *>(handle);
    if (props->handle)
        zelVxl_descriptorFree(props->handle, VXL_DTYPE_AQMSG_PROPERTIES);
    if (props->payloadObj)
        zelHandle_setRefCount(props->payloadObj, error, -1);
    if (props->payloadJson)
        zelHandle_setRefCount(props->payloadJson, error, -1);
    zelMsgProps_releaseRaw(props->header.env, &props->payloadRaw, error);
    zelMsgProps_releaseRaw(props->header.env, &props->msgIdRaw, error);
    if (props->conn)
        zelHandle_setRefCount(props->conn, error, -1);
    zelHandle_freeRecord(props);
}

int zelConn_newMsgProps(zelConn *conn, zelMsgProps **props)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        // Checked before anything is created, so that no handle is made that could not be
        // returned.
        if (zelError_checkNotNull(error, props, ZEL_PARAMETER(props)) < 0)
            return -1;
        return zelMsgProps_create(conn, props, error);
    });
}

int zelMsgProps_addRef(zelMsgProps *props)
{
    return zelPublicCall_changeRef(__func__, props, ZEL_HTYPE_MSG_PROPS, 1);
}

int zelMsgProps_release(zelMsgProps *props)
{
    return zelPublicCall_changeRef(__func__, props, ZEL_HTYPE_MSG_PROPS, -1);
}

// Text properties pass the caller's length pointer and a size of 0. Those of fixed size do the
// reverse: no length pointer, and the size of the value, which is 4 bytes for the delay.
int zelMsgProps_getCorrelation(zelMsgProps *props, const char **value,
        uint32_t *valueLength)
{
    return ZEL_MSG_GET(VXL_ATTR_AQ_CORRELATION, value, valueLength, 0);
}

int zelMsgProps_setCorrelation(zelMsgProps *props, const char *value,
        uint32_t valueLength)
{
    return ZEL_MSG_SET(VXL_ATTR_AQ_CORRELATION, value, valueLength);
}

int zelMsgProps_getDelay(zelMsgProps *props, int32_t *value)
{
    return ZEL_MSG_GET(VXL_ATTR_AQ_DELAY, value, nullptr, sizeof *value);
}

int zelMsgProps_setDelay(zelMsgProps *props, int32_t value)
{
    // Numbers are set by address with length 0; only text passes a real length.
    return ZEL_MSG_SET(VXL_ATTR_AQ_DELAY, &value, 0);
}

int zelMsgProps_getDeliveryMode(zelMsgProps *props, uint16_t *value)
{
    // This value has 2 bytes where the other numbers read here have 4. Taking the size from the
    // pointer's own type keeps the two in step if the parameter's type changes.
    return ZEL_MSG_GET(VXL_ATTR_AQ_DELIVERY_MODE, value, nullptr,
            sizeof *value);
}

int zelMsgProps_getExceptionQ(zelMsgProps *props, const char **value,
        uint32_t *valueLength)
{
    return ZEL_MSG_GET(VXL_ATTR_AQ_EXCEPTION_QUEUE, value, valueLength, 0);
}

int zelMsgProps_setExceptionQ(zelMsgProps *props, const char *value,
        uint32_t valueLength)
{
    return ZEL_MSG_SET(VXL_ATTR_AQ_EXCEPTION_QUEUE, value, valueLength);
}

int zelMsgProps_getExpiration(zelMsgProps *props, int32_t *value)
{
    return ZEL_MSG_GET(VXL_ATTR_AQ_EXPIRATION, value, nullptr, sizeof *value);
}

int zelMsgProps_setExpiration(zelMsgProps *props, int32_t value)
{
    return ZEL_MSG_SET(VXL_ATTR_AQ_EXPIRATION, &value, 0);
}

int zelMsgProps_getNumAttempts(zelMsgProps *props, int32_t *value)
{
    return ZEL_MSG_GET(VXL_ATTR_AQ_ATTEMPTS, value, nullptr, sizeof *value);
}

int zelMsgProps_getOriginalMsgId(zelMsgProps *props, const char **value,
        uint32_t *valueLength)
{
    return zelPublicCall_run(__func__, props, ZEL_HTYPE_MSG_PROPS,
            [&](zelErrorContext *error) {
                // This attribute arrives as a VXLRaw and not as plain bytes, so ZEL_MSG_GET does
                // not fit and zelMsgProps_rawBytes has to unwrap it. If the call leaves raw null,
                // the caller gets null and 0 with success.
                VXLRaw *raw = nullptr;
                // Needed only for the call; the length handed to the caller comes from VXLRawSize.
                uint32_t rawLength = 0;
                // Both outputs are checked first because zelMsgProps_rawBytes writes through them
                // unconditionally.
                if (zelError_checkNotNull(error, value,
                                ZEL_PARAMETER(value)) < 0 ||
                        zelError_checkNotNull(error, valueLength,
                                ZEL_PARAMETER(valueLength)) < 0 ||
                        zelVxl_attrGet(props->handle,
                                VXL_DTYPE_AQMSG_PROPERTIES, &raw, &rawLength,
                                VXL_ATTR_AQ_ORIGINAL_MSGID,
                                "get attribute value", error) < 0)
                    return -1;
                return zelMsgProps_rawBytes(props->header.env, raw, value,
                        valueLength, error);
            });
}

int zelMsgProps_getPriority(zelMsgProps *props, int32_t *value)
{
    return ZEL_MSG_GET(VXL_ATTR_AQ_PRIORITY, value, nullptr, sizeof *value);
}

int zelMsgProps_setPriority(zelMsgProps *props, int32_t value)
{
    return ZEL_MSG_SET(VXL_ATTR_AQ_PRIORITY, &value, 0);
}

int zelMsgProps_getState(zelMsgProps *props, uint32_t *value)
{
    return ZEL_MSG_GET(VXL_ATTR_AQ_MSG_STATE, value, nullptr, sizeof *value);
}

int zelMsgProps_getMsgId(zelMsgProps *props, const char **value,
        uint32_t *valueLength)
{
    return zelPublicCall_run(__func__, props, ZEL_HTYPE_MSG_PROPS,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, value,
                                ZEL_PARAMETER(value)) < 0 ||
                        zelError_checkNotNull(error, valueLength,
                                ZEL_PARAMETER(valueLength)) < 0)
                    return -1;
                // Read from the record, not from the descriptor. While no identifier has been
                // stored the result is null and 0, with success.
                return zelMsgProps_rawBytes(props->header.env,
                        props->msgIdRaw, value, valueLength, error);
            });
}

int zelMsgProps_getPayload(zelMsgProps *props, zelObject **obj,
        const char **value, uint32_t *valueLength)
{
    return zelPublicCall_run(__func__, props, ZEL_HTYPE_MSG_PROPS,
            [&](zelErrorContext *error) {
                // The object is returned without a new reference, so a caller that wants to keep
                // it beyond the message or the next payload change must add its own.
                if (obj)
                    *obj = props->payloadObj;
                // The bytes are optional, but value and valueLength count only as a pair: if one
                // is null, the other is left untouched and the call still succeeds.
                if (!value || !valueLength)
                    return 0;
                return zelMsgProps_rawBytes(props->header.env,
                        props->payloadRaw, value, valueLength, error);
            });
}

int zelMsgProps_setPayloadBytes(zelMsgProps *props, const char *value,
        uint32_t valueLength)
{
    return zelPublicCall_run(__func__, props, ZEL_HTYPE_MSG_PROPS,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, value,
                        ZEL_PARAMETER(value)) < 0)
                    return -1;
                // This leaves payloadRaw null, so the assignment below starts from an empty raw
                // and stores the new one in the same field. If the assignment fails, the earlier
                // bytes are already gone.
                zelMsgProps_releaseRaw(props->header.env, &props->payloadRaw,
                        error);
                return zelVxl_call(zelVxlSymbols.VXLRawAssignBytes,
                        "assign bytes to raw", error,
                        [&](auto fn, VXLError *errorHandle) {
                            return fn(props->header.env->handle, errorHandle,
                                    reinterpret_cast<const uint8_t *>(value),
                                    valueLength, &props->payloadRaw);
                        });
            });
}

int zelMsgProps_setPayloadObject(zelMsgProps *props, zelObject *obj)
{
    return zelPublicCall_run(__func__, props, ZEL_HTYPE_MSG_PROPS,
            [&](zelErrorContext *error) {
                // Checked before anything changes, so a wrong handle leaves the earlier payload in
                // place.
                if (zelHandle_check(obj, ZEL_HTYPE_OBJECT, "check object",
                        error) < 0)
                    return -1;
                if (props->payloadObj)
                    zelHandle_setRefCount(props->payloadObj, error, -1);
                zelHandle_setRefCount(obj, error, 1);
                props->payloadObj = obj;
                return 0;
            });
}

int zelMsgProps_getPayloadJson(zelMsgProps *props, zelJson **json)
{
    return zelPublicCall_run(__func__, props, ZEL_HTYPE_MSG_PROPS,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, json, ZEL_PARAMETER(json)) < 0)
                    return -1;
                *json = props->payloadJson;
                // As with the payload object, no reference is added, and null with success means
                // that no JSON payload is set.
                return 0;
            });
}

//-----------------------------------------------------------------------------
// zelMsgProps_setPayloadJson()
//   The tree goes into a new JSON value, which replaces the message's only
// once written: the tree may be one read from the value it replaces.
//-----------------------------------------------------------------------------
int zelMsgProps_setPayloadJson(zelMsgProps *props, zelJsonNode *topNode)
{
    return zelPublicCall_run(__func__, props, ZEL_HTYPE_MSG_PROPS,
            [&](zelErrorContext *error) {
                zelJson *json = nullptr;
                if (zelError_checkNotNull(error, topNode,
                        ZEL_PARAMETER(topNode)) < 0 ||
                        zelJson_create(props->conn, &json, error) < 0)
                    return -1;
                if (zelJson_writeDoc(json, topNode, error) < 0) {
                    // Drops the only reference to the new value; the message still has its earlier
                    // payload.
                    zelHandle_setRefCount(json, error, -1);
                    return -1;
                }
                if (props->payloadJson)
                    zelHandle_setRefCount(props->payloadJson, error, -1);
                // The reference that came with zelJson_create passes to the message, so none is
                // added here.
                props->payloadJson = json;
                return 0;
            });
}
