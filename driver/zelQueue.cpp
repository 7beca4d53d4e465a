// zelQueue.cpp - queues: making them, their options on first need, the
// parallel arrays the array calls take, and enqueue and dequeue of one
// message or of arrays, with a dequeue that finds no message in time
// (database error 25228) an ordinary empty result.
#include <cstring>

#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelJson.h"
#include "zelMemory.h"
#include "zelObject.h"
#include "zelQueue.h"

// the database's error for a dequeue that found no message in time
#define ZEL_ERR_CODE_NO_MESSAGE 25228

// The pattern of the queue operations: entry check, then the connected
// check of the queue's connection, then the body inside its gate.
template <typename Body>
static int zelQueue_run(const char *fnName, zelQueue *queue, Body &&body)
{
    return zelPublicCall_run(fnName, queue, ZEL_HTYPE_QUEUE,
            [&](zelErrorContext *error) {
                // The pass is taken on the connection's gate, as a queue has none of its own. It
                // lives until the lambda returns, so it covers the body and the failure check
                // after it.
                zelCallPass pass(queue->conn->calls);
                if (zelConn_checkConnected(queue->conn, pass, error) < 0)
                    return -1;
                // A failure is handed to the connection's check while the pass is still held; any
                // result of the body that is not negative becomes 0.
                if (body(error) < 0)
                    return zelConn_checkFailure(queue->conn, error);
                return 0;
            });
}

static void zelQueue_freeBuffer(zelQueueBuffer *buffer,
        zelErrorContext *error)
{
    // Only the messages in props are owned by the buffer and lose a reference here. The other
    // arrays hold pointers that belong to messages, so just the arrays themselves are freed. Slots
    // whose message went to a caller are null and skipped.
    for (uint32_t i = 0; buffer->props && i < buffer->numElements; i++)
        if (buffer->props[i])
            zelHandle_setRefCount(buffer->props[i], error, -1);
    zelMemory_free(buffer->props);
    zelMemory_free(buffer->handles);
    zelMemory_free(buffer->instances);
    zelMemory_free(buffer->indicators);
    zelMemory_free(buffer->rawIndicators);
    zelMemory_free(buffer->msgIds);
    // Zeroing the record resets numElements together with the pointers, so the next
    // zelQueue_ensureBuffer sees an empty buffer and allocates anew.
    std::memset(buffer, 0, sizeof *buffer);
}

//-----------------------------------------------------------------------------
// zelQueue_ensureBuffer()
//   Room for n slots: a smaller buffer is rebuilt (its waiting messages
// released), a larger one reused; it never shrinks.
//-----------------------------------------------------------------------------
static int zelQueue_ensureBuffer(zelQueue *queue, uint32_t n,
        zelErrorContext *error)
{
    zelQueueBuffer *buffer = &queue->buffer;
    // With room for 10 slots, a call for 4 reuses the buffer and works on slots 0 to 3; a call for
    // 20 rebuilds it. Enqueue and dequeue share this buffer, so a large enqueue can also trigger
    // the rebuild.
    if (buffer->numElements >= n)
        return 0;
    zelQueue_freeBuffer(buffer, error);
    size_t pointers = n * sizeof(void *);
    // The arrays are cleared on allocation: zelQueue_prepareSlot takes a null entry in props as a
    // slot without a message. Raw indicators are needed by raw and JSON queues alike, since an
    // object brings its own indicator structure.
    if (zelMemory_alloc(pointers, true, "allocate msg props array",
                    reinterpret_cast<void **>(&buffer->props), error) < 0 ||
            zelMemory_alloc(pointers, true, "allocate VXL handles array",
                    reinterpret_cast<void **>(&buffer->handles), error) < 0 ||
            zelMemory_alloc(pointers, true, "allocate VXL instances array",
                    reinterpret_cast<void **>(&buffer->instances), error) < 0 ||
            zelMemory_alloc(pointers, true, "allocate VXL indicators array",
                    reinterpret_cast<void **>(&buffer->indicators),
                    error) < 0 ||
            (!queue->payloadType && zelMemory_alloc(n * sizeof(int16_t), true,
                    "allocate VXL raw indicators array",
                    reinterpret_cast<void **>(&buffer->rawIndicators),
                    error) < 0) ||
            zelMemory_alloc(pointers, true, "allocate message ids array",
                    reinterpret_cast<void **>(&buffer->msgIds), error) < 0) {
        // A partial set of arrays is dropped as a whole. numElements is still 0 here, so no slot
        // is visited, and a later call starts again from nothing.
        zelQueue_freeBuffer(buffer, error);
        return -1;
    }
    // Set last, so a nonzero count means that every array the queue needs exists with that many
    // slots.
    buffer->numElements = n;
    return 0;
}

