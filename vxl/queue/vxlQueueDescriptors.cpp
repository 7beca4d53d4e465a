// vxlQueueDescriptors.cpp - enqueue and dequeue options and message
// properties: their records and attributes.
#include "vxlQueueDescriptors.h"

#include "vxlDbErrors.h"
#include "vxlObjectRecords.h"
#include "vxlQueueErrors.h"

namespace {

// Raw values made for attribute reads go with their descriptor.
void releaseRaw(VXLRaw *&raw)
{
    vxlObjectRecord_free(raw, VXL_INTERNAL_RAW);
    // The parameter is a reference, so this clears the descriptor's own field and leaves no
    // pointer to the freed record.
    raw = nullptr;
}

// Hands out the raw that the descriptor itself holds, so the caller gets a borrowed pointer that
// ends with the descriptor. Each read of a non-empty identifier writes into the same holder again,
// so a pointer from an earlier read is not a lasting snapshot. The length reported is the number
// of identifier bytes, 16 for a message id set through deqSet, not the size of the pointer stored
// in value.
int getRaw(const VxlHandle *handle, const std::vector<uint8_t> &bytes, VXLRaw *&held,
           void *value, uint32_t *valueLength, VXLError *error)
{
    // The held raw is not touched here: one made by an earlier read stays until a later read
    // reuses it or the destructor frees it.
    if (bytes.empty()) { // no identifier: an empty value
        *static_cast<VXLRaw **>(value) = nullptr;
        if (valueLength)
            *valueLength = 0;
        return VXL_SUCCESS;
    }
    // On failure neither value nor valueLength has been written.
    if (vxlQueue_storeRaw(handle->env, error, bytes, &held) != VXL_SUCCESS)
        return VXL_ERROR;
    *static_cast<VXLRaw **>(value) = held;
    if (valueLength)
        *valueLength = static_cast<uint32_t>(bytes.size());
    return VXL_SUCCESS;
}

// Both bounds are inclusive: with low 1 and high 3, the values 1 to 3 pass, while 0 and 4 set an
// error that names the option and the value.
int checkChoice(VXLError *error, const char *what, uint32_t value, uint32_t low, uint32_t high)
{
    if (value < low || value > high)
        return vxlError_set(error, VXL_ERR_INVALID_AQ_OPTION, what, value);
    return VXL_SUCCESS;
}

int enqGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
           VXLError *error)
{
    const auto *o = static_cast<const VXLEnqOptions *>(handle);
    switch (attribute) {
    case VXL_ATTR_AQ_VISIBILITY:
        return vxlAttr_getScalar(o->visibility, value, valueLength);
    case VXL_ATTR_AQ_TRANSFORMATION:
        return vxlAttr_getText(o->transformation, value, valueLength);
    // The delivery mode can be set through enqSet but not read back, and the error says so instead
    // of calling the attribute unknown.
    case VXL_ATTR_AQ_DELIVERY_MODE:
        return vxlError_set(error, VXL_ERR_WRITE_ONLY_ATTRIBUTE, attribute, handle->kind->name);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

int enqSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
           VXLError *error)
{
    auto *o = static_cast<VXLEnqOptions *>(handle);
    switch (attribute) {
    case VXL_ATTR_AQ_VISIBILITY: {
        uint32_t v = 0;
        // The value goes into a local first and is range-checked only if it could be read, so a
        // refused call leaves the earlier visibility in force.
        if (vxlAttr_setScalar(handle, attribute, v, value, valueLength, error) != VXL_SUCCESS ||
            checkChoice(error, "visibility", v, 1, 2) != VXL_SUCCESS)
            return VXL_ERROR;
        o->visibility = v;
        return VXL_SUCCESS;
    }
    case VXL_ATTR_AQ_DELIVERY_MODE: {
        uint16_t v = 0;
        if (vxlAttr_setScalar(handle, attribute, v, value, valueLength, error) != VXL_SUCCESS ||
            checkChoice(error, "delivery mode", v, 1, 3) != VXL_SUCCESS)
            return VXL_ERROR;
        o->deliveryMode = v;
        return VXL_SUCCESS;
    }
    case VXL_ATTR_AQ_TRANSFORMATION:
        return vxlAttr_setText(handle, o->transformation, value, valueLength, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

int deqGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
           VXLError *error)
{
    // The const is cast away because reading the message id stores a raw in msgIdRaw; the options
    // themselves stay as they were set.
    auto *o = const_cast<VXLDeqOptions *>(static_cast<const VXLDeqOptions *>(handle));
    switch (attribute) {
    case VXL_ATTR_AQ_VISIBILITY:
        return vxlAttr_getScalar(o->visibility, value, valueLength);
    case VXL_ATTR_AQ_DEQ_MODE:
        return vxlAttr_getScalar(o->mode, value, valueLength);
    case VXL_ATTR_AQ_NAVIGATION:
        return vxlAttr_getScalar(o->navigation, value, valueLength);
    case VXL_ATTR_AQ_WAIT:
        return vxlAttr_getScalar(o->wait, value, valueLength);
    case VXL_ATTR_AQ_DEQ_CONDITION:
        return vxlAttr_getText(o->condition, value, valueLength);
    case VXL_ATTR_AQ_CONSUMER_NAME:
        return vxlAttr_getText(o->consumer, value, valueLength);
    case VXL_ATTR_AQ_CORRELATION:
        return vxlAttr_getText(o->correlation, value, valueLength);
    case VXL_ATTR_AQ_TRANSFORMATION:
        return vxlAttr_getText(o->transformation, value, valueLength);
    case VXL_ATTR_AQ_DEQ_MSGID:
        return getRaw(handle, o->msgId, o->msgIdRaw, value, valueLength, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Texts, the wait and the message id are stored and returned from inside the switch. The three
// numbered choices only record their target, name and upper bound there, then share the check
// after it.
int deqSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
           VXLError *error)
{
    auto *o = static_cast<VXLDeqOptions *>(handle);
    uint32_t *choice = nullptr;
    const char *what = nullptr;
    uint32_t high = 0;
    switch (attribute) {
    case VXL_ATTR_AQ_VISIBILITY:
        choice = &o->visibility, what = "visibility", high = 2;
        break;
    case VXL_ATTR_AQ_DEQ_MODE:
        choice = &o->mode, what = "dequeue mode", high = 4;
        break;
    case VXL_ATTR_AQ_NAVIGATION:
        choice = &o->navigation, what = "navigation", high = 3;
        break;
    case VXL_ATTR_AQ_WAIT:
        // No range applies: dequeueOne takes 0 as not waiting, VXL_AQ_WAIT_FOREVER as having no
        // deadline, and other values as seconds.
        return vxlAttr_setScalar(handle, attribute, o->wait, value, valueLength, error);
    case VXL_ATTR_AQ_DEQ_CONDITION:
        // The text is only stored here. prepareRequest translates it at each dequeue, so a
        // condition that cannot be translated is reported there and not by this call.
        return vxlAttr_setText(handle, o->condition, value, valueLength, error);
    case VXL_ATTR_AQ_CONSUMER_NAME:
        return vxlAttr_setText(handle, o->consumer, value, valueLength, error);
    case VXL_ATTR_AQ_CORRELATION:
        return vxlAttr_setText(handle, o->correlation, value, valueLength, error);
    case VXL_ATTR_AQ_TRANSFORMATION:
        // Setting a text here can succeed, yet prepareRequest refuses every dequeue while it is
        // not empty.
        return vxlAttr_setText(handle, o->transformation, value, valueLength, error);
    case VXL_ATTR_AQ_DEQ_MSGID: {
        if (!value)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "value");
        // The value is the address of a raw pointer, not the raw itself, and valueLength is
        // ignored. The bytes are copied, so the options keep no reference to the caller's raw.
        std::vector<uint8_t> id = vxlQueue_rawBytes(handle->env, *static_cast<VXLRaw *const *>(value));
        // An empty id is accepted and clears the filter, since searchSql adds its MSGID test only
        // for a non-empty one. Otherwise exactly 16 bytes are needed: 15 are refused, and the
        // previous id stays.
        if (!id.empty() && id.size() != 16)
            return vxlError_set(error, VXL_ERR_MSGID_LENGTH, static_cast<uint32_t>(id.size()));
        o->msgId = std::move(id);
        return VXL_SUCCESS;
    }
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
    // Only the cases that break get here, so choice, what and high are all set. A dequeue mode of
    // 4 is stored, while 5 fails the check and keeps the old mode.
    uint32_t v = 0;
    if (vxlAttr_setScalar(handle, attribute, v, value, valueLength, error) != VXL_SUCCESS ||
        checkChoice(error, what, v, 1, high) != VXL_SUCCESS)
        return VXL_ERROR;
    *choice = v;
    return VXL_SUCCESS;
}

int msgGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
           VXLError *error)
{
    // As in deqGet, the cast is needed because reading the original message id fills
    // originalMsgIdRaw.
    auto *m = const_cast<VXLMsgProps *>(static_cast<const VXLMsgProps *>(handle));
    switch (attribute) {
    case VXL_ATTR_AQ_PRIORITY:
        return vxlAttr_getScalar(m->priority, value, valueLength);
    case VXL_ATTR_AQ_DELAY:
        return vxlAttr_getScalar(m->delay, value, valueLength);
    case VXL_ATTR_AQ_EXPIRATION:
        return vxlAttr_getScalar(m->expiration, value, valueLength);
    case VXL_ATTR_AQ_ATTEMPTS:
        return vxlAttr_getScalar(m->attempts, value, valueLength);
    case VXL_ATTR_AQ_MSG_STATE:
        return vxlAttr_getScalar(m->state, value, valueLength);
    case VXL_ATTR_AQ_DELIVERY_MODE:
        return vxlAttr_getScalar(m->deliveryMode, value, valueLength);
    case VXL_ATTR_AQ_CORRELATION:
        return vxlAttr_getText(m->correlation, value, valueLength);
    case VXL_ATTR_AQ_EXCEPTION_QUEUE:
        return vxlAttr_getText(m->exceptionQueue, value, valueLength);
    case VXL_ATTR_AQ_ORIGINAL_MSGID:
        return getRaw(handle, m->originalMsgId, m->originalMsgIdRaw, value, valueLength, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Accepts what a sender may choose. The attributes refused as read-only are fields that deliver
// fills directly from the dequeued row, without passing through here.
int msgSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
           VXLError *error)
{
    auto *m = static_cast<VXLMsgProps *>(handle);
    switch (attribute) {
    case VXL_ATTR_AQ_PRIORITY:
        // Any signed value is allowed. The dequeue search sorts by descending priority, so 5 comes
        // before 0 and 0 before -5.
        return vxlAttr_setScalar(handle, attribute, m->priority, value, valueLength, error);
    case VXL_ATTR_AQ_DELAY: {
        int32_t v = 0;
        if (vxlAttr_setScalar(handle, attribute, v, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        // Zero is the lowest delay; -1 is refused before the field changes.
        if (v < 0)
            return vxlError_set(error, VXL_ERR_AQ_SECONDS, "a delay", v);
        m->delay = v;
        return VXL_SUCCESS;
    }
    case VXL_ATTR_AQ_EXPIRATION: {
        int32_t v = 0;
        if (vxlAttr_setScalar(handle, attribute, v, value, valueLength, error) != VXL_SUCCESS)
            return VXL_ERROR;
        // Unlike a delay, an expiration may be -1; -2 and below are refused.
        if (v < -1)
            return vxlError_set(error, VXL_ERR_AQ_SECONDS, "an expiration", v);
        m->expiration = v;
        return VXL_SUCCESS;
    }
    case VXL_ATTR_AQ_CORRELATION:
        return vxlAttr_setText(handle, m->correlation, value, valueLength, error);
    case VXL_ATTR_AQ_EXCEPTION_QUEUE:
        return vxlAttr_setText(handle, m->exceptionQueue, value, valueLength, error);
    case VXL_ATTR_AQ_ATTEMPTS:
    case VXL_ATTR_AQ_MSG_STATE:
    case VXL_ATTR_AQ_DELIVERY_MODE:
    case VXL_ATTR_AQ_ORIGINAL_MSGID:
        return vxlAttr_readOnly(handle, attribute, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// The kinds are constexpr and so are complete before any start-up code runs, which lets the
// registrations below refer to them safely whatever the order in which source files are
// initialised.
constexpr VxlKind enqKind = vxlKindOf<VXLEnqOptions>(true, "enqueue options", enqGet, enqSet);
constexpr VxlKind deqKind = vxlKindOf<VXLDeqOptions>(true, "dequeue options", deqGet, deqSet);
constexpr VxlKind msgKind = vxlKindOf<VXLMsgProps>(true, "message properties", msgGet, msgSet);
const VxlKindRegistration enqRegistration(enqKind);
const VxlKindRegistration deqRegistration(deqKind);
const VxlKindRegistration msgRegistration(msgKind);

} // namespace

// Frees the raw handed out by reads of the message id, so a caller must not use that pointer after
// the options are gone. The id's bytes are in a vector and free themselves.
VXLDeqOptions::~VXLDeqOptions()
{
    releaseRaw(msgIdRaw);
}

// Likewise ends the raw that reads of the original message id returned.
VXLMsgProps::~VXLMsgProps()
{
    releaseRaw(originalMsgIdRaw);
}

// Returns an independent copy; a null raw gives an empty vector, which deqSet takes as no message
// id.
std::vector<uint8_t> vxlQueue_rawBytes(VXLEnv *env, const VXLRaw *raw)
{
    if (!raw)
        return {};
    const uint8_t *data = VXLRawPtr(env, raw);
    return std::vector<uint8_t>(data, data + VXLRawSize(env, raw));
}

// Writes the bytes through the holder, which is a descriptor's own field when getRaw calls and the
// caller's msgId argument when deliver does.
int vxlQueue_storeRaw(VXLEnv *env, VXLError *error, const std::vector<uint8_t> &bytes,
                      VXLRaw **holder)
{
    // An empty vector's data() may be null, so a zero-length value is passed with the address of
    // this byte instead.
    static const uint8_t none = 0;
    return VXLRawAssignBytes(env, error, bytes.empty() ? &none : bytes.data(),
                             static_cast<uint32_t>(bytes.size()), holder);
}
