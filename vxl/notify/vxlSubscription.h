// vxlSubscription.h - the subscription handle (VXL_HTYPE_SUBSCRIPTION):
// what its attributes ask for, and its registration while it has one.
#ifndef VXL_SUBSCRIPTION_H
#define VXL_SUBSCRIPTION_H

#include "vxlRegistration.h"

#include <mutex>

struct VXLSubscription : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_SUBSCRIPTION;

    VxlText name;
    VXLSubscriptionCallback callback = nullptr;
    void *context = nullptr;
    uint32_t nameSpace = VXL_SUBSCR_NAMESPACE_DBCHANGE;
    uint32_t qos = 0;
    uint32_t cqQos = 0;
    uint32_t timeout = 0;
    uint32_t operations = 0;
    uint8_t rowids = 0;
    uint8_t groupingClass = 0;
    uint32_t groupingValue = 0;
    uint8_t groupingType = VXL_SUBSCR_GROUPING_TYPE_SUMMARY;
    int32_t groupingRepeat = -1;

    // Guards registration and regId against a register, unregister or
    // query registration on another thread.
    std::mutex lock;
    VxlRegistrationRef registration; // its last registration, none before the first
    uint64_t regId = 0;

    // Freeing the handle ends its registration and waits for a callback
    // that runs (unless freed from within it).
    ~VXLSubscription();
};

// The registration of a live subscription handle while it is registered;
// none otherwise.
VxlRegistrationRef vxlSubscription_registration(VXLSubscription &subscription);

#endif // VXL_SUBSCRIPTION_H