static int zelQueue_ensureDeqOptions(zelQueue *queue, zelErrorContext *error)
{
    // The options are created once and stay with the queue, so what a caller changes through
    // zelQueue_getDeqOptions applies to the dequeues that follow.
    return queue->deqOptions ? 0 :
            zelDeqOptions_create(queue->conn, &queue->deqOptions, error);
}

static int zelQueue_ensureEnqOptions(zelQueue *queue, zelErrorContext *error)
{
    return queue->enqOptions ? 0 :
            zelEnqOptions_create(queue->conn, &queue->enqOptions, error);
}

//-----------------------------------------------------------------------------
// zelQueue_payloadType()
//   The type descriptor of the queue's payload: the object type's pinned
// descriptor, none for JSON, or for a raw queue "SYS"."RAW", which the connection looks
// up once and keeps.
//-----------------------------------------------------------------------------
static int zelQueue_payloadType(zelQueue *queue, VXLType **type,
        zelErrorContext *error)
{
    if (queue->payloadType || queue->isJson) {
        *type = queue->payloadType ? queue->payloadType->tdo : nullptr;
        return 0;
    }
    // The connection's descriptor is atomic, so calls on different queues of one connection can
    // load and store it without a lock of their own. The load also leaves *type null when a lookup
    // is still needed.
    zelConn *conn = queue->conn;
    *type = conn->rawPayloadType.load();
    if (*type)
        return 0;
    if (zelVxl_callOnConn(zelVxlSymbols.VXLTypeByName, "get type by name",
            conn, error, [&](auto fn, VXLError *errorHandle) {
                return fn(conn->header.env->handle, errorHandle, conn->handle,
                        "SYS", 3, "RAW", 3, nullptr, 0,
                        VXL_DURATION_SESSION_PIN, VXL_TYPEGET_ALL, type);
            }) < 0)
        return -1;
    // Stored only after a successful lookup; a failed one leaves the connection without a
    // descriptor, and the next raw queue call tries again.
    conn->rawPayloadType.store(*type);
    return 0;
}

// Fills slot i of the buffer from a message: an object queue passes the
// payload object's instance and indicator structure, a raw queue the raw
// value and the slot's own indicator.
static void zelQueue_fillSlot(zelQueue *queue, uint32_t i, zelMsgProps *props)
{
    zelQueueBuffer *buffer = &queue->buffer;
    buffer->handles[i] = props->handle;
    if (queue->payloadType) {
        buffer->instances[i] = props->payloadObj->instance;
        buffer->indicators[i] = props->payloadObj->indicator;
    } else if (queue->isJson) {
        buffer->instances[i] = props->payloadJson->handle;
        // The indicator is reset on each fill, so a value the library wrote during an earlier call
        // on this slot is not passed along. The pointer stored next refers into rawIndicators,
        // which is replaced only together with the other arrays.
        buffer->rawIndicators[i] = 0;
        buffer->indicators[i] = &buffer->rawIndicators[i];
    } else {
        buffer->instances[i] = props->payloadRaw;
        buffer->rawIndicators[i] = 0;
        buffer->indicators[i] = &buffer->rawIndicators[i];
    }
    // The message's present identifier goes in with the slot; the library may replace it, which is
    // why both enqueue and dequeue copy the entry back afterwards.
    buffer->msgIds[i] = props->msgIdRaw;
}

