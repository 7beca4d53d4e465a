// vxlQueueDescriptors.h - the descriptors of queues: enqueue options (57),
// dequeue options (58) and message properties (59), with their attributes.
#ifndef VXL_QUEUE_DESCRIPTORS_H
#define VXL_QUEUE_DESCRIPTORS_H

#include "vxlInternal.h"

#include <string>
#include <vector>

struct VXLEnqOptions : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_AQENQ_OPTIONS;

    uint32_t visibility = VXL_AQ_VISIBILITY_ON_COMMIT;
    uint16_t deliveryMode = VXL_AQ_DELIVERY_PERSISTENT;
    VxlText transformation;
};

// Where the last message these options read stands in its queue: a browse
// with NEXT_MSG goes on after it, NEXT_TRANSACTION after its group.
struct VxlDeqPosition {
    std::string queue;
    bool valid = false;
    int64_t priority = 0;
    int64_t id = 0;
    int64_t group = 0;
};

struct VXLDeqOptions : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_AQDEQ_OPTIONS;

    uint32_t visibility = VXL_AQ_VISIBILITY_ON_COMMIT;
    uint32_t mode = VXL_AQ_DEQ_REMOVE;
    uint32_t navigation = VXL_AQ_NAV_NEXT_MSG;
    uint32_t wait = VXL_AQ_WAIT_FOREVER;
    VxlText condition;
    VxlText consumer;
    VxlText correlation;
    VxlText transformation;
    std::vector<uint8_t> msgId; // empty: any message
    VXLRaw *msgIdRaw = nullptr;  // what attribute 54 reads
    VxlDeqPosition position;

    ~VXLDeqOptions();
};

struct VXLMsgProps : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_AQMSG_PROPERTIES;

    int32_t priority = 1;
    int32_t delay = 0;
    int32_t expiration = -1;
    VxlText correlation;
    VxlText exceptionQueue;
    // Set by a dequeue.
    int32_t attempts = 0;
    uint32_t state = VXL_AQ_MSG_READY;
    uint16_t deliveryMode = VXL_AQ_DELIVERY_PERSISTENT;
    std::vector<uint8_t> originalMsgId;
    VXLRaw *originalMsgIdRaw = nullptr; // what attribute 69 reads

    ~VXLMsgProps();
};

// The bytes of a raw value (none: empty).
std::vector<uint8_t> vxlQueue_rawBytes(VXLEnv *env, const VXLRaw *raw);
// Stores bytes into *holder (VXLRawAssignBytes: it reuses or replaces it).
int vxlQueue_storeRaw(VXLEnv *env, VXLError *error, const std::vector<uint8_t> &bytes,
                      VXLRaw **holder);

#endif // VXL_QUEUE_DESCRIPTORS_H
