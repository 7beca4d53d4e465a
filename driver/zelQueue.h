// zelQueue.h - queues (zelQueue.cpp), their dequeue and enqueue options
// (zelDeqOptions.cpp, zelEnqOptions.cpp) and message properties
// (zelMsgProps.cpp). Each holds a reference on the connection it was made
// on; the options and properties are VXL descriptors.
#ifndef ZEL_QUEUE_H
#define ZEL_QUEUE_H

#include "zel.h"
#include "zelEnv.h"
#include "zelHandle.h"
#include "zelVxl.h"

struct zelDeqOptions {
    zelHandleHeader header;
    zelConn *conn;
    VXLDeqOptions *handle;
    VXLRaw *msgIdRaw;           // the identifier last set, or none
};

struct zelEnqOptions {
    zelHandleHeader header;
    zelConn *conn;
    VXLEnqOptions *handle;
};

struct zelMsgProps {
    zelHandleHeader header;
    zelConn *conn;
    VXLMsgProps *handle;
    zelObject *payloadObj;      // one reference, or none
    zelJson *payloadJson;       // one reference, or none
    VXLRaw *payloadRaw;         // the payload's bytes, or none
    VXLRaw *msgIdRaw;           // from the last enqueue or dequeue, or none
};

// The parallel arrays the array calls take, one slot per message.
struct zelQueueBuffer {
    uint32_t numElements;
    zelMsgProps **props;        // messages prepared for a dequeue
    void **handles;
    void **instances;
    void **indicators;
    int16_t *rawIndicators;     // raw and JSON queues only
    void **msgIds;
};

struct zelQueue {
    zelHandleHeader header;
    zelConn *conn;
    char *name;                 // terminated copy
    zelObjectType *payloadType; // one reference, or none: raw bytes or JSON
    bool isJson;                // the payload is JSON
    zelDeqOptions *deqOptions;  // made on first need
    zelEnqOptions *enqOptions;
    zelQueueBuffer buffer;
};

// Options made for a queue, with one reference; ZEL-1001 or the VXL
// failure with the half-made handle freed.
int zelDeqOptions_create(zelConn *conn, zelDeqOptions **options,
        zelErrorContext *error);
int zelEnqOptions_create(zelConn *conn, zelEnqOptions **options,
        zelErrorContext *error);
int zelMsgProps_create(zelConn *conn, zelMsgProps **props,
        zelErrorContext *error);

// The data and size of a VXL raw value (none: none and 0).
int zelMsgProps_rawBytes(zelEnv *env, const VXLRaw *raw, const char **value,
        uint32_t *valueLength, zelErrorContext *error);
// A VXL raw value released by resizing it to nothing (none is fine).
void zelMsgProps_releaseRaw(zelEnv *env, VXLRaw **raw, zelErrorContext *error);

void zelDeqOptions_free(void *handle, zelErrorContext *error);
void zelEnqOptions_free(void *handle, zelErrorContext *error);
void zelMsgProps_free(void *handle, zelErrorContext *error);
void zelQueue_free(void *handle, zelErrorContext *error);

// The generic attribute pair of the options and properties: one getter
// and one setter applied to an attribute of the handle's descriptor under
// the caller's function name. A getter of text or bytes (size 0) takes
// the address of a pointer and the length; one of an integer its address
// and the integer's size. No data (100) reads as empty text or leaves the
// value as it was.
template <typename Handle>
int zelQueue_attrGet(const char *fnName, Handle *h, zelHandleTypeNum type,
        uint32_t descriptorType, uint32_t attribute, void *value,
        uint32_t *valueLength, uint32_t valueSize)
{
    return zelPublicCall_run(fnName, h, type, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, value, ZEL_PARAMETER(value)) < 0 ||
                (valueSize == 0 && zelError_checkNotNull(error, valueLength,
                        ZEL_PARAMETER(valueLength)) < 0))
            return -1;
        uint32_t length = valueSize;
        return zelVxl_call(zelVxlSymbols.VXLAttrGet, "get attribute value",
                error, [&](auto fn, VXLError *errorHandle) {
                    int status = fn(h->handle, descriptorType, value, &length,
                            attribute, errorHandle);
                    if (status == VXL_NO_DATA) {
                        length = 0;
                        status = VXL_SUCCESS;
                    }
                    if (status == VXL_SUCCESS && valueSize == 0)
                        *valueLength = length;
                    return status;
                });
    });
}

// A setter: texts and bytes with their length, integers (length 0) from
// the address of a variable of the attribute's size.
template <typename Handle>
int zelQueue_attrSet(const char *fnName, Handle *h, zelHandleTypeNum type,
        uint32_t descriptorType, uint32_t attribute, const void *value,
        uint32_t valueLength)
{
    return zelPublicCall_run(fnName, h, type, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, value, ZEL_PARAMETER(value)) < 0)
            return -1;
        return zelVxl_call(zelVxlSymbols.VXLAttrSet, "set attribute value",
                error, [&](auto fn, VXLError *errorHandle) {
                    return fn(h->handle, descriptorType, value, valueLength,
                            attribute, errorHandle);
                });
    });
}

#endif // ZEL_QUEUE_H