// A message prepared for a dequeue: of an object queue, it holds an
// object of the queue's type for the library to fill, of a JSON queue a
// JSON value.
static int zelQueue_prepareSlot(zelQueue *queue, uint32_t i,
        zelErrorContext *error)
{
    zelQueueBuffer *buffer = &queue->buffer;
    // A message left over from a dequeue that found too few is used again, along with its payload
    // object or JSON value. A new one is made only for a slot never used or one whose message was
    // handed to a caller.
    if (!buffer->props[i] &&
            zelMsgProps_create(queue->conn, &buffer->props[i], error) < 0)
        return -1;
    zelMsgProps *props = buffer->props[i];
    if (queue->payloadType && !props->payloadObj &&
            zelObject_allocate(queue->payloadType, nullptr, nullptr, nullptr,
                    &props->payloadObj, error) < 0)
        return -1;
    if (queue->isJson && !props->payloadJson &&
            zelJson_create(queue->conn, &props->payloadJson, error) < 0)
        return -1;
    // Filled on every dequeue, even for a reused message, because an enqueue in between may have
    // put its own messages' pointers into these arrays.
    zelQueue_fillSlot(queue, i, props);
    return 0;
}

// What the library stored in slot i goes back to its message.
static void zelQueue_keepSlot(zelQueue *queue, uint32_t i, zelMsgProps *props)
{
    zelQueueBuffer *buffer = &queue->buffer;
    // Only a raw payload has to be carried back as a pointer. For the other kinds the message
    // already holds the object or JSON value that was given to the library.
    if (!queue->payloadType && !queue->isJson)
        props->payloadRaw = static_cast<VXLRaw *>(buffer->instances[i]);
    props->msgIdRaw = static_cast<VXLRaw *>(buffer->msgIds[i]);
}

//-----------------------------------------------------------------------------
// zelQueue_deq()
//   Dequeues up to *count messages into props. A message the library ends
// with 25228 is no failure: the messages dequeued before it stand.
//-----------------------------------------------------------------------------
static int zelQueue_deq(zelQueue *queue, uint32_t *count, zelMsgProps **props,
        zelErrorContext *error)
{
    // n is the working count: it goes to the library as the number wanted and comes back as the
    // number dequeued, while *count keeps the request until the leftover slots are handled.
    uint32_t n = *count;
    if (zelQueue_ensureDeqOptions(queue, error) < 0 ||
            zelQueue_ensureBuffer(queue, n, error) < 0)
        return -1;
    VXLType *type;
    if (zelQueue_payloadType(queue, &type, error) < 0)
        return -1;
    zelQueueBuffer *buffer = &queue->buffer;
    // If a slot fails, those already prepared stay in the buffer, which owns their messages, and
    // serve the next dequeue.
    for (uint32_t i = 0; i < n; i++)
        if (zelQueue_prepareSlot(queue, i, error) < 0)
            return -1;
    zelConn *conn = queue->conn;
    VXLDeqOptions *options = queue->deqOptions->handle;
    int status;
    if (n == 1) {
        status = zelVxl_callOnConn(zelVxlSymbols.VXLAQDeq, "dequeue message",
                conn, error, [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, errorHandle, queue->name, options,
                            static_cast<VXLMsgProps *>(buffer->handles[0]),
                            type, &buffer->instances[0],
                            &buffer->indicators[0],
                            reinterpret_cast<VXLRaw **>(&buffer->msgIds[0]),
                            0);
                });
        // The single call has no count to report back, so a failure of any kind is turned into
        // zero messages here; the array call updates n itself.
        if (status < 0)
            n = 0;
    } else {
        status = zelVxl_callOnConn(zelVxlSymbols.VXLAQDeqArray,
                "dequeue messages", conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, errorHandle, queue->name, options,
                            &n, reinterpret_cast<VXLMsgProps **>(
                                    buffer->handles), type,
                            buffer->instances, buffer->indicators,
                            reinterpret_cast<VXLRaw **>(buffer->msgIds),
                            nullptr, nullptr, 0);
                });
    }
    // Only 25228 goes on with a negative status. For example, 5 wanted and 2 found gives n = 2:
    // slots 0 and 1 go to the caller, slots 2 to 4 are kept, *count becomes 2 and the call
    // succeeds.
    if (status < 0 && error->buffer->code != ZEL_ERR_CODE_NO_MESSAGE)
        return -1;
    for (uint32_t i = 0; i < n; i++) {
        zelMsgProps *message = buffer->props[i];
        // Clearing the slot moves the buffer's reference to the caller. Otherwise a later rebuild
        // or the freeing of the queue would release a message the caller still holds.
        buffer->props[i] = nullptr;
        zelQueue_keepSlot(queue, i, message);
        props[i] = message;
    }
    // the slots left keep their messages, and what the library stored in
    // them, for the next dequeue
    for (uint32_t i = n; i < *count; i++)
        zelQueue_keepSlot(queue, i, buffer->props[i]);
    *count = n;
    // The library call left 25228 in the error record; it is cleared, with the function name kept,
    // so that a successful return does not carry an error.
    if (status < 0)
        zelError_resetRecord(error->buffer, error->buffer->fnName);
    return 0;
}

