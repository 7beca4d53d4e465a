// zelSubscr.h - subscriptions: registering and ending them (zelSubscr.cpp)
// and reading each notification the client library delivers into a
// zelNotification for the subscriber's callback (zelSubscrNotify.cpp).
#ifndef ZEL_SUBSCR_H
#define ZEL_SUBSCR_H

#include <mutex>

#include "zel.h"
#include "zelConn.h"
#include "zelHandle.h"
#include "zelVxl.h"

struct zelSubscr {
    zelHandleHeader header;
    zelConn *conn;                  // holds a reference
    VXLSubscription *handle;        // none once unsubscribed or freed
    // serialises reading and delivering a notification with ending the
    // registration: whoever clears registered under it knows that no
    // notification reaches the callback any more
    std::mutex *lock;
    uint32_t subscrNamespace;
    uint32_t qos;
    zelSubscrCallback callback;
    void *callbackContext;
    bool clientInitiated;
    bool registered;                // under the lock
};

void zelSubscr_free(void *handle, zelErrorContext *error);

// The function the client library calls with each notification.
void zelSubscr__callback(void *context, VXLSubscription *subscription,
        void *payload, uint32_t payloadLength, void *descriptor,
        uint32_t mode);

#endif // ZEL_SUBSCR_H
