// vxlQueueOperation.h - what one enqueue or dequeue call works with: its
// queue and the transaction it runs in.
#ifndef VXL_QUEUE_OPERATION_H
#define VXL_QUEUE_OPERATION_H

#include "vxlQueueStore.h"

class VxlCall;
struct VxlWork;

// The transaction of an operation. With visibility on commit it is the
// session's own (which goes on after the call); with visibility immediate
// it is one of the operation's, committed by finish() when the operation
// succeeded and rolled back when it failed, and the session must have no
// changes pending (the database has one writer at a time).
class VxlQueueOperation {
public:
    VxlQueueOperation(VxlCall &call, uint32_t visibility);

    // Resolves and loads the queue for a use (VxlNameUse as an int).
    int open(const char *queueName, int use);

    // ZKV-25215 unless the payload type descriptor given with a call fits
    // the queue (vxlQueuePayload.h); keeps it as payloadType.
    int checkPayloadType(const VXLType *type);

    // Opens the write transaction (takes the database's writer lock).
    int beginWrite();
    // Lets the writer lock go again before a wait, when the transaction
    // is the operation's own or was opened by it and holds nothing yet.
    void releaseIdle();
    // True when the transaction was not open before the call, so that the
    // operation may commit work of its own in it (the queue's upkeep).
    bool ownsTransaction() const { return !hadTransaction_; }
    // Ends the operation with its status.
    int finish(int status);

    VxlCall &call;
    VxlWork &work;
    VxlQueueDefinition queue;
    const VXLType *payloadType = nullptr;
    bool immediate;

private:
    bool hadTransaction_; // the session's transaction was open before the call
    bool changed_ = false;
};

// The messages of one call: one, or the arrays of an array call.
struct VxlQueueMessages {
    uint32_t count;
    uint32_t *done; // an array call's count: set to the messages done
    VXLMsgProps **properties;
    void **payloads;
    void **indicators;
    VXLRaw **msgIds;

    // Element i's payload, indicator and identifier (none when not given).
    void **payload(uint32_t i) const { return payloads ? &payloads[i] : nullptr; }
    void **indicator(uint32_t i) const { return indicators ? &indicators[i] : nullptr; }
    VXLRaw **msgId(uint32_t i) const { return msgIds ? &msgIds[i] : nullptr; }
};

// The checks every queue call makes before it starts: flags 0, an array
// call's count and arrays, and every element a live message properties
// descriptor (else VXL_INVALID_HANDLE).
int vxlQueueMessages_check(VXLError *error, uint32_t flags, const VxlQueueMessages &messages);

#endif // VXL_QUEUE_OPERATION_H
