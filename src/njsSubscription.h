// Records of subscriptions in JavaScript: one per subscription name, kept
// in the main object's registry, and the subscription part of the call
// records of _subscribe and _unsubscribe.
#ifndef NJS_SUBSCRIPTION_H
#define NJS_SUBSCRIPTION_H

#include <uv.h>

#include "njsStmt.h"

// One named subscription. Notifications come on threads of the client
// library and are handed to the main thread one at a time: the delivering
// thread stores the notification under the mutex, signals the async handle
// and waits on the barrier until the main thread has run the callback.
struct njsSubscr {
    // under the mutex: the driver's subscription (one reference), whether
    // notifications are handed on, and the one being handed on
    zelSubscr *subscr;
    bool accepting;
    zelNotification *notification;
    uv_mutex_t mutex;
    uv_barrier_t barrier;
    uv_async_t async;
    napi_async_context asyncContext;
    // the connection the subscription was made on (one reference), which
    // ending it needs
    zelConn *conn;
    uint32_t subscrNamespace;
    uint64_t regId;
    njsVarentaDb *varentaDb;
    // set once the subscription is live
    char *name;
    uint32_t nameLength;
    napi_ref jsCallback;
    napi_env env;
    // main thread: the async handle is open; it was closed; the external
    // value holding the record was finalized (the record is freed once both
    // are over)
    bool asyncOpen;
    bool asyncClosed;
    bool finalized;
    // main thread: a notification is being delivered
    bool delivering;
};

// The subscription part of a call record: the record it works on (kept
// alive by the call's reference to its external value) and the settings
// of a new subscription.
struct njsSubscrCall {
    njsSubscr *subscr;
    // the call's own reference to the record's subscription, or the new
    // subscription the work made
    zelSubscr *handle;
    // the work made the record's subscription
    bool created;
    // the options of a new subscription were read
    bool hasOptions;
    zelSubscrCreateParams params;
    char *ipAddress;
    uint32_t ipAddressLength;
    char *name;
    uint32_t nameLength;
    // the callback given to a new subscription
    napi_ref jsCallback;
    uint64_t regId;
};

// Connection._subscribe(name, options) and Connection._unsubscribe(name)
napi_value njsConnection_subscribe(napi_env env, napi_callback_info info);
napi_value njsConnection_unsubscribe(napi_env env, napi_callback_info info);

#endif