//-----------------------------------------------------------------------------
// zelQueue_enq()
//   Enqueues the messages, each checked for a payload of the queue's kind
// first; on success each message holds the identifier it was given.
//-----------------------------------------------------------------------------
static int zelQueue_enq(zelQueue *queue, uint32_t n, zelMsgProps **props,
        zelErrorContext *error)
{
    // All handles are checked before any message is read, so one bad entry means nothing is sent.
    // zelQueue_enqOne relies on this as the check of its single argument.
    for (uint32_t i = 0; i < n; i++)
        if (zelHandle_check(props[i], ZEL_HTYPE_MSG_PROPS,
                "check message properties", error) < 0)
            return -1;
    if (n == 0)
        return 0;
    if (zelQueue_ensureEnqOptions(queue, error) < 0 ||
            zelQueue_ensureBuffer(queue, n, error) < 0)
        return -1;
    for (uint32_t i = 0; i < n; i++) {
        zelMsgProps *message = props[i];
        if (!message->payloadObj && !message->payloadRaw &&
                !message->payloadJson)
            return zelError_set(error, "check payload", ZEL_ERR_NO_PAYLOAD);
        // An object queue needs an object; a JSON queue needs a JSON value and no object; a raw
        // queue accepts neither, and the test above then guarantees that raw bytes are present.
        bool fits = queue->payloadType ? message->payloadObj != nullptr :
                queue->isJson ? message->payloadJson && !message->payloadObj :
                !message->payloadObj && !message->payloadJson;
        if (!fits)
            return zelError_set(error, "check payload",
                    ZEL_ERR_WRONG_PAYLOAD_TYPE);
        // Having an object is not enough: its type must also be the queue's, because the library
        // is given one type descriptor for the whole array.
        if (queue->payloadType && zelObjectType_checkSame(
                props[i]->payloadObj->type, queue->payloadType,
                "check payload", error) < 0)
            return -1;
    }
    VXLType *type;
    if (zelQueue_payloadType(queue, &type, error) < 0)
        return -1;
    // Slots are filled only after every message passed. The pointers are borrowed: props in the
    // buffer is left alone, so messages waiting there for a dequeue survive the enqueue.
    for (uint32_t i = 0; i < n; i++)
        zelQueue_fillSlot(queue, i, props[i]);
    zelConn *conn = queue->conn;
    zelQueueBuffer *buffer = &queue->buffer;
    VXLEnqOptions *options = queue->enqOptions->handle;
    // The library may change the count it is given, so it gets a copy; the loop that takes back
    // the identifiers must still cover all n messages.
    uint32_t count = n;
    int status;
    if (n == 1) {
        status = zelVxl_callOnConn(zelVxlSymbols.VXLAQEnq, "enqueue message",
                conn, error, [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, errorHandle, queue->name, options,
                            props[0]->handle, type, &buffer->instances[0],
                            &buffer->indicators[0],
                            reinterpret_cast<VXLRaw **>(&buffer->msgIds[0]),
                            0);
                });
    } else {
        status = zelVxl_callOnConn(zelVxlSymbols.VXLAQEnqArray,
                "enqueue messages", conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, errorHandle, queue->name, options,
                            &count, reinterpret_cast<VXLMsgProps **>(
                                    buffer->handles), type,
                            buffer->instances, buffer->indicators,
                            reinterpret_cast<VXLRaw **>(buffer->msgIds),
                            nullptr, nullptr, 0);
                });
        // On failure the count the library left is reported as the error's offset, which gives the
        // caller a position within the array.
        if (status < 0)
            error->buffer->offset = count;
    }
    // the library may have made or replaced each identifier's raw value
    for (uint32_t i = 0; i < n; i++)
        props[i]->msgIdRaw = static_cast<VXLRaw *>(buffer->msgIds[i]);
    return status;
}

