// vxlSubscription.cpp - subscription handles, their attributes,
// VXLSubscriptionRegister and VXLSubscriptionUnRegister.
#include "vxlSubscription.h"

#include "vxlCall.h"
#include "vxlDatabase.h"
#include "vxlNames.h"
#include "vxlNotifyErrors.h"
#include "vxlNotifyHub.h"
#include "vxlQueueStore.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"

#include <chrono>

namespace {

// These three masks hold the bits subscrSet accepts; a value with any other bit is refused.
constexpr uint32_t QOS_FLAGS = VXL_SUBSCR_QOS_RELIABLE | VXL_SUBSCR_QOS_PURGE_ON_NTFN;
constexpr uint32_t CQ_QOS_FLAGS = VXL_SUBSCR_CQ_QOS_QUERY | VXL_SUBSCR_CQ_QOS_BEST_EFFORT;
constexpr uint32_t OPERATIONS = VXL_OPCODE_ALLROWS | VXL_OPCODE_INSERT | VXL_OPCODE_UPDATE |
                                VXL_OPCODE_DELETE | VXL_OPCODE_ALTER | VXL_OPCODE_DROP;

int subscrGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
              VXLError *error)
{
    // The const is cast away because the handle's mutex has to be locked for the registration id;
    // nothing else in the handle is changed here.
    auto *s = const_cast<VXLSubscription *>(static_cast<const VXLSubscription *>(handle));
    switch (attribute) {
    case VXL_ATTR_SUBSCR_NAME:
        return vxlAttr_getText(s->name, value, valueLength);
    case VXL_ATTR_SUBSCR_CALLBACK:
        return vxlAttr_getScalar(s->callback, value, valueLength);
    case VXL_ATTR_SUBSCR_CTX:
        return vxlAttr_getScalar(s->context, value, valueLength);
    case VXL_ATTR_SUBSCR_NAMESPACE:
        return vxlAttr_getScalar(s->nameSpace, value, valueLength);
    case VXL_ATTR_SUBSCR_RECPTPROTO:
        // No field stands behind this attribute, since the callback protocol is the highest value
        // subscrSet lets through.
        return vxlAttr_getScalar<uint32_t>(VXL_SUBSCR_PROTO_CALLBACK, value, valueLength);
    case VXL_ATTR_SUBSCR_QOSFLAGS:
        return vxlAttr_getScalar(s->qos, value, valueLength);
    case VXL_ATTR_SUBSCR_TIMEOUT:
        return vxlAttr_getScalar(s->timeout, value, valueLength);
    case VXL_ATTR_SUBSCR_CQ_QOSFLAGS:
        return vxlAttr_getScalar(s->cqQos, value, valueLength);
    case VXL_ATTR_SUBSCR_CQ_REGID: {
        // VXLSubscriptionRegister writes the id under this lock, perhaps on another thread. The
        // other fields are written by subscrSet, which refuses while the handle is registered. The
        // id is not reset when a registration ends.
        std::lock_guard guard(s->lock);
        return vxlAttr_getScalar(s->regId, value, valueLength);
    }
    case VXL_ATTR_SUBSCR_NTFN_GROUPING_CLASS:
        return vxlAttr_getScalar(s->groupingClass, value, valueLength);
    case VXL_ATTR_SUBSCR_NTFN_GROUPING_VALUE:
        return vxlAttr_getScalar(s->groupingValue, value, valueLength);
    case VXL_ATTR_SUBSCR_NTFN_GROUPING_TYPE:
        return vxlAttr_getScalar(s->groupingType, value, valueLength);
    case VXL_ATTR_SUBSCR_NTFN_GROUPING_REPEAT_COUNT:
        return vxlAttr_getScalar(s->groupingRepeat, value, valueLength);
    case VXL_ATTR_CHNF_ROWIDS:
        return vxlAttr_getScalar(s->rowids, value, valueLength);
    case VXL_ATTR_CHNF_OPERATIONS:
        return vxlAttr_getScalar(s->operations, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// A scalar attribute whose value must lie in `allowed` (a bit set, or the
// highest value when `range`).
template <class V>
int setChecked(VxlHandle *handle, uint32_t attribute, V &target, const void *value,
               uint32_t valueLength, VXLError *error, const char *what, uint64_t allowed,
               bool range)
{
    // The value goes into a local first, so a refused one leaves the attribute as it was. With
    // allowed at 5, a bit set takes 0, 1, 4 and 5 and refuses 2, while a range takes everything
    // from 0 to 5.
    V v{};
    if (vxlAttr_setScalar(handle, attribute, v, value, valueLength, error) != VXL_SUCCESS)
        return VXL_ERROR;
    uint64_t bits = static_cast<uint64_t>(v);
    if (range ? bits > allowed : (bits & ~allowed) != 0)
        return vxlError_set(error, VXL_ERR_SUBSCR_VALUE, static_cast<unsigned>(v), what);
    target = v;
    return VXL_SUCCESS;
}

int subscrSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
              VXLError *error)
{
    auto *s = static_cast<VXLSubscription *>(handle);
    // Tested before the registration, so the caller hears that the attribute is read-only whether
    // or not the handle is registered.
    if (attribute == VXL_ATTR_SUBSCR_CQ_REGID)
        return vxlAttr_readOnly(handle, attribute, error);
    {
        // A registration copies the attributes when it is made, so a change while it is active
        // would leave the handle telling something other than what is delivered. Once the hub no
        // longer holds the registration, the handle can be set up again and registered anew. The
        // lock covers only this test.
        std::lock_guard guard(s->lock);
        if (s->registration && vxlNotifyHub_registered(*s->registration))
            return vxlError_set(error, VXL_ERR_SUBSCR_REGISTERED);
    }
    switch (attribute) {
    case VXL_ATTR_SUBSCR_NAME:
        return vxlAttr_setText(handle, s->name, value, valueLength, error);
    case VXL_ATTR_SUBSCR_CALLBACK:
        // Pointer attributes are given as the pointer itself.
        s->callback = reinterpret_cast<VXLSubscriptionCallback>(const_cast<void *>(value));
        return VXL_SUCCESS;
    case VXL_ATTR_SUBSCR_CTX:
        s->context = const_cast<void *>(value);
        return VXL_SUCCESS;
    case VXL_ATTR_SUBSCR_NAMESPACE: {
        uint32_t v = 0;
        if (vxlAttr_setScalar(handle, attribute, v, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        if (v != VXL_SUBSCR_NAMESPACE_AQ && v != VXL_SUBSCR_NAMESPACE_DBCHANGE)
            return vxlError_set(error, VXL_ERR_SUBSCR_VALUE, v, "namespace");
        s->nameSpace = v;
        return VXL_SUCCESS;
    }
    case VXL_ATTR_SUBSCR_RECPTPROTO: {
        // The protocol is checked and then dropped; subscrGet answers with a constant.
        uint32_t protocol = 0;
        return setChecked(handle, attribute, protocol, value, valueLength, error, "protocol",
                          VXL_SUBSCR_PROTO_CALLBACK, true);
    }
    case VXL_ATTR_SUBSCR_QOSFLAGS:
        return setChecked(handle, attribute, s->qos, value, valueLength, error, "QOS",
                          QOS_FLAGS, false);
    case VXL_ATTR_SUBSCR_TIMEOUT:
        return vxlAttr_setScalar(handle, attribute, s->timeout, value, valueLength, error);
    case VXL_ATTR_SUBSCR_CQ_QOSFLAGS:
        return setChecked(handle, attribute, s->cqQos, value, valueLength, error, "CQ QOS",
                          CQ_QOS_FLAGS, false);
    case VXL_ATTR_SUBSCR_NTFN_GROUPING_CLASS:
        return setChecked(handle, attribute, s->groupingClass, value, valueLength, error,
                          "grouping class", VXL_SUBSCR_GROUPING_CLASS_TIME, true);
    case VXL_ATTR_SUBSCR_NTFN_GROUPING_VALUE:
        return vxlAttr_setScalar(handle, attribute, s->groupingValue, value, valueLength, error);
    case VXL_ATTR_SUBSCR_NTFN_GROUPING_TYPE: {
        // As with the namespace, the value is held in a local until it is known to be one of the
        // two permitted, so a failure keeps the old setting.
        uint8_t v = 0;
        if (vxlAttr_setScalar(handle, attribute, v, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        if (v != VXL_SUBSCR_GROUPING_TYPE_SUMMARY && v != VXL_SUBSCR_GROUPING_TYPE_LAST)
            return vxlError_set(error, VXL_ERR_SUBSCR_VALUE, v, "grouping type");
        s->groupingType = v;
        return VXL_SUCCESS;
    }
    case VXL_ATTR_SUBSCR_NTFN_GROUPING_REPEAT_COUNT: {
        // Does not go through setChecked, which compares unsigned: -1, meaning forever, would turn
        // into the largest 64-bit number and fail any range. Here -1, 0 and all positive counts
        // pass, and -2 is refused and handed to the error as 4294967294.
        int32_t v = 0;
        if (vxlAttr_setScalar(handle, attribute, v, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        if (v < -1)
            return vxlError_set(error, VXL_ERR_SUBSCR_VALUE, static_cast<unsigned>(v),
                                "grouping repeat count");
        s->groupingRepeat = v;
        return VXL_SUCCESS;
    }
    case VXL_ATTR_CHNF_ROWIDS:
        return vxlAttr_setScalar(handle, attribute, s->rowids, value, valueLength, error);
    case VXL_ATTR_CHNF_OPERATIONS:
        return setChecked(handle, attribute, s->operations, value, valueLength, error,
                          "operations set", OPERATIONS, false);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Ties the two attribute functions above to the handle type. It must stay ahead of the
// registration object below, which is constructed from it: within one source file such objects are
// initialized in the order they are written.
const VxlKind subscriptionKind =
    vxlKindOf<VXLSubscription>(false, "subscription", subscrGet, subscrSet);
const VxlKindRegistration registration(subscriptionKind);

// A queue subscription's name: SCHEMA.QUEUE, or SCHEMA.QUEUE:CONSUMER.
int queueOf(VxlCall &call, const VXLSubscription &s, VxlRegistration &r)
{
    // For APP.ORDERS:MAIL the queue part is APP.ORDERS and the consumer MAIL. Without a colon the
    // position is npos and substr takes the whole name.
    std::string_view text(s.name.data(), s.name.length());
    size_t colon = text.find(':');
    std::string_view queue = text.substr(0, colon);
    size_t dot = queue.find('.');
    // Refuses a name with no dot, an empty schema, an empty queue or an empty consumer: ORDERS,
    // .ORDERS, APP. and APP.ORDERS: all fail. The first dot divides, so A.B.C gives schema A and
    // queue B.C.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == queue.size() ||
        (colon != std::string_view::npos && colon + 1 == text.size()))
        return vxlError_set(call.error(), VXL_ERR_SUBSCR_QUEUE_NAME, std::string(text).c_str());
    // Without a colon the consumer stays empty, which stands for any consumer.
    if (colon != std::string_view::npos)
        r.consumer = std::string(text.substr(colon + 1));
    // Only a session that may dequeue from the queue hears of its messages.
    return vxlQueueStore_resolveParts(call, std::string(queue.substr(0, dot)),
                                      std::string(queue.substr(dot + 1)),
                                      static_cast<int>(VxlNameUse::remove), r.queue);
}

// Makes the registration of one handle for the call's session.
int makeRegistration(VxlCall &call, VXLSubscription &s, VxlRegistrationRef &out)
{
    // Copies the handle's settings into a new registration that the hub does not know yet. Any
    // failure simply drops it, so neither the handle nor the hub needs undoing.
    VXLError *error = call.error();
    if (!(s.env->mode & VXL_MODE_EVENTS))
        return vxlError_set(error, VXL_ERR_EVENTS_MODE);
    if (!s.callback)
        return vxlError_set(error, VXL_ERR_SUBSCR_NO_CALLBACK);
    auto r = std::make_shared<VxlRegistration>();
    VxlSessionCore &session = call.session();
    // The grants are read now, so that delivery can check them later.
    VxlNameScope scope;
    if (vxlNames_sessionScope(call, scope) != VXL_SUCCESS)
        return VXL_ERROR;
    // Shared ownership: the database object lives at least as long as the registration, even if
    // the session ends first.
    r->database = session.link()->database;
    r->databaseName = session.database().name();
    r->user = session.logon().user;
    r->nameSpace = s.nameSpace;
    r->qos = s.qos;
    r->cqQos = s.cqQos;
    r->rowids = s.rowids != 0;
    r->operations = s.operations;
    // A timeout of 0 leaves no deadline. The time runs from here, slightly before the hub starts
    // the registration, and the steady clock keeps it unaffected by changes to the system time.
    if (s.timeout)
        r->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(s.timeout);
    r->groupingClass = s.groupingClass;
    r->groupingSeconds = s.groupingValue;
    r->groupingType = s.groupingType;
    r->groupingRepeat = s.groupingRepeat;
    r->callback = s.callback;
    r->context = s.context;
    // A plain pointer that does not keep the handle alive; the handle's destructor takes the
    // registration out of the hub.
    r->handle = &s;
    r->env = s.env;
    // Only in the queue namespace is the name parsed and resolved; otherwise it is not looked at
    // here and may be any text.
    if (s.nameSpace == VXL_SUBSCR_NAMESPACE_AQ && queueOf(call, s, *r) != VXL_SUCCESS)
        return VXL_ERROR;
    r->id = vxlNotifyHub_nextId();
    out = std::move(r);
    return VXL_SUCCESS;
}

} // namespace

VXLSubscription::~VXLSubscription()
{
    // True also drops notifications still pending, so none is left to deliver for a handle that is
    // going away. The registration object itself may live on through other references.
    if (registration)
        vxlNotifyHub_remove(registration, true);
}

VxlRegistrationRef vxlSubscription_registration(VXLSubscription &subscription)
{
    std::lock_guard guard(subscription.lock);
    // The handle keeps its pointer after the registration has ended, so the pointer alone proves
    // nothing and the hub is asked as well. The returned reference keeps the object alive after
    // the lock is released.
    if (subscription.registration && vxlNotifyHub_registered(*subscription.registration))
        return subscription.registration;
    return nullptr;
}

int VXLSubscriptionRegister(VXLSvcCtx *svc, VXLSubscription **subscriptions, uint16_t count,
                            VXLError *error, uint32_t mode)
{
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    if (!subscriptions)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "subscriptions");
    // Every handle is checked before the session is entered, so one bad element refuses the whole
    // array with nothing done.
    for (uint16_t i = 0; i < count; i++)
        if (!vxlHandle_as<VXLSubscription>(subscriptions[i]))
            return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode != 0 && mode != VXL_SUBSCR_MODE_CLIENT_INITIATED)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        if (count == 0)
            return vxlError_set(error, VXL_ERR_SUBSCR_COUNT, 0u);
        VxlCall call(VxlFunction::subscriptionRegister, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        // All of them or none: every registration is made before any starts.
        std::vector<VxlRegistrationRef> made(count);
        for (uint16_t i = 0; i < count; i++) {
            VXLSubscription &s = *subscriptions[i];
            // The same handle given twice has to be found by comparing, since the test below sees
            // only registrations already in the hub and none of this call's is there yet.
            for (uint16_t j = 0; j < i; j++)
                if (subscriptions[j] == subscriptions[i])
                    return vxlError_set(error, VXL_ERR_SUBSCR_REGISTERED);
            if (vxlSubscription_registration(s))
                return vxlError_set(error, VXL_ERR_SUBSCR_REGISTERED);
            if (makeRegistration(call, s, made[i]) != VXL_SUCCESS)
                return VXL_ERROR;
        }
        for (uint16_t i = 0; i < count; i++) {
            VXLSubscription &s = *subscriptions[i];
            // The hub may refuse one after others have started. If the second of three fails, the
            // first is unregistered, the second was never stored in its handle and the third never
            // reached the hub.
            if (vxlNotifyHub_add(error, made[i]) != VXL_SUCCESS) {
                for (uint16_t j = 0; j < i; j++)
                    VXLSubscriptionUnRegister(svc, subscriptions[j], error, mode);
                return VXL_ERROR;
            }
            std::lock_guard guard(s.lock);
            // Stored within the loop and not after it, because undoing a later failure goes
            // through VXLSubscriptionUnRegister, which finds the registration in the handle.
            s.registration = made[i];
            s.regId = made[i]->id;
        }
        return VXL_SUCCESS;
    });
}

int VXLSubscriptionUnRegister(VXLSvcCtx *svc, VXLSubscription *subscription, VXLError *error,
                              uint32_t mode)
{
    // The service context is only checked to be a valid handle; no call is entered on its session.
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    auto *s = vxlHandle_as<VXLSubscription>(subscription);
    if (!s)
        return VXL_INVALID_HANDLE;
    if (mode != 0 && mode != VXL_SUBSCR_MODE_CLIENT_INITIATED)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    VxlRegistrationRef registration;
    {
        // The reference is copied and the lock released before the hub is called, so other threads
        // can still read the handle's registration id while the hub works.
        std::lock_guard guard(s->lock);
        registration = s->registration;
    }
    if (!registration)
        return vxlError_set(error, VXL_ERR_SUBSCR_NOT_REGISTERED);
    // One that ended by itself (timeout, purge on notification) may still
    // have its last notification pending: that is dropped too.
    vxlNotifyHub_remove(registration, true);
    return VXL_SUCCESS;
}
