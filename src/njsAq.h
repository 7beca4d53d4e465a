// Records of message queuing in JavaScript: a queue, its dequeue and enqueue
// options and one dequeued message, each wrapping its driver handle.
#ifndef NJS_AQ_H
#define NJS_AQ_H

#include "njsDbObject.h"

struct njsAqQueue {
    zelQueue *handle;
    njsConnection *conn;
    // the class record of the payload's object type, or null for raw bytes
    // and JSON
    njsDbObjectType *payloadType;
    // the payload is a JSON value
    bool isJson;
};

struct njsAqDeqOptions {
    zelDeqOptions *handle;
    njsVarentaDb *varentaDb;
};

struct njsAqEnqOptions {
    zelEnqOptions *handle;
    njsVarentaDb *varentaDb;
    // the driver has no getter for it: the mode last set (1 at creation)
    uint16_t deliveryMode;
};

struct njsAqMessage {
    zelMsgProps *handle;
    njsVarentaDb *varentaDb;
    njsDbObjectType *payloadType;
    bool isJson;
};

extern const njsClassSpec njsClassDefAqQueue;
extern const njsClassSpec njsClassDefAqDeqOptions;
extern const njsClassSpec njsClassDefAqEnqOptions;
extern const njsClassSpec njsClassDefAqMessage;

// Connection._getQueue(name, options)
napi_value njsConnection_getQueue(napi_env env, napi_callback_info info);

// the option objects of a new queue (their handles get a reference each)
bool njsAqDeqOptions_create(napi_env env, njsVarentaDb *varentaDb,
        zelDeqOptions *handle, napi_value *result);
bool njsAqEnqOptions_create(napi_env env, njsVarentaDb *varentaDb,
        zelEnqOptions *handle, napi_value *result);

// a message object that takes over a dequeued handle (cleared on success);
// jsQueue is the queue object
bool njsAqMessage_create(napi_env env, njsAqQueue *queue, napi_value jsQueue,
        zelMsgProps **handle, napi_value *result);

#endif