void zelQueue_free(void *handle, zelErrorContext *error)
{
    zelQueue *queue = static_cast<zelQueue *>(handle);
    // The queue may be only partly built, when zelQueue_create failed to copy the name, and some
    // references are optional: payloadType is set for object queues alone, and the options exist
    // only after first need.
    if (queue->conn)
        zelHandle_setRefCount(queue->conn, error, -1);
    if (queue->payloadType)
        zelHandle_setRefCount(queue->payloadType, error, -1);
    zelMemory_free(queue->name);
    if (queue->deqOptions)
        zelHandle_setRefCount(queue->deqOptions, error, -1);
    if (queue->enqOptions)
        zelHandle_setRefCount(queue->enqOptions, error, -1);
    zelQueue_freeBuffer(&queue->buffer, error);
    zelHandle_freeRecord(queue);
}

//-----------------------------------------------------------------------------
// zelQueue_create()
//   A queue on the connection with its name copied; an object payload
// type or JSON as payload, or neither for raw bytes.
//-----------------------------------------------------------------------------
static int zelQueue_create(const char *fnName, zelConn *conn, const char *name,
        uint32_t nameLength, zelObjectType *payloadType, bool isJson,
        zelQueue **out)
{
    return zelConn_run(fnName, conn, [&](zelErrorContext *error) {
        if (zelError_checkText(error, name, nameLength, ZEL_PARAMETER(name)) < 0 ||
                zelError_checkNotNull(error, out, ZEL_PARAMETER(queue)) < 0 ||
                (payloadType && zelHandle_check(payloadType,
                        ZEL_HTYPE_OBJECT_TYPE, "check object type", error) < 0))
            return -1;
        void *handle;
        if (zelHandle_allocate(ZEL_HTYPE_QUEUE, conn->header.env, &handle,
                error) < 0)
            return -1;
        zelQueue *queue = static_cast<zelQueue *>(handle);
        // The reference keeps the connection's record alive as long as the queue, whose every
        // operation goes through queue->conn.
        zelHandle_setRefCount(conn, error, 1);
        queue->conn = conn;
        queue->isJson = isJson;
        if (payloadType) {
            zelHandle_setRefCount(payloadType, error, 1);
            queue->payloadType = payloadType;
        }
        if (zelMemory_alloc(nameLength + 1, false, "queue name",
                reinterpret_cast<void **>(&queue->name), error) < 0) {
            // The queue already holds its references to the connection and the payload type, so
            // the failure is undone by releasing the queue, not by dropping each of them here.
            zelHandle_setRefCount(queue, error, -1);
            return -1;
        }
        // For an empty name the copy is skipped, since memcpy requires valid pointers even for
        // zero bytes; the result is then just the terminator.
        if (nameLength)
            std::memcpy(queue->name, name, nameLength);
        queue->name[nameLength] = '\0';
        *out = queue;
        return 0;
    });
}

int zelConn_newQueue(zelConn *conn, const char *name, uint32_t nameLength,
        zelObjectType *payloadType, zelQueue **out)
{
    return zelQueue_create(__func__, conn, name, nameLength, payloadType,
            false, out);
}

int zelConn_newJsonQueue(zelConn *conn, const char *name,
        uint32_t nameLength, zelQueue **out)
{
    return zelQueue_create(__func__, conn, name, nameLength, nullptr, true,
            out);
}

int zelQueue_addRef(zelQueue *queue)
{
    return zelPublicCall_changeRef(__func__, queue, ZEL_HTYPE_QUEUE, 1);
}

int zelQueue_release(zelQueue *queue)
{
    return zelPublicCall_changeRef(__func__, queue, ZEL_HTYPE_QUEUE, -1);
}

int zelQueue_deqOne(zelQueue *queue, zelMsgProps **props)
{
    return zelQueue_run(__func__, queue, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, props, ZEL_PARAMETER(props)) < 0)
            return -1;
        uint32_t count = 1;
        // Starts as null and is what the caller receives when no message came in time, so success
        // with a null *props means an empty result.
        zelMsgProps *message = nullptr;
        if (zelQueue_deq(queue, &count, &message, error) < 0)
            return -1;
        *props = message;
        return 0;
    });
}

int zelQueue_deqMany(zelQueue *queue, uint32_t *numProps, zelMsgProps **props)
{
    return zelQueue_run(__func__, queue, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, numProps,
                        ZEL_PARAMETER(numProps)) < 0 ||
                zelError_checkNotNull(error, props, ZEL_PARAMETER(props)) < 0)
            return -1;
        // An empty request ends before the options, the buffer or the library are touched, and
        // *numProps stays 0. Otherwise props must have room for *numProps messages.
        if (*numProps == 0)
            return 0;
        return zelQueue_deq(queue, numProps, props, error);
    });
}

int zelQueue_enqOne(zelQueue *queue, zelMsgProps *props)
{
    return zelQueue_run(__func__, queue, [&](zelErrorContext *error) {
        return zelQueue_enq(queue, 1, &props, error);
    });
}

int zelQueue_enqMany(zelQueue *queue, uint32_t numProps, zelMsgProps **props)
{
    return zelQueue_run(__func__, queue, [&](zelErrorContext *error) {
        // The array may be null when numProps is 0; zelQueue_enq then returns success without
        // reading it.
        if (numProps && zelError_checkNotNull(error, props,
                ZEL_PARAMETER(props)) < 0)
            return -1;
        return zelQueue_enq(queue, numProps, props, error);
    });
}

int zelQueue_getDeqOptions(zelQueue *queue, zelDeqOptions **options)
{
    return zelQueue_run(__func__, queue, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, options, ZEL_PARAMETER(options)) < 0 ||
                zelQueue_ensureDeqOptions(queue, error) < 0)
            return -1;
        *options = queue->deqOptions;
        // The options are handed out without an added reference: the queue keeps its own and drops
        // it when it is freed.
        return 0;
    });
}

int zelQueue_getEnqOptions(zelQueue *queue, zelEnqOptions **options)
{
    return zelQueue_run(__func__, queue, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, options, ZEL_PARAMETER(options)) < 0 ||
                zelQueue_ensureEnqOptions(queue, error) < 0)
            return -1;
        *options = queue->enqOptions;
        return 0;
    });
}
